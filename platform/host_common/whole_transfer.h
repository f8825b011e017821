// Reads and writes of a whole count on a descriptor, through interruptions and short counts.
#ifndef PCXVIEW_PLATFORM_HOST_COMMON_WHOLE_TRANSFER_H
#define PCXVIEW_PLATFORM_HOST_COMMON_WHOLE_TRANSFER_H

#include <stddef.h>

// False when the descriptor fails or ends first.
bool WriteWhole(int Fd, const void* Bytes, size_t Count);
bool ReadWhole(int Fd, void* Bytes, size_t Count);
// The same write, given up after Milliseconds: each piece waits for room in poll, never in
// write, so that a terminal whose output is stopped (an XOFF, a link that never drains)
// cannot hold the writer. False when not all of it went. Safe in a signal handler.
bool WriteWithin(int Fd, const void* Bytes, size_t Count, int Milliseconds);

#endif
