// APC G keys ; payload ST. The first chunk carries the keys: a=T transmit and show, f=24 RGB,
// o=z its bytes deflated by zlib (a picture scaled by whole steps repeats itself: the sample
// at 640 x 480 goes from 900 KB to a few tens), s and v the size in pixels, i the number,
// C=1 the cursor left where it is, q=2 no answer (an answer would arrive as input); m=1 on
// every chunk but the last. A chunk holds at most 4,096 characters of base64, 3,072 bytes.
#include "platform/monitor/terminal/kitty_image.h"

#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

namespace {

const unsigned ChunkBytes = 3072;
const char Base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint16_t RowMap[2880];
// The image's pixels, then deflated; kept for the next drawing.
ByteBuffer Pixels, Deflated;

bool AppendBase64(ByteBuffer& Out, const uint8_t* Bytes, unsigned Count) {
  char Text[ChunkBytes / 3 * 4];
  unsigned Length = 0;
  for (unsigned I = 0; I < Count; I += 3) {
    const unsigned Left = Count - I;
    const uint32_t Word = uint32_t{Bytes[I]} << 16 | (Left > 1 ? uint32_t{Bytes[I + 1]} << 8 : 0) |
                          (Left > 2 ? Bytes[I + 2] : 0);
    Text[Length++] = Base64[Word >> 18];
    Text[Length++] = Base64[Word >> 12 & 63];
    Text[Length++] = Left > 1 ? Base64[Word >> 6 & 63] : '=';
    Text[Length++] = Left > 2 ? Base64[Word & 63] : '=';
  }
  return Append(Out, Text, Length);
}

}  // namespace

bool EncodeKitty(const uint8_t* Frame, const DacEntry* Dac, ImageSize Size, unsigned Id, ByteBuffer& Out) {
  static ColumnRuns Runs;
  MakeColumnRuns(Size.Width, &Runs);
  const int Width = Runs.Start[Runs.Count];
  const int Height = Size.Height < 2880 ? Size.Height : 2880;
  NearestMap(FrameHeight, Height, RowMap);
  uint8_t Colours[256][3];
  for (int I = 0; I < 256; ++I) {
    Colours[I][0] = DacTo8Bit(Dac[I].Red);
    Colours[I][1] = DacTo8Bit(Dac[I].Green);
    Colours[I][2] = DacTo8Bit(Dac[I].Blue);
  }

  const size_t Bytes = static_cast<size_t>(Width) * static_cast<size_t>(Height) * 3;
  Clear(Pixels);
  uint8_t* To = reinterpret_cast<uint8_t*>(Room(Pixels, Bytes));
  if (To == nullptr) return false;
  for (int Y = 0; Y < Height; ++Y) {
    const uint8_t* Line = Frame + RowMap[Y] * FrameWidth;
    for (int Run = 0; Run < Runs.Count; ++Run) {
      const uint8_t* Rgb = Colours[Line[Runs.Column[Run]]];
      for (int X = Runs.Start[Run]; X < Runs.Start[Run + 1]; ++X, To += 3) {
        To[0] = Rgb[0];
        To[1] = Rgb[1];
        To[2] = Rgb[2];
      }
    }
  }
  Pixels.Length = Bytes;
  // The fastest level: the repeats are what it finds, and time to picture counts.
  uLongf Packed = compressBound(static_cast<uLong>(Bytes));
  Clear(Deflated);
  Bytef* Into = reinterpret_cast<Bytef*>(Room(Deflated, Packed));
  if (Into == nullptr || compress2(Into, &Packed, reinterpret_cast<const Bytef*>(Pixels.Bytes),
                                   static_cast<uLong>(Bytes), 1) != Z_OK)
    return false;
  Deflated.Length = Packed;

  char Keys[80];
  snprintf(Keys, sizeof Keys, "a=T,f=24,o=z,s=%d,v=%d,i=%u,C=1,", Width, Height, Id);
  const uint8_t* Data = reinterpret_cast<const uint8_t*>(Deflated.Bytes);
  bool Fine = true;
  for (size_t At = 0; Fine && At < Deflated.Length; At += ChunkBytes) {
    const size_t Left = Deflated.Length - At;
    const unsigned Count = static_cast<unsigned>(Left < ChunkBytes ? Left : ChunkBytes);
    Fine = AppendText(Out, "\033_G") && (At > 0 || AppendText(Out, Keys)) &&
           AppendText(Out, Left > ChunkBytes ? "m=1,q=2;" : "m=0,q=2;") && AppendBase64(Out, Data + At, Count) &&
           AppendText(Out, "\033\\");
  }
  return Fine;
}

bool DeleteKitty(unsigned Id, ByteBuffer& Out) {
  return AppendText(Out, "\033_Ga=d,d=I,i=") && AppendNumber(Out, Id) && AppendText(Out, ",q=2\033\\");
}
