// The picture's header, palette and band decoding on their own, with the fuzzer's bytes as
// the file, on the platform that reads from memory: no recording, no process, no report.
// Each input runs from a fresh start (see program_state.h). The outcome, the DAC table and
// the 64,000 pixels must be those of the tests' model of the decoding rules; where the model
// leaves the pixels open (a line whose codes run past the window), the sanitizers still
// watch every load and store.
#include <setjmp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/memory_platform.h"
#include "tests/fuzz/program_state.h"
#include "tests/scenario/reference_viewer.h"
#include "vga/vga_graphics.h"
#include "viewer/band_decoder.h"
#include "viewer/palette_loader.h"
#include "viewer/picture.h"

namespace {

jmp_buf RunEnd;  // where DosExit goes; the program's frames hold nothing to destroy

[[noreturn]] void EndRun(uint8_t Code) { longjmp(RunEnd, Code + 1); }

[[noreturn]] void Fail(const char* What, long Got = 0, long Want = 0) {
  std::fprintf(stderr, "decoder_fuzzer: %s (%ld, expected %ld)\n", What, Got, Want);
  std::abort();
}

// The first index from which two blocks differ, or -1.
long FirstDifference(const uint8_t* A, const uint8_t* B, size_t Count) {
  for (size_t I = 0; I < Count; ++I) {
    if (A[I] != B[I]) return static_cast<long>(I);
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::vector<uint8_t> File(Data, Data + Size);
  const Expected E = ExpectedRun(File);

  ResetProgram();
  ClearMemoryFrame();
  UseMemoryFile(File.data(), File.size());
  OnMemoryExit(EndRun);
  int ExitCode = 0;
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

  if (ExitCode != E.ExitCode) Fail("exit code", ExitCode, E.ExitCode);
  // A refused picture is judged by the whole-program target, which sees its error line.
  if (ExitCode != 0) return 0;
  const long Dac = FirstDifference(DacPalette, E.Dac.data(), E.Dac.size());
  if (Dac >= 0) Fail("DAC value differs at index", Dac, -1);
  const uint8_t* const Frame = MemoryFrame();
  if (E.FrameKnown) {
    const long Pixel = FirstDifference(Frame, E.Frame.data(), E.Frame.size());
    if (Pixel >= 0) Fail("pixel differs at index", Pixel, -1);
  }
  for (size_t I = 64000; I < 0x10000; ++I) {
    if (Frame[I] != 0) Fail("a write past the picture at", static_cast<long>(I), 63999);
  }
  return 0;
}
