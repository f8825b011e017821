// What the pieces of the host platform give one another, grouped by the file that defines
// each. They point one way: the console and the breaks use the key wait and the VGA's
// output, the key wait uses the VGA's output, the video BIOS the VGA, and the VGA's output
// and the file services the opened picture; none calls back up.
#ifndef PCXVIEW_PLATFORM_HOST_HOST_H
#define PCXVIEW_PLATFORM_HOST_HOST_H

#include <stdint.h>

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

// ---- opened_picture.cpp ---------------------------------------------------------------------

// What DOS's file services did, as far as the picture is concerned: the last file opened is
// the picture until it is closed, and its header is taken from the first read that starts
// at the file's start.
void PictureOpened(int Fd, const char* Name);
void PictureRead(int Fd, const void* Buffer, uint16_t Got);
void PictureSought(int Fd, int64_t Position);
void PictureClosed(int Fd);
// The picture the program opened and has not closed: the name it gave to DOS's open, and,
// when the header was read, the size and format it claims. False when no file is open.
struct OpenedPicture {
  const char* Name;
  bool ShapeKnown;
  uint16_t Width, Height;
  uint8_t BitsPerPixel, Planes;
};
bool HostOpenedPicture(OpenedPicture* Picture);

// ---- video_bios.cpp -------------------------------------------------------------------------

// The 80 x 25 text screen: the rows of page 0 up to the last non-blank one, to stderr.
void TextScreenWriteOut();

#endif
