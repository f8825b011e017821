// The VGA in memory: the frame buffer is a plain array, the DAC takes nothing, and the
// status register is always in the retrace, so that no wait is ever made. Owns the frame.
#include <cstring>

#include "platform/memory/memory_platform.h"
#include "platform/platform.h"

namespace {

uint8_t Frame[0x10000];

}  // namespace

const uint8_t* MemoryFrame() { return Frame; }
void ClearMemoryFrame() { std::memset(Frame, 0, sizeof Frame); }

void PortOut(uint16_t, uint8_t) {}
uint8_t PortIn(uint16_t) { return 0x08; }  // always in the retrace

void FrameBufferWrite(uint16_t Offset, const void* Source, uint16_t Count) {
  const size_t Room = sizeof Frame - Offset;
  std::memcpy(Frame + Offset, Source, Count < Room ? Count : Room);
}
