// pcxview-monitor: shows what the program's VGA shows, in a window of the graphical display
// when one is reachable, else on the controlling terminal. The program starts it with the
// link on descriptor 3 (monitor_link.h). It reads the picture's note first, picks its view
// once, answers with what it opened, then serves the link's messages through the view
// (view.h, link_messages.h) until the link ends. Owns the view that shows the picture.
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "platform/host_common/monitor_link.h"
#include "platform/monitor/link_messages.h"
#include "platform/monitor/link_reader.h"
#include "platform/monitor/shown_picture.h"
#include "platform/monitor/view.h"
#include "platform/monitor/view_choice.h"

namespace {

// The view that shows the picture, once one has opened.
const View* volatile Shown;

// What the window gives back goes with the process; the terminal's screen has to be given
// back by hand. pcxview ends the link and waits for this, so that the last write is never
// cut short.
[[noreturn]] void End() {
  const View* Ending = Shown;
  Shown = nullptr;
  if (Ending != nullptr) Ending->Close();
  _exit(0);
}

void OnTerminate(int) { End(); }

// The views by the names PCXVIEW_VIEW gives them, in the order they are tried when it is
// unset: a window of the Wayland compositor or the X display that answers, else the whole
// screen of a Linux virtual console, else the terminal, else none.
const NamedView Views[] = {
#ifdef PCXVIEW_WAYLAND_VIEW
    {"wayland", &WaylandView},
#endif
    {"window", &WindowView},
    {"console", &ConsoleView},
    {"terminal", &TerminalView},
    {"none", nullptr},
};

}  // namespace

int main() {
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

  static PictureNote Note;
  if (!ReceivePictureNote(&Note)) End();
  const View* Opened = OpenChosenView(Views, sizeof Views / sizeof Views[0], getenv("PCXVIEW_VIEW"), Note);
  Shown = Opened;
  const uint8_t Answer = Opened != nullptr ? Opened->Kind : OpenedNone;
  if (!LinkSend(&Answer, 1) || Opened == nullptr) End();
  LinkWaitWith(Opened->AwaitLink);
  while (ServeMessage(*Opened)) {
  }
  End();
}
