// A monitor in front of the emulated VGA: what shows the picture to the user on this host.
// The VGA calls these as the program changes the mode, the DAC and the frame buffer.
//
// The monitor is picked when mode 13h is set, not before: a window when a graphical display
// is reachable, else the controlling terminal when there is one, else none. Each loads its
// library only then, so that a run without a display pays nothing for it.
#ifndef PCXVIEW_PLATFORM_HOST_MONITOR_H
#define PCXVIEW_PLATFORM_HOST_MONITOR_H

#include <stdint.h>

void MonitorModeSet(uint8_t Mode);

// The DAC is written 768 times for one upload: with no monitor, that costs one test each.
extern bool MonitorShows;
void MonitorShowDac(uint8_t Index);
inline void MonitorDacWritten(uint8_t Index) {
  if (MonitorShows) MonitorShowDac(Index);
}
void MonitorFrameWritten(uint16_t Offset, uint16_t Count);
// When the monitor takes the keys (a window, or the terminal while stdin is redirected),
// waits for one and returns true.
bool MonitorReadKey(uint8_t* Key);
// True while the picture is drawn on the terminal: what is written to it then is lost with
// the view, so a last message has to wait until the monitor is closed.
bool MonitorHoldsTerminal();
// Gone however the process ends; safe in a signal handler.
void MonitorClose();

#endif
