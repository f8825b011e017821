// The one visible error report: "Error: " and a message at the top left of a cleared text
// screen, on as many rows as it takes, the cursor at the start of the row below it; then the
// end of the run.
#ifndef PCXVIEW_SUPPORT_ERROR_REPORT_H
#define PCXVIEW_SUPPORT_ERROR_REPORT_H

#include <stdint.h>

#include "support/text.h"

extern uint16_t ErrorCode;  // the result that CheckIOResult took; the exit code of FatalError

// Exit code of a refused picture: DOS's "invalid format", so that a refusal never reads as
// success.
enum : uint16_t { InvalidFormatCode = 11 };
// Exit code of a display without mode 13h (no VGA): a code of its own, which none of the
// DOS services that this program calls and none of its run-time failures gives.
enum : uint16_t { NoVgaCode = 110 };

// Takes the pending I/O result into ErrorCode and reports it when the message table has it;
// the name after "File not open " is shown whole.
void CheckIOResult();
// Shows the message (its first 79 characters) and ends the run with ErrorCode.
[[noreturn]] void FatalError(const uint8_t* Message, uint16_t Count);
// A picture that is not one this program shows: FatalError with the invalid-format code.
[[noreturn]] void RefusePicture(const uint8_t* Message, uint16_t Count);
// A display that has no mode 13h: FatalError with the no-VGA code, before any mode is set.
[[noreturn]] void RefuseDisplay();

#endif
