/*
 * Gathers output in one static 128-byte buffer and hands it to DOS when another byte finds it full
 * or a line ends.
 */
#include "support/standard_output.h"

#include "platform/platform.h"
#include "support/number_text.h"
#include "support/pending_io_result.h"

enum : uint16_t { StandardOutputHandle = 1, OutputBufferSize = 128 };
enum : uint16_t { DiskWriteError = 101 };  // fewer bytes taken than given: a full disk

static uint8_t OutputBuffer[OutputBufferSize];
static uint16_t OutputCount;

void FlushStandardOutput() {
  if (OutputCount == 0) return;
  uint16_t Written = 0;
  uint16_t Code = DosWriteFile(StandardOutputHandle, OutputBuffer, OutputCount, &Written);
  // A write can report success and still take fewer bytes: 100 of 128 with code 0 becomes 101.
  if (Code == 0 && Written < OutputCount) Code = DiskWriteError;
  if (Code != 0) PendingIOResult = Code;
  // Emptied after a failure too, so those bytes are dropped, not retried.
  OutputCount = 0;
}

void WriteOutput(const uint8_t* Chars, uint16_t Count) {
  for (uint16_t I = 0; I < Count; ++I) {
    if (OutputCount == OutputBufferSize) FlushStandardOutput();
    OutputBuffer[OutputCount++] = Chars[I];
  }
}

void WriteNumber(int32_t Value) { WriteOutput(LongToText(Value)); }

void WriteLineEnd() {
  WriteOutput(LITERAL("\r\n"));
  FlushStandardOutput();
}
