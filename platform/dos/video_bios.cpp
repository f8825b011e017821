// Video BIOS, interrupt 10h.
#include "platform/dos/registers.h"
#include "platform/platform.h"

static void VideoBios(uint8_t Function, Registers& R) {
  R.ah = Function;
  DosInterrupt(VideoBiosInterrupt, &R);
}

// 00h set video mode: AL the mode.
void VideoSetMode(uint8_t Mode) {
  Registers R = NewRegisters();
  R.al = Mode;
  VideoBios(0x00, R);
}

// 02h set cursor position: BH page, DH row, DL column.
void VideoSetCursor(uint8_t Page, uint8_t Row, uint8_t Col) {
  Registers R = NewRegisters();
  R.bh = Page;
  R.dh = Row;
  R.dl = Col;
  VideoBios(0x02, R);
}

// 09h write character and attribute at the cursor: AL character, BL attribute, BH page,
// CX count.
void VideoWriteCharAttr(uint8_t Ch, uint8_t Attr, uint8_t Page, uint16_t Count) {
  Registers R = NewRegisters();
  R.al = Ch;
  R.bl = Attr;
  R.bh = Page;
  R.cx = Count;
  VideoBios(0x09, R);
}

// 1Ah read display combination: AL 00h; AL comes back 1Ah when the BIOS knows the function,
// BL the active display.
uint8_t VideoReadDisplayCombination() {
  Registers R = NewRegisters();
  VideoBios(0x1A, R);
  return R.al == 0x1A ? R.bl : static_cast<uint8_t>(NoDisplayCode);
}
