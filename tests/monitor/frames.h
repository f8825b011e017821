// Frames and DACs the image encoders are tried on.
#ifndef PCXVIEW_TESTS_MONITOR_FRAMES_H
#define PCXVIEW_TESTS_MONITOR_FRAMES_H

#include <cstdint>
#include <vector>

#include "platform/host_common/vga_picture.h"

struct TestFrame {
  const char* Name;
  std::vector<uint8_t> Pixels;  // 320 x 200
  std::vector<DacEntry> Dac;    // 256
};

// Every index at random over a random DAC; a one-pixel checkerboard with its own border
// colours; one colour only; the 256 indices in 16 colours, each repeated.
std::vector<TestFrame> TestFrames();

// Where image pixel X, Y of an image Width x Height takes its frame pixel from: the one
// whose area holds the image pixel's centre.
inline int FrameColumn(int X, int Width) { return (2 * X + 1) * 320 / (2 * Width); }
inline int FrameRow(int Y, int Height) { return (2 * Y + 1) * 200 / (2 * Height); }

#endif
