/*
 * Takes one clock reading into byte locals, widens it into the shared globals and builds the text
 * from those, leaving out the hundredths.
 */
#include "support/clock_text.h"

#include "platform/platform.h"
#include "support/number_text.h"

uint16_t Hour, Minute, Second, Sec100;
Text<255> TimeText;

void ClockText() {
  uint8_t H, M, S, C;
  DosGetTime(&H, &M, &S, &C);
  Hour = H;
  Minute = M;
  Second = S;
  Sec100 = C;

  const uint8_t Colon = ':';
  Assign(TimeText, TwoDigits(Hour));
  Append(TimeText, &Colon, 1);
  Append(TimeText, TwoDigits(Minute));
  Append(TimeText, &Colon, 1);
  Append(TimeText, TwoDigits(Second));
}
