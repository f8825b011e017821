// The program's header, palette and band decoding on the platform that reads from memory, each
// picture from the program's state at its start, and the frame turned into the RGB a preview
// shows.
#include "platform/pixbuf_loader/picture_decoding.h"

#include <string.h>

#include "format/pcx_header.h"
#include "platform/host_common/vga_picture.h"
#include "platform/memory/memory_platform.h"
#include "platform/memory/picture_run.h"
#include "platform/thumbnailer/preview_rule.h"
#include "vga/vga_graphics.h"
#include "viewer/picture.h"

bool DecodePicture(const uint8_t* Bytes, size_t Size, uint8_t* Rgb) {
  if (Size < PcxHeaderBytes || !PreviewShowsPicture(Bytes)) return false;
  if (DecodePictureInMemory(Bytes, Size) != 0) return false;
  const uint8_t* Frame = MemoryFrame();
  for (unsigned I = 0; I < DecodedWidth * DecodedHeight; ++I) {
    const uint8_t* Entry = DacPalette + 3 * Frame[I];
    Rgb[3 * I] = DacTo8Bit(Entry[0]);
    Rgb[3 * I + 1] = DacTo8Bit(Entry[1]);
    Rgb[3 * I + 2] = DacTo8Bit(Entry[2]);
  }
  return true;
}
