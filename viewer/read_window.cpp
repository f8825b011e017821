// The read window as a ring.
//
// Contract. ShiftWindow (Used) gives the window of the plain rules: the bytes at positions
// Used to 4,095 move to the front, a read of up to Used bytes refills positions 4,096 - Used
// on, and where the read stops short at the end of the file, the places it leaves unfilled
// keep the bytes they held before the shift. The ring gives that window without the move: the
// consumed bytes' places become the tail, and WindowStart moves on by Used. The file sees the
// plain rules' reads, byte for byte.
//
// Why that is exact:
//   Gather  The read wants the tail in one piece of memory. When the consumed places wrap
//           past the array's end (WindowStart + Used > 4,096), the ring is first turned to
//           start at 0, keeping every position still needed: the kept ones, Used to 4,095,
//           among which lie the stale ones that a short read needs, 4,096 - Missing on, since
//           Missing <= Used <= 4,096 - Used. When Used is more than half the window, the stale
//           ones may reach back into the consumed ones, so the whole ring turns.
//   Stale   After a read of Got < Used bytes, with Missing = Used - Got, new positions
//           4,096 - Missing to 4,095 must hold what the same old positions held. Old position
//           P lies Used places before new position P in the ring: the bytes to copy are the
//           Missing ones just in front of the tail. When they do not wrap, they lie below the
//           places they go to and are copied in one piece; else in two, first the Wrapped
//           ones at the array's end, then those from 0, each a move that may overlap what it
//           writes. That is exact because the place written for new position P is the one
//           read for P + Used - 4,096, never a later one: no byte is read after it was
//           written.
#include "viewer/read_window.h"

#include "support/picture_file.h"
#include "viewer/io_result.h"
#include "viewer/machine_word.h"
#include "viewer/picture.h"

uint8_t ReadWindow[WindowSize];
uint16_t WindowStart;

void FillWindow() {
  WindowStart = 0;
  ReadCount = ReadPicture(ReadWindow, WindowSize);
  StopOnIOError(FirstFillPlace);
}

// The decoder's machine word (viewer/machine_word.h).
static Word Reversed(Word W) {
  if (sizeof W == 8) return static_cast<Word>(__builtin_bswap64(W));
  return static_cast<Word>(__builtin_bswap32(static_cast<uint32_t>(W)));
}

// Reverses the bytes from From to To: a word from each end at a time, each word reversed in
// itself, then the few in the middle one by one.
static void Reverse(uint16_t From, uint16_t To) {
  uint8_t* Low = ReadWindow + From;
  uint8_t* High = ReadWindow + To;
  while (High - Low >= 2 * static_cast<int>(sizeof(Word))) {
    High -= sizeof(Word);
    Word A, B;
    __builtin_memcpy(&A, Low, sizeof A);
    __builtin_memcpy(&B, High, sizeof B);
    A = Reversed(A);
    B = Reversed(B);
    __builtin_memcpy(Low, &B, sizeof B);
    __builtin_memcpy(High, &A, sizeof A);
    Low += sizeof(Word);
  }
  while (High - Low >= 2) {
    const uint8_t Byte = *Low;
    *Low++ = *--High;
    *High = Byte;
  }
}

// Turns the ring to start at 0, for a read of Used bytes in one piece (Gather).
static void GatherWindow(uint16_t Used) {
  const uint16_t Kept = static_cast<uint16_t>(WindowSize - Used);
  if (Used <= Kept) {
    // Positions Used to 4,095 lie in one piece that ends at WindowStart; they move up to
    // where a window starting at 0 has them.
    __builtin_memmove(ReadWindow + Used, ReadWindow + (WindowStart - Kept), Kept);
  } else {
    // Every position may still be needed: the whole ring turns, in three reversals.
    Reverse(0, WindowStart);
    Reverse(WindowStart, WindowSize);
    Reverse(0, WindowSize);
  }
  WindowStart = 0;
}

void ShiftWindow(uint16_t Used) {
  if (Used == 0) return;
  if (WindowStart + Used > WindowSize) GatherWindow(Used);
  uint8_t* const Tail = ReadWindow + WindowStart;
  const uint16_t Got = ReadPicture(Tail, Used);
  ReadCount = Got;
  StopOnIOError(WindowRefillPlace);
  // Stale.
  const uint16_t Missing = static_cast<uint16_t>(Used - Got);
  if (Missing > 0 && WindowStart >= Missing) {
    __builtin_memcpy(Tail + Got, Tail - Missing, Missing);
  } else if (Missing > 0) {
    const uint16_t Wrapped = static_cast<uint16_t>(Missing - WindowStart);
    __builtin_memmove(Tail + Got, ReadWindow + WindowSize - Wrapped, Wrapped);
    __builtin_memmove(Tail + Got + Wrapped, ReadWindow, WindowStart);
  }
  WindowStart = (WindowStart + Used) & WindowMask;
}
