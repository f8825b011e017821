// The time of day as text.
#ifndef PCXVIEW_SUPPORT_CLOCK_TEXT_H
#define PCXVIEW_SUPPORT_CLOCK_TEXT_H

#include <stdint.h>

#include "support/text.h"

extern uint16_t Hour, Minute, Second, Sec100;  // the last reading of the clock
extern Text<255> TimeText;                     // hh:mm:ss of that reading

// Reads the time of day into Hour, Minute, Second and Sec100 and sets TimeText to hh:mm:ss.
void ClockText();

#endif
