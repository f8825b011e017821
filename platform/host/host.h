// What the pieces of the host platform share.
#ifndef PCXVIEW_PLATFORM_HOST_HOST_H
#define PCXVIEW_PLATFORM_HOST_HOST_H

#include <stdint.h>

// The command line as DOS would hand it over: the arguments joined by blanks.
void HostSetCommandLine(int Argc, char** Argv);

// Takes the picture that pcxview-open put in the environment, if any: the DOS open of its
// alias then opens it.
void HostTakeLaunchedPicture();

// The terminal on stdin in raw mode for a key wait (the window's), and back as it was.
void TerminalEnterRaw();
// The key wait when no window takes it: a key on stdin's terminal (raw mode), or with stdin
// redirected one byte of stdin or a key on the terminal that shows the picture.
uint8_t TerminalReadKey();
// Gives the terminal back and discards unread input; safe in a signal handler.
void TerminalRestore();
// A stop: the terminal given back until the run continues. Safe in a signal handler.
void TerminalPause();
void TerminalContinued();

// The 80 x 25 text screen: the rows of page 0 up to the last non-blank one, to stderr.
void TextScreenWriteOut();
// Mode 13h's side of a mode set: the frame buffer cleared, the default colours.
void VgaSetMode(uint8_t Mode);

// The file the program opened last and has not closed (the picture), or -1: the window's
// title says what its header claims.
extern int HostOpenedFile;

// Everything that must happen however the process ends; safe in a signal handler.
void HostRestoreAll();
// The end of a break (SIGINT, SIGTERM, SIGHUP, the terminal gone): all given back, exit 255.
[[noreturn]] void HostBreak();

#endif
