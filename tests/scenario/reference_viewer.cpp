#include "tests/scenario/reference_viewer.h"

#include <algorithm>
#include <cstring>

namespace {

int16_t Word(const std::vector<uint8_t>& Header, size_t At) {
  return static_cast<int16_t>(Header[At] | (Header[At + 1] << 8));
}

}  // namespace

Expected ExpectedRun(const std::vector<uint8_t>& File) {
  Expected E;
  const size_t Size = File.size();
  std::vector<uint8_t> Header(128, 0);
  std::copy_n(File.begin(), std::min<size_t>(Size, 128), Header.begin());
  if (Header[0] != 10) {
    E.ExitCode = 11;
    E.ErrorLine = "Error: This is not a valid PCX image file.";
    return E;
  }
  if (Size < 769 || File[Size - 769] != 12) {
    E.ExitCode = 11;
    E.ErrorLine = "Error: PCX: No palete In End Area File";
    return E;
  }

  // The palette passes through the window, and the decoder's first fill overwrites it only
  // as far as the file reaches.
  uint8_t Window[4096] = {};
  std::memcpy(Window, File.data() + Size - 768, 768);
  for (int I = 0; I < 768; ++I) E.Dac[I] = static_cast<uint8_t>(Window[I] >> 2);
  size_t At = 128;
  auto Read = [&](uint8_t* To, size_t Count) {
    const size_t Got = At < Size ? std::min(Count, Size - At) : 0;
    std::memcpy(To, File.data() + At, Got);
    At += Got;
  };
  Read(Window, 4096);

  const int32_t Width = Word(Header, 66);
  std::vector<uint8_t> Band(34001, 0);
  E.Frame.assign(64000, 0);
  E.FrameKnown = true;
  for (int BandNo = 0; BandNo < 2 && E.FrameKnown; ++BandNo) {
    for (int32_t Line = 0; Line < 100 && E.FrameKnown; ++Line) {
      int32_t X = 0;
      size_t Used = 0;
      while (X < Width) {
        if (Used >= 4096 || (Window[Used] >= 0xC0 && Used + 1 >= 4096)) {
          E.FrameKnown = false;  // beyond what the format lets one line take
          break;
        }
        const uint8_t Code = Window[Used];
        const int Count = Code >= 0xC0 ? Code & 0x3F : 1;
        const uint8_t Value = Code >= 0xC0 ? Window[Used + 1] : Code;
        Used += Code >= 0xC0 ? 2 : 1;
        for (int I = 0; I < Count; ++I, ++X) {
          const int32_t Index = Line * Width + X;
          if (Index < 34001) Band[Index] = Value;
        }
      }
      std::memmove(Window, Window + Used, 4096 - Used);
      Read(Window + 4096 - Used, Used);
    }
    std::copy_n(Band.begin(), 32000, E.Frame.begin() + BandNo * 32000);
  }

  static const struct {
    const char* Label;
    size_t At;
  } Lines[] = {{"PCX BytesPerLine:   ", 66}, {"PCX X Size      :   ", 12}, {"PCX Y Size      :   ", 14},
               {"PCX XMin        :   ", 4},  {"PCX YMin        :   ", 6},  {"PCX XMax        :   ", 8},
               {"PCX YMax        :   ", 10}};
  for (const auto& L : Lines) {
    E.ReportValues += std::string(L.Label) + std::to_string(Word(Header, L.At)) + "\r\n";
  }
  return E;
}
