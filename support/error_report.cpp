#include "support/error_report.h"

#include "support/pending_io_result.h"
#include "support/picture_file.h"
#include "support/run_end.h"
#include "support/text_console.h"

uint16_t ErrorCode;

enum : uint16_t { FileNotOpenCode = 103 };
enum : uint8_t { ScreenAttribute = 7 };  // light grey on black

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

void CheckIOResult() {
  ErrorCode = TakeIOResult();
  if (ErrorCode == 0) return;
  for (const MessageRow& Row : MessageTable) {
    if (Row.Code != ErrorCode) continue;
    Text<255> Message;
    Assign(Message, reinterpret_cast<const uint8_t*>(Row.Message), Length(Row.Message));
    if (ErrorCode == FileNotOpenCode) Append(Message, InName);
    FatalError(Message.Chars, Message.Length);
  }
}

void FatalError(const uint8_t* Message, uint16_t Count) {
  Text<79> Kept;
  Assign(Kept, Message, Count);
  SetTextMode();
  Text<86> Line;
  Assign(Line, LITERAL("Error: "));
  Append(Line, Kept);
  WriteAt(Line, 0, 0, ScreenAttribute, 0);
  Terminate(ErrorCode);
}

void RefusePicture(const uint8_t* Message, uint16_t Count) {
  ErrorCode = InvalidFormatCode;
  FatalError(Message, Count);
}
