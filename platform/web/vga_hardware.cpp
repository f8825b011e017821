// The VGA's ports and frame buffer, emulated by the page.
#include "platform/platform.h"
#include "platform/web/page.h"

void PortOut(uint16_t Port, uint8_t Value) { PagePortOut(Port, Value); }

uint8_t PortIn(uint16_t Port) { return PagePortIn(Port); }

void FrameBufferWrite(uint16_t Offset, const void* Source, uint16_t Count) {
  PageFrameWrite(Offset, Source, Count);
}
