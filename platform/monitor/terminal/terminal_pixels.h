// The frame as an image on a terminal that draws pixels, in the kind its answers allow:
// kitty's graphics, else sixel, else none (the view draws character cells). The image takes
// the largest 4:3 size that the terminal's cells hold, centred, above the last row (an image
// touching it would scroll the screen).
#ifndef PCXVIEW_PLATFORM_MONITOR_TERMINAL_PIXELS_H
#define PCXVIEW_PLATFORM_MONITOR_TERMINAL_PIXELS_H

#include <stdint.h>
#include <sys/ioctl.h>

#include "platform/host_common/vga_picture.h"
#include "platform/monitor/terminal/byte_buffer.h"
#include "platform/monitor/terminal/terminal_query.h"

enum TerminalPixels : uint8_t { NoPixels, SixelPixels, KittyPixels };

// What the answers allow: a kind of image, and a size in pixels for the terminal's cells
// (told by the terminal, else from the window's size in pixels).
TerminalPixels ChoosePixels(const TerminalGraphics& Graphics, const struct winsize& Size);

// Appends the cursor's move to the image's first cell and the image for a terminal of Size.
// False when memory runs out.
bool AppendPicture(ByteBuffer& Out, TerminalPixels Kind, const TerminalGraphics& Graphics,
                   const struct winsize& Size, const uint8_t* Frame, const DacEntry* Dac);
// What takes the image away where the text's erasure does not (kitty's); "" where it does.
// A constant, for a signal handler's use.
const char* PictureRemoval(TerminalPixels Kind);

#endif
