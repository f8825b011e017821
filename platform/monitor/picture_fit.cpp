// The 4:3 whole-pixel fit (picture_fit.h). Owns the column map's table, made afresh for each
// image.
#include "platform/monitor/picture_fit.h"

#include "platform/host_common/vga_picture.h"

namespace {

// Twelve steps fill a 4K screen; more would only cost the terminal time.
const int MostSteps = 12;

int Least(int A, int B) { return A < B ? A : B; }

}  // namespace

ImageSize AspectArea(ImageSize Room) {
  // For a room of 1920 x 1080 this gives 1440, too tall, so the height rules instead: 1080 * 320 /
  // 240 makes 1440 x 1080.
  const int Height = Room.Width * AspectHeight / AspectWidth;
  if (Height <= Room.Height) return ImageSize{Room.Width, Height};
  return ImageSize{Room.Height * AspectWidth / AspectHeight, Room.Height};
}

ImageSize FitImage(ImageSize Room, ImageSize Limit) {
  int Width = Room.Width, Height = Room.Height;
  if (Limit.Width > 0) Width = Least(Width, Limit.Width);
  if (Limit.Height > 0) Height = Least(Height, Limit.Height);
  // The tighter axis decides: 1000 x 700 holds 3 steps across but 2 down, so the image is 640 x
  // 480.
  const int Steps = Least(Least(Width / AspectWidth, Height / AspectHeight), MostSteps);
  if (Steps >= 1) return ImageSize{Steps * AspectWidth, Steps * AspectHeight};
  // Less than one step fits. In 300 x 100 the width becomes 133, and the height taken from it 99.
  Width = Least(Width, Height * AspectWidth / AspectHeight);
  Height = Width * AspectHeight / AspectWidth;
  return ImageSize{Width < 1 ? 1 : Width, Height < 1 ? 1 : Height};
}

void NearestMap(int Source, int Target, uint16_t* Map) {
  for (int I = 0; I < Target; ++I) Map[I] = static_cast<uint16_t>(NearestPixel(Source, Target, I));
}

void MakeColumnRuns(int ImageWidth, ColumnRuns* Runs) {
  static uint16_t Map[MostSteps * AspectWidth];
  // The clamp keeps NearestMap within the static table.
  const int Width = Least(ImageWidth, MostSteps * AspectWidth);
  NearestMap(FrameWidth, Width, Map);
  Runs->Count = 0;
  for (int X = 0; X < Width; ++X) {
    // The map never decreases, so equal neighbours form one run: at 640 wide, column 0 covers 0
    // and 1, and column 1 starts at 2.
    if (X > 0 && Map[X] == Map[X - 1]) continue;
    Runs->Column[Runs->Count] = Map[X];
    Runs->Start[Runs->Count++] = static_cast<uint16_t>(X);
  }
  // The closing entry gives the last run its end, which is why Start has one place more than
  // Column.
  Runs->Start[Runs->Count] = static_cast<uint16_t>(Width);
}
