// The monitor's copy of what the program's VGA shows (shown_picture.h). Owns the frame and
// the DAC; the link's messages write them, the views read them.
#include "platform/monitor/shown_picture.h"

#include <stdio.h>

namespace {

uint8_t VideoMemory[ShownMemoryBytes];
DacEntry Dac[ShownDacEntries];

}  // namespace

const uint8_t* ShownFrame() { return VideoMemory; }
const DacEntry* ShownDac() { return Dac; }

uint8_t* FrameToShow() { return VideoMemory; }
DacEntry* DacToShow() { return Dac; }

bool ShapeIsFrame(const PictureNote& Picture) {
  return !Picture.ShapeKnown || (Picture.Width == FrameWidth && Picture.Height == FrameHeight &&
                                 Picture.BitsPerPixel == 8 && Picture.Planes == 1);
}

// "pcxview - NAME": the picture by the name the program opened it, with a note of what its
// header claims when that is not 320 x 200 x 8 bits in one plane.
void PictureTitle(const PictureNote& Picture, char* Title, size_t Size) {
  const int Length = snprintf(Title, Size, "pcxview - %s", Picture.Name);
  if (ShapeIsFrame(Picture) || Length < 0 || static_cast<size_t>(Length) >= Size) return;
  snprintf(Title + Length, Size - static_cast<size_t>(Length),
           " (not 320 x 200 x 8: %u x %u, %u bit%s x %u plane%s)", Picture.Width, Picture.Height,
           Picture.BitsPerPixel, Picture.BitsPerPixel == 1 ? "" : "s", Picture.Planes,
           Picture.Planes == 1 ? "" : "s");
}
