// What the pieces of the host platform share.
#ifndef PCXVIEW_PLATFORM_HOST_HOST_H
#define PCXVIEW_PLATFORM_HOST_HOST_H

#include <stdint.h>

// The command line as DOS would hand it over: the arguments joined by blanks.
void HostSetCommandLine(int Argc, char** Argv);

// Takes the picture that pcxview-open put in the environment, if any: the DOS open of its
// alias then opens it.
void HostTakeLaunchedPicture();

// The terminal on stdin in raw mode for a key wait, and back as it was.
void TerminalEnterRaw();
// Gives the terminal back and discards unread input; safe in a signal handler.
void TerminalRestore();

// The 80 x 25 text screen: the rows of page 0 up to the last non-blank one, to stderr.
void TextScreenWriteOut();
// Mode 13h's side of a mode set: the frame buffer cleared, the default colours.
void VgaSetMode(uint8_t Mode);

// The file the program opened last and has not closed (the picture), or -1: the window's
// title says what its header claims.
extern int HostOpenedFile;

// Everything that must happen however the process ends; safe in a signal handler.
void HostRestoreAll();

#endif
