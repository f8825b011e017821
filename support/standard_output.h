// Standard output (handle 1) through a small buffer. Lines end in CR LF, and each line is
// written out at its end, so that the check after a line sees that line's failure. A failed
// write sets PendingIOResult; none of these stops the run by itself.
#ifndef PCXVIEW_SUPPORT_STANDARD_OUTPUT_H
#define PCXVIEW_SUPPORT_STANDARD_OUTPUT_H

#include <stdint.h>

#include "support/text.h"

void WriteOutput(const uint8_t* Chars, uint16_t Count);
template <uint8_t Capacity>
inline void WriteOutput(const Text<Capacity>& Value) {
  WriteOutput(Value.Chars, Value.Length);
}
void WriteNumber(int32_t Value);
void WriteLineEnd();
void FlushStandardOutput();

#endif
