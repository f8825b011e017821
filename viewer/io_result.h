// The check after a file or output operation: a failure stops the run with its code and
// the place of the check (RunFailureStop, support/run_end.h).
#ifndef PCXVIEW_VIEWER_IO_RESULT_H
#define PCXVIEW_VIEWER_IO_RESULT_H

#include <stdint.h>

#include "support/pending_io_result.h"
#include "support/run_end.h"
#include "viewer/failure_place.h"

// Follows every file or output operation that the program does not test itself.
void StopOnIOError(FailurePlace Place);

#endif
