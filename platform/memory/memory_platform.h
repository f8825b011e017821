// A platform of its own for running the program in process on a picture held in memory, for
// the decoder benchmark and the fuzz targets: the file services read the bytes given, the
// frame buffer is a plain array, the rest does nothing. A file for each service, named as on
// the other platforms.
#ifndef PCXVIEW_PLATFORM_MEMORY_MEMORY_PLATFORM_H
#define PCXVIEW_PLATFORM_MEMORY_MEMORY_PLATFORM_H

#include <cstddef>
#include <cstdint>

// Every open opens these bytes, until the next call.
void UseMemoryFile(const uint8_t* Bytes, size_t Size);
// Mode 13h's 64,000 bytes as the program last wrote them.
const uint8_t* MemoryFrame();
// All 65,536 bytes of the frame back to 0, for a run that must show only what it wrote.
void ClearMemoryFrame();
// Where the end of the process goes. Without one, the process aborts: the bench's pictures
// never stop the run. The fuzzer jumps back into itself from here.
void OnMemoryExit(void (*Handler)(uint8_t Code));

#endif
