// The VGA's output for a program that shows nothing while it draws, in pcxview-monitor's
// place: the thumbnailer (platform/thumbnailer/thumbnail_output.cpp) and the DOS tests' frame
// dump (tests/dos/frame_dump_output.cpp), which each give their own mode set and key wait.
// Every other call of vga_output.h does nothing here: no monitor, no terminal, no watch.
#include "platform/host/vga_output.h"

bool VgaOutputShows;
void VgaOutputShowDac(uint8_t) {}
void VgaOutputFrameWritten(uint16_t, uint16_t) {}
bool VgaOutputShowsWindow() { return false; }
bool VgaOutputStarting() { return false; }
bool VgaOutputAnswersOnTheirWay(int64_t*) { return false; }
bool VgaOutputTerminalBefore(int, struct termios*) { return false; }
bool VgaOutputHoldsTerminal() { return false; }
int VgaOutputTerminal() { return -1; }
int VgaOutputWatch() { return -1; }
int VgaOutputWatchMilliseconds() { return -1; }
bool VgaOutputWatched(uint8_t*) { return false; }
void VgaOutputPause() {}
void VgaOutputClose() {}
