#include "platform/memory/memory_platform.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(Address, Size) ((void)(Address), (void)(Size))
#define ASAN_UNPOISON_MEMORY_REGION(Address, Size) ((void)(Address), (void)(Size))
#endif

namespace {

const uint8_t* File;
size_t FileSize, Position;
uint8_t Frame[0x10000];

const uint16_t PictureHandle = 5;
void (*ExitHandler)(uint8_t);

}  // namespace

void UseMemoryFile(const uint8_t* Bytes, size_t Size) {
  File = Bytes;
  FileSize = Size;
  Position = 0;
}

const uint8_t* MemoryFrame() { return Frame; }
void ClearMemoryFrame() { std::memset(Frame, 0, sizeof Frame); }
void OnMemoryExit(void (*Handler)(uint8_t Code)) { ExitHandler = Handler; }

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
void DosDirectOutput(uint8_t) {}
uint8_t DosDirectInput() { return '\r'; }
void DosGetTime(uint8_t* Hour, uint8_t* Minute, uint8_t* Second, uint8_t* Hundredths) {
  *Hour = *Minute = *Second = *Hundredths = 0;
}
void DosExit(uint8_t Code) {
  if (ExitHandler != nullptr) ExitHandler(Code);
  std::abort();
}
uint16_t DosCommandTail(const uint8_t** Text) {
  static const uint8_t Empty[1] = {0};
  *Text = Empty;
  return 0;
}
void DosTakeOverBreaks() {}
void DosGiveBackBreaks() {}
void VideoSetMode(uint8_t) {}
void VideoSetCursor(uint8_t, uint8_t, uint8_t) {}
void VideoWriteCharAttr(uint8_t, uint8_t, uint8_t, uint16_t) {}
void PortOut(uint16_t, uint8_t) {}
uint8_t PortIn(uint16_t) { return 0x08; }  // always in the retrace

void FrameBufferWrite(uint16_t Offset, const void* Source, uint16_t Count) {
  const size_t Room = sizeof Frame - Offset;
  std::memcpy(Frame + Offset, Source, Count < Room ? Count : Room);
}

// The program takes one block, the band buffer, and gives it back before it ends. The first
// block asked for is kept from run to run, for a fuzz target that runs the program once an
// input would otherwise have fresh pages of memory cleared for every run; given back, it is
// poisoned, so that a sanitized run still stops at any use of it after that. Any other
// request is the C library's.
namespace {
void* KeptBlock;
uint16_t KeptSize;
bool KeptInUse;
}  // namespace

void* HeapAllocate(uint16_t Size) {
  if (KeptBlock == nullptr) {
    KeptBlock = std::malloc(Size);
    KeptSize = Size;
  } else if (KeptInUse || Size != KeptSize) {
    return std::calloc(1, Size);
  }
  if (KeptBlock == nullptr) return nullptr;
  KeptInUse = true;
  ASAN_UNPOISON_MEMORY_REGION(KeptBlock, KeptSize);
  return std::memset(KeptBlock, 0, KeptSize);
}

void HeapRelease(void* Block, uint16_t) {
  if (Block != KeptBlock || !KeptInUse) return std::free(Block);
  KeptInUse = false;
  ASAN_POISON_MEMORY_REGION(KeptBlock, KeptSize);
}
