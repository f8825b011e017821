// APC G keys ; payload ST. The first chunk carries the keys: a=T transmit and show, f=24 RGB,
// s and v the size in pixels, i the number, C=1 the cursor left where it is, q=2 no answer
// (an answer would arrive as input); m=1 on every chunk but the last. A chunk holds at most
// 4,096 characters of base64, 3,072 bytes of pixels.
#include "platform/monitor/kitty_image.h"

#include <stdio.h>

namespace {

const unsigned ChunkBytes = 3072;
const char Base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint16_t RowMap[2880];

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

struct Chunker {
  ByteBuffer& Out;
  const char* Keys;  // the first chunk's
  uint8_t Pixels[ChunkBytes];
  unsigned Count;
  bool Fine;
};

void Flush(Chunker& C, bool More) {
  C.Fine = C.Fine && AppendText(C.Out, "\033_G") && (C.Keys == nullptr || AppendText(C.Out, C.Keys)) &&
           AppendText(C.Out, More ? "m=1,q=2;" : "m=0,q=2;") && AppendBase64(C.Out, C.Pixels, C.Count) &&
           AppendText(C.Out, "\033\\");
  C.Keys = nullptr;
  C.Count = 0;
}

// A full chunk goes out once a pixel follows it, so that the last one is never empty.
void Put(Chunker& C, const uint8_t* Rgb) {
  if (C.Count == ChunkBytes) Flush(C, true);
  for (int K = 0; K < 3; ++K) C.Pixels[C.Count++] = Rgb[K];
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

  char Keys[64];
  snprintf(Keys, sizeof Keys, "a=T,f=24,s=%d,v=%d,i=%u,C=1,", Width, Height, Id);
  Chunker C = {Out, Keys, {}, 0, true};
  for (int Y = 0; Y < Height && C.Fine; ++Y) {
    const uint8_t* Line = Frame + RowMap[Y] * FrameWidth;
    for (int Run = 0; Run < Runs.Count; ++Run) {
      const uint8_t* Rgb = Colours[Line[Runs.Column[Run]]];
      for (int X = Runs.Start[Run]; X < Runs.Start[Run + 1]; ++X) Put(C, Rgb);
    }
  }
  Flush(C, false);
  return C.Fine;
}

bool DeleteKitty(unsigned Id, ByteBuffer& Out) {
  return AppendText(Out, "\033_Ga=d,d=I,i=") && AppendNumber(Out, Id) && AppendText(Out, ",q=2\033\\");
}
