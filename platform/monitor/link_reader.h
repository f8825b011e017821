// The monitor's side of the link to pcxview (monitor_link.h), read in one place: what the
// socket delivers is taken in large reads and handed out message by message, so that a
// picture of hundreds of messages costs a few reads. When nothing is left to hand out, the
// view waits for the link its own way (View::AwaitLink) before the next read.
#ifndef PCXVIEW_PLATFORM_MONITOR_LINK_READER_H
#define PCXVIEW_PLATFORM_MONITOR_LINK_READER_H

#include <stddef.h>

// The wait used when the reader has nothing left; false ends the reading.
void LinkWaitWith(bool (*Await)(int Fd));
// Count bytes of the link; false when it has ended, or the wait said to end.
bool LinkReceive(void* Bytes, size_t Count);
bool LinkSend(const void* Bytes, size_t Count);
// True when what the socket delivered holds more than the messages took so far.
bool LinkHeld();

#endif
