// The program's header, palette and band decoding on the platform that reads from memory, as
// the decoder benchmark and fuzz targets run them: each picture from the program's state at
// its start, and the program's end of a run (its refusals, its run-time errors) comes back
// here by a jump rather than ending the process that loaded us.
#include "platform/pixbuf_loader/picture_decoding.h"

#include <setjmp.h>
#include <string.h>

#include "format/pcx_header.h"
#include "platform/host_common/vga_picture.h"
#include "platform/memory/memory_platform.h"
#include "platform/memory/program_state.h"
#include "platform/thumbnailer/preview_rule.h"
#include "vga/vga_graphics.h"
#include "viewer/band_decoder.h"
#include "viewer/palette_loader.h"
#include "viewer/picture.h"

namespace {

jmp_buf RunEnd;  // where the program's end goes; its frames hold nothing to destroy

[[noreturn]] void EndRun(uint8_t Code) { longjmp(RunEnd, Code + 1); }

}  // namespace

bool DecodePicture(const uint8_t* Bytes, size_t Size, uint8_t* Rgb) {
  if (Size < PcxHeaderBytes || !PreviewShowsPicture(Bytes)) return false;
  ResetProgram();
  ClearMemoryFrame();
  UseMemoryFile(Bytes, Size);
  OnMemoryExit(EndRun);
  // volatile: read after the jump back
  volatile int ExitCode = 0;
  if (const int Ended = setjmp(RunEnd)) {
    ExitCode = Ended - 1;
    if (BandBuffer != nullptr) FreeBand();  // the end of a process gives it back
  } else {
    AllocBand();
    OpenPicture();
    ReadPalette();
    DecodeImage();
    ClosePicture();
    FreeBand();
  }
  OnMemoryExit(nullptr);
  if (ExitCode != 0) return false;
  const uint8_t* Frame = MemoryFrame();
  for (unsigned I = 0; I < DecodedWidth * DecodedHeight; ++I) {
    const uint8_t* Entry = DacPalette + 3 * Frame[I];
    Rgb[3 * I] = DacTo8Bit(Entry[0]);
    Rgb[3 * I + 1] = DacTo8Bit(Entry[1]);
    Rgb[3 * I + 2] = DacTo8Bit(Entry[2]);
  }
  return true;
}
