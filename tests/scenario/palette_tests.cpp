// The palette at the end of the file, and its upload to the DAC.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/scenario/fixtures.h"

namespace {

// Compared with the whole of screen row 0, so its spelling has to match the program's text
// character for character.
const char* const NoPalette = "Error: PCX: No palete In End Area File";

// The palette's calls in a run, found by what they follow: the seek after the header's read
// goes to the palette's area, the read after it takes the marker, the next the palette.
// Kind stays Call::Exit for a call the run did not make.
struct PaletteCalls {
  Event AreaSeek{Call::Exit}, MarkerRead{Call::Exit}, PaletteRead{Call::Exit};
};

// Walks the events once; Step says what has been seen so far, and only reads and seeks move it on.
// Seeks before the first read are skipped, so those that measure the file are not taken for the
// palette's. In a refused run no palette read follows the marker, and PaletteRead keeps its
// Call::Exit.
PaletteCalls PaletteCallsOf(const RunRecord& R) {
  PaletteCalls Found;
  enum { BeforeHeader, BeforeArea, BeforeMarker, BeforePalette } Step = BeforeHeader;
  for (const Event& E : R.Events) {
    if (E.Kind == Call::Read && Step == BeforeHeader) {
      Step = BeforeArea;
    } else if (E.Kind == Call::Seek && Step == BeforeArea) {
      Found.AreaSeek = E;
      // This branch has to stand before the next one, which would otherwise take the area's own
      // seek as the end of the search.
      Step = BeforeMarker;
    } else if (E.Kind == Call::Seek && Step != BeforeHeader) {
      break;  // the image data's seek
    } else if (E.Kind == Call::Read && Step == BeforeMarker) {
      Found.MarkerRead = E;
      Step = BeforePalette;
    } else if (E.Kind == Call::Read && Step == BeforePalette) {
      Found.PaletteRead = E;
      break;
    }
  }
  return Found;
}

TEST(Palette, LoadsThe768BytesAfterTheMarkerAs6BitValues) {
  const PcxPicture P = TestPicture();
  const Bytes File = WritePcx(P);
  const RunRecord R = RunScenario(ScenarioFor(File));
  ASSERT_EQ(R.ExitCode, 0);
  const PaletteCalls Calls = PaletteCallsOf(R);
  // Stops here if the palette was never read, since the fields checked below would then be those
  // of a default event.
  ASSERT_EQ(Calls.PaletteRead.Kind, Call::Read);
  EXPECT_EQ(Calls.AreaSeek.Method, 0u);
  EXPECT_EQ(Calls.AreaSeek.Offset, File.size() - 769);
  EXPECT_EQ(Calls.MarkerRead.Count, 1u);
  EXPECT_EQ(Calls.PaletteRead.Count, 768u);
}

// Each component is shifted right by 2, so 3 becomes 0, 4 becomes 1 and 251 becomes 62.
TEST(Palette, DropsTheTwoLowBitsOfEachComponent) {
  std::array<uint8_t, 768> Palette{};
  const uint8_t In[] = {0, 3, 4, 128, 251, 255};
  const uint8_t Out[] = {0, 0, 1, 32, 62, 63};
  for (size_t I = 0; I < sizeof In; ++I) Palette[I] = In[I];
  Palette[765] = 255;  // the last blue
  PcxPicture P = TestPicture();
  P.Palette = Palette;
  // Seen in the DAC before the display goes back to text mode: the upload itself.
  const RunRecord R = RunScenario(ScenarioFor(WritePcx(P)));
  std::vector<uint8_t> Sent;
  for (const Event& E : R.Of(Call::PortOut)) {
    // The write of the start index goes to another port and is left out, so Sent[I] lines up with
    // palette byte I.
    if (E.Port == DacDataPort) Sent.push_back(static_cast<uint8_t>(E.Value));
  }
  ASSERT_EQ(Sent.size(), 768u);
  for (size_t I = 0; I < sizeof Out; ++I) EXPECT_EQ(Sent[I], Out[I]) << I;
  EXPECT_EQ(Sent[765], 63);
  const std::array<uint8_t, 768> Dac = DacOf(Palette);
  EXPECT_EQ(Sent, std::vector<uint8_t>(Dac.begin(), Dac.end()));
  EXPECT_EQ(R.Dac, Dac) << "the DAC holds them while the picture shows";
}

TEST(Palette, UploadsIndexFirstThenOneRetraceWaitThen768Writes) {
  for (int RetraceAfter : {1, 4}) {
    SCOPED_TRACE(RetraceAfter);
    Scenario S = ScenarioFor(WritePcx(TestPicture()));
    S.RetraceAfterReads = RetraceAfter;
    const RunRecord R = RunScenario(S);
    std::vector<Event> Ports;
    for (const Event& E : R.Events) {
      if (E.Kind == Call::PortOut || E.Kind == Call::PortIn) Ports.push_back(E);
    }
    // One index write, RetraceAfter status reads and 768 data writes: 773 events when the retrace
    // comes at the fourth read. The fixed positions below rely on this count.
    ASSERT_EQ(Ports.size(), 1u + RetraceAfter + 768u);
    EXPECT_EQ(Ports[0].Kind, Call::PortOut);
    EXPECT_EQ(Ports[0].Port, DacWriteIndexPort);
    EXPECT_EQ(Ports[0].Value, 0u);
    for (int I = 1; I <= RetraceAfter; ++I) {
      EXPECT_EQ(Ports[I].Kind, Call::PortIn);
      EXPECT_EQ(Ports[I].Port, InputStatus1Port);
    }
    for (size_t I = 1 + RetraceAfter; I < Ports.size(); ++I) {
      ASSERT_EQ(Ports[I].Kind, Call::PortOut);
      ASSERT_EQ(Ports[I].Port, DacDataPort);
    }
    // The upload comes after mode 13h and before the first band.
    size_t Upload = 0, Mode = 0, Band = 0;
    // Keeps the first event of each kind, with 0 meaning none found yet. A missing upload or band
    // stays 0 and fails the comparisons below.
    for (size_t I = 0; I < R.Events.size(); ++I) {
      if (R.Events[I].Kind == Call::PortOut && Upload == 0) Upload = I;
      if (R.Events[I].Kind == Call::SetMode && Mode == 0) Mode = I;
      if (R.Events[I].Kind == Call::FrameBufferWrite && Band == 0) Band = I;
    }
    EXPECT_LT(Mode, Upload);
    EXPECT_LT(Upload, Band);
  }
}

TEST(Palette, WaitsForeverWhenNoRetraceComes) {
  Scenario S = ScenarioFor(WritePcx(TestPicture()));
  // With 0 the double never reports a retrace, and it ends the run with an ending of its own
  // instead of hanging the test.
  S.RetraceAfterReads = 0;
  const RunRecord R = RunScenario(S);
  EXPECT_EQ(R.Ending, EndedWaitingRetrace);
  EXPECT_TRUE(R.Of(Call::FrameBufferWrite).empty());
}

struct MarkerCase {
  const char* Name;
  Bytes File;
  bool Loads;
};

// File is taken by value, so the caller's picture stays as it was for the other cases.
Bytes WithTrailing(Bytes File, size_t Count, uint8_t Value) {
  File.insert(File.end(), Count, Value);
  return File;
}

// The deciding byte is at size - 769. Appending 769 bytes of 12 puts the first of them there;
// appending one byte moves the place from the marker to the first palette byte. With 770 bytes it
// is byte 1, with 896 it is byte 127, the header's last. With exactly 769 it is byte 0, which must
// be 10 to pass the header check and so can never be 12.
std::vector<MarkerCase> MarkerCases() {
  const Bytes Good = WritePcx(TestPicture());
  Bytes Small(770, 0);  // header, one byte, then the palette area from byte 1 on
  Small[0] = 10;
  Small[1] = 12;
  Bytes Exactly769(769, 0);
  Exactly769[0] = 10;
  Bytes Overlapping(896, 0);
  Overlapping[0] = 10;
  Overlapping[127] = 12;
  Bytes EarlierPalette = Good;
  EarlierPalette.push_back(0x77);
  return {
      {"marker_in_place", Good, true},
      {"trailing_bytes", WithTrailing(Good, 1, 0), false},
      {"trailing_bytes_put_a_12_in_place", WithTrailing(Good, 769, 12), true},
      {"earlier_palette_does_not_count", EarlierPalette, false},
      {"exactly_769_bytes_tests_its_first_byte", Exactly769, false},
      {"770_bytes_with_12_at_byte_1", Small, true},
      {"896_bytes_with_12_in_the_header", Overlapping, true},
  };
}

TEST(Palette, OnlyTheByte769BeforeTheEndDecides) {
  for (const MarkerCase& C : MarkerCases()) {
    SCOPED_TRACE(C.Name);
    const RunRecord R = RunScenario(ScenarioFor(C.File));
    ASSERT_EQ(R.Ending, EndedByExit);
    if (C.Loads) {
      EXPECT_EQ(R.ExitCode, 0);
      EXPECT_EQ(R.Of(Call::FrameBufferWrite).size(), 2u);
    } else {
      EXPECT_EQ(R.ExitCode, 11);
      EXPECT_EQ(R.ScreenRow(0), NoPalette);
      // Back from mode 13h to text mode, and no colour reached the DAC.
      ASSERT_EQ(R.Of(Call::SetMode).size(), 2u);
      EXPECT_EQ(R.Of(Call::SetMode)[0].Mode, 0x13u);
      EXPECT_EQ(R.Of(Call::SetMode)[1].Mode, 0x03u);
      EXPECT_TRUE(R.Of(Call::PortOut).empty());
      EXPECT_TRUE(R.Of(Call::FrameBufferWrite).empty());
    }
  }
}

// The offset is size - 769 wrapped to 32 bits: a file of 1 byte gives 4294966528, and one of 768
// bytes gives 4294967295.
TEST(Palette, FileShorterThanTheAreaSeeksFarBeyondTheEndAndReadsNothing) {
  for (size_t Size : {size_t{1}, size_t{128}, size_t{768}}) {
    SCOPED_TRACE(Size);
    // Filled with the marker's value, so a marker taken from anywhere in the file after byte 0
    // would be accepted; the refusal shows that none was.
    Bytes File(Size, 12);
    File[0] = 10;
    const RunRecord R = RunScenario(ScenarioFor(File));
    EXPECT_EQ(R.ExitCode, 11);
    EXPECT_EQ(R.ScreenRow(0), NoPalette);
    const PaletteCalls Calls = PaletteCallsOf(R);
    ASSERT_EQ(Calls.MarkerRead.Kind, Call::Read);
    EXPECT_EQ(Calls.AreaSeek.Offset, static_cast<uint32_t>(Size - 769));
    EXPECT_EQ(Calls.MarkerRead.Got, 0u);
  }
}

}  // namespace
