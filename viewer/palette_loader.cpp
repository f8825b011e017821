#include "viewer/palette_loader.h"

#include "support/error_report.h"
#include "support/picture_file.h"
#include "vga/vga_graphics.h"
#include "viewer/io_result.h"
#include "viewer/picture.h"
#include "viewer/read_window.h"

uint8_t Marker;

void ReadPalette() {
  // In 32 bits without sign, so that a file shorter than the area wraps to a position far
  // beyond the end (where a read delivers nothing and Marker stays 0), as DOS sees it.
  const int32_t AreaStart = static_cast<int32_t>(static_cast<uint32_t>(PictureSize) - PaletteAreaBytes);
  SeekPicture(AreaStart);
  StopOnIOError(PaletteSeekPlace);
  ReadCount = ReadPicture(&Marker, 1);
  StopOnIOError(MarkerReadPlace);
  if (Marker != PaletteMarker) RefusePicture(LITERAL("PCX: No palete In End Area File"));

  // The read window is scratch space until the decoder's first fill.
  ReadCount = ReadPicture(ReadWindow, DacPaletteBytes);
  StopOnIOError(PaletteReadPlace);
  for (uint16_t I = 0; I < DacPaletteBytes; ++I) DacPalette[I] = ReadWindow[I] >> 2;
  LoadDacPalette();
}
