// The video BIOS's text services, emulated by the page.
#include "platform/platform.h"
#include "platform/web/page.h"

void VideoSetMode(uint8_t Mode) { PageSetMode(Mode); }

void VideoSetCursor(uint8_t Page, uint8_t Row, uint8_t Col) { PageSetCursor(Page, Row, Col); }

void VideoWriteCharAttr(uint8_t Ch, uint8_t Attr, uint8_t Page, uint16_t Count) {
  PageWriteCharAttr(Ch, Attr, Page, Count);
}

// The page's display is a VGA's.
uint8_t VideoReadDisplayCombination() { return VgaColourDisplayCode; }
