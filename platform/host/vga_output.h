// The emulated VGA's output: what shows the picture to the user on this host. The VGA calls
// these as the program changes the mode, the DAC and the frame buffer; the key wait asks it
// for the key. pcxview's own (vga_output.cpp) feeds pcxview-monitor; the thumbnailer and the
// DOS tests' frame dump link theirs in its place.
//
// The monitor is picked when mode 13h is set, not before: a window when a graphical display
// is reachable, else the controlling terminal when there is one, else none. Each loads its
// library only then, so that a run without a display pays nothing for it.
#ifndef PCXVIEW_PLATFORM_HOST_VGA_OUTPUT_H
#define PCXVIEW_PLATFORM_HOST_VGA_OUTPUT_H

#include <stdint.h>
#include <termios.h>

#include "platform/host_common/vga_picture.h"

// The VGA's DAC and frame buffer stay where they are for the run: the mode set hands them
// over, and the calls below name what changed in them.
void VgaOutputModeSet(uint8_t Mode, const DacEntry* Dac, const uint8_t* Frame);

// The DAC is written 768 times for one upload: with no monitor, that costs one test each.
extern bool VgaOutputShows;
void VgaOutputShowDac(uint8_t Index);
inline void VgaOutputDacWritten(uint8_t Index) {
  if (VgaOutputShows) VgaOutputShowDac(Index);
}
void VgaOutputFrameWritten(uint16_t Offset, uint16_t Count);
// True when a window shows the picture: it takes the key, beside what the key wait reads.
bool VgaOutputShowsWindow();
// True while the monitor has not said what it opened: neither stdin nor the terminal is
// read meanwhile, as the terminal view may be asking the terminal what it can draw, and the
// monitor may yet say why nothing is shown.
bool VgaOutputStarting();
// True with the key when the output gives it at once, without a wait: 0 when the monitor
// ended while it showed the picture (as when its window is closed); the thumbnailer's and the
// frame dump's outputs do their work here.
bool VgaOutputReadKey(uint8_t* Key);
// After a key wait the console read: true when the terminal's answers to the terminal view's
// questions had not all come, with the time they were asked (CLOCK_MONOTONIC nanoseconds).
// The terminal is left without echo until then.
bool VgaOutputAnswersOnTheirWay(int64_t* AskedAt);
// The settings of the terminal on Fd before the terminal view took it, when the view draws
// on that terminal.
bool VgaOutputTerminalBefore(int Fd, struct termios* Settings);
// True while the picture is drawn on the terminal: what is written to it then is lost with
// the view, so a last message has to wait until the monitor is closed.
bool VgaOutputHoldsTerminal();
// The terminal the view draws on, where the key is typed when stdin is redirected; -1 when
// there is no terminal view.
int VgaOutputTerminal();
// What the key wait watches beside its own inputs: a descriptor that becomes readable when
// the monitor has something to say (what it opened, a window's key, its end), -1 without a
// monitor; a window is asked for its key here. The wait hands it to VgaOutputWatched when it
// is readable, or when VgaOutputWatchMilliseconds (-1: no bound) have passed without it.
int VgaOutputWatch();
int VgaOutputWatchMilliseconds();
// True with the key when the wait is over: the window's key, or 0 when the monitor has
// ended. False to go on waiting: the monitor said what it opened, or a starting monitor that
// stopped answering was given up (said in a line on stderr) and the run goes on without it.
bool VgaOutputWatched(uint8_t* Key);
// A stop of the whole run: the terminal view gives its screen back and stops. Safe in a
// signal handler.
void VgaOutputPause();
// Gone however the process ends, after giving back what it showed; safe in a signal handler.
void VgaOutputClose();

#endif
