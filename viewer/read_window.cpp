// The read window as a ring.
//
// What ShiftWindow (Used) must give is the window of the plain rules: the bytes at positions
// Used to 4,095 move to the front, a read of up to Used bytes refills positions 4,096 - Used
// on, and at the end of the file the places the read leaves unfilled keep the bytes they held
// before the shift. The ring gives the same window without the move: the Used consumed bytes'
// places in ReadWindow are the new tail, and WindowStart moves on by Used.
//
// Two facts make that exact:
//   One piece: the read wants the tail in one piece of memory, so when the consumed places
//     wrap past the array's end (WindowStart + Used > 4,096) the ring is first turned to
//     start at 0, keeping every position that the refill still needs: positions Used to
//     4,095, the kept bytes, which are also the Missing = Used - Got stale bytes that a short
//     read needs, as Missing <= Used <= 4,096 - Used there. A line that used more than half
//     the window (pairs of count 0) has its stale bytes reach back into what it consumed, so
//     the whole ring turns.
//   Stale tail: after a read of Got < Used bytes, new positions 4,096 - Missing to 4,095 must
//     hold what old positions 4,096 - Missing to 4,095 held. Old position P lies Used places
//     before new position P in the ring, so the Missing bytes to copy are the ones just in
//     front of the tail. When they do not wrap, they lie below the tail's unfilled places and
//     are copied in one piece; otherwise byte by byte in ascending positions, which is safe
//     because the place written for position P is the place read for position P + Used -
//     4,096, never a later one.
#include "viewer/read_window.h"

#include "support/picture_file.h"
#include "viewer/io_result.h"
#include "viewer/picture.h"

uint8_t ReadWindow[WindowSize];
uint16_t WindowStart;

static uint8_t& WindowPlace(uint16_t P) { return ReadWindow[(WindowStart + P) & WindowMask]; }

void FillWindow() {
  WindowStart = 0;
  ReadCount = ReadPicture(ReadWindow, WindowSize);
  StopOnIOError(FirstFillPlace);
}

static void Reverse(uint16_t From, uint16_t To) {
  while (From + 1 < To) {
    const uint8_t Byte = ReadWindow[From];
    ReadWindow[From++] = ReadWindow[--To];
    ReadWindow[To] = Byte;
  }
}

// Turns the ring to start at 0, for a read of Used bytes in one piece (One piece).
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
  // Stale tail.
  const uint16_t Missing = static_cast<uint16_t>(Used - Got);
  if (Missing > 0 && WindowStart >= Missing) {
    __builtin_memcpy(Tail + Got, Tail - Missing, Missing);
    WindowStart = (WindowStart + Used) & WindowMask;
  } else {
    WindowStart = (WindowStart + Used) & WindowMask;
    for (uint16_t P = static_cast<uint16_t>(WindowSize - Missing); P < WindowSize; ++P)
      WindowPlace(P) = WindowPlace(static_cast<uint16_t>(P - Used));
  }
}
