// The VGA's output for a program that shows nothing while it draws, in pcxview-monitor's
// place: the thumbnailer (platform/thumbnailer/thumbnail_output.cpp) and the DOS tests' frame
// dump (tests/dos/frame_dump_output.cpp), which each give their own mode set and key wait.
// Every other call of vga_output.h does nothing here: no monitor, no terminal, no watch.
#include "platform/host/vga_output.h"

bool MonitorShows;
void MonitorShowDac(uint8_t) {}
void MonitorFrameWritten(uint16_t, uint16_t) {}
bool MonitorShowsWindow() { return false; }
bool MonitorStarting() { return false; }
bool MonitorAnswersOnTheirWay(int64_t*) { return false; }
bool MonitorTerminalBefore(int, struct termios*) { return false; }
bool MonitorHoldsTerminal() { return false; }
int MonitorTerminal() { return -1; }
int MonitorWatch() { return -1; }
int MonitorWatchMilliseconds() { return -1; }
bool MonitorWatched(uint8_t*) { return false; }
void MonitorPause() {}
void MonitorClose() {}
