// The emulated VGA: what a monitor reads.
#ifndef PCXVIEW_PLATFORM_HOST_VGA_HARDWARE_H
#define PCXVIEW_PLATFORM_HOST_VGA_HARDWARE_H

#include <stdint.h>

#include "platform/host_common/vga_picture.h"

const uint8_t* VgaFrameBuffer();  // mode 13h: 200 rows of 320 colour indices
const DacEntry* VgaDac();         // 256 entries
uint8_t VgaMode();

#endif
