// The terminal on stdin: raw mode while a key is awaited, always given back.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/host.h"

namespace {

struct termios Saved;
volatile sig_atomic_t IsRaw;

}  // namespace

void TerminalEnterRaw() {
  if (IsRaw || !isatty(0) || tcgetattr(0, &Saved) != 0) return;
  struct termios Raw = Saved;
  // No echo, no line editing, no signals from the keyboard: Ctrl-C arrives as 3, like DOS's
  // function 07h returns it.
  Raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
  Raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  Raw.c_cc[VMIN] = 1;
  Raw.c_cc[VTIME] = 0;
  // Marked first, so that a signal arriving in between still gives the terminal back.
  IsRaw = 1;
  // TCSANOW keeps what was typed ahead: a key pressed earlier ends the wait at once.
  if (tcsetattr(0, TCSANOW, &Raw) != 0) IsRaw = 0;
}

void TerminalRestore() {
  if (!IsRaw) return;
  // What the wait did not read (the rest of a cursor key's sequence) must not reach the shell.
  tcflush(0, TCIFLUSH);
  tcsetattr(0, TCSANOW, &Saved);
  IsRaw = 0;
}
