// Which pictures get a preview: only those whose header describes the 320 x 200 picture of
// 8 bits a pixel in one plane that the program shows as itself. The program reads
// BytesPerLine alone and shows any other header's picture as the original machine would, in
// the 320 x 200 mode: for a 7000 x 8000 picture, stripes that would look like a damaged
// file among a folder's icons. The thumbnailer and the GdkPixbuf loader refuse those, so the
// file manager shows its generic icon or another program's preview instead.
#ifndef PCXVIEW_PLATFORM_THUMBNAILER_PREVIEW_RULE_H
#define PCXVIEW_PLATFORM_THUMBNAILER_PREVIEW_RULE_H

#include <stdint.h>

#include "format/pcx_header.h"

// HEADER is a file's first PcxHeaderBytes bytes.
inline bool PreviewShowsPicture(const uint8_t* Header) {
  // In int, so that a window of XMin 32767 to XMax -32449 does not wrap round to 320.
  const int Width = HeaderWordOf(Header, XMaxField) - HeaderWordOf(Header, XMinField) + 1;
  const int Height = HeaderWordOf(Header, YMaxField) - HeaderWordOf(Header, YMinField) + 1;
  return Width == 320 && Height == 200 && Header[BitsPerPixelField] == 8 && Header[PlanesField] == 1;
}

#endif
