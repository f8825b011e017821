// The VGA's output on this host: when the program sets mode 13h and someone can see it (a
// graphical display, or a controlling terminal), pcxview-monitor is started beside the
// program and is sent what the VGA shows, and the picture's name and shape for the window's
// title; it answers the key wait. A run without either starts nothing.
//
// Owns the monitor process and its link: its start, the messages, its end however the run
// ends, a monitor given up when it stops answering before it has said what it opened, and
// the terminal's screen when a terminal view dies without giving it back. Nothing here waits
// on the monitor without a bound.
#include "platform/host/vga_output.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/host.h"
#include "platform/host_common/confinement.h"
#include "platform/host_common/monitor_link.h"
#include "platform/host_common/raw_terminal.h"
#include "platform/host_common/virtual_console_reset.h"
#include "platform/host_common/whole_transfer.h"

namespace {

// A monitor is Starting until its first byte, what it opened, is read: the program decodes
// the picture meanwhile, and reads that byte when it first needs to know.
enum MonitorKind { NoMonitor, StartingMonitor, WindowMonitor, TerminalMonitor };
volatile MonitorKind Active = NoMonitor;
int Link = -1;
volatile pid_t Monitor = -1;
// The monitor's exit status when a stop already collected it.
volatile int ReapedStatus;
bool Lost;
// The monitor asked for the key: a window's question not answered yet may stay open when the
// wait ended by a key of stdin's, and the answer is then the next wait's; the terminal view
// answers at once, mostly that the console reads the key.
enum KeyQuestion { NotAsked, Asked, ConsoleReads };
KeyQuestion KeyState;
// How many times in a row a starting monitor has been seen stopped.
int StoppedChecks;

const uint8_t GraphicsMode = 0x13;
const char MonitorProgram[] = "pcxview-monitor";

// The VGA's memory, handed over at the mode set.
const DacEntry* Dac;
const uint8_t* Frame;

// The controlling terminal, kept open while the terminal view may be drawing on it: the key
// is read there when stdin is redirected, and the screen is given back from here when the
// monitor dies without doing it.
int Tty = -1;
// Its settings before the monitor started: a terminal view asks the terminal what it can
// draw with echo and line editing off, and a monitor killed meanwhile cannot give them back.
struct termios TtyAtStart;
bool TtySaved;
// Stdin is that terminal (the controlling one: its session is ours). Asked when it is opened,
// since a descriptor of /dev/tty has /dev/tty's device number, not the terminal's.
bool StdinIsTty;
// When the monitor started, which is when a terminal view asks the terminal what it can
// draw; and whether it said at the key wait that the answers had not all come.
int64_t StartedAt;
bool AnswersLate;
// The terminal is a virtual console, in text when the monitor started, and the monitor drew
// the whole console in graphics: a monitor that dies leaves the console to be put back in text.
bool ConsoleAtStart;
volatile bool ConsoleShown;

int64_t MonotonicNanoseconds() {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<int64_t>(Now.tv_sec) * 1000000000 + Now.tv_nsec;
}

bool SomeoneCanSee() {
  if (TerminalCanDraw()) Tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  StdinIsTty = Tty >= 0 && isatty(0) && tcgetsid(0) == getsid(0);
  return DisplayNamed() || Tty >= 0;
}

bool IsProgram(const char* Path) { return access(Path, X_OK) == 0; }

double SecondsSinceStart() { return static_cast<double>(MonotonicNanoseconds() - StartedAt) / 1e9; }

// The monitor's state in /proc, opened when it starts: a confined pcxview opens nothing more,
// and reads it afresh from its start each time.
volatile int MonitorStat = -1;

void OpenMonitorStat(pid_t Pid) {
  char Path[40] = "/proc/", Digits[12];
  int Count = 0;
  for (unsigned long Rest = static_cast<unsigned long>(Pid); Count == 0 || Rest > 0; Rest /= 10)
    Digits[Count++] = static_cast<char>('0' + Rest % 10);
  char* To = Path + 6;
  while (Count > 0) *To++ = Digits[--Count];
  memcpy(To, "/stat", 6);
  MonitorStat = open(Path, O_RDONLY | O_CLOEXEC);
}

void CloseMonitorStat() {
  const int Fd = MonitorStat;
  MonitorStat = -1;
  if (Fd >= 0) close(Fd);
}

// The monitor is stopped (by a signal, or a debugger), from its state in /proc. Safe in a
// signal handler.
bool IsStopped() {
  char Stat[256];
  const int Fd = MonitorStat;
  if (Fd < 0 || lseek(Fd, 0, SEEK_SET) != 0) return false;
  const ssize_t Got = read(Fd, Stat, sizeof Stat - 1);
  if (Got <= 0) return false;
  Stat[Got] = 0;
  const char* End = strrchr(Stat, ')');
  return End != nullptr && End[1] == ' ' && (End[2] == 'T' || End[2] == 't');
}

// Beside this program (the build, or an install into one folder), else in the libexec
// folder of its install.
bool FindMonitor(char* Path, size_t Size) {
  char Self[PATH_MAX];
  const ssize_t Length = readlink("/proc/self/exe", Self, sizeof Self - 1);
  if (Length <= 0) return false;
  Self[Length] = 0;
  char* Slash = strrchr(Self, '/');
  if (Slash == nullptr) return false;
  *Slash = 0;
  static const char* const Places[] = {"%s/%s", "%s/../libexec/pcxview/%s"};
  for (const char* Place : Places) {
    const int Written = snprintf(Path, Size, Place, Self, MonitorProgram);
    if (Written > 0 && static_cast<size_t>(Written) < Size && IsProgram(Path)) return true;
  }
  return false;
}

// Small messages wait here for the next large one, or for the program to wait for an
// answer: the DAC's 768 writes wake the monitor once, not 256 times.
uint8_t Outgoing[4096];
size_t OutgoingCount;

bool SendOutgoing() {
  const size_t Count = OutgoingCount;
  OutgoingCount = 0;
  return WriteWhole(Link, Outgoing, Count);
}

// A message of a few bytes.
bool Send(const void* Bytes, size_t Count) {
  if (Count > sizeof Outgoing - OutgoingCount && !SendOutgoing()) return false;
  memcpy(Outgoing + OutgoingCount, Bytes, Count);
  OutgoingCount += Count;
  return true;
}
// A frame's or the DAC's bytes, after what waits.
bool SendBulk(const void* Bytes, size_t Count) { return SendOutgoing() && WriteWhole(Link, Bytes, Count); }

// A terminal view that has not ended this long after its link did is stuck (writing to a
// terminal nobody reads); it is killed and its screen given back from here. A window has
// nothing to give back and is given a moment; a monitor seen stopped, none.
const int MonitorEndMilliseconds = 10000;
const int WindowEndMilliseconds = 50;

// Waits for the monitor's end of the link to close, which it does only by ending.
bool AwaitLinkEnd(int Bound) {
  char Rest[64];
  for (int Waited = 0; Waited < Bound;) {
    if (IsStopped()) return false;
    struct pollfd End = {Link, POLLIN, 0};
    const int Step = Bound - Waited < 10 ? Bound - Waited : 10;
    const int Ready = poll(&End, 1, Step);
    if (Ready < 0 && errno != EINTR) return true;
    if (Ready <= 0) {
      Waited += Step;
      continue;
    }
    const ssize_t Got = read(Link, Rest, sizeof Rest);
    if (Got == 0 || (Got < 0 && errno != EINTR && errno != EAGAIN)) return true;
  }
  return false;
}

// How the last monitor stopped ended, as waitpid gives it.
int EndStatus;

int Reap(pid_t Pid) {
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0) {
    if (errno != EINTR) return ReapedStatus;
  }
  return Status;
}

// The screen state the terminal view set, given back by the survivor.
void GiveScreenBack() {
  ResumeOutput(Tty);
  WriteWithin(Tty, ScreenGivenBack, sizeof ScreenGivenBack - 1, GiveBackMilliseconds);
}

// Ends the monitor and waits for it, so that a terminal it drew on is given back before the
// program writes there again. The link's end is the signal: the terminal view ends by
// itself once it has read it, and no signal cuts its last write short. Safe in a signal
// handler.
void StopMonitor() {
  const pid_t Pid = Monitor;
  // A monitor still starting may be drawing on the terminal, or asking it.
  const bool Terminal = Active != WindowMonitor;
  Active = NoMonitor;
  VgaOutputShows = false;
  KeyState = NotAsked;
  if (Pid <= 0) return;
  Monitor = -1;
  shutdown(Link, SHUT_WR);
  // A window has nothing to give back: it goes with its process.
  if (!Terminal) kill(Pid, SIGTERM);
  const bool Ended = AwaitLinkEnd(Terminal ? MonitorEndMilliseconds : WindowEndMilliseconds);
  if (!Ended) kill(Pid, SIGKILL);
  close(Link);
  Link = -1;
  const int Status = Reap(Pid);
  EndStatus = Status;
  CloseMonitorStat();
  // The console's own text comes back with its text mode; the terminal view's escapes would
  // clear it.
  const bool Console = ConsoleShown || (ConsoleAtStart && Tty >= 0 && VirtualConsoleInGraphics(Tty));
  ConsoleShown = false;
  if (Terminal && Tty >= 0 && (!Ended || WIFSIGNALED(Status))) {
    if (Console) ResetVirtualConsole(Tty);
    else GiveScreenBack();
  }
  // A terminal view that died may also have left the terminal without echo for answers
  // still on their way.
  if (Terminal && TtySaved && (!Ended || WIFSIGNALED(Status)) && InForeground(Tty))
    tcsetattr(Tty, TCSANOW, &TtyAtStart);
  TtySaved = false;
  if (Tty >= 0) close(Tty);
  Tty = -1;
}

// The same from the program's own flow: a break arriving meanwhile waits until it is done.
void StopMonitorInFlow() {
  sigset_t All, Before;
  sigfillset(&All);
  sigprocmask(SIG_BLOCK, &All, &Before);
  StopMonitor();
  sigprocmask(SIG_SETMASK, &Before, nullptr);
}

// What the monitor opened, its first byte: false when it opened nothing (it says why itself)
// and the run goes on as a headless one.
bool TakeOpened() {
  uint8_t Opened = OpenedNone;
  const bool Shown = ReadWhole(Link, &Opened, 1) &&
                     (Opened == OpenedWindow || Opened == OpenedConsole || Opened == OpenedTerminal);
  // The picture is shown, or will not be: nothing more is started from here.
  Confine(Confined::Viewer);
  if (!Shown) {
    StopMonitorInFlow();
    return false;
  }
  Active = Opened == OpenedWindow ? WindowMonitor : TerminalMonitor;
  ConsoleShown = Opened == OpenedConsole;
  if (Active == WindowMonitor && Tty >= 0) {
    close(Tty);
    Tty = -1;
  }
  return true;
}

// What the monitor opened, waited for: a monitor's own bounds (the display's answer, the
// terminal's) are shorter than this.
const double OpenedSeconds = 15;

bool KnowOpened() {
  if (Active != StartingMonitor) return Active != NoMonitor;
  struct pollfd First = {Link, POLLIN, 0};
  while (poll(&First, 1, static_cast<int>((OpenedSeconds - SecondsSinceStart()) * 1000) + 1) < 0 && errno == EINTR) {
  }
  if (First.revents == 0) {
    StopMonitorInFlow();
    return false;
  }
  return TakeOpened();
}

// A monitor that ends while it shows the picture (its window closed, or it was killed)
// ends the key wait as closing the window does.
void LoseMonitor() {
  if (!KnowOpened()) return;
  StopMonitorInFlow();
  Lost = true;
  // Killed (by its own filter's SIGSYS, the OOM killer's SIGKILL, anyone's signal): the
  // report follows as after a key, but nobody has seen the picture since, and is told why.
  if (WIFSIGNALED(EndStatus)) {
    const char* Name = sigabbrev_np(WTERMSIG(EndStatus));
    char Line[96];
    const int Length = Name != nullptr
                           ? snprintf(Line, sizeof Line, "pcxview: the picture's view ended: %s was killed by SIG%s\n", MonitorProgram, Name)
                           : snprintf(Line, sizeof Line, "pcxview: the picture's view ended: %s was killed by signal %d\n", MonitorProgram, WTERMSIG(EndStatus));
    WriteWhole(2, Line, static_cast<size_t>(Length));
  }
}

// A monitor that started without a display's window: the display went unanswered.
bool StartMonitor(bool WithDisplay) {
  char Path[PATH_MAX];
  if (!FindMonitor(Path, sizeof Path)) {
    // Someone could see the picture: say why they do not.
    fprintf(stderr, "pcxview: the picture is not shown: %s is neither beside pcxview nor in "
                    "../libexec/pcxview (reinstall pcxview)\n", MonitorProgram);
    return false;
  }
  int Ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends) != 0) return false;
  TtySaved = Tty >= 0 && tcgetattr(Tty, &TtyAtStart) == 0;
  int ConsoleMode;
  ConsoleAtStart = Tty >= 0 && ioctl(Tty, KDGETMODE, &ConsoleMode) == 0 && ConsoleMode == KD_TEXT;
  StartedAt = MonotonicNanoseconds();
  const pid_t Pid = fork();
  if (Pid == 0) {
    // dup2 leaves the new descriptor open across exec; if it already is 3, say so by hand.
    if (Ends[1] == MonitorLinkFd) {
      fcntl(MonitorLinkFd, F_SETFD, 0);
    } else if (dup2(Ends[1], MonitorLinkFd) < 0) {
      _exit(127);
    }
    if (!WithDisplay) {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
    }
    char* const Argv[] = {Path, nullptr};
    execv(Path, Argv);
    fprintf(stderr, "pcxview: the picture is not shown: %s cannot start: %s\n", Path, strerror(errno));
    _exit(127);
  }
  close(Ends[1]);
  if (Pid < 0) {
    close(Ends[0]);
    return false;
  }
  Link = Ends[0];
  OutgoingCount = 0;
  Monitor = Pid;
  OpenMonitorStat(Pid);
  Active = StartingMonitor;
  StoppedChecks = 0;
  return true;
}

// What the window's title says of the picture: the name the program opened it by, and the
// size and format its header claims, as the program read them.
void SendPictureNote() {
  OpenedPicture Picture;
  const bool Opened = HostOpenedPicture(&Picture);
  const size_t NameLength = Opened ? strnlen(Picture.Name, 255) : 0;
  uint8_t Message[PictureNoteBytes + 255] = {PictureNoteMessage,
                                             static_cast<uint8_t>(Picture.ShapeKnown),
                                             static_cast<uint8_t>(Picture.Width),
                                             static_cast<uint8_t>(Picture.Width >> 8),
                                             static_cast<uint8_t>(Picture.Height),
                                             static_cast<uint8_t>(Picture.Height >> 8),
                                             Picture.BitsPerPixel,
                                             Picture.Planes,
                                             static_cast<uint8_t>(NameLength)};
  memcpy(Message + PictureNoteBytes, Picture.Name, NameLength);
  Send(Message, PictureNoteBytes + NameLength);
}

void SendShowAll() {
  const uint8_t Message = ShowAllMessage;
  if (!Send(&Message, 1) || !SendBulk(Dac, 256 * sizeof(DacEntry)) || !SendBulk(Frame, FrameBytes))
    LoseMonitor();
}

// A starting monitor seen stopped this many times in a row, 100 ms apart, is given up.
const int StoppedChecksToGiveUp = 10;

// Nobody sees the picture: the terminal kept for a view goes, and the run holds all it needs.
void ShowNowhere() {
  if (Tty >= 0) close(Tty);
  Tty = -1;
  Confine(Confined::Viewer);
}

// A monitor that has not said what it opened, stopped or past the bound, is given up: the
// run goes on as it would without a display, on the terminal view or headless.
void GiveUpStarting() {
  const bool Stopped = IsStopped();
  fprintf(stderr, "pcxview: no window: %s %s; the picture is not shown there\n", MonitorProgram,
          Stopped ? "was stopped before it showed the picture" : "did not answer within 15 seconds");
  const bool TriedDisplay = DisplayNamed();
  StopMonitorInFlow();
  if (!TriedDisplay || !(SomeoneCanSee() && Tty >= 0 && StartMonitor(false))) {
    ShowNowhere();
    return;
  }
  SendPictureNote();
  VgaOutputShows = true;
  SendShowAll();
}

}  // namespace

bool VgaOutputShows;

void VgaOutputModeSet(uint8_t Mode, const DacEntry* VgaDac, const uint8_t* VgaFrame) {
  Dac = VgaDac;
  Frame = VgaFrame;
  if (Mode != GraphicsMode) {
    // Leaving the picture's mode takes the picture away, as on the real screen.
    StopMonitorInFlow();
    return;
  }
  if (Active == NoMonitor) {
    if (!(SomeoneCanSee() && StartMonitor(true))) {
      ShowNowhere();
      return;
    }
    SendPictureNote();
  }
  VgaOutputShows = true;
  SendShowAll();
}

void VgaOutputShowDac(uint8_t Index) {
  const DacEntry& Entry = Dac[Index];
  const uint8_t Message[] = {DacMessage, Index, Entry.Red, Entry.Green, Entry.Blue};
  if (!Send(Message, sizeof Message)) LoseMonitor();
}

void VgaOutputFrameWritten(uint16_t Offset, uint16_t Count) {
  if (!VgaOutputShows) return;
  const uint8_t Message[] = {FrameMessage, static_cast<uint8_t>(Offset), static_cast<uint8_t>(Offset >> 8),
                             static_cast<uint8_t>(Count), static_cast<uint8_t>(Count >> 8)};
  if (!Send(Message, sizeof Message) || !SendBulk(Frame + Offset, Count)) LoseMonitor();
}

bool VgaOutputShowsWindow() { return Active == WindowMonitor; }

bool VgaOutputStarting() {
  return Active == StartingMonitor || (Active == TerminalMonitor && KeyState != ConsoleReads);
}

bool VgaOutputReadKey(uint8_t* Key) {
  *Key = 0;
  // Each wait asks anew.
  if (KeyState == ConsoleReads) KeyState = NotAsked;
  return Lost;
}

bool VgaOutputAnswersOnTheirWay(int64_t* AskedAt) {
  *AskedAt = StartedAt;
  return AnswersLate && Active == TerminalMonitor;
}

bool VgaOutputTerminalBefore(int Fd, struct termios* Settings) {
  struct stat Key, View;
  if (!TtySaved || Active != TerminalMonitor) return false;
  if (!(Fd == 0 && StdinIsTty) &&
      (fstat(Fd, &Key) != 0 || fstat(Tty, &View) != 0 || Key.st_rdev != View.st_rdev))
    return false;
  *Settings = TtyAtStart;
  return true;
}

bool VgaOutputHoldsTerminal() { return Active == TerminalMonitor || Active == StartingMonitor; }

int VgaOutputTerminal() { return Active == TerminalMonitor ? Tty : -1; }

int VgaOutputWatch() {
  if (Active == NoMonitor) return -1;
  if (Active != StartingMonitor && KeyState == NotAsked) {
    const uint8_t Message = ReadKeyMessage;
    if (!Send(&Message, 1) || !SendOutgoing()) return Link;  // its end is seen at once
    KeyState = Asked;
  }
  return Link;
}

int VgaOutputWatchMilliseconds() { return Active == StartingMonitor ? 100 : -1; }

bool VgaOutputWatched(uint8_t* Key) {
  *Key = 0;
  struct pollfd Ready = {Link, POLLIN, 0};
  if (Active == NoMonitor || poll(&Ready, 1, 0) < 0) return false;
  if (Active == StartingMonitor) {
    if (Ready.revents != 0) {
      TakeOpened();
      return false;
    }
    StoppedChecks = IsStopped() ? StoppedChecks + 1 : 0;
    if (StoppedChecks >= StoppedChecksToGiveUp || SecondsSinceStart() >= OpenedSeconds) GiveUpStarting();
    return false;
  }
  if (Ready.revents == 0) return false;
  uint8_t Answer[2];
  if (KeyState == Asked && ReadWhole(Link, Answer, 2)) {
    // Asked again at the next watch when the window's wait was left.
    KeyState = Answer[0] == KeyForConsole ? ConsoleReads : NotAsked;
    if (Answer[0] == KeyForConsole) AnswersLate = Answer[1] == AnswersOnTheirWay;
    *Key = Answer[1];
    if (Answer[0] == KeyTakenBeforeAnswers) {
      // The key is this wait's; the answers still to come are the console's to read off.
      KeyState = ConsoleReads;
      AnswersLate = true;
      return true;
    }
    return Answer[0] == KeyTaken;
  }
  // The monitor is gone, as when its window is closed: the wait is over.
  LoseMonitor();
  return true;
}

void VgaOutputPause() {
  const pid_t Pid = Monitor;
  if (Active == WindowMonitor || Active == NoMonitor || Pid <= 0) return;
  kill(Pid, SIGTSTP);
  int Status;
  while (waitpid(Pid, &Status, WUNTRACED) < 0) {
    if (errno != EINTR) return;
  }
  if (!WIFSTOPPED(Status)) ReapedStatus = Status;
}

void VgaOutputClose() { StopMonitor(); }
