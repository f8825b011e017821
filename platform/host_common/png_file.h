// An indexed PNG of a VGA picture, written by libpng.
#ifndef PCXVIEW_PLATFORM_HOST_COMMON_PNG_FILE_H
#define PCXVIEW_PLATFORM_HOST_COMMON_PNG_FILE_H

#include <stdint.h>

#include "platform/host_common/vga_picture.h"

// Width x Height colour indices, top row first, in the colours of the 256 6-bit DAC entries,
// to the open file Fd. Only the colours the picture uses go into the file's palette.
// False when memory is short or a write fails; what was written then is no PNG.
bool WriteIndexedPng(int Fd, const uint8_t* Indices, unsigned Width, unsigned Height, const DacEntry* Dac);

#endif
