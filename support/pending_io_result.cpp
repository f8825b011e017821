/*
 * Keeps a single code: a later failure overwrites one not yet taken.
 */
#include "support/pending_io_result.h"

uint16_t PendingIOResult;

uint16_t TakeIOResult() {
  uint16_t Code = PendingIOResult;
  PendingIOResult = 0;
  return Code;
}
