// A PNG file of an RGB picture, written without a compression library: the image data goes
// into stored (uncompressed) deflate blocks, which every PNG reader takes.
#ifndef PCXVIEW_PLATFORM_MONITOR_PNG_FILE_H
#define PCXVIEW_PLATFORM_MONITOR_PNG_FILE_H

#include <stddef.h>
#include <stdint.h>

// Width x Height pixels of 3 bytes (red, green, blue), top row first, to the open file Fd.
// False when memory is short or a write fails.
bool WritePng(int Fd, const uint8_t* Rgb, unsigned Width, unsigned Height);

#endif
