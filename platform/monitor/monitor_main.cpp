// pcxview-monitor: shows what the program's VGA shows, in a window of the graphical display
// when one is reachable, else on the controlling terminal. The program starts it with the
// link on descriptor 3 and its command tail as the one argument (for the window's title).
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "platform/host_common/monitor_link.h"
#include "platform/host_common/whole_transfer.h"
#include "platform/monitor/shown_picture.h"
#include "platform/monitor/terminal_view.h"
#include "platform/monitor/window_view.h"

namespace {

uint8_t VideoMemory[0x10000];
DacEntry Dac[256];
const char* CommandTail = "";
bool ShowsWindow;

// The terminal view waits for the link itself: it draws when the link is quiet and acts on
// its signals between messages.
bool Receive(void* Bytes, size_t Count) {
  return ShowsWindow ? ReadWhole(MonitorLinkFd, Bytes, Count) : TerminalViewReceive(MonitorLinkFd, Bytes, Count);
}
bool Send(const void* Bytes, size_t Count) { return WriteWhole(MonitorLinkFd, Bytes, Count); }

// The window goes with the process; the terminal's screen has to be given back by hand.
// pcxview ends the link and waits for this, so that the last write is never cut short.
[[noreturn]] void End() {
  TerminalViewClose();
  _exit(0);
}

void OnTerminate(int) { End(); }

void ShowAll() {
  if (ShowsWindow)
    WindowShowAll();
  else
    TerminalViewShowAll();
}

// One message of the program; false when the link has ended.
bool Serve() {
  uint8_t Message;
  if (!Receive(&Message, 1)) return false;
  switch (Message) {
    case ShowAllMessage:
      if (!Receive(Dac, sizeof Dac) || !Receive(VideoMemory, FrameBytes)) return false;
      ShowAll();
      return true;
    case DacMessage: {
      uint8_t Entry[4];
      if (!Receive(Entry, sizeof Entry)) return false;
      Dac[Entry[0]] = DacEntry{Entry[1], Entry[2], Entry[3]};
      if (ShowsWindow)
        WindowDacWritten(Entry[0]);
      else
        TerminalViewDacWritten(Entry[0]);
      return true;
    }
    case FrameMessage: {
      uint8_t Place[4];
      if (!Receive(Place, sizeof Place)) return false;
      const uint16_t Offset = static_cast<uint16_t>(Place[0] | Place[1] << 8);
      const uint16_t Count = static_cast<uint16_t>(Place[2] | Place[3] << 8);
      if (Offset + Count > sizeof VideoMemory || !Receive(VideoMemory + Offset, Count)) return false;
      if (ShowsWindow)
        WindowFrameWritten(Offset, Count);
      else
        TerminalViewFrameWritten(Offset, Count);
      return true;
    }
    case PictureShapeMessage: {
      uint8_t Shape[6];
      if (!Receive(Shape, sizeof Shape)) return false;
      if (ShowsWindow)
        WindowPictureShape(static_cast<uint16_t>(Shape[0] | Shape[1] << 8),
                           static_cast<uint16_t>(Shape[2] | Shape[3] << 8), Shape[4], Shape[5]);
      return true;
    }
    case ReadKeyMessage: {
      uint8_t Key = 0;
      const bool Taken = ShowsWindow ? WindowReadKey(&Key) : TerminalViewReadKey(&Key);
      const uint8_t Answer[2] = {static_cast<uint8_t>(Taken), Taken ? Key : static_cast<uint8_t>(0)};
      return Send(Answer, sizeof Answer);
    }
    default:
      return false;
  }
}

}  // namespace

// What the views read.
const uint8_t* ShownFrame() { return VideoMemory; }
const DacEntry* ShownDac() { return Dac; }
const char* ShownCommandTail() { return CommandTail; }

int main(int Argc, char** Argv) {
  // Ended with the program, however it ends. A break at the terminal reaches the program
  // too, which ends the link in its own time.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() == 1) return 0;
  signal(SIGINT, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  struct sigaction Action;
  memset(&Action, 0, sizeof Action);
  Action.sa_handler = OnTerminate;
  sigfillset(&Action.sa_mask);
  sigaction(SIGTERM, &Action, nullptr);
  if (Argc > 1) CommandTail = Argv[1];

  uint8_t Opened = OpenedNone;
  if (DisplayNamed() && WindowOpen()) {
    ShowsWindow = true;
    Opened = OpenedWindow;
  } else if (TerminalViewOpen()) {
    Opened = OpenedTerminal;
  }
  if (!Send(&Opened, 1) || Opened == OpenedNone) End();
  while (Serve()) {
  }
  End();
}
