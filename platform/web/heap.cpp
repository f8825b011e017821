// The heap: pages added to the module's memory, which WebAssembly gives zeroed. Memory
// cannot shrink, so a block given back stays; a run is one instance of the module, and the
// page makes a new one for the next.
#include "platform/platform.h"

enum : uint32_t { PageBytes = 65536 };

void* HeapAllocate(uint16_t Size) {
  const uint32_t Pages = (Size + PageBytes - 1) / PageBytes;
  const int32_t First = static_cast<int32_t>(__builtin_wasm_memory_grow(0, Pages));
  if (First < 0) return nullptr;
  return reinterpret_cast<void*>(static_cast<uintptr_t>(First) * PageBytes);
}

void HeapRelease(void*, uint16_t) {}
