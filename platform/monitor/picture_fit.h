// The 4:3 whole-pixel fit every view draws by: the frame shown as a VGA monitor shows mode
// 13h (each frame pixel 1.2 times taller than wide), each image pixel the whole frame pixel
// under its centre (nearest neighbour, never smoothed).
//
// AspectArea is the largest 4:3 area of a room: a window's picture. FitImage takes whole
// steps of 320 x 240 where the room allows, the image a terminal draws. NearestPixel and
// NearestMap say which frame pixel each image pixel shows, ColumnRuns the same as runs.
#ifndef PCXVIEW_PLATFORM_MONITOR_PICTURE_FIT_H
#define PCXVIEW_PLATFORM_MONITOR_PICTURE_FIT_H

#include <stdint.h>

struct ImageSize {
  int Width, Height;
};

// The largest 4:3 area within Room: its whole width where the height allows, else its whole
// height. A side of 0 where the room has no row or column of it.
ImageSize AspectArea(ImageSize Room);

// The largest 4:3 image within Room and within Limit (a terminal's largest image; 0 for
// none). A whole multiple of 320 x 240 when at least one fits, else the widest 4:3 image
// there with its height taken from its width (so at most 3/4 of it, where AspectArea keeps
// a bounding height whole), at least 1 x 1. At most twelve steps (3840 x 2880).
ImageSize FitImage(ImageSize Room, ImageSize Limit);

// Of Target image pixels along an axis of Source frame pixels, the frame pixel whose area
// holds the centre of image pixel I: (I + 1/2) * Source / Target, in whole numbers.
inline int NearestPixel(int Source, int Target, int I) { return (2 * I + 1) * Source / (2 * Target); }

// NearestPixel for each of Target image pixels.
void NearestMap(int Source, int Target, uint16_t* Map);

// The frame's columns as runs of the image: image columns Start[I] up to Start[I + 1] show
// frame column Column[I]. With fewer image columns than frame columns, some are left out.
struct ColumnRuns {
  int Count;
  uint16_t Column[320];
  uint16_t Start[321];
};
void MakeColumnRuns(int ImageWidth, ColumnRuns* Runs);

#endif
