// The start of a run and its ends: the orderly one, and the stop on a run-time error.
#ifndef PCXVIEW_SUPPORT_RUN_END_H
#define PCXVIEW_SUPPORT_RUN_END_H

#include <stdint.h>

// Start-up: break handling taken over for the run.
void StartRun();
// Everything the end of a run does before the exit: standard output written out, break
// handling given back.
void EndRun();
// The orderly end: EndRun, then exit with Code.
[[noreturn]] void Terminate(uint16_t Code);
// The stop on a run-time error: EndRun, "Runtime error NNN at SSSS:OOOO." on standard
// output (Place: the segment in its high 16 bits, the offset in its low), then exit with Code.
[[noreturn]] void RunFailureStop(uint16_t Code, uint32_t Place);

#endif
