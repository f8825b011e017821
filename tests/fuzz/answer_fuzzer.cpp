// The terminal's answers to the view's questions, fuzzed: the bytes are what a terminal (or
// anything writing to it) sent, read a byte at a time by the view's own reader
// (platform/monitor/terminal/terminal_query.cpp), as the view reads them. What it takes from them must
// stay within its bounds: numbers of five digits at most, a typed key a byte or none.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "platform/monitor/terminal/terminal_query.h"

namespace {

void Check(bool Holds) {
  if (!Holds) abort();
}

bool Within(int Number) { return Number >= 0 && Number <= 99999; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Count) {
  TerminalGraphics Graphics;
  AnswerReader Reader;
  StartAnswers(Reader, &Graphics);
  for (size_t I = 0; I < Count; ++I) {
    if (ReadAnswerByte(Reader, Bytes[I])) {
      Check(Graphics.Answered);
      break;
    }
    Check(Reader.Length <= sizeof Reader.Held);
  }
  Check(Within(Graphics.ColourRegisters) && Within(Graphics.LargestWidth) && Within(Graphics.LargestHeight));
  Check(Within(Graphics.CellWidth) && Within(Graphics.CellHeight));
  Check(Within(Graphics.TextWidth) && Within(Graphics.TextHeight));
  Check(Graphics.TypedKey >= -1 && Graphics.TypedKey <= 255);
  return 0;
}
