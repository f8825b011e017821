#include "platform/memory/picture_run.h"

#include <setjmp.h>

#include "platform/memory/memory_platform.h"
#include "platform/memory/program_state.h"
#include "viewer/band_decoder.h"
#include "viewer/palette_loader.h"
#include "viewer/picture.h"

namespace {

jmp_buf RunEnd;  // where the program's end goes; its frames hold nothing to destroy

[[noreturn]] void EndRun(uint8_t Code) { longjmp(RunEnd, Code + 1); }

}  // namespace

int DecodePictureInMemory(const uint8_t* Bytes, size_t Size) {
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
  return ExitCode;
}
