// GdkPixbuf's loader's decoding (platform/pixbuf_loader/picture_decoding.h), with the fuzzer's
// bytes as the file, as GTK programs would hand it any file: it gives pixels exactly where the
// tests' model of the decoding rules shows the picture and the header describes the 320 x 200
// picture of 8 bits in one plane, and those pixels are the model's frame in the colours of its
// DAC; anything else is a refusal, and every input comes back here (the program's end of a
// run must never end the process). Inputs follow one another in one process, as pictures in a
// program that loads many: each must come out as if it were the first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "format/pcx_header.h"
#include "platform/host_common/vga_picture.h"
#include "platform/pixbuf_loader/picture_decoding.h"
#include "platform/thumbnailer/preview_rule.h"
#include "tests/scenario/reference_viewer.h"

namespace {

[[noreturn]] void Fail(const char* What, long Number) {
  std::fprintf(stderr, "pixbuf_loader_fuzzer: %s %ld\n", What, Number);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static Expected E;  // its storage serves every input
  ExpectedRun(Data, Size, E);
  static uint8_t Rgb[DecodedWidth * DecodedHeight * 3];
  const bool Decoded = DecodePicture(Data, Size, Rgb);
  const bool Shown = E.ExitCode == 0 && Size >= PcxHeaderBytes && PreviewShowsPicture(Data);
  if (Decoded != Shown) Fail(Shown ? "refused a picture the model shows, exit" : "decoded a picture the model refuses, exit", E.ExitCode);
  if (!Decoded) return 0;
  for (size_t I = 0; I < static_cast<size_t>(DecodedWidth) * DecodedHeight; ++I)
    for (int C = 0; C < 3; ++C)
      if (Rgb[3 * I + C] != DacTo8Bit(E.Dac[3 * E.Frame[I] + C])) Fail("a pixel differs from the model's, at", static_cast<long>(I));
  return 0;
}
