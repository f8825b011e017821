// Picks the monitor when the program sets mode 13h and passes the VGA's changes to it.
#include "platform/host/monitor.h"

#include <stdlib.h>

#include "platform/host/monitor_terminal.h"
#include "platform/host/monitor_window.h"

namespace {

enum MonitorKind { NoMonitor, WindowMonitor, TerminalMonitor };
volatile MonitorKind Active = NoMonitor;

const uint8_t GraphicsMode = 0x13;

bool IsSet(const char* Name) {
  const char* Value = getenv(Name);
  return Value != nullptr && Value[0] != 0;
}

bool DisplayReachable() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

}  // namespace

bool MonitorShows;

void MonitorModeSet(uint8_t Mode) {
  if (Mode != GraphicsMode) {
    // Leaving the picture's mode takes the picture away, as on the real screen.
    if (Active == WindowMonitor) WindowClose();
    if (Active == TerminalMonitor) TerminalViewClose();
    Active = NoMonitor;
    MonitorShows = false;
    return;
  }
  if (Active == NoMonitor) {
    if (DisplayReachable() && WindowOpen())
      Active = WindowMonitor;
    else if (TerminalViewOpen())
      Active = TerminalMonitor;
  }
  MonitorShows = Active != NoMonitor;
  if (Active == WindowMonitor) WindowShowAll();
  if (Active == TerminalMonitor) TerminalViewShowAll();
}

void MonitorShowDac(uint8_t Index) {
  if (Active == WindowMonitor) WindowDacWritten(Index);
  if (Active == TerminalMonitor) TerminalViewDacWritten(Index);
}

void MonitorFrameWritten(uint16_t Offset, uint16_t Count) {
  if (Active == WindowMonitor) WindowFrameWritten(Offset, Count);
  if (Active == TerminalMonitor) TerminalViewFrameWritten(Offset, Count);
}

bool MonitorReadKey(uint8_t* Key) {
  if (Active == WindowMonitor) return WindowReadKey(Key);
  if (Active == TerminalMonitor) return TerminalViewReadKey(Key);
  return false;
}

bool MonitorHoldsTerminal() { return Active == TerminalMonitor; }

void MonitorClose() {
  // The window goes with the process and its display connection; the terminal has to be
  // given back by hand.
  if (Active == TerminalMonitor) TerminalViewClose();
}
