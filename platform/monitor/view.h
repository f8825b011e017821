// A view: what shows the picture in the monitor. The window (window_view.cpp), the whole
// console (console_view.cpp) and the terminal (terminal_view.cpp) each fill in one table; monitor_main.cpp picks one when it
// starts and goes through it for the rest of the run, whichever it is.
#ifndef PCXVIEW_PLATFORM_MONITOR_VIEW_H
#define PCXVIEW_PLATFORM_MONITOR_VIEW_H

#include <stdint.h>

#include "platform/monitor/shown_picture.h"

#include "platform/host_common/monitor_link.h"

struct View {
  // What pcxview is told the monitor opened, when this view opens.
  MonitorOpened Kind;
  // Opens the view for the picture the note names; false when it cannot be had (said in a
  // line on stderr where that helps), with nothing left open.
  bool (*Open)(const PictureNote& Picture);
  // Gives back what the view changed on the user's screen; called once, also from the
  // end's signal handler.
  void (*Close)();
  // The whole frame and DAC as they are now (shown_picture.h).
  void (*ShowPicture)();
  void (*DacWritten)(uint8_t Index);
  void (*FrameWritten)(uint16_t Offset, uint16_t Count);
  // Called when the link has nothing more to deliver at once: waits until it has, drawing
  // meanwhile what is due; false when the view is to end.
  bool (*AwaitLink)(int Fd);
  // The key wait: KeyTaken with the key when the view takes it; KeyForConsole when pcxview
  // reads it, Key then saying whether the terminal's answers to the view's questions are still
  // on their way (AnswersOnTheirWay) or not (0); KeyWaitLeft when the program sent more
  // meanwhile (monitor_link.h).
  KeyAnswer (*ReadKey)(uint8_t* Key);
};

extern const View WaylandView;
extern const View WindowView;
extern const View ConsoleView;
extern const View TerminalView;

#endif
