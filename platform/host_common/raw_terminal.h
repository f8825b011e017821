// A terminal in raw mode for one key, and given back exactly as it was.
#ifndef PCXVIEW_PLATFORM_HOST_COMMON_RAW_TERMINAL_H
#define PCXVIEW_PLATFORM_HOST_COMMON_RAW_TERMINAL_H

#include <signal.h>
#include <termios.h>

struct RawTerminal {
  int Fd;
  struct termios Saved;
  volatile sig_atomic_t IsRaw;
};

// No echo, no line editing, no signals from the keyboard: Ctrl-C arrives as 3, as DOS's
// function 07h returns it. What was typed ahead stays readable.
void EnterRaw(RawTerminal& Terminal);
// Back as it was, with unread input discarded; safe in a signal handler.
void LeaveRaw(RawTerminal& Terminal);

#endif
