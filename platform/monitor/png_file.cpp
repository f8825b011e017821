#include "platform/monitor/png_file.h"

#include <stdlib.h>
#include <unistd.h>

#include "platform/host_common/whole_transfer.h"

namespace {

const unsigned StoredBlockMax = 65535;  // what one stored deflate block can hold

uint32_t Crc32(uint32_t Crc, const uint8_t* Bytes, size_t Count) {
  // Bitwise: a screenshot is written now and then, a table is not worth its start-up.
  Crc = ~Crc;
  for (size_t I = 0; I < Count; ++I) {
    Crc ^= Bytes[I];
    for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1)));
  }
  return ~Crc;
}

struct Out {
  uint8_t* At;
};

void PutByte(Out& O, uint8_t Value) { *O.At++ = Value; }
void PutBig32(Out& O, uint32_t Value) {
  for (int Shift = 24; Shift >= 0; Shift -= 8) PutByte(O, static_cast<uint8_t>(Value >> Shift));
}

// A chunk is its length, its type, its data and the CRC of type and data.
uint8_t* BeginChunk(Out& O, const char* Type, uint32_t Length) {
  PutBig32(O, Length);
  uint8_t* Start = O.At;
  for (int I = 0; I < 4; ++I) PutByte(O, static_cast<uint8_t>(Type[I]));
  return Start;
}
void EndChunk(Out& O, const uint8_t* Start) {
  PutBig32(O, Crc32(0, Start, static_cast<size_t>(O.At - Start)));
}

}  // namespace

bool WritePng(int Fd, const uint8_t* Rgb, unsigned Width, unsigned Height) {
  // Each row is a filter byte (0, none) and the row's pixels.
  const size_t RowBytes = 1 + static_cast<size_t>(Width) * 3;
  const size_t RawBytes = RowBytes * Height;
  const size_t Blocks = RawBytes == 0 ? 1 : (RawBytes + StoredBlockMax - 1) / StoredBlockMax;
  const size_t ZlibBytes = 2 + RawBytes + Blocks * 5 + 4;
  const size_t FileBytes = 8 + (12 + 13) + (12 + ZlibBytes) + 12;
  uint8_t* File = static_cast<uint8_t*>(malloc(FileBytes));
  if (File == nullptr) return false;

  Out O = {File};
  static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (uint8_t Byte : Signature) PutByte(O, Byte);

  uint8_t* Chunk = BeginChunk(O, "IHDR", 13);
  PutBig32(O, Width);
  PutBig32(O, Height);
  PutByte(O, 8);  // bits per sample
  PutByte(O, 2);  // colour type: RGB
  PutByte(O, 0);  // deflate
  PutByte(O, 0);  // adaptive filtering
  PutByte(O, 0);  // no interlace
  EndChunk(O, Chunk);

  Chunk = BeginChunk(O, "IDAT", static_cast<uint32_t>(ZlibBytes));
  PutByte(O, 0x78);  // zlib: deflate, 32 KB window
  PutByte(O, 0x01);  // no preset dictionary, fastest; 0x7801 is a multiple of 31
  uint32_t AdlerA = 1, AdlerB = 0;
  size_t Left = RawBytes, Row = 0, InRow = 0;
  for (size_t Block = 0; Block < Blocks; ++Block) {
    const unsigned Length = static_cast<unsigned>(Left < StoredBlockMax ? Left : StoredBlockMax);
    Left -= Length;
    PutByte(O, Left == 0 ? 1 : 0);  // the last block says so; type 00, stored
    PutByte(O, static_cast<uint8_t>(Length));
    PutByte(O, static_cast<uint8_t>(Length >> 8));
    PutByte(O, static_cast<uint8_t>(~Length));
    PutByte(O, static_cast<uint8_t>(~Length >> 8));
    for (unsigned I = 0; I < Length; ++I) {
      const uint8_t Byte = InRow == 0 ? 0 : Rgb[Row * (RowBytes - 1) + InRow - 1];
      if (++InRow == RowBytes) {
        InRow = 0;
        ++Row;
      }
      PutByte(O, Byte);
      AdlerA = (AdlerA + Byte) % 65521;
      AdlerB = (AdlerB + AdlerA) % 65521;
    }
  }
  PutBig32(O, (AdlerB << 16) | AdlerA);
  EndChunk(O, Chunk);

  Chunk = BeginChunk(O, "IEND", 0);
  EndChunk(O, Chunk);

  const bool Written = WriteWhole(Fd, File, static_cast<size_t>(O.At - File));
  free(File);
  return Written;
}
