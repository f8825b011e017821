// A monitor for the Linux build that writes what the VGA shows, at the moment the program
// waits for its key, to the PPM file named by PCXVIEW_FRAME_DUMP, then lets the key come
// from stdin. The tests compare it with what DOSBox shows.
#include <stdio.h>
#include <stdlib.h>

#include "platform/host/vga_output.h"

namespace {

const DacEntry* Dac;
const uint8_t* Frame;

}  // namespace

void VgaOutputModeSet(uint8_t, const DacEntry* VgaDac, const uint8_t* VgaFrame) {
  Dac = VgaDac;
  Frame = VgaFrame;
}

bool VgaOutputReadKey(uint8_t*) {
  const char* Path = getenv("PCXVIEW_FRAME_DUMP");
  FILE* Out = Path ? fopen(Path, "wb") : nullptr;
  if (Out == nullptr) return false;
  fprintf(Out, "P6\n%u %u\n255\n", FrameWidth, FrameHeight);
  for (unsigned I = 0; I < FrameBytes; ++I) {
    const DacEntry& Colour = Dac[Frame[I]];
    const uint8_t Rgb[3] = {DacTo8Bit(Colour.Red), DacTo8Bit(Colour.Green), DacTo8Bit(Colour.Blue)};
    fwrite(Rgb, 1, 3, Out);
  }
  fclose(Out);
  return false;
}
