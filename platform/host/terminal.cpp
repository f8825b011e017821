// Stdin's terminal in raw mode while a key is awaited, always given back.
#include <unistd.h>

#include "platform/host/host.h"
#include "platform/host_common/raw_terminal.h"

namespace {

RawTerminal Stdin = {0, {}, 0};

}  // namespace

void TerminalEnterRaw() {
  if (isatty(0)) EnterRaw(Stdin);
}

void TerminalRestore() { LeaveRaw(Stdin); }
