// The heap: one zeroed block.
#include <stdlib.h>

#include "platform/platform.h"

void* HeapAllocate(uint16_t Size) { return calloc(1, Size); }

void HeapRelease(void* Block, uint16_t) { free(Block); }
