// A scripted, recording double of the platform. One scenario is one run of the program from
// a fresh start: the run happens in a child process, so every module variable starts as it
// does at program start, and whatever way the run ends (DosExit, a crash, a wait that would
// never end) the parent gets the record.
#ifndef PCXVIEW_TESTS_DOUBLE_PLATFORM_DOUBLE_H
#define PCXVIEW_TESTS_DOUBLE_PLATFORM_DOUBLE_H

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

enum class Call : uint8_t {
  Open, Read, Write, Seek, Close, DirectOutput, DirectInput, GetTime, Exit, CommandTail,
  TakeOverBreaks, GiveBackBreaks, SetMode, SetCursor, WriteCharAttr, PortOut, PortIn,
  FrameBufferWrite, HeapAllocate, HeapRelease, ReadDisplayCombination,
};

// One platform call with its arguments and results. Each call fills the fields it has and
// leaves the others 0:
//   Open: Access, Code, Handle, Name.
//   Read: Handle, Count (asked for), Code, Got (delivered), Position (of the file, before).
//   Write: Handle, Count (asked for), Code, Got (taken).
//   Seek: Handle, Method, Offset, Code, Position (of the file, after).
//   Close: Handle, Code.
//   DirectOutput, DirectInput: Char.          Exit: Code.
//   SetMode: Mode.                            SetCursor: Page, Row, Column.
//   WriteCharAttr: Char, Attr, Page, Count.   PortOut, PortIn: Port, Value.
//   FrameBufferWrite: Offset, Count.          HeapAllocate, HeapRelease: Size.
//   ReadDisplayCombination: Value (the display code returned).
struct Event {
  Call Kind;
  uint32_t Handle = 0, Access = 0, Method = 0, Offset = 0, Count = 0, Code = 0, Got = 0, Position = 0;
  uint32_t Char = 0, Attr = 0, Mode = 0, Page = 0, Row = 0, Column = 0;
  uint32_t Port = 0, Value = 0, Size = 0;
  std::string Name;
};

// A fault: the Nth call (from 1) of a file service fails with Code; for Write, Code 0 with
// Short set makes it take fewer bytes than asked.
struct Fault {
  Call Service;
  int Nth;
  uint16_t Code;
  bool Short = false;
};

struct ClockReading {
  uint8_t Hour, Minute, Second, Hundredths;
};

struct Scenario {
  std::string CommandTail;
  std::map<std::string, std::vector<uint8_t>> Files;  // names matched without regard to case
  std::vector<std::string> Directories;                // opening one fails with 5
  std::vector<uint8_t> Keys = {'\r'};                  // each DirectInput takes the next one
  std::vector<ClockReading> Clock = {{12, 34, 56, 78}, {12, 34, 56, 79}};
  std::vector<Fault> Faults;
  bool HeapExhausted = false;
  int RetraceAfterReads = 1;  // the Nth read of Input Status #1 finds the retrace; 0 never
  // What the video BIOS says of the active display; 0 stands for a BIOS without the service
  // (EGA, CGA, Hercules).
  uint8_t Display = 0x08;     // VGA with a colour display
};

enum : int {
  EndedByExit = 0,     // the program called DosExit
  EndedWaitingKey,     // it waited for a key with none left
  EndedWaitingRetrace, // it read Input Status #1 100,000 times without a retrace
  EndedByCrash,        // the child died some other way
};

struct RunRecord {
  int Ending = EndedByCrash;
  int ExitCode = -1;
  std::vector<Event> Events;
  std::string Output;                  // handle 1 and direct console output, in order
  // Segment A000h (65,536 bytes) and the DAC (6-bit values) as they were while the program
  // waited for its key: the picture shown. Without a key wait, as they were at the end.
  std::vector<uint8_t> VideoMemory;
  std::array<uint8_t, 768> Dac{};
  uint8_t Mode = 0x03;
  std::array<std::string, 25> Screen;  // page 0 of the text screen, 80 characters a row
  std::array<std::string, 25> Attributes;
  std::vector<std::string> Notes;      // what a RunIsolated body recorded

  std::vector<Event> Of(Call Kind) const;
  std::string ScreenRow(int Row) const;  // trailing blanks cut
};

// One run of the program on the double.
RunRecord RunScenario(const Scenario& S);
// Any code on the double from a fresh start, for routines tested on their own; the body
// may record results with Note.
RunRecord RunIsolated(const Scenario& S, const std::function<void()>& Body);
void Note(const std::string& Text);

// One run of the program inside this process, for the fuzzer, where a fork per input would
// hide the coverage from it. ResetProgram must first bring every module variable of the
// program back to its start value. The run ends by a jump out of the program, which is sound
// because the program's frames hold nothing to destroy.
RunRecord RunInProcess(const Scenario& S, void (*ResetProgram)());

#endif
