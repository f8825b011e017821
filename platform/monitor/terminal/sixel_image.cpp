// Sixel: DCS P1;P2;P3 q, raster attributes, colour definitions, then bands of six pixel rows.
// In a band each register's pixels are one line of characters, 63 plus a six-bit column
// (bit 0 the band's top row), run-length coded as ! count character; $ goes back to the
// band's start for the next register, - on to the next band.
//
// The image is encoded a frame column at a time: with nearest neighbour, an image column
// shows one frame column and neighbours showing the same one form a run, so a band costs
// its six rows times 320 columns whatever the image's width.
#include "platform/monitor/terminal/sixel_image.h"

#include <string.h>

namespace {

// The parts of one colour: squared distances and boxes of the median cut.
struct Colour {
  uint8_t Part[3];
  uint32_t Weight;  // pixels of the frame in it
};

int Distance(const uint8_t* A, const uint8_t* B) {
  int Sum = 0;
  for (int K = 0; K < 3; ++K) Sum += (A[K] - B[K]) * (A[K] - B[K]);
  return Sum;
}

struct Box {
  int From, To;  // colours [From, To) of the sorted table
};

int WidestPart(const Colour* Colours, const Box& B, int* Extent) {
  int Best = 0;
  *Extent = -1;
  for (int K = 0; K < 3; ++K) {
    int Low = 63, High = 0;
    for (int I = B.From; I < B.To; ++I) {
      if (Colours[I].Part[K] < Low) Low = Colours[I].Part[K];
      if (Colours[I].Part[K] > High) High = Colours[I].Part[K];
    }
    if (High - Low > *Extent) *Extent = High - Low, Best = K;
  }
  return Best;
}

void SortBy(Colour* Colours, const Box& B, int Part) {
  for (int I = B.From + 1; I < B.To; ++I) {
    const Colour Taken = Colours[I];
    int J = I;
    for (; J > B.From && Colours[J - 1].Part[Part] > Taken.Part[Part]; --J) Colours[J] = Colours[J - 1];
    Colours[J] = Taken;
  }
}

// Median cut: the box with the widest spread is split at its weighted median, until there
// are Wanted boxes; each box's colour is the weighted mean of its own.
int MedianCut(Colour* Colours, int Count, int Wanted, uint8_t (*Chosen)[3]) {
  Box Boxes[256] = {{0, Count}};
  int Made = 1;
  while (Made < Wanted) {
    int Widest = -1, WidestExtent = 0, Part = 0;
    for (int I = 0; I < Made; ++I) {
      if (Boxes[I].To - Boxes[I].From < 2) continue;
      int Extent;
      const int K = WidestPart(Colours, Boxes[I], &Extent);
      if (Extent > WidestExtent) Widest = I, WidestExtent = Extent, Part = K;
    }
    if (Widest < 0) break;
    Box& B = Boxes[Widest];
    SortBy(Colours, B, Part);
    uint64_t Total = 0, Below = 0;
    for (int I = B.From; I < B.To; ++I) Total += Colours[I].Weight;
    int Cut = B.From + 1;
    for (; Cut < B.To - 1; ++Cut) {
      Below += Colours[Cut - 1].Weight;
      if (2 * Below >= Total) break;
    }
    Boxes[Made++] = Box{Cut, B.To};
    B.To = Cut;
  }
  for (int I = 0; I < Made; ++I) {
    uint64_t Sum[3] = {0, 0, 0}, Weight = 0;
    for (int J = Boxes[I].From; J < Boxes[I].To; ++J) {
      for (int K = 0; K < 3; ++K) Sum[K] += uint64_t{Colours[J].Part[K]} * Colours[J].Weight;
      Weight += Colours[J].Weight;
    }
    for (int K = 0; K < 3; ++K) Chosen[I][K] = static_cast<uint8_t>((Sum[K] + Weight / 2) / Weight);
  }
  return Made;
}

void SetRegister(SixelPalette* Palette, int Register, const uint8_t* Parts) {
  Palette->Colour[Register] = DacEntry{Parts[0], Parts[1], Parts[2]};
}

// A register's line is written in place, into room for its longest: each run at most
// "!3840~" (an image is at most 3840 wide), and "$#255" before them.
const size_t LongestRun = 6;

char* PutNumber(char* At, unsigned Number) {
  char Digits[10];
  int Count = 0;
  do {
    Digits[Count++] = static_cast<char>('0' + Number % 10);
    Number /= 10;
  } while (Number != 0);
  while (Count > 0) *At++ = Digits[--Count];
  return At;
}

char* PutRun(char* At, char Sixel, unsigned Count) {
  if (Count > 3) {
    *At++ = '!';
    At = PutNumber(At, Count);
    *At++ = Sixel;
    return At;
  }
  while (Count-- > 0) *At++ = Sixel;
  return At;
}

// One band's pixels per register and frame column run, bit N for the band's row N.
uint8_t Bits[256][320];
int16_t FirstRun[256], LastRun[256];
uint16_t RowMap[2880];

}  // namespace

uint8_t DacPercent(uint8_t Value) { return static_cast<uint8_t>((DacTo8Bit(Value) * 100 + 127) / 255); }

void MakeSixelPalette(const uint8_t* Frame, const DacEntry* Dac, unsigned Registers, SixelPalette* Palette) {
  uint32_t Pixels[256] = {};
  for (unsigned I = 0; I < FrameBytes; ++I) ++Pixels[Frame[I]];
  memset(Palette->Register, 0, sizeof Palette->Register);
  unsigned Used = 0;
  for (unsigned I = 0; I < 256; ++I) Used += Pixels[I] != 0;

  // Enough registers: one for each DAC entry in the frame.
  if (Used <= Registers) {
    Palette->Count = 0;
    for (unsigned I = 0; I < 256; ++I) {
      if (Pixels[I] == 0) continue;
      const uint8_t Parts[3] = {Dac[I].Red, Dac[I].Green, Dac[I].Blue};
      SetRegister(Palette, Palette->Count, Parts);
      Palette->Register[I] = static_cast<uint8_t>(Palette->Count++);
    }
    return;
  }

  // Too few: the frame's distinct colours, cut down to as many as there are registers.
  Colour Colours[256];
  int Count = 0;
  for (unsigned I = 0; I < 256; ++I) {
    if (Pixels[I] == 0) continue;
    const uint8_t Parts[3] = {Dac[I].Red, Dac[I].Green, Dac[I].Blue};
    int J = 0;
    while (J < Count && memcmp(Colours[J].Part, Parts, 3) != 0) ++J;
    if (J == Count) Colours[Count++] = Colour{{Parts[0], Parts[1], Parts[2]}, 0};
    Colours[J].Weight += Pixels[I];
  }
  uint8_t Chosen[256][3];
  const int Made = MedianCut(Colours, Count, static_cast<int>(Registers), Chosen);
  Palette->Count = static_cast<uint16_t>(Made);
  for (int R = 0; R < Made; ++R) SetRegister(Palette, R, Chosen[R]);
  for (unsigned I = 0; I < 256; ++I) {
    if (Pixels[I] == 0) continue;
    const uint8_t Parts[3] = {Dac[I].Red, Dac[I].Green, Dac[I].Blue};
    int Best = 0;
    for (int R = 1; R < Made; ++R)
      if (Distance(Parts, Chosen[R]) < Distance(Parts, Chosen[Best])) Best = R;
    Palette->Register[I] = static_cast<uint8_t>(Best);
  }
}

bool EncodeSixel(const uint8_t* Frame, const SixelPalette& Palette, ImageSize Size, ByteBuffer& Out) {
  static ColumnRuns Runs;
  MakeColumnRuns(Size.Width, &Runs);
  const int Height = Size.Height < 2880 ? Size.Height : 2880;
  NearestMap(FrameHeight, Height, RowMap);

  // P1 0 and the raster attributes' 1;1: square pixels; P2 1: what the image does not set
  // stays as it was.
  bool Fine = AppendText(Out, "\033P0;1;0q\"1;1;") && AppendNumber(Out, Runs.Start[Runs.Count]) &&
              AppendByte(Out, ';') && AppendNumber(Out, static_cast<unsigned>(Height));
  for (unsigned R = 0; Fine && R < Palette.Count; ++R) {
    const DacEntry& C = Palette.Colour[R];
    Fine = AppendByte(Out, '#') && AppendNumber(Out, R) && AppendText(Out, ";2;") &&
           AppendNumber(Out, DacPercent(C.Red)) && AppendByte(Out, ';') && AppendNumber(Out, DacPercent(C.Green)) &&
           AppendByte(Out, ';') && AppendNumber(Out, DacPercent(C.Blue));
  }
  for (int R = 0; R < 256; ++R) FirstRun[R] = -1;

  for (int Top = 0; Fine && Top < Height; Top += 6) {
    // The band's rows, those that show the same frame row taken together.
    const uint8_t* Rows[6];
    uint8_t Masks[6];
    int Distinct = 0;
    for (int Row = 0; Row < 6 && Top + Row < Height; ++Row) {
      const uint8_t* Line = Frame + RowMap[Top + Row] * FrameWidth;
      if (Distinct > 0 && Rows[Distinct - 1] == Line) {
        Masks[Distinct - 1] = static_cast<uint8_t>(Masks[Distinct - 1] | 1 << Row);
        continue;
      }
      Rows[Distinct] = Line;
      Masks[Distinct++] = static_cast<uint8_t>(1 << Row);
    }
    uint8_t Used[256];
    int UsedCount = 0;
    for (int Run = 0; Run < Runs.Count; ++Run) {
      const int Column = Runs.Column[Run];
      for (int D = 0; D < Distinct; ++D) {
        const uint8_t Register = Palette.Register[Rows[D][Column]];
        if (FirstRun[Register] < 0) {
          FirstRun[Register] = static_cast<int16_t>(Run);
          Used[UsedCount++] = Register;
        }
        LastRun[Register] = static_cast<int16_t>(Run);
        Bits[Register][Run] = static_cast<uint8_t>(Bits[Register][Run] | Masks[D]);
      }
    }
    for (int U = 0; Fine && U < UsedCount; ++U) {
      const uint8_t Register = Used[U];
      const int First = FirstRun[Register], Last = LastRun[Register];
      char* At = Room(Out, 5 + LongestRun * static_cast<size_t>(Last - First + 2));
      if (At == nullptr) {
        Fine = false;
        break;
      }
      if (U > 0) *At++ = '$';
      *At++ = '#';
      At = PutNumber(At, Register);
      At = PutRun(At, '?', Runs.Start[First]);
      char Pending = 0;
      unsigned PendingWidth = 0;
      for (int Run = First; Run <= Last; ++Run) {
        const char Sixel = static_cast<char>(63 + Bits[Register][Run]);
        const unsigned Width = static_cast<unsigned>(Runs.Start[Run + 1] - Runs.Start[Run]);
        Bits[Register][Run] = 0;
        if (Sixel == Pending) {
          PendingWidth += Width;
          continue;
        }
        At = PutRun(At, Pending, PendingWidth);
        Pending = Sixel;
        PendingWidth = Width;
      }
      At = PutRun(At, Pending, PendingWidth);
      Out.Length = static_cast<size_t>(At - Out.Bytes);
      FirstRun[Register] = -1;
    }
    if (Fine && Top + 6 < Height) Fine = AppendByte(Out, '-');
  }
  if (!Fine) memset(Bits, 0, sizeof Bits);  // cut short: the next image starts clean
  return Fine && AppendText(Out, "\033\\");
}
