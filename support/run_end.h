// The start of a run and its orderly end.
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

#endif
