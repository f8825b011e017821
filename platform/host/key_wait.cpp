// The key wait: a window's key, and a key read here from a terminal, stdin's or the one the
// terminal view draws on when stdin is redirected, in raw mode while a key is awaited and
// always given back, or a byte of a redirected stdin. The wait also ends when the monitor
// ends (as closing the window does), and a terminal that hangs up ends it as TerminalGone.
// Owns the key terminal's raw mode.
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
  // A string's terminator alone: the end of an answer whose start the view read.
  if (Next == '\\') return NoKey;
  if (Next == '_' || Next == 'P') {
    // A string (kitty's APC, a DCS), up to ST (ESC \).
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
  if (!VgaOutputAnswersOnTheirWay(&AskedAt)) return;
  const int64_t Until = AskedAt + LateAnswersNanoseconds;
  while (!AnswersEnded) {
    const int64_t Left = Until - Now();
    if (Left <= 0 || !HasInputWithin(Fd, static_cast<int>(Left / 1000000) + 1)) return;
    if (ReadKeyFrom(Fd) != NoKey) return;
  }
}

// The terminal the key is read from now, in raw mode: stdin's, else the one the terminal view
// draws on (through a descriptor of our own); none while the monitor has not said what it
// opened or whether it took a key (the terminal view may be asking the terminal meanwhile).
// Beside a window, stdin's only while the run has it in the foreground: in the background the
// window takes the keys alone.
int KeyTerminalNow() {
  if (VgaOutputStarting()) return -1;
  const bool Window = VgaOutputShowsWindow();
  if (!isatty(0) && !Window && OwnKeyFd < 0 && VgaOutputTerminal() >= 0)
    OwnKeyFd = fcntl(VgaOutputTerminal(), F_DUPFD_CLOEXEC, 3);
  const int Fd = isatty(0) ? 0 : Window ? -1 : OwnKeyFd;
  if (Fd < 0 || (Window && !InForeground(0))) return -1;
  if (Keys.IsRaw && Keys.Fd == Fd) return Fd;
  LeaveRaw(Keys);
  Keys.Fd = Fd;
  EnterRaw(Keys);
  // The view may have left the terminal without echo for its answers: what goes back at the
  // end is what the terminal had before the view.
  struct termios Before;
  int64_t AskedAt;
  if (Keys.IsRaw && VgaOutputAnswersOnTheirWay(&AskedAt) && VgaOutputTerminalBefore(Fd, &Before))
    Keys.Saved = Before;
  return Fd;
}

}  // namespace

// The key from whatever gives it first: a window, stdin (redirected: its next byte; its end
// leaves the wait to the others), a terminal. Everything is watched here, whatever the monitor
// does, so that a key, a signal or stdin's end acts at once even when the monitor is stuck.
int HostReadKey() {
  uint8_t Key;
  if (VgaOutputReadKey(&Key)) return Key;
  bool StdinOpen = !isatty(0);
  // SIGCONT is taken only while the wait sleeps, so that a continue is never missed.
  sigset_t Continue, Before, Sleeping;
  sigemptyset(&Continue);
  sigaddset(&Continue, SIGCONT);
  sigprocmask(SIG_BLOCK, &Continue, &Before);
  Sleeping = Before;
  sigdelset(&Sleeping, SIGCONT);
  Continued = 0;
  int Byte = -1, KeyTerminal = -1;
  for (;;) {
    if (Continued) {
      Continued = 0;
      if (Keys.IsRaw) ReapplyRaw(Keys);
    }
    KeyTerminal = KeyTerminalNow();
    const int Watch = VgaOutputWatch();
    // Until the monitor says what it opened (which it does within its bounds), it may still
    // say why nothing is shown: stdin waits for that.
    const bool StdinInWait = StdinOpen && !VgaOutputStarting();
    struct pollfd Inputs[3];
    nfds_t Count = 0;
    const nfds_t OnTerminal = Count;
    if (KeyTerminal >= 0) Inputs[Count++] = {KeyTerminal, POLLIN, 0};
    const nfds_t OnStdin = Count;
    if (StdinInWait) Inputs[Count++] = {0, POLLIN, 0};
    const nfds_t OnWatch = Count;
    if (Watch >= 0) Inputs[Count++] = {Watch, POLLIN, 0};
    if (Count == 0) break;
    const int Bound = Watch >= 0 ? VgaOutputWatchMilliseconds() : -1;
    struct timespec Step = {Bound / 1000, (Bound % 1000) * 1000000L};
    const int Ready = ppoll(Inputs, Count, Bound >= 0 ? &Step : nullptr, &Sleeping);
    if (Ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (Watch >= 0 && (Ready == 0 || Inputs[OnWatch].revents != 0)) {
      if (VgaOutputWatched(&Key)) {
        Byte = Key;
        break;
      }
      continue;
    }
    if (StdinInWait && Inputs[OnStdin].revents != 0) {
      // Stdin redirected: its next byte ends the wait as it would without a view, and its
      // end leaves the wait to the window or the terminal, where the user sees the picture.
      Byte = ReadByte(0);
      if (Byte >= 0) break;
      StdinOpen = false;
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
  // A key the view took among its answers, before they had all come: the rest are read off
  // the terminal here all the same.
  int64_t AskedAt;
  if (KeyTerminal < 0 && Byte != TerminalGone && VgaOutputAnswersOnTheirWay(&AskedAt)) KeyTerminal = KeyTerminalNow();
  if (KeyTerminal >= 0 && Byte != TerminalGone) ConsumeLateAnswers(KeyTerminal);
  TerminalRestore();
  sigprocmask(SIG_SETMASK, &Before, nullptr);
  return Byte < 0 ? 0 : Byte;
}

void TerminalPause() { LeaveRaw(Keys); }

void TerminalContinued() { Continued = 1; }

void TerminalRestore() {
  LeaveRaw(Keys);
  const int Own = OwnKeyFd;
  OwnKeyFd = -1;
  if (Own >= 0) close(Own);
}
