// The monitor's copy of what the program's VGA shows, as the link last delivered it, and
// what pcxview said of the picture.
#ifndef PCXVIEW_PLATFORM_MONITOR_SHOWN_PICTURE_H
#define PCXVIEW_PLATFORM_MONITOR_SHOWN_PICTURE_H

#include <stdint.h>

#include "platform/host_common/vga_picture.h"

const uint8_t* ShownFrame();  // 200 rows of 320 colour indices
const DacEntry* ShownDac();   // 256 entries

// The picture as pcxview opened it: the name it was opened by, and, when its header was
// read, the size and format the header claims.
struct PictureNote {
  char Name[256];
  bool ShapeKnown;
  uint16_t Width, Height;
  uint8_t BitsPerPixel, Planes;
};

#endif
