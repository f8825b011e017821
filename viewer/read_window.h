// The read window: 4,096 consecutive bytes of the encoded data, window position 0 the first
// byte that the decoder has not consumed. It is a ring, so that dropping a line's bytes moves
// nothing: window position P lives at ReadWindow[(WindowStart + P) % WindowSize]. The reads
// the file sees are those of a window that moves down: the first fill of 4,096 bytes, then
// after each line one read of exactly the bytes the line used.
#ifndef PCXVIEW_VIEWER_READ_WINDOW_H
#define PCXVIEW_VIEWER_READ_WINDOW_H

#include <stdint.h>

enum : uint16_t {
  WindowSize = 4096,  // bytes of encoded data held at a time
  WindowMask = WindowSize - 1,
};

extern uint8_t ReadWindow[WindowSize];  // before the first fill, scratch for the palette
extern uint16_t WindowStart;            // where window position 0 lies in ReadWindow

// Fills the whole window from the file's current position, with WindowStart at 0.
void FillWindow();
// Drops the first Used bytes of the window, 0 to 4,096, and refills its tail from the file;
// at the end of the file the tail's unfilled places keep the bytes they held before.
void ShiftWindow(uint16_t Used);

// The byte at window position P, 0 to 4,095.
inline uint8_t WindowByte(uint16_t P) { return ReadWindow[(WindowStart + P) & WindowMask]; }

// The bytes from window position P on that lie one after another in memory: up to the ring's
// seam or the window's end, whichever comes first. Left is set to their number.
inline const uint8_t* WindowPiece(uint16_t P, uint16_t& Left) {
  const uint16_t Here = (WindowStart + P) & WindowMask;
  Left = static_cast<uint16_t>(WindowSize - (Here > P ? Here : P));
  return ReadWindow + Here;
}

#endif
