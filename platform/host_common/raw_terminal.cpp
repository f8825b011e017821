// Raw mode while a key is awaited, always given back: stdin's terminal, and the one the
// terminal view draws on.
#include "platform/host_common/raw_terminal.h"

void EnterRaw(RawTerminal& Terminal) {
  if (Terminal.IsRaw || tcgetattr(Terminal.Fd, &Terminal.Saved) != 0) return;
  struct termios Raw = Terminal.Saved;
  Raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
  Raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  Raw.c_cc[VMIN] = 1;
  Raw.c_cc[VTIME] = 0;
  // Marked first, so that a signal arriving in between still gives the terminal back.
  Terminal.IsRaw = 1;
  // TCSANOW keeps what was typed ahead: a key pressed earlier ends the wait at once.
  if (tcsetattr(Terminal.Fd, TCSANOW, &Raw) != 0) Terminal.IsRaw = 0;
}

void LeaveRaw(RawTerminal& Terminal) {
  if (!Terminal.IsRaw) return;
  // What the wait did not read (the rest of a cursor key's sequence) must not reach the shell.
  tcflush(Terminal.Fd, TCIFLUSH);
  tcsetattr(Terminal.Fd, TCSANOW, &Terminal.Saved);
  Terminal.IsRaw = 0;
}
