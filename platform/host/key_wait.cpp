// The key wait: a window takes the key itself, with stdin's terminal in raw mode meanwhile so
// that a key typed there counts too; else the key is read here from a terminal, stdin's or
// the one the terminal view draws on when stdin is redirected, in raw mode while a key is
// awaited and always given back. The wait also ends when the monitor ends (as closing the
// window does), and a terminal that hangs up ends it as TerminalGone. Owns the key terminal's
// raw mode.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/host.h"
#include "platform/host/vga_output.h"
#include "platform/host_common/raw_terminal.h"
#include "platform/host_common/terminal_answer.h"
#include "platform/host_common/whole_transfer.h"

namespace {

RawTerminal Keys = {-1, {}, 0};
// The key terminal's descriptor when it is the terminal view's: a copy of our own, so that
// the terminal can be given back whatever has become of the view's descriptor by then (a
// break closes the monitor first).
volatile int OwnKeyFd = -1;
volatile sig_atomic_t Continued;
// Set while a window's wait holds stdin in raw mode. That wait sleeps in the monitor's
// answer, not here, so a continue after a stop takes raw mode again in the handler.
volatile sig_atomic_t StdinRawForWindow;

// A byte, or -1 at the end of input or an error.
int ReadByte(int Fd) {
  uint8_t Byte;
  return ReadWhole(Fd, &Byte, 1) ? Byte : -1;
}

bool HasInputWithin(int Fd, int Milliseconds) {
  struct pollfd Input = {Fd, POLLIN, 0};
  return poll(&Input, 1, Milliseconds) > 0;
}

// The next byte of a sequence already begun, or -1 when none follows at once.
int FollowingByte(int Fd) { return HasInputWithin(Fd, 25) ? ReadByte(Fd) : -1; }

// Longer than any key's sequence or any answer the view asks for.
const int LongestSequence = 256;
const int NoKey = -2;
// The terminal view's questions end with the device attributes; once their answer has been
// read, nothing more of them is on its way.
bool AnswersEnded;
// How long after the questions their answers are waited for at the end of the key wait:
// longer than a slow link's round trip, short enough that a run on a terminal that answers
// nothing does not seem to hang.
const int64_t LateAnswersNanoseconds = 2000000000;

// A key from the terminal. A cursor or function key arrives as ESC [ or ESC O and more; DOS
// gives 0 for a key without a character of its own. An answer of the terminal's to the
// view's questions that came after the view stopped waiting for it is read whole and is no
// key (NoKey). The rest of a key's bytes are discarded when the terminal is given back.
int ReadKeyFrom(int Fd) {
  const int Byte = ReadByte(Fd);
  // In raw mode a read gives at least one byte until the terminal hangs up.
  if (Byte < 0) return TerminalGone;
  if (Byte != 0x1B || !HasInputWithin(Fd, 25)) return Byte;
  const int Next = ReadByte(Fd);
  if (Next == 'O') return 0;
  if (Next == '_') {
    // A string, up to ST (ESC \).
    int Previous = 0, Read = 0, C;
    while (Read++ < LongestSequence && (C = FollowingByte(Fd)) >= 0 && !(Previous == 0x1B && C == '\\'))
      Previous = C;
    return NoKey;
  }
  if (Next != '[') return Byte;
  bool Private = false;
  for (int Read = 0, C; Read < LongestSequence && (C = FollowingByte(Fd)) >= 0; ++Read) {
    if (Read == 0 && C == '?') Private = true;
    if (C >= 0x40 && C <= 0x7E) {
      if (Private && C == 'c') AnswersEnded = true;
      return IsTerminalAnswer(Private, static_cast<char>(C)) ? NoKey : 0;
    }
  }
  return 0;
}

int64_t Now() {
  struct timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<int64_t>(T.tv_sec) * 1000000000 + T.tv_nsec;
}

// After the key, the terminal's answers to the view's questions that are still on their way
// are read and dropped, up to the one that ends them, for a while from when they were asked,
// so that none reaches the shell. A byte that is no answer (a key typed for the shell) ends
// this at once.
void ConsumeLateAnswers(int Fd) {
  int64_t AskedAt;
  if (!MonitorAnswersOnTheirWay(&AskedAt)) return;
  const int64_t Until = AskedAt + LateAnswersNanoseconds;
  while (!AnswersEnded) {
    const int64_t Left = Until - Now();
    if (Left <= 0 || !HasInputWithin(Fd, static_cast<int>(Left / 1000000) + 1)) return;
    if (ReadKeyFrom(Fd) != NoKey) return;
  }
}

// The key read here, when no window takes it.
int TerminalReadKey() {
  const bool StdinIsTerminal = isatty(0);
  const int ViewTerminal = StdinIsTerminal ? -1 : MonitorTerminal();
  if (ViewTerminal >= 0) OwnKeyFd = fcntl(ViewTerminal, F_DUPFD_CLOEXEC, 3);
  const int KeyTerminal = StdinIsTerminal ? 0 : OwnKeyFd;
  bool StdinOpen = !StdinIsTerminal;
  const int Watch = MonitorWatch();
  // SIGCONT is taken only while the wait sleeps, so that a continue is never missed.
  sigset_t Continue, Before, Sleeping;
  sigemptyset(&Continue);
  sigaddset(&Continue, SIGCONT);
  sigprocmask(SIG_BLOCK, &Continue, &Before);
  Sleeping = Before;
  sigdelset(&Sleeping, SIGCONT);
  Continued = 0;
  if (KeyTerminal >= 0) {
    Keys.Fd = KeyTerminal;
    EnterRaw(Keys);
    // The view may have left the terminal without echo for its answers: what goes back at
    // the end is what the terminal had before the view.
    struct termios Before;
    int64_t AskedAt;
    if (Keys.IsRaw && MonitorAnswersOnTheirWay(&AskedAt) && MonitorTerminalBefore(KeyTerminal, &Before))
      Keys.Saved = Before;
  }
  int Byte = -1;
  for (;;) {
    if (Continued) {
      Continued = 0;
      if (KeyTerminal >= 0) ReapplyRaw(Keys);
    }
    struct pollfd Inputs[3];
    nfds_t Count = 0;
    const nfds_t OnTerminal = Count;
    if (KeyTerminal >= 0) Inputs[Count++] = {KeyTerminal, POLLIN, 0};
    const nfds_t OnStdin = Count;
    if (StdinOpen) Inputs[Count++] = {0, POLLIN, 0};
    const nfds_t OnWatch = Count;
    if (Watch >= 0) Inputs[Count++] = {Watch, POLLIN, 0};
    if (Count == 0) break;
    const int Ready = ppoll(Inputs, Count, nullptr, &Sleeping);
    if (Ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (Watch >= 0 && Inputs[OnWatch].revents != 0) {
      MonitorEnded();
      Byte = 0;
      break;
    }
    if (StdinOpen && Inputs[OnStdin].revents != 0) {
      // Stdin redirected: its next byte ends the wait as it would without a view, and its
      // end leaves the wait to the terminal, where the user sees the picture.
      Byte = ReadByte(0);
      if (Byte >= 0) break;
      StdinOpen = false;
      if (KeyTerminal < 0) break;
      continue;
    }
    if (KeyTerminal >= 0 && Inputs[OnTerminal].revents != 0) {
      if (!(Inputs[OnTerminal].revents & POLLIN)) {
        Byte = TerminalGone;
        break;
      }
      Byte = ReadKeyFrom(KeyTerminal);
      if (Byte == NoKey) continue;
      break;
    }
  }
  if (KeyTerminal >= 0 && Byte != TerminalGone) ConsumeLateAnswers(KeyTerminal);
  TerminalRestore();
  sigprocmask(SIG_SETMASK, &Before, nullptr);
  return Byte < 0 ? 0 : Byte;
}

// Stdin's terminal in raw mode for a window's wait, when the run has it in the foreground.
void EnterRawForWindow() {
  if (!isatty(0) || tcgetpgrp(0) != getpgrp()) return;
  Keys.Fd = 0;
  EnterRaw(Keys);
  StdinRawForWindow = 1;
}

}  // namespace

int HostReadKey() {
  // A key typed in the launching terminal counts too (Ctrl-C as 3): the window reads it
  // from stdin, which is in raw mode for the wait while the run is in the foreground.
  const bool Window = MonitorShowsWindow();
  if (Window) EnterRawForWindow();
  uint8_t Key;
  const bool Taken = MonitorReadKey(&Key);
  if (Window) TerminalRestore();
  if (Taken) return Key;
  return TerminalReadKey();
}

void TerminalPause() { LeaveRaw(Keys); }

void TerminalContinued() {
  Continued = 1;
  if (StdinRawForWindow && InForeground(0)) EnterRaw(Keys);
}

void TerminalRestore() {
  StdinRawForWindow = 0;
  LeaveRaw(Keys);
  const int Own = OwnKeyFd;
  OwnKeyFd = -1;
  if (Own >= 0) close(Own);
}
