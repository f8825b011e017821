// Video BIOS text services on an 80 x 25 screen in memory, 8 pages with a cursor each. The
// user's terminal is never cleared: when the process ends, what page 0 shows is written to
// stderr, so that an error line reaches the user also when stdout is redirected. A row keeps
// the cells of every column that the BIOS's 8-bit column can reach, so that a line longer
// than the screen is written out whole, not cut at column 80. Owns the text screen; a mode
// set passes on to the VGA.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "platform/host/host.h"
#include "platform/host/vga_hardware.h"
#include "platform/platform.h"

namespace {

enum { Columns = 256, Rows = 25, Pages = 8 };

struct Cell {
  uint8_t Ch;
  uint8_t Attr;
};
struct Page {
  Cell Cells[Rows][Columns];
  uint8_t CursorRow, CursorCol;
  bool Written;  // blank unless a character has been written since the last mode set
};

Page Screen[Pages];  // zero at start: a blank screen, as the terminal the run started on

// The character set of the display: code page 437, with the glyphs of the control codes.
const uint16_t Cp437Low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
const uint16_t Cp437High[129] = {
    0x2302,  // 7Fh
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

unsigned PutUtf8(uint32_t CodePoint, uint8_t* To) {
  if (CodePoint < 0x80) {
    To[0] = static_cast<uint8_t>(CodePoint);
    return 1;
  }
  if (CodePoint < 0x800) {
    To[0] = static_cast<uint8_t>(0xC0 | (CodePoint >> 6));
    To[1] = static_cast<uint8_t>(0x80 | (CodePoint & 0x3F));
    return 2;
  }
  To[0] = static_cast<uint8_t>(0xE0 | (CodePoint >> 12));
  To[1] = static_cast<uint8_t>(0x80 | ((CodePoint >> 6) & 0x3F));
  To[2] = static_cast<uint8_t>(0x80 | (CodePoint & 0x3F));
  return 3;
}

// A name typed on a UTF-8 system comes back as the user typed it: a well-formed UTF-8
// sequence of a printable character is passed through whole. Everything else, control codes
// included, is shown as its code page 437 glyph, so no byte can act on the terminal.
unsigned Utf8SequenceLength(const Cell* Row, unsigned At, unsigned End) {
  const uint8_t Lead = Row[At].Ch;
  unsigned Length = Lead >= 0xC2 && Lead <= 0xDF ? 2 : Lead >= 0xE0 && Lead <= 0xEF ? 3
                  : Lead >= 0xF0 && Lead <= 0xF4 ? 4 : 0;
  if (Length == 0 || At + Length > End) return 0;
  uint32_t CodePoint = Lead & (0x7F >> Length);
  for (unsigned I = 1; I < Length; ++I) {
    if ((Row[At + I].Ch & 0xC0) != 0x80) return 0;
    CodePoint = (CodePoint << 6) | (Row[At + I].Ch & 0x3F);
  }
  static const uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (CodePoint < Smallest[Length] || CodePoint > 0x10FFFF) return 0;
  if (CodePoint < 0xA0 || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)) return 0;
  // Line and paragraph separators and the bidirectional controls rearrange what follows.
  if (CodePoint == 0x2028 || CodePoint == 0x2029 || (CodePoint >= 0x200E && CodePoint <= 0x200F) ||
      (CodePoint >= 0x202A && CodePoint <= 0x202E) || (CodePoint >= 0x2066 && CodePoint <= 0x2069))
    return 0;
  return Length;
}

bool IsBlank(const Cell& C) { return C.Ch == ' ' || C.Ch == 0; }

}  // namespace

void VideoSetMode(uint8_t Mode) {
  const uint8_t VideoMode = Mode & 0x7F;
  // Every mode set clears the screen and puts each page's cursor at the top left.
  for (Page& P : Screen) {
    if (P.Written) {
      for (auto& Row : P.Cells) {
        for (Cell& C : Row) C = Cell{' ', 7};
      }
      P.Written = false;
    }
    P.CursorRow = P.CursorCol = 0;
  }
  VgaSetMode(VideoMode);
}

void VideoSetCursor(uint8_t PageNo, uint8_t Row, uint8_t Col) {
  if (PageNo >= Pages) return;
  Screen[PageNo].CursorRow = Row;
  Screen[PageNo].CursorCol = Col;
}

void VideoWriteCharAttr(uint8_t Ch, uint8_t Attr, uint8_t PageNo, uint16_t Count) {
  if (PageNo >= Pages) return;
  Page& P = Screen[PageNo];
  // Rows below the screen are dropped; a row ends at column 255.
  if (P.CursorRow >= Rows) return;
  P.Written = true;
  for (unsigned Col = P.CursorCol; Col < Columns && Col < P.CursorCol + Count; ++Col) {
    P.Cells[P.CursorRow][Col] = Cell{Ch, Attr};
  }
}

// The emulated PC's display is always a VGA's.
uint8_t VideoReadDisplayCombination() { return VgaColourDisplayCode; }

void TextScreenWriteOut() {
  const Page& P = Screen[0];
  if (!P.Written) return;
  int Last = Rows - 1;
  auto RowEnd = [&](int R) {
    int End = Columns;
    while (End > 0 && IsBlank(P.Cells[R][End - 1])) --End;
    return End;
  };
  while (Last >= 0 && RowEnd(Last) == 0) --Last;
  if (Last < 0) return;

  uint8_t Out[Rows * (Columns * 4 + 1)];
  unsigned Length = 0;
  for (int R = 0; R <= Last; ++R) {
    const unsigned End = static_cast<unsigned>(RowEnd(R));
    for (unsigned C = 0; C < End;) {
      const uint8_t Ch = P.Cells[R][C].Ch;
      if (unsigned N = Ch >= 0x80 ? Utf8SequenceLength(P.Cells[R], C, End) : 0) {
        for (unsigned I = 0; I < N; ++I) Out[Length++] = P.Cells[R][C + I].Ch;
        C += N;
        continue;
      }
      uint32_t CodePoint = Ch < 0x20 ? Cp437Low[Ch] : Ch >= 0x7F ? Cp437High[Ch - 0x7F] : Ch;
      Length += PutUtf8(CodePoint, Out + Length);
      ++C;
    }
    Out[Length++] = '\n';
  }
  for (unsigned Done = 0; Done < Length;) {
    ssize_t N = write(2, Out + Done, Length - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return;
    Done += static_cast<unsigned>(N);
  }
}
