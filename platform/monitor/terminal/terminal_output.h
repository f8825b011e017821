// A drawing on its way to the terminal: written as fast as the terminal reads it, and no
// faster, with the link and the view's signals heeded between the pieces, so that a terminal
// that reads slowly (a slow link, a busy multiplexer) never holds up a key, a stop or the end.
// A drawing cut short has what the terminal has not read yet thrown away, and is closed with
// the sequence that ends it safely.
#ifndef PCXVIEW_PLATFORM_MONITOR_TERMINAL_OUTPUT_H
#define PCXVIEW_PLATFORM_MONITOR_TERMINAL_OUTPUT_H

#include <signal.h>
#include <stddef.h>

// Starts sending Count bytes (kept by the caller until sent or abandoned) to the terminal Tty;
// Closer is what ends them safely when they are cut short. A drawing still on its way is
// abandoned first.
void StartSending(int Tty, const char* Bytes, size_t Count, const char* Closer);
// True while a drawing is on its way.
bool Sending();
// Writes what the terminal takes; true once all of it is written, false as soon as the link
// has something to read or a signal let in by Mask has come (the rest waits).
bool SendSome(int Link, const sigset_t* Mask);
// Ends a drawing still on its way: what the terminal has not read is discarded and the
// closer written. Safe in a signal handler.
void AbandonSending();

#endif
