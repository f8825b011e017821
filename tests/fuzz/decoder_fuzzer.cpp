// The picture's header, palette and band decoding on their own, with the fuzzer's bytes as
// the file, on the platform that reads from memory: no recording, no process, no report.
// Each input runs from a fresh start (see program_state.h). The outcome, the DAC table and
// the 64,000 pixels must be those of the tests' model of the decoding rules, and the
// sanitizers watch every load and store.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/memory/memory_platform.h"
#include "platform/memory/picture_run.h"
#include "tests/scenario/reference_viewer.h"
#include "vga/vga_graphics.h"
#include "viewer/band_decoder.h"
#include "viewer/palette_loader.h"
#include "viewer/picture.h"

namespace {

// What went wrong, with one number in it.
[[noreturn]] __attribute__((format(printf, 1, 0))) void Fail(const char* Format, long Number) {
  std::fputs("decoder_fuzzer: ", stderr);
  std::fprintf(stderr, Format, Number);
  std::fputs("\n", stderr);
  std::abort();
}

// The first index from which two blocks differ, or -1.
long FirstDifference(const uint8_t* A, const uint8_t* B, size_t Count) {
  if (std::memcmp(A, B, Count) == 0) return -1;
  size_t I = 0;
  while (A[I] == B[I]) ++I;
  return static_cast<long>(I);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static Expected E;  // its storage serves every input
  ExpectedRun(Data, Size, E);

  const int ExitCode = DecodePictureInMemory(Data, Size);

  if (ExitCode != E.ExitCode) Fail("exit code %ld, which the model does not expect", ExitCode);
  // A refused picture is judged by the whole-program target, which sees its error line.
  if (ExitCode != 0) return 0;
  const long Dac = FirstDifference(DacPalette, E.Dac.data(), E.Dac.size());
  if (Dac >= 0) Fail("DAC value %ld differs from the model's", Dac);
  const uint8_t* const Frame = MemoryFrame();
  const long Pixel = FirstDifference(Frame, E.Frame.data(), E.Frame.size());
  if (Pixel >= 0) Fail("the pixel at offset %ld differs from the model's", Pixel);
  static const uint8_t Nothing[0x10000 - 64000] = {};
  const long Past = FirstDifference(Frame + 64000, Nothing, sizeof Nothing);
  if (Past >= 0) Fail("a write past the picture, at offset %ld", 64000 + Past);
  return 0;
}
