// A terminal in raw mode for one key, and given back exactly as it was; and what both host
// processes need to leave a terminal as they found it.
#ifndef PCXVIEW_PLATFORM_HOST_COMMON_RAW_TERMINAL_H
#define PCXVIEW_PLATFORM_HOST_COMMON_RAW_TERMINAL_H

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>

struct RawTerminal {
  int Fd;
  struct termios Saved;
  volatile sig_atomic_t IsRaw;
};

// No echo, no line editing, no signals from the keyboard: Ctrl-C arrives as 3, as DOS's
// function 07h returns it. What was typed ahead stays readable. From the background the
// process stops first, as any job that needs its terminal does.
void EnterRaw(RawTerminal& Terminal);
// Raw once more after a stop and a continue: the shell has put its own settings back
// meanwhile. Given back or not before the stop, the settings saved before it go back at
// the end.
void ReapplyRaw(RawTerminal& Terminal);
// Back as it was, with unread input discarded; safe in a signal handler. A terminal that
// is no longer ours (the shell has it again) is left alone.
void LeaveRaw(RawTerminal& Terminal);

// True while this process's group owns the terminal: only then may it change the terminal's
// settings or discard its input.
bool InForeground(int Fd);
// Returns once this process's group owns the terminal, stopped until then as a job that
// needs its terminal; false when no shell can bring it to the foreground.
bool AwaitForeground(int Fd);

// Output that an XOFF among the terminal's answers stopped goes on again, so that the screen
// can be given back; only in the foreground, where the settings are this job's to touch.
// Safe in a signal handler.
void ResumeOutput(int Fd);
// How long the screen's giving back may take at most: a terminal whose output stays stopped
// (by its user) or that never reads it keeps the picture rather than the run.
const int GiveBackMilliseconds = 1000;

// A terminal that can draw a picture: TERM=dumb (an editor's shell buffer) or no TERM at
// all gets no escape sequence.
inline bool TerminalCanDraw() {
  const char* Term = getenv("TERM");
  return Term != nullptr && Term[0] != 0 && strcmp(Term, "dumb") != 0;
}

// The screen state the terminal view sets (the cursor saved, the alternate screen, the cursor
// hidden, colours), given back. It opens with CAN, which ends any escape sequence cut short,
// so that a process that outlives the one drawing can write it at any moment. What was drawn
// is cleared and the cursor put back before the alternate screen is left: a terminal that
// ignores the alternate screen (GNU screen, by default) keeps no picture and no colour. The
// clearing is the rows below the first, then the first (GNU screen moves a screen that is
// cleared whole, or from its top corner, into its scrollback, where the picture would come
// back when the window grows).
const char ScreenGivenBack[] = "\030\033[0m\033[2;1H\033[J\033[1;1H\033[2K\0338\033[?25h\033[?1049l";

#endif
