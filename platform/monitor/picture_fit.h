// The size an image of the frame takes on a terminal that draws pixels, and which frame pixel
// each of its pixels shows. Like the window: 4:3 (each frame pixel 1.2 times taller than
// wide), in whole steps of 320 x 240 where the room allows, nearest neighbour throughout.
#ifndef PCXVIEW_PLATFORM_MONITOR_PICTURE_FIT_H
#define PCXVIEW_PLATFORM_MONITOR_PICTURE_FIT_H

#include <stdint.h>

struct ImageSize {
  int Width, Height;
};

// The largest 4:3 image within Room and within Limit (a terminal's largest image; 0 for
// none). A whole multiple of 320 x 240 when at least one fits, else the largest 4:3 size
// below it, at least 1 x 1. At most twelve steps (3840 x 2880).
ImageSize FitImage(ImageSize Room, ImageSize Limit);

// For each of Target image pixels along one axis, the frame pixel of Source whose area holds
// its centre.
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
