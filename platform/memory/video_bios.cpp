// The video BIOS in memory: the text screen and mode sets show nothing.
#include "platform/platform.h"

void VideoSetMode(uint8_t) {}
void VideoSetCursor(uint8_t, uint8_t, uint8_t) {}
void VideoWriteCharAttr(uint8_t, uint8_t, uint8_t, uint16_t) {}
// A VGA, as the program finds everywhere but on DOS.
uint8_t VideoReadDisplayCombination() { return VgaColourDisplayCode; }
