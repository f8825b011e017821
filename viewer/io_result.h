// The pending I/O result and the ways a run ends.
#ifndef PCXVIEW_VIEWER_IO_RESULT_H
#define PCXVIEW_VIEWER_IO_RESULT_H

#include <stdint.h>

#include "viewer/failure_place.h"

// 0 while no file or output operation has failed since it was last taken; otherwise the code
// of the most recent failure.
extern uint16_t PendingIOResult;

// Takes the pending result and resets it to 0.
uint16_t TakeIOResult();
// Follows every file or output operation that the program does not test itself.
void StopOnIOError(FailurePlace Place);
// "Runtime error NNN at SSSS:OOOO." on standard output, then the end with that code.
[[noreturn]] void RunFailureStop(uint16_t Code, FailurePlace Place);
// The orderly end: standard output written out, break handling given back, exit with Code.
[[noreturn]] void Terminate(uint16_t Code);
// Start-up: break handling taken over for the run.
void StartRun();

#endif
