// Pictures written by other programs (ImageMagick, netpbm, Pillow), decoded by those same
// programs and by ours: every pixel must show the same colour, after the DAC's 6-bit step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/scenario/fixtures.h"

namespace {

// Has ImageMagick, netpbm and Pillow write 256-colour PCX files in a temporary directory, then
// decodes each file with the viewer and with all three programs. The suite's set-up makes the
// directory and its tear-down removes it; between them the tests pass files to one another there
// by name. The viewer's pixels are looked up in its DAC and compared with the peers' PPM output,
// cut to 6 bits.
std::string Quote(const std::string& Text) { return "'" + Text + "'"; }

class Peers : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char Template[] = "/tmp/pcxview-peers-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = new std::string(Template);
  }
  static void TearDownTestSuite() {
    std::system(("rm -rf " + Quote(*Dir)).c_str());
    delete Dir;
  }

  static std::string Path(const std::string& Name) { return *Dir + "/" + Name; }

  static void Sh(const std::string& Command) {
    // The shell stops at the first failing command, but a pipeline's status is that of its last
    // command. A failed assertion here returns from Sh alone, and the caller goes on.
    const int Status = std::system(("set -e; cd " + Quote(*Dir) + "; { " + Command + "; } 2>/dev/null").c_str());
    ASSERT_EQ(Status, 0) << Command;
  }

  static Bytes Load(const std::string& Name) {
    std::ifstream In(Path(Name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(In), {});
  }

  // The RGB pixels of a binary PPM of 320 x 200 with a maximum of 255.
  static Bytes PpmPixels(const std::string& Name) {
    const Bytes File = Load(Name);
    std::string Head(File.begin(), File.begin() + std::min<size_t>(File.size(), 64));
    std::istringstream Fields(Head);
    std::string Magic;
    int Width = 0, Height = 0, Max = 0;
    Fields >> Magic >> Width >> Height >> Max;
    // EXPECT and not ASSERT, since GoogleTest's fatal assertions need a function that returns
    // void.
    EXPECT_EQ(Magic + " " + std::to_string(Width) + "x" + std::to_string(Height) + " " + std::to_string(Max),
              "P6 320x200 255")
        << Name;
    // Just one whitespace byte parts the maximum from the pixels: in "P6\n320 200\n255\n" reading
    // stops at 14, so they start at 15. With a missing file tellg gives -1 and Start becomes 0;
    // the size test below then returns an empty result, which the caller rejects.
    const size_t Start = static_cast<size_t>(Fields.tellg()) + 1;
    if (File.size() < Start + 192000) return {};
    return Bytes(File.begin() + static_cast<long>(Start), File.begin() + static_cast<long>(Start + 192000));
  }

  // Our run of the picture, and each peer's reading of it, colour for colour.
  static void ExpectAllAgree(const std::string& Picture) {
    SCOPED_TRACE(Picture);
    const RunRecord R = RunScenario(ScenarioFor(Load(Picture)));
    ASSERT_EQ(R.ExitCode, 0);
    Bytes Ours(192000);
    for (size_t P = 0; P < 64000; ++P) {
      // A video memory byte is a colour index, and each DAC entry takes three bytes: index 5 has
      // its red at 15.
      for (int K = 0; K < 3; ++K) Ours[3 * P + K] = R.Dac[3u * R.VideoMemory[P] + K];
    }
    const std::string In = Quote(Picture);
    const struct {
      const char* Peer;
      std::string Command;
    } Decoders[] = {
        {"netpbm", "pcxtoppm " + In + " > decoded.ppm"},
        {"ImageMagick", "convert PCX:" + In + " -depth 8 PPM:decoded.ppm"},
        {"Pillow", "/usr/bin/python3 " + Quote(PILLOW_SCRIPT) + " decode " + In + " decoded.ppm"},
    };
    for (const auto& D : Decoders) {
      SCOPED_TRACE(D.Peer);
      // The last decoder's output is removed first, so that a decoder that fails cannot pass on
      // its predecessor's pixels.
      Sh("rm -f decoded.ppm; " + D.Command);
      Bytes Theirs = PpmPixels("decoded.ppm");
      ASSERT_EQ(Theirs.size(), Ours.size());
      size_t Differing = 0, First = 0;
      for (size_t I = 0; I < Theirs.size(); ++I) {
        // Differing goes up only for bytes that differ, and First keeps the place of the first
        // one. Theirs has 8 bits and is shifted; Ours comes from the DAC and has 6 already.
        if ((Theirs[I] >> 2) != Ours[I] && Differing++ == 0) First = I;
      }
      EXPECT_EQ(Differing, 0u) << "first at pixel " << First / 3 << ": ours " << int(Ours[First])
                               << ", theirs " << int(Theirs[First] >> 2);
    }
  }

  static std::string* Dir;
};

std::string* Peers::Dir;

// Sources: a photograph, an illustration, gradients, noise and a plasma, all 320 x 200, and
// each written by the three programs.
TEST_F(Peers, PicturesWrittenByEachPeerLookTheSameInAll) {
  const struct {
    const char* Name;
    const char* Make;
  } Sources[] = {
      {"photo", "convert rose: -resize 320x200! -depth 8"},
      {"illustration", "convert wizard: -resize 320x200! -depth 8"},
      {"gradient", "convert -size 320x200 gradient:#ff2000-#0010ff -depth 8"},
      {"diagonal", "convert -size 320x200 -define gradient:angle=45 gradient:yellow-navy -depth 8"},
      {"noise", "convert -size 320x200 xc: -seed 5 +noise Random -depth 8"},
      {"plasma", "convert -size 320x200 -seed 3 plasma:fractal -depth 8"},
  };
  // Each writer picks its own 256 colours, so the three files of one source may differ from each
  // other. Only readings of the same file are compared.
  for (const auto& S : Sources) {
    const std::string Src = std::string(S.Name) + ".ppm";
    Sh(std::string(S.Make) + " PPM:" + Src);
    Sh("convert " + Src + " -dither None -colors 256 -type Palette PCX:" + S.Name + "-im.pcx");
    Sh("pnmquant 256 " + Src + " | ppmtopcx -8bit > " + S.Name + "-netpbm.pcx");
    Sh("/usr/bin/python3 " + Quote(PILLOW_SCRIPT) + " quantize " + Src + " " + S.Name + "-pillow.pcx");
    for (const char* Writer : {"im", "netpbm", "pillow"}) {
      ExpectAllAgree(std::string(S.Name) + "-" + Writer + ".pcx");
    }
  }
}

// All 256 entries of a palette in use, in random order and random colours.
TEST_F(Peers, FullPalettesAgree) {
  for (const char* Seed : {"1", "2"}) {
    Sh("/usr/bin/python3 " + Quote(PILLOW_SCRIPT) + " full " + Seed + " full-" + Seed + ".pcx");
    ExpectAllAgree(std::string("full-") + Seed + ".pcx");
  }
  // 256 colours in tiles of 20 x 12.5, through netpbm.
  std::string Ppm = "P3 16 16 255\n";
  for (int I = 0; I < 256; ++I) {
    // Red counts from 0 to 255, which makes all 256 colours distinct; I = 7 gives "7 3 248", as
    // 259 & 255 is 3.
    Ppm += std::to_string(I) + " " + std::to_string((I * 37) & 255) + " " + std::to_string(255 - I) + "\n";
  }
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // shell reads it.
  std::ofstream(Path("tiles.ppm")) << Ppm;
  // -nomix keeps the scaler from blending neighbouring tiles, which would make more than 256
  // colours. pamscale runs only if pnmscale fails.
  Sh("pnmscale -xsize 320 -ysize 200 -nomix tiles.ppm 2>/dev/null > big.ppm || "
     "pamscale -xsize 320 -ysize 200 -nomix tiles.ppm > big.ppm; ppmtopcx -8bit big.ppm > tiles.pcx");
  ExpectAllAgree("tiles.pcx");
}

}  // namespace
