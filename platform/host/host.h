// What the pieces of the host platform give one another, grouped by the file that defines
// each. They point one way: the console and the breaks use the key wait and the VGA's
// output, the key wait uses the VGA's output, the video BIOS the VGA, and the VGA's output
// the picture's file; none calls back up.
#ifndef PCXVIEW_PLATFORM_HOST_HOST_H
#define PCXVIEW_PLATFORM_HOST_HOST_H

#include <stdint.h>

#include "format/pcx_header.h"

// ---- dos_console.cpp ------------------------------------------------------------------------

// The command line as DOS would hand it over: the arguments joined by blanks.
void HostSetCommandLine(int Argc, char** Argv);

// ---- dos_breaks.cpp -------------------------------------------------------------------------

// Everything that must happen however the process ends; safe in a signal handler.
void HostRestoreAll();
// The end of a break (SIGINT, SIGTERM, SIGHUP, the terminal gone): all given back, exit 255.
[[noreturn]] void HostBreak();

// ---- key_wait.cpp ---------------------------------------------------------------------------

// The terminal that pcxview reads the key from has gone away.
const int TerminalGone = 0x100;  // no byte
// DOS's direct input: the key from whatever takes it. A window takes the key itself, with a
// key typed in the launching terminal counting too; else a key on stdin's terminal (raw
// mode), or with stdin redirected one byte of stdin or a key on the terminal that shows the
// picture. TerminalGone when the terminal hangs up.
int HostReadKey();
// Gives the terminal back and discards unread input; safe in a signal handler.
void TerminalRestore();
// A stop: the terminal given back until the run continues. Safe in a signal handler.
void TerminalPause();
void TerminalContinued();

// ---- dos_files.cpp --------------------------------------------------------------------------

// Takes the picture that pcxview-open put in the environment, if any: the DOS open of its
// alias then opens it.
void HostTakeLaunchedPicture();
// The file the program opened last and has not closed (the picture): the name it gave to
// DOS's open, and what its header says, where the program's first read took the header from
// the file's start. False when no file is open.
struct OpenedPicture {
  const char* Name;
  bool HeaderRead;
  uint8_t Header[PcxHeaderBytes];
};
bool HostOpenedPicture(const OpenedPicture** Picture);

// ---- video_bios.cpp -------------------------------------------------------------------------

// The 80 x 25 text screen: the rows of page 0 up to the last non-blank one, to stderr.
void TextScreenWriteOut();

#endif
