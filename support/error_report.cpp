/*
 * Turns a failure code or a refusal into an error line and ends the run. CheckIOResult takes the
 * pending code and looks up its message, while the two refusals set ErrorCode themselves. All of
 * them end in ShowError, which joins the line in a local buffer, writes it in rows of 80 and
 * passes ErrorCode to Terminate. ErrorCode must therefore be set before FatalError is called,
 * because it becomes the exit code.
 */
#include "support/error_report.h"

#include "support/pending_io_result.h"
#include "support/picture_file.h"
#include "support/run_end.h"
#include "support/text_console.h"

uint16_t ErrorCode;

enum : uint16_t { FileNotOpenCode = 103 };
enum : uint8_t { ScreenAttribute = 7 };  // light grey on black
constexpr uint16_t ScreenColumns = 80;

struct MessageRow {
  uint8_t Code;
  const char* Message;
};

static const MessageRow MessageTable[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Invalid directory specification"},
    {4, "Too many open files"},
    {5, "Can't Write File "},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open "},  // followed by the name as opened
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Bad drive request struct length"},
    {152, "Drive not ready"},
    {154, "CRC error in data"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector Not Found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
    {210, "Object not initialized"},
    {211, "Call to abstract method"},
    {212, "Stream registration error"},
    {213, "Collection index out of range"},
    {214, "Collection overflow error"},
};

static uint16_t Length(const char* Chars) {
  uint16_t Count = 0;
  while (Chars[Count] != 0) ++Count;
  return Count;
}

// The line from the top left on as many rows as it needs, then the cursor at the start of the
// row after it, where whatever comes next on the screen begins.
static void WriteErrorLine(const uint8_t* Chars, uint16_t Count) {
  uint8_t Row = 0;
  // The longest line, 341 characters, starts rows at 0, 80, 160, 240 and 320; the last holds 21
  // characters and Row ends at 5, where the cursor goes.
  for (uint16_t At = 0; At < Count; At += ScreenColumns, ++Row) {
    const uint16_t Left = static_cast<uint16_t>(Count - At);
    WriteCharsAt(Chars + At, static_cast<uint8_t>(Left < ScreenColumns ? Left : ScreenColumns), 0,
                 Row, ScreenAttribute, 0);
  }
  BiosSetCursor(0, Row, 0);
}

// Returns the index after the last byte copied, so that calls can be chained. From may be null
// when Count is 0, as FatalError passes it, since the loop then reads nothing.
static uint16_t Put(uint8_t* To, uint16_t At, const uint8_t* From, uint16_t Count) {
  for (uint16_t I = 0; I < Count; ++I) To[At + I] = From[I];
  return static_cast<uint16_t>(At + Count);
}

// "Error: ", the message's first 79 characters, then Name whole: a name is never shown cut.
[[noreturn]] static void ShowError(const uint8_t* Message, uint16_t Count, const uint8_t* Name,
                                   uint8_t NameLength) {
  constexpr uint16_t KeptMessage = 79;
  SetTextMode();
  // Put checks no bounds and relies on this size: 7 bytes of prefix, 79 of message and 255 of
  // name, the most a uint8_t length can give.
  uint8_t Line[sizeof "Error: " - 1 + KeptMessage + 255];
  uint16_t Length = Put(Line, 0, LITERAL("Error: "));
  Length = Put(Line, Length, Message, Count < KeptMessage ? Count : KeptMessage);
  Length = Put(Line, Length, Name, NameLength);
  WriteErrorLine(Line, Length);
  Terminate(ErrorCode);
}

void CheckIOResult() {
  ErrorCode = TakeIOResult();
  if (ErrorCode == 0) return;
  // ShowError and FatalError do not return, so the loop runs out only when no row matches; the run
  // then goes on with the code left in ErrorCode.
  for (const MessageRow& Row : MessageTable) {
    if (Row.Code != ErrorCode) continue;
    const uint8_t* Message = reinterpret_cast<const uint8_t*>(Row.Message);
    const uint16_t Count = Length(Row.Message);
    // A failed open leaves 103 whatever code DOS gave, so a picture that is missing is reported
    // here with its name, not by the row for code 2.
    if (ErrorCode == FileNotOpenCode) ShowError(Message, Count, InName.Chars, InName.Length);
    FatalError(Message, Count);
  }
}

void FatalError(const uint8_t* Message, uint16_t Count) { ShowError(Message, Count, nullptr, 0); }

void RefusePicture(const uint8_t* Message, uint16_t Count) {
  ErrorCode = InvalidFormatCode;
  FatalError(Message, Count);
}

void RefuseDisplay() {
  ErrorCode = NoVgaCode;
  FatalError(LITERAL("This program needs a VGA display."));
}
