// One picture held in memory decoded by the program from its state at the start: the header,
// the palette and the bands, as the GdkPixbuf loader and the decoder's fuzz target run them.
// The program's end of a run (a refusal, a run-time error) comes back here by a jump rather
// than ending the process that holds us.
#ifndef PCXVIEW_PLATFORM_MEMORY_PICTURE_RUN_H
#define PCXVIEW_PLATFORM_MEMORY_PICTURE_RUN_H

#include <cstddef>
#include <cstdint>

// The exit code the program's end gave, 0 when the whole picture was decoded into the memory
// frame (MemoryFrame) and the DAC table.
int DecodePictureInMemory(const uint8_t* Bytes, size_t Size);

#endif
