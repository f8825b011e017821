// The monitor's copy of what the program's VGA shows, as the link last delivered it, and
// what pcxview said of the picture.
#ifndef PCXVIEW_PLATFORM_MONITOR_SHOWN_PICTURE_H
#define PCXVIEW_PLATFORM_MONITOR_SHOWN_PICTURE_H

#include <stddef.h>
#include <stdint.h>

#include "platform/host_common/vga_picture.h"

const uint8_t* ShownFrame();  // 200 rows of 320 colour indices
const DacEntry* ShownDac();   // 256 entries

// The same copy to write into, for the link's messages alone (link_messages.cpp): the
// whole of video memory's segment, so that any offset and count a message can hold is
// checked against one bound, and the DAC's entries.
enum : unsigned { ShownMemoryBytes = 0x10000, ShownDacEntries = 256 };
uint8_t* FrameToShow();
DacEntry* DacToShow();

// The picture as pcxview opened it: the name it was opened by, and, when its header was
// read, the size and format the header claims.
struct PictureNote {
  char Name[256];
  bool ShapeKnown;
  uint16_t Width, Height;
  uint8_t BitsPerPixel, Planes;
};
// False when the header claims another size or format than the frame's, which is why such a
// picture looks as it does; true too when no header was read.
bool ShapeIsFrame(const PictureNote& Picture);
// "pcxview - NAME": the views' title, with what the header claims when that is not the frame.
void PictureTitle(const PictureNote& Picture, char* Title, size_t Size);

#endif
