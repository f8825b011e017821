/*
 * Turns text-screen requests into platform video and key calls, with strings sent cell by cell.
 */
#include "support/text_console.h"

#include "platform/platform.h"

enum : uint8_t { TextMode = 0x03 };

void SetTextMode() { VideoSetMode(TextMode); }

void BiosSetCursor(uint8_t Col, uint8_t Row, uint8_t Page) { VideoSetCursor(Page, Row, Col); }

void BiosWriteChar(uint8_t Ch, uint8_t Attr, uint8_t Page) { VideoWriteCharAttr(Ch, Attr, Page, 1); }

void WriteCharsAt(const uint8_t* Chars, uint8_t Count, uint8_t Col, uint8_t Row, uint8_t Attr,
                  uint8_t Page) {
  for (uint8_t I = 0; I < Count; ++I) {
    // Each cell needs its own move, since writing a character leaves the cursor where it is.
    BiosSetCursor(static_cast<uint8_t>(Col + I), Row, Page);
    BiosWriteChar(Chars[I], Attr, Page);
  }
}

uint8_t ReadKeyRaw() { return DosDirectInput(); }
