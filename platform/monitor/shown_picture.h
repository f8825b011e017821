// The monitor's copy of what the program's VGA shows, as the link last delivered it.
#ifndef PCXVIEW_PLATFORM_MONITOR_SHOWN_PICTURE_H
#define PCXVIEW_PLATFORM_MONITOR_SHOWN_PICTURE_H

#include <stdint.h>

#include "platform/host_common/vga_picture.h"

const uint8_t* ShownFrame();  // 200 rows of 320 colour indices
const DacEntry* ShownDac();   // 256 entries
// The program's command tail, as it was given to the monitor (for the window's title).
const char* ShownCommandTail();

#endif
