/*
 * Tests PendingIOResult without clearing it; zero returns to the caller.
 */
#include "viewer/io_result.h"

void StopOnIOError(FailurePlace Place) {
  if (PendingIOResult != 0) RunFailureStop(PendingIOResult, Place);
}
