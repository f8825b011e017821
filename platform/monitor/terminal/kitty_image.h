// The frame as an image of kitty's graphics protocol: 24-bit RGB in the DAC's colours,
// already at its size on the screen (nearest neighbour: the terminal's own scaling may
// smooth), deflated and sent in base64 chunks. The terminal keeps it apart from the text until it is
// deleted by its number.
#ifndef PCXVIEW_PLATFORM_MONITOR_KITTY_IMAGE_H
#define PCXVIEW_PLATFORM_MONITOR_KITTY_IMAGE_H

#include <stdint.h>

#include "platform/host_common/vga_picture.h"
#include "platform/monitor/terminal/byte_buffer.h"
#include "platform/monitor/picture_fit.h"

// Appends the image, numbered Id and placed at the cursor without moving it; no answer is
// asked for. False when memory runs out.
bool EncodeKitty(const uint8_t* Frame, const DacEntry* Dac, ImageSize Size, unsigned Id, ByteBuffer& Out);
// Appends the deletion of image Id, its pixels and every place it is shown.
bool DeleteKitty(unsigned Id, ByteBuffer& Out);

#endif
