// The text screen through the video BIOS, and the key wait through DOS.
#ifndef PCXVIEW_SUPPORT_TEXT_CONSOLE_H
#define PCXVIEW_SUPPORT_TEXT_CONSOLE_H

#include <stdint.h>

#include "support/text.h"

// Mode 03h, 80 x 25 colour text; the screen is cleared even when it is already in that mode.
void SetTextMode();
void BiosSetCursor(uint8_t Col, uint8_t Row, uint8_t Page);
void BiosWriteChar(uint8_t Ch, uint8_t Attr, uint8_t Page);
// One cell at a time from Col on, the column wrapping at 256; no clipping, no line wrap. The
// cursor is left on the last character written.
template <uint8_t Capacity>
void WriteAt(const Text<Capacity>& Value, uint8_t Col, uint8_t Row, uint8_t Attr, uint8_t Page);
void WriteCharsAt(const uint8_t* Chars, uint8_t Count, uint8_t Col, uint8_t Row, uint8_t Attr,
                  uint8_t Page);
// Waits for one key; a key typed earlier ends the wait at once. Ctrl-C comes back as 3, a key
// without a character of its own as 0.
uint8_t ReadKeyRaw();

template <uint8_t Capacity>
inline void WriteAt(const Text<Capacity>& Value, uint8_t Col, uint8_t Row, uint8_t Attr,
                    uint8_t Page) {
  WriteCharsAt(Value.Chars, Value.Length, Col, Row, Attr, Page);
}

#endif
