// The heap: one zeroed block, straight from the kernel's zero pages, so that nothing has to
// clear it.
#include <sys/mman.h>

#include "platform/platform.h"

void* HeapAllocate(uint16_t Size) {
  void* Block = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return Block == MAP_FAILED ? nullptr : Block;
}

void HeapRelease(void* Block, uint16_t Size) { munmap(Block, Size); }
