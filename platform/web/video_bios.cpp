// The video BIOS's text services and the VGA's ports and frame buffer, emulated by the page.
#include "platform/platform.h"
#include "platform/web/page.h"

void VideoSetMode(uint8_t Mode) { PageSetMode(Mode); }

void VideoSetCursor(uint8_t Page, uint8_t Row, uint8_t Col) { PageSetCursor(Page, Row, Col); }

void VideoWriteCharAttr(uint8_t Ch, uint8_t Attr, uint8_t Page, uint16_t Count) {
  PageWriteCharAttr(Ch, Attr, Page, Count);
}

void PortOut(uint16_t Port, uint8_t Value) { PagePortOut(Port, Value); }

uint8_t PortIn(uint16_t Port) { return PagePortIn(Port); }

void FrameBufferWrite(uint16_t Offset, const void* Source, uint16_t Count) {
  PageFrameWrite(Offset, Source, Count);
}
