// The window view: the picture in a window of the X display (window_connection.h), drawn
// from the window's image (window_image.h) as its events ask (window_events.h).
//
// Plain XCB, loaded when the window opens (x_libraries.h): a picture of 64,000 pixels needs
// no GL context and no toolkit, and the window is up in a few milliseconds. The window is
// drawn when the link from the program has nothing more to deliver, so that a frame written
// in bands is scaled once, not once a band.
#include "platform/monitor/view.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/host_common/confinement.h"
#include "platform/host_common/monitor_link.h"
#include "platform/monitor/bounded_open.h"
#include "platform/monitor/link_reader.h"
#include "platform/monitor/shown_picture.h"
#include "platform/monitor/window/window_connection.h"
#include "platform/monitor/window/window_events.h"
#include "platform/monitor/window/window_image.h"
#include "platform/monitor/window/x_libraries.h"

namespace {

bool DacChanged = true;

// The display gone (the server ended, the connection cut): the wait ends as when the window
// is closed.
[[noreturn]] void DisplayLost() {
  static const char Line[] = "pcxview: the X display went away\n";
  if (write(2, Line, sizeof Line - 1) < 0) {
  }
  _exit(0);
}

void Draw() {
  NeedsDrawing = DacChanged = false;
  ImageDraw(Win.Width, Win.Height);
}

bool WindowViewOpen(const PictureNote& Picture) {
  if (!DisplayNamed() || !LoadX()) return false;
  PictureTitle(Picture, Win.Title, sizeof Win.Title);
  const OpenOutcome Outcome = OpenWithinBound(ConnectWindow, DisconnectWindow);
  if (Outcome == OpenedInTime) {
    // Connected and the window made: from here on the display's connection, the link and the
    // screenshots in the current folder are all the monitor touches.
    Confine(Confined::WindowMonitor, ".");
    return true;
  }
  if (Outcome == FailedInTime) return false;
  const char* Name = getenv("DISPLAY");
  fprintf(stderr, "pcxview: no window: the X display %s did not %s within %d seconds\n",
          Name != nullptr ? Name : "", Outcome == ConnectionOverdue ? "answer" : "make the window",
          StageSeconds);
  return false;
}

// Nothing to give back by hand: the window goes with the process, and the server takes back
// what it holds.
void WindowViewClose() {}

void WindowViewShowAll() {
  DacChanged = NeedsDrawing = true;
  ImageDacChanged();
}

void WindowViewDacWritten(uint8_t Index) {
  DacChanged = true;
  ImageDacChanged();
  // The program writes the table in one burst after a retrace: drawn when it is complete.
  if (Index == 255) NeedsDrawing = true;
}

void WindowViewFrameWritten(uint16_t, uint16_t) { NeedsDrawing = true; }

// What is due is drawn once the program has nothing more on its way; the link is then read
// as it comes.
bool WindowViewAwaitLink(int Fd) {
  if (!NeedsDrawing) return true;
  struct pollfd Link = {Fd, POLLIN, 0};
  if (poll(&Link, 1, 0) > 0 && (Link.revents & POLLIN)) return true;
  Draw();
  return true;
}

// The window's keys, until one comes or the program sends more: its own wait has then ended
// by a key of stdin's or of its terminal, which pcxview reads itself.
KeyAnswer WindowViewReadKey(uint8_t* Key) {
  if (NeedsDrawing || DacChanged) Draw();
  for (;;) {
    while (xcb_generic_event_t* Event = Xl.xcb_poll_for_event(Win.X)) {
      const EventOutcome Outcome = HandleEvent(Event, Key);
      free(Event);
      if (Outcome == WaitOver) return KeyTaken;
    }
    if (Xl.xcb_connection_has_error(Win.X)) DisplayLost();
    if (NeedsDrawing) {
      // A drawing waits for the server, and XCB keeps the events that come meanwhile: they
      // are taken before the next wait, which their bytes, already read, would not end.
      Draw();
      continue;
    }
    const int Timeout = TitleMessageLeft();
    if (Timeout == 0) continue;
    if (LinkHeld()) return KeyWaitLeft;
    struct pollfd Waits[2] = {{Xl.xcb_get_file_descriptor(Win.X), POLLIN, 0}, {MonitorLinkFd, POLLIN, 0}};
    if (poll(Waits, 2, Timeout) < 0 && errno != EINTR) {
      *Key = 0;  // nothing more can come
      return KeyTaken;
    }
    if (Waits[1].revents != 0) return KeyWaitLeft;
    // XCB reads what the server sent at the next poll for events; a connection that ended
    // shows there.
  }
}

}  // namespace

const View WindowView = {OpenedWindow,           WindowViewOpen,          WindowViewClose,
                         WindowViewShowAll,      WindowViewDacWritten,    WindowViewFrameWritten,
                         WindowViewAwaitLink,    WindowViewReadKey};
