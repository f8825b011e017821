// Numbers as decimal text.
#ifndef PCXVIEW_SUPPORT_NUMBER_TEXT_H
#define PCXVIEW_SUPPORT_NUMBER_TEXT_H

#include <stdint.h>

#include "support/text.h"

typedef Text<11> NumberText;  // holds every 32-bit value: a sign and ten digits

// Decimal, most significant digit first, no leading zeros or blanks; a minus sign when negative.
NumberText LongToText(int32_t Value);
// Decimal with at least two digits: 0 to 9 get a leading zero, 100 and above keep all digits.
NumberText TwoDigits(uint16_t Value);

#endif
