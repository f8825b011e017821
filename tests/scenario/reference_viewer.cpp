#include "tests/scenario/reference_viewer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "format/pcx_header.h"

void ExpectedRun(const uint8_t* File, size_t Size, Expected& E) {
  E.ExitCode = 0;
  E.ErrorLine.clear();
  E.Frame.clear();
  E.ReportValues.clear();
  E.LineOutranWindow = false;
  uint8_t Header[PcxHeaderBytes] = {};  // a short file's header is zeros past its end
  std::copy_n(File, std::min<size_t>(Size, PcxHeaderBytes), Header);
  if (Header[ManufacturerField] != PcxManufacturerId) {
    E.ExitCode = 11;
    E.ErrorLine = "Error: This is not a valid PCX image file.";
    return;
  }
  if (Size < 769 || File[Size - 769] != 12) {
    E.ExitCode = 11;
    E.ErrorLine = "Error: PCX: No palete In End Area File";
    return;
  }

  // The window is a queue over the bytes that reach it, in the order they come: it holds the
  // 4,096 from Front on. The bytes a line used leave it at the front, and as many come in at
  // the back. The palette passes through it, and the first fill overwrites it only as far as
  // the file reaches. Front stays below 4,096 between lines and a line brings in at most
  // 4,096 bytes, so three windows hold the queue.
  uint8_t Queue[3 * 4096] = {};
  size_t Front = 0;
  std::copy_n(File + Size - 768, 768, Queue);
  for (int I = 0; I < 768; ++I) E.Dac[I] = static_cast<uint8_t>(Queue[I] >> 2);
  size_t Next = 128;
  const size_t FirstFill = Next < Size ? std::min<size_t>(4096, Size - Next) : 0;
  std::copy_n(File + Next, FirstFill, Queue);
  Next += FirstFill;

  // The band buffer is written straight into the frame: its bytes from 32,000 on never reach
  // the screen. It starts zeroed, as the double's heap block does, and band 1 starts with
  // what band 0 left in it.
  const int32_t Width = HeaderWordOf(Header, BytesPerLineField);
  E.Frame.assign(64000, 0);
  for (int BandNo = 0; BandNo < 2; ++BandNo) {
    uint8_t* const Band = E.Frame.data() + BandNo * 32000;
    if (BandNo == 1) std::memcpy(Band, E.Frame.data(), 32000);
    for (int32_t Line = 0; Line < 100; ++Line) {
      const uint8_t* const Window = Queue + Front;
      int32_t X = 0;
      size_t Pos = 0;
      // Count copies of Value from X on; what would land at or beyond the band's end, and so
      // would never be seen, is dropped (the literals below the same way).
      const int32_t LineStart = Line * Width;
      auto Store = [&](uint8_t Value, int32_t Count) {
        const int32_t At = LineStart + X;
        X += Count;
        for (int32_t I = At; I < std::min(At + Count, 32000); ++I) Band[I] = Value;
      };
      // A line ends when it is complete, or when its codes reach the window's end.
      while (X < Width && Pos < 4096) {
        const uint8_t Code = Window[Pos];
        if (Code < 0xC0) {
          // A literal, and the literals after it while the line lacks pixels: found, then
          // stored.
          const size_t First = Pos;
          const size_t Last = std::min<size_t>(4096, Pos + static_cast<size_t>(Width - X));
          do ++Pos;
          while (Pos < Last && Window[Pos] < 0xC0);
          const int32_t At = LineStart + X;
          X += static_cast<int32_t>(Pos - First);
          for (int32_t I = At; I < std::min(LineStart + X, 32000); ++I)
            Band[I] = Window[First + static_cast<size_t>(I - At)];
        } else if (Pos + 1 < 4096) {
          Store(Window[Pos + 1], Code & 0x3F);
          Pos += 2;
        } else {
          break;
        }
      }
      if (X < Width) E.LineOutranWindow = true;
      // Those coming in are the file's next bytes, and past its end the bytes that the
      // window's last places held.
      const size_t Got = Next < Size ? std::min(Pos, Size - Next) : 0;
      uint8_t* const Back = Queue + Front + 4096;
      std::memcpy(Back, File + Next, Got);
      std::memcpy(Back + Got, Back - (Pos - Got), Pos - Got);
      Front += Pos;
      Next += Got;
      if (Front >= 4096) {  // what left the window long ago is forgotten
        std::memcpy(Queue, Queue + Front, 4096);
        Front = 0;
      }
    }
  }

  static const struct {
    const char* Label;
    PcxField At;
  } Lines[] = {{"PCX BytesPerLine:   ", BytesPerLineField}, {"PCX X Size      :   ", XSizeField},
               {"PCX Y Size      :   ", YSizeField},        {"PCX XMin        :   ", XMinField},
               {"PCX YMin        :   ", YMinField},         {"PCX XMax        :   ", XMaxField},
               {"PCX YMax        :   ", YMaxField}};
  for (const auto& L : Lines) {
    char Number[8];
    const auto End = std::to_chars(Number, Number + sizeof Number, HeaderWordOf(Header, L.At)).ptr;
    E.ReportValues.append(L.Label).append(Number, End).append("\r\n");
  }
}
