// The heap: blocks from the free part of the program's segment, between the end of .bss and
// the stack. DOS gives a .COM all of a 64 KB segment only when it has that much; the top of
// memory in the program segment prefix says how much there really is.
#include "platform/dos/dos.h"
#include "platform/platform.h"

extern "C" uint8_t HeapStart[];  // the end of .bss, from the linker script

namespace {

enum : uint16_t {
  TopOfMemory = 0x02,    // PSP: the first paragraph beyond the program's memory
  StackReserve = 2048,   // the deepest the program's calls go, with room to spare
};
enum : uint32_t { SegmentBytes = 0x10000 };

uint16_t HeapUsed;

uint32_t HeapLimit() {
  uint16_t Segment;
  asm("movw %%cs, %0" : "=r"(Segment));
  const uint16_t Top = static_cast<uint16_t>(ProgramSegmentPrefix[TopOfMemory] |
                                             ProgramSegmentPrefix[TopOfMemory + 1] << 8);
  uint32_t Owned = Top > Segment ? static_cast<uint32_t>(Top - Segment) * 16u : 0;
  if (Owned > SegmentBytes) Owned = SegmentBytes;
  if (Owned > StackTop) Owned = StackTop;
  return Owned > StackReserve ? Owned - StackReserve : 0;
}

}  // namespace

void* HeapAllocate(uint16_t Size) {
  const uint32_t Start = Near(HeapStart) + static_cast<uint32_t>(HeapUsed);
  if (Start + Size > HeapLimit()) return nullptr;
  HeapUsed = static_cast<uint16_t>(HeapUsed + Size);
  void* Block = HeapStart + (Start - Near(HeapStart));
  __builtin_memset(Block, 0, Size);
  return Block;
}

// Only the last block can go back; the program has just the one.
void HeapRelease(void* Block, uint16_t Size) {
  if (static_cast<uint8_t*>(Block) + Size == HeapStart + HeapUsed)
    HeapUsed = static_cast<uint16_t>(HeapUsed - Size);
}
