// Raw mode while a key is awaited, always given back.
#include "platform/host_common/raw_terminal.h"

#include <errno.h>
#include <unistd.h>

namespace {

struct termios RawFrom(const struct termios& Cooked) {
  struct termios Raw = Cooked;
  Raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
  Raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  Raw.c_cc[VMIN] = 1;
  Raw.c_cc[VTIME] = 0;
  return Raw;
}

}  // namespace

bool InForeground(int Fd) { return tcgetpgrp(Fd) == getpgrp(); }

bool AwaitForeground(int Fd) {
  // tcdrain from the background stops the whole process group with SIGTTOU, as a job that
  // needs its terminal; in a group without a shell to bring it back it fails instead.
  signal(SIGTTOU, SIG_DFL);
  while (!InForeground(Fd)) {
    if (tcdrain(Fd) != 0 && errno != EINTR) return false;
  }
  return true;
}

void ResumeOutput(int Fd) {
  if (!InForeground(Fd)) return;
  // TCOON alone restarts only the output TCOOFF stopped, not the output a received XOFF
  // stopped; after TCOOFF it restarts both.
  tcflow(Fd, TCOOFF);
  tcflow(Fd, TCOON);
}

void EnterRaw(RawTerminal& Terminal) {
  if (Terminal.IsRaw || !AwaitForeground(Terminal.Fd) || tcgetattr(Terminal.Fd, &Terminal.Saved) != 0) return;
  const struct termios Raw = RawFrom(Terminal.Saved);
  // Marked first, so that a signal arriving in between still gives the terminal back.
  Terminal.IsRaw = 1;
  // TCSANOW keeps what was typed ahead: a key pressed earlier ends the wait at once.
  if (tcsetattr(Terminal.Fd, TCSANOW, &Raw) != 0) Terminal.IsRaw = 0;
}

void ReapplyRaw(RawTerminal& Terminal) {
  if (!Terminal.IsRaw) {
    EnterRaw(Terminal);
    return;
  }
  // Still marked raw (the stop could not be caught): what was saved first is what goes back.
  if (!AwaitForeground(Terminal.Fd)) return;
  const struct termios Raw = RawFrom(Terminal.Saved);
  tcsetattr(Terminal.Fd, TCSANOW, &Raw);
}

void LeaveRaw(RawTerminal& Terminal) {
  if (!Terminal.IsRaw) return;
  Terminal.IsRaw = 0;
  if (!InForeground(Terminal.Fd)) return;
  // What the wait did not read (the rest of a cursor key's sequence) must not reach the shell.
  tcflush(Terminal.Fd, TCIFLUSH);
  tcsetattr(Terminal.Fd, TCSANOW, &Terminal.Saved);
}
