#include "tests/scenario/hostile_pictures.h"

#include "format/pcx_header.h"

const char* const NotPcxLine = "Error: This is not a valid PCX image file.";
const char* const NoPaletteLine = "Error: PCX: No palete In End Area File";

namespace {

Bytes Cut(Bytes File, size_t Size) {
  File.resize(Size);
  return File;
}

Bytes WithWidth(int16_t BytesPerLine) {
  Bytes File = WritePcx(TestPicture());
  File[BytesPerLineField] = static_cast<uint8_t>(BytesPerLine & 0xFF);
  File[BytesPerLineField + 1] = static_cast<uint8_t>((static_cast<uint16_t>(BytesPerLine) >> 8) & 0xFF);
  return File;
}

Bytes Repeat(const Bytes& Codes, size_t Times) {
  Bytes Out;
  for (size_t I = 0; I < Times; ++I) Out.insert(Out.end(), Codes.begin(), Codes.end());
  return Out;
}

Bytes Picture(const Bytes& Data, int16_t BytesPerLine = 320) {
  PcxHeaderFields H;
  H.BytesPerLine = BytesPerLine;
  return Assemble(H, Data, TestPalette());
}

}  // namespace

std::vector<HostilePicture> HostilePictures() {
  const Bytes Good = WritePcx(TestPicture());
  std::vector<HostilePicture> P;
  P.push_back({"well_formed", Good, 0, ""});

  // BytesPerLine: nothing, a little, around the screen width, past the band buffer, extreme.
  for (int16_t Width : {0, -1, -32768, 1, 2, 161, 319, 321, 339, 340, 341, 1000, 4097, 32767}) {
    P.push_back({"bytes_per_line_" + std::string(Width < 0 ? "minus_" : "") +
                     std::to_string(Width < 0 ? -Width : Width),
                 WithWidth(Width), 0, ""});
  }

  // Cut short: every such file has lost its palette, and an empty one its header too.
  P.push_back({"cut_at_0", Cut(Good, 0), 11, NotPcxLine});
  for (size_t Size : {1, 127, 128, 769, 770, 896, 4000}) {
    P.push_back({"cut_at_" + std::to_string(Size), Cut(Good, Size), 11, NoPaletteLine});
  }
  // The data cut in the middle of a run pair, the palette after it: the marker becomes the
  // run's value.
  {
    Bytes Data(Good.begin() + 128, Good.end() - 769);
    size_t At = 1000;
    while (Data[At] < 0xC0) ++At;
    Data.resize(At + 1);
    P.push_back({"cut_inside_a_run", Picture(Data), 0, ""});
  }
  // Files of 770 and 896 bytes whose palette area begins inside the header.
  {
    Bytes Small(770, 0x55);
    Small[0] = 10;
    Small[1] = 12;
    P.push_back({"palette_inside_the_header_770", Small, 0, ""});
    Bytes Edge(896, 0xC3);
    Edge[0] = 10;
    Edge[127] = 12;
    P.push_back({"palette_right_after_the_header_896", Edge, 0, ""});
    Bytes Marker769(769, 0);
    Marker769[0] = 10;
    P.push_back({"file_of_769_bytes", Marker769, 11, NoPaletteLine});
  }

  // Runs of 63 that pass the end of every line, and of line 99 into the band's spare bytes.
  P.push_back({"runs_across_lines", Picture(Repeat({0xFF, 0x21, 0xFF, 0x42, 0xFF, 0x63, 0xFF, 0x84, 0xFF, 0xA5, 0xFF, 0xC6}, 200)), 0, ""});
  P.push_back({"runs_across_lines_width_340", Picture(Repeat({0xFF, 0x17, 0xFF, 0x2E, 0xFF, 0x45, 0xFF, 0x5C, 0xFF, 0x73, 0xFF, 0x8A}, 200), 340), 0, ""});
  // Pairs of count 0 without end: no line completes within the window.
  P.push_back({"endless_C0_pairs", Picture(Repeat({0xC0, 0x99}, 20000)), 0, ""});
  // Count-0 pairs up to a run code in the window's last position, its value beyond it.
  {
    Bytes Data = Repeat({0xC0, 0x00}, 2047);
    Data.push_back(0x07);
    Data.push_back(0xC5);
    Data.push_back(0x44);
    Data.insert(Data.end(), Good.begin() + 128, Good.end() - 769);
    P.push_back({"run_code_at_the_window_end", Picture(Data), 0, ""});
  }
  // A line whose codes end exactly at the window's end.
  {
    Bytes Data = Repeat({0xC0, 0x00}, 2048 - 160);
    const Bytes Pairs = Repeat({0xC2, 0x10}, 160);
    Data.insert(Data.end(), Pairs.begin(), Pairs.end());
    Data.insert(Data.end(), Good.begin() + 128, Good.end() - 769);
    P.push_back({"line_ends_at_the_window_end", Picture(Data), 0, ""});
  }
  // Only literals at 0xBF, and no data at all.
  P.push_back({"literals_only", Picture(Repeat({0xBF}, 64000)), 0, ""});
  P.push_back({"no_image_data", Picture({}), 0, ""});

  // The palette area decides, whatever lies before it.
  {
    Bytes Trailing = Good;
    Trailing.push_back(0);
    P.push_back({"palette_then_one_trailing_byte", Trailing, 11, NoPaletteLine});
    // Palette byte 36 is 12 (red of colour 12): with 37 trailing bytes it is the marker.
    Bytes Lucky = Good;
    Lucky.insert(Lucky.end(), 37, 0x80);
    P.push_back({"trailing_bytes_that_make_a_marker", Lucky, 0, ""});
    Bytes WrongMarker = Good;
    WrongMarker[WrongMarker.size() - 769] = 11;
    P.push_back({"marker_11", WrongMarker, 11, NoPaletteLine});
    Bytes TwelveFirst = Good;
    TwelveFirst[0] = 12;
    P.push_back({"12_in_the_manufacturer_byte", TwelveFirst, 11, NotPcxLine});
    // The marker and a palette in the middle of the data, and none at the end.
    Bytes Early = Good;
    Early.insert(Early.begin() + 2000, Good.end() - 769, Good.end());
    Early[Early.size() - 769] = 0x0D;
    P.push_back({"palette_in_the_middle_only", Early, 11, NoPaletteLine});
  }
  // Header fields that nothing tests.
  {
    Bytes Odd = Good;
    Odd[VersionField] = 0xFF;
    Odd[EncodingField] = 0;
    Odd[BitsPerPixelField] = 1;
    Odd[PlanesField] = 4;
    for (PcxField At : {XMinField, YMinField, XMaxField, YMaxField, XSizeField, YSizeField})
      Odd[At] = Odd[At + 1] = 0xFF;
    P.push_back({"unusual_header_fields", Odd, 0, ""});
    Bytes Short = {10};
    P.push_back({"one_byte_10", Short, 11, NoPaletteLine});
  }
  return P;
}
