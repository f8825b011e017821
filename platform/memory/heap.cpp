// The heap in memory (below): one block kept from run to run for the fuzz targets.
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
