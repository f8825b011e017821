// The pending I/O result: what the last failed file or output operation left behind. The
// file and console operations of this layer set it; the program's failure stops read it.
#ifndef PCXVIEW_SUPPORT_PENDING_IO_RESULT_H
#define PCXVIEW_SUPPORT_PENDING_IO_RESULT_H

#include <stdint.h>

// 0 while no file or output operation has failed since it was last taken; otherwise the code
// of the most recent failure.
extern uint16_t PendingIOResult;

// Takes the pending result and resets it to 0.
uint16_t TakeIOResult();

#endif
