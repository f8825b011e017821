// An indexed PNG of a VGA picture, written by libpng.
#ifndef PCXVIEW_PLATFORM_HOST_COMMON_PNG_FILE_H
#define PCXVIEW_PLATFORM_HOST_COMMON_PNG_FILE_H

#include <stdint.h>

#include "platform/host_common/vga_picture.h"

// How hard the pixels are deflated: Smallest for a file that is kept (a screenshot), Fastest
// for one that a file manager asks for once a picture of a whole folder (a preview), where the
// time counts and a few more bytes do not.
enum class PngCompression { Smallest, Fastest };

// A tEXt chunk: a keyword and its text, each ended by a zero byte.
struct PngText {
  const char* Key;
  const char* Text;
};

// Width x Height colour indices, top row first, in the colours of the 256 6-bit DAC entries,
// to the open file Fd, in one write, with TextCount text chunks before the pixels. Only the
// colours the picture uses go into the file's palette. False when memory is short or the
// write fails; what was written then is no PNG.
bool WriteIndexedPng(int Fd, const uint8_t* Indices, unsigned Width, unsigned Height, const DacEntry* Dac,
                     PngCompression Compression, const PngText* Texts = nullptr, unsigned TextCount = 0);

#endif
