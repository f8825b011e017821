/*
 * Shows one PCX picture until a key is read, then writes seven header fields and two clock stamps
 * as text. The file name is settled before the picture is opened. The header stays in PcxHeader,
 * so the report can still use it after the file is closed.
 */
#include "viewer/viewer_run.h"

#include "platform/platform.h"
#include "support/clock_text.h"
#include "support/error_report.h"
#include "support/number_text.h"
#include "support/text_console.h"
#include "viewer/band_decoder.h"
#include "viewer/io_result.h"
#include "viewer/palette_loader.h"
#include "viewer/picture.h"
#include "support/standard_output.h"
#include "vga/vga_graphics.h"

Text<255> FileName = {10, "Pic002.Pcx"};
bool FileNameIsCut;
Text<255> FirstStamp;

void TakeCommandLine() {
  const uint8_t* Tail;
  const uint16_t Length = DosCommandTail(&Tail);
  uint16_t Words = 0, WordStart = 0, WordLength = 0;
  for (uint16_t I = 0; I < Length;) {
    if (Tail[I] <= ' ') {
      ++I;
      continue;
    }
    uint16_t Start = I;
    while (I < Length && Tail[I] > ' ') ++I;
    if (++Words == 1) {
      WordStart = Start;
      WordLength = static_cast<uint16_t>(I - Start);
    }
  }
  // With no word or with several, FileName keeps its default and FileNameIsCut stays false.
  if (Words != 1) return;
  Assign(FileName, Tail + WordStart, WordLength);
  // A 300-byte word leaves Length at 255, so the flag is set; OpenPicture hands its inverse to
  // OpenPictureFile.
  FileNameIsCut = WordLength > FileName.Length;
}

// hh:mm:ss from the last clock reading, then ":" and the hundredths without a leading zero.
static void AppendHundredths(Text<255>& Stamp) {
  Append(Stamp, LITERAL(":"));
  Append(Stamp, LongToText(static_cast<int32_t>(Sec100)));
}

struct ReportLine {
  const char* Label;  // 20 characters: the caption, the colon in column 17, three blanks
  PcxField Field;
};

static const ReportLine ReportLines[] = {
    {"PCX BytesPerLine:   ", BytesPerLineField},
    {"PCX X Size      :   ", XSizeField},
    {"PCX Y Size      :   ", YSizeField},
    {"PCX XMin        :   ", XMinField},
    {"PCX YMin        :   ", YMinField},
    {"PCX XMax        :   ", XMaxField},
    {"PCX YMax        :   ", YMaxField},
};

// WriteReport writes this many bytes without looking for a terminator, so a shorter label would be
// read past its end.
enum : uint16_t { LabelLength = 20 };

static void WriteReport() {
  // The rows take places 1 to 7, the stamps 8 and 9.
  uint8_t LineNo = 1;
  for (const ReportLine& Row : ReportLines) {
    WriteOutput(reinterpret_cast<const uint8_t*>(Row.Label), LabelLength);
    WriteNumber(HeaderWord(Row.Field));
    WriteLineEnd();
    StopOnIOError(ReportLinePlace(LineNo++));
  }
  WriteOutput(FirstStamp);
  WriteLineEnd();
  StopOnIOError(ReportLinePlace(LineNo++));
  WriteOutput(TimeText);
  WriteLineEnd();
  StopOnIOError(ReportLinePlace(LineNo));
}

void ViewerRun() {
  StartRun();
  TakeCommandLine();
  AllocBand();
  OpenPicture();
  if (!VgaPresent()) RefuseDisplay();
  SetGraphicsMode();
  ReadPalette();
  DecodeImage();
  ReadKeyRaw();

  // FirstStamp must be copied and given its hundredths before the second ClockText, because
  // TimeText and Sec100 hold only the latest reading.
  ClockText();
  Assign(FirstStamp, TimeText);
  AppendHundredths(FirstStamp);
  ClockText();
  AppendHundredths(TimeText);

  SetTextMode();
  ClosePicture();
  FreeBand();
  WriteReport();
  Terminate(0);
}
