// The check after a file or output operation, and the run-time failure stop.
#ifndef PCXVIEW_VIEWER_IO_RESULT_H
#define PCXVIEW_VIEWER_IO_RESULT_H

#include <stdint.h>

#include "support/pending_io_result.h"
#include "support/run_end.h"
#include "viewer/failure_place.h"

// Follows every file or output operation that the program does not test itself.
void StopOnIOError(FailurePlace Place);
// "Runtime error NNN at SSSS:OOOO." on standard output, then the end with that code.
[[noreturn]] void RunFailureStop(uint16_t Code, FailurePlace Place);

#endif
