// DOS's file services on a picture held in memory: every open opens the bytes given, reads
// and seeks move through them, writes and closes succeed. Owns the file's place.
#include <cstring>

#include "platform/memory/memory_platform.h"
#include "platform/platform.h"

namespace {

const uint8_t* File;
size_t FileSize, Position;

const uint16_t PictureHandle = 5;

}  // namespace

void UseMemoryFile(const uint8_t* Bytes, size_t Size) {
  File = Bytes;
  FileSize = Size;
  Position = 0;
}

uint16_t DosOpenFile(const uint8_t*, uint8_t, uint16_t* Handle) {
  Position = 0;
  *Handle = PictureHandle;
  return 0;
}

uint16_t DosReadFile(uint16_t, void* Buffer, uint16_t Count, uint16_t* Got) {
  const size_t Left = Position < FileSize ? FileSize - Position : 0;
  *Got = static_cast<uint16_t>(Count < Left ? Count : Left);
  if (*Got > 0) std::memcpy(Buffer, File + Position, *Got);  // an empty file has no bytes at all
  Position += *Got;
  return 0;
}

uint16_t DosSeekFile(uint16_t, uint8_t Method, uint32_t Offset, uint32_t* NewPosition) {
  const size_t Base = Method == 0 ? 0 : Method == 1 ? Position : FileSize;
  Position = static_cast<uint32_t>(Base + Offset);  // DOS's 32-bit arithmetic
  *NewPosition = static_cast<uint32_t>(Position);
  return 0;
}

uint16_t DosWriteFile(uint16_t, const void*, uint16_t Count, uint16_t* Written) {
  *Written = Count;
  return 0;
}
uint16_t DosCloseFile(uint16_t) { return 0; }
