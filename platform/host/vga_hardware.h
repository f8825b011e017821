// The emulated VGA: its DAC, its status register and its video memory. What it shows goes
// out through the VGA's output (vga_output.h).
#ifndef PCXVIEW_PLATFORM_HOST_VGA_HARDWARE_H
#define PCXVIEW_PLATFORM_HOST_VGA_HARDWARE_H

#include <stdint.h>

// Mode 13h's side of the video BIOS's mode set: the frame buffer cleared, the default colours.
void VgaSetMode(uint8_t Mode);

#endif
