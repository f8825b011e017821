#include "tests/scenario/reference_viewer.h"

#include <algorithm>

namespace {

int16_t Word(const uint8_t* Header, size_t At) {
  return static_cast<int16_t>(Header[At] | (Header[At + 1] << 8));
}

}  // namespace

Expected ExpectedRun(const uint8_t* File, size_t Size) {
  Expected E;
  uint8_t Header[128] = {};  // a short file's header is zeros past its end
  std::copy_n(File, std::min<size_t>(Size, 128), Header);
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

  // The window is a queue over the bytes that reach it, in the order they come: it holds the
  // 4,096 from Front on. The bytes a line used leave it at the front, and as many come in at
  // the back. The palette passes through it, and the first fill overwrites it only as far as
  // the file reaches.
  std::vector<uint8_t> Queue(4096, 0);
  size_t Front = 0;
  std::copy_n(File + Size - 768, 768, Queue.begin());
  for (int I = 0; I < 768; ++I) E.Dac[I] = static_cast<uint8_t>(Queue[I] >> 2);
  size_t Next = 128;
  const size_t FirstFill = Next < Size ? std::min<size_t>(4096, Size - Next) : 0;
  std::copy_n(File + Next, FirstFill, Queue.begin());
  Next += FirstFill;

  const int32_t Width = Word(Header, 66);
  std::vector<uint8_t> Band(34001, 0);  // the double's heap block starts zeroed
  E.Frame.assign(64000, 0);
  for (int BandNo = 0; BandNo < 2; ++BandNo) {
    for (int32_t Line = 0; Line < 100; ++Line) {
      const uint8_t* const Window = Queue.data() + Front;
      int32_t X = 0;
      size_t Pos = 0;
      // What would land at or beyond the band's end is dropped.
      auto Store = [&](uint8_t Value) {
        const int32_t At = Line * Width + X++;
        if (At < 34001) Band[static_cast<size_t>(At)] = Value;
      };
      while (X < Width) {
        if (Pos >= 4096 || (Window[Pos] >= 0xC0 && Pos + 1 >= 4096)) {
          E.LineOutranWindow = true;
          break;
        }
        const uint8_t Code = Window[Pos];
        if (Code >= 0xC0) {
          for (int I = 0; I < (Code & 0x3F); ++I) Store(Window[Pos + 1]);
          Pos += 2;
        } else {
          Store(Code);
          Pos += 1;
        }
      }
      // Those coming in are the file's next bytes, and past its end the bytes that the
      // window's last places held.
      const size_t Got = Next < Size ? std::min(Pos, Size - Next) : 0;
      const std::vector<uint8_t> Kept(Window + 4096 - (Pos - Got), Window + 4096);
      Queue.insert(Queue.end(), File + Next, File + Next + Got);
      Queue.insert(Queue.end(), Kept.begin(), Kept.end());
      Front += Pos;
      Next += Got;
      if (Front >= 4096) {  // what left the window long ago is forgotten
        Queue.erase(Queue.begin(), Queue.begin() + static_cast<long>(Front));
        Front = 0;
      }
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
