#include "vga/vga_graphics.h"

#include "platform/platform.h"

enum : uint8_t { GraphicsMode = 0x13 };
enum : uint8_t { VerticalRetrace = 0x08 };  // bit 3 of Input Status #1

uint8_t DacPalette[DacPaletteBytes];

bool VgaPresent() {
  const uint8_t Display = VideoReadDisplayCombination();
  return Display == VgaColourDisplayCode || Display == VgaMonoDisplayCode;
}

void SetGraphicsMode() { VideoSetMode(GraphicsMode); }

void LoadDacPalette() {
  PortOut(DacWriteIndexPort, 0);
  // No wait for the bit to clear first: a retrace already under way starts the upload.
  while ((PortIn(InputStatus1Port) & VerticalRetrace) == 0) {
  }
  for (uint16_t I = 0; I < DacPaletteBytes; ++I) PortOut(DacDataPort, DacPalette[I]);
}
