// The VGA's ports and the mode 13h frame buffer at segment A000h.
#include "platform/platform.h"

enum : uint16_t { FrameBufferSegment = 0xA000 };

void PortOut(uint16_t Port, uint8_t Value) {
  asm volatile("outb %b0, %w1" : : "a"(Value), "d"(Port));
}

uint8_t PortIn(uint16_t Port) {
  uint8_t Value;
  asm volatile("inb %w1, %b0" : "=a"(Value) : "d"(Port));
  return Value;
}

// Four bytes a move, then the odd rest; ES points at the frame buffer only meanwhile.
void FrameBufferWrite(uint16_t Offset, const void* Source, uint16_t Count) {
  uint32_t To = Offset, From = reinterpret_cast<uintptr_t>(Source);
  uint32_t Dwords = Count / 4u, Rest = Count % 4u;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[Segment], %%es\n\t"
      "rep movsl\n\t"
      "movw %w[Rest], %%cx\n\t"
      "rep movsb\n\t"
      "popw %%es"
      : "+D"(To), "+S"(From), "+c"(Dwords)
      : [Segment] "r"(static_cast<uint16_t>(FrameBufferSegment)), [Rest] "r"(Rest)
      : "memory");
}
