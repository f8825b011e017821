/*
 * Runs program code against a simulated DOS, BIOS and VGA and returns a record of what it did. A
 * scenario supplies files, keys, clock readings and faults; the platform functions answer from it
 * through the global Child, log their calls as events and update the simulated handles, text
 * pages, DAC and video memory. EndChild closes a run, on DosExit, on a wait the scenario cannot
 * satisfy, or when the body returns. A forked run then sends its record through a pipe, while an
 * in-process run jumps back to its caller. Child must be set before a platform function is called.
 */
#include "tests/double/platform_double.h"

#include <setjmp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/platform.h"

namespace {

// ---- the child's side: the platform as the program sees it ----

struct OpenFile {
  std::string Name;
  uint32_t Position = 0;
};

struct State {
  const Scenario* S = nullptr;
  RunRecord Record;
  std::map<uint16_t, OpenFile> Handles;
  // DOS keeps handles 0 to 4 for the standard devices, so the first file opened gets 5.
  uint16_t NextHandle = 5;
  std::map<Call, int> Calls;  // how many of each service so far
  size_t NextKey = 0, NextClock = 0;
  int StatusReads = 0;
  // DacStep goes 0, 1, 2 through the red, green and blue of entry DacIndex.
  uint8_t DacIndex = 0, DacStep = 0;
  struct Page {
    uint8_t Ch[25][80], Attr[25][80];
    uint8_t Row = 0, Col = 0;
  } Pages[8];
  int ResultPipe = -1;
  // A full 64 KB, so that every 16-bit offset falls inside it.
  std::vector<uint8_t> Video = std::vector<uint8_t>(0x10000, 0);
  std::array<uint8_t, 768> Dac{};
  // Set once video memory and DAC are in the record; later changes to either no longer reach it.
  bool Snapshot = false;
  void* Block = nullptr;  // the heap block not yet given back
  bool InProcess = false;
};

// The run in progress. A forked child sets its own copy, so the parent's pointer is untouched by
// RunInChild.
State* Child;
jmp_buf InProcessEnd;  // where an in-process run goes when it ends

std::string Lower(std::string Text) {
  for (char& C : Text) {
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  }
  return Text;
}

// Ignores ASCII case, as DOS does with names. The result points into the scenario; an empty file
// gives an empty vector, and only a missing one gives null.
const std::vector<uint8_t>* FindFile(const std::string& Name) {
  for (const auto& [Stored, Bytes] : Child->S->Files) {
    if (Lower(Stored) == Lower(Name)) return &Bytes;
  }
  return nullptr;
}

// The fault for this call of Service, if the scenario has one.
const Fault* FaultNow(Call Service) {
  // Counted before the search, so Nth starts at 1: a fault with Nth 2 lets the first call through
  // and hits the second. Call this exactly once per service call, or later faults shift.
  const int Nth = ++Child->Calls[Service];
  for (const Fault& F : Child->S->Faults) {
    if (F.Service == Service && F.Nth == Nth) return &F;
  }
  return nullptr;
}

void Record(Event E) { Child->Record.Events.push_back(std::move(E)); }

// An event's number fields, in the order they pass through the pipe.
uint32_t Event::*const EventFields[] = {
    &Event::Handle, &Event::Access, &Event::Method, &Event::Offset, &Event::Count, &Event::Code,
    &Event::Got,    &Event::Position, &Event::Char, &Event::Attr,   &Event::Mode,  &Event::Page,
    &Event::Row,    &Event::Column, &Event::Port,   &Event::Value,  &Event::Size,
};

void ClearScreen() {
  for (auto& P : Child->Pages) {
    std::memset(P.Ch, ' ', sizeof P.Ch);
    std::memset(P.Attr, 7, sizeof P.Attr);
    P.Row = P.Col = 0;
  }
}

// ---- the record through a pipe ----

void Put(std::string& Out, const void* Data, size_t Size) {
  Out.append(static_cast<const char*>(Data), Size);
}
// Host byte order will do, since writer and reader are the same program on either side of a fork.
void PutU32(std::string& Out, uint32_t V) { Put(Out, &V, sizeof V); }
void PutText(std::string& Out, const std::string& Text) {
  PutU32(Out, static_cast<uint32_t>(Text.size()));
  Out += Text;
}

// Takes values off the record in the order they were put there; it holds a reference, so the
// string must outlive it.
struct Reader {
  const std::string& In;
  size_t At = 0;
  void Get(void* Data, size_t Size) {
    // Reached when the child stopped writing partway, which leaves a record that cannot be trusted
    // to be whole.
    if (At + Size > In.size()) throw std::runtime_error("short record");
    std::memcpy(Data, In.data() + At, Size);
    At += Size;
  }
  uint32_t U32() {
    uint32_t V;
    Get(&V, sizeof V);
    return V;
  }
  std::string Text() {
    const uint32_t Size = U32();
    std::string T(Size, '\0');
    Get(T.data(), Size);
    return T;
  }
};

void TakeSnapshot() {
  Child->Record.VideoMemory = Child->Video;
  Child->Record.Dac = Child->Dac;
  Child->Snapshot = true;
}

[[noreturn]] void EndChild(int Ending, int ExitCode) {
  // A run that never read a key has no snapshot yet, so its final picture is taken instead.
  if (!Child->Snapshot) TakeSnapshot();
  RunRecord& R = Child->Record;
  R.Ending = Ending;
  R.ExitCode = ExitCode;
  if (Child->InProcess) {
    for (int Row = 0; Row < 25; ++Row) {
      R.Screen[Row].assign(reinterpret_cast<const char*>(Child->Pages[0].Ch[Row]), 80);
      R.Attributes[Row].assign(reinterpret_cast<const char*>(Child->Pages[0].Attr[Row]), 80);
    }
    longjmp(InProcessEnd, 1);
  }
  // The order and sizes from here on are the pipe's format; RunInChild reads them back in the same
  // order, so a change here needs its twin there.
  std::string Out;
  PutU32(Out, static_cast<uint32_t>(R.Ending));
  PutU32(Out, static_cast<uint32_t>(R.ExitCode));
  PutU32(Out, static_cast<uint32_t>(R.Events.size()));
  for (const Event& E : R.Events) {
    PutU32(Out, static_cast<uint32_t>(E.Kind));
    for (uint32_t Event::*Field : EventFields) PutU32(Out, E.*Field);
    PutText(Out, E.Name);
  }
  PutText(Out, R.Output);
  Put(Out, R.VideoMemory.data(), R.VideoMemory.size());
  Put(Out, R.Dac.data(), R.Dac.size());
  Put(Out, &R.Mode, 1);
  Put(Out, Child->Pages[0].Ch, sizeof Child->Pages[0].Ch);
  Put(Out, Child->Pages[0].Attr, sizeof Child->Pages[0].Attr);
  PutU32(Out, static_cast<uint32_t>(R.Notes.size()));
  for (const std::string& N : R.Notes) PutText(Out, N);
  // A write to a pipe may take only part of the data, hence the loop. On failure it gives up, and
  // the parent finds the record short or empty.
  for (size_t Done = 0; Done < Out.size();) {
    ssize_t N = write(Child->ResultPipe, Out.data() + Done, Out.size() - Done);
    if (N <= 0) break;
    Done += static_cast<size_t>(N);
  }
  // Unlike exit, this runs no exit handlers and flushes no stdio buffers inherited from the
  // parent, whose text would otherwise come out twice.
  _exit(0);
}

RunRecord RunInChild(const Scenario& S, const std::function<void()>& Body) {
  int Pipe[2];
  if (pipe(Pipe) != 0) throw std::runtime_error("pipe");
  pid_t Pid = fork();
  if (Pid < 0) throw std::runtime_error("fork");
  if (Pid == 0) {
    close(Pipe[0]);
    Child = new State;
    Child->S = &S;
    Child->ResultPipe = Pipe[1];
    std::memset(Child->Pages, 0, sizeof Child->Pages);
    ClearScreen();
    Body();
    EndChild(EndedByExit, -1);  // the body returned without DosExit
  }
  // The parent must drop its own write end, or the read loop below would never see the end of the
  // data.
  close(Pipe[1]);
  std::string In;
  char Buffer[65536];
  // Read everything before waiting for the child: the video memory alone is 65,536 bytes, so the
  // child could block on a full pipe while the parent waited for it to end.
  for (;;) {
    ssize_t N = read(Pipe[0], Buffer, sizeof Buffer);
    if (N <= 0) break;
    In.append(Buffer, static_cast<size_t>(N));
  }
  close(Pipe[0]);
  int Status = 0;
  waitpid(Pid, &Status, 0);

  RunRecord R;
  if (In.empty()) return R;  // EndedByCrash
  Reader Rd{In};
  R.Ending = static_cast<int>(Rd.U32());
  R.ExitCode = static_cast<int>(Rd.U32());
  R.Events.resize(Rd.U32());
  for (Event& E : R.Events) {
    E.Kind = static_cast<Call>(Rd.U32());
    for (uint32_t Event::*Field : EventFields) E.*Field = Rd.U32();
    E.Name = Rd.Text();
  }
  R.Output = Rd.Text();
  R.VideoMemory.resize(0x10000);
  Rd.Get(R.VideoMemory.data(), R.VideoMemory.size());
  Rd.Get(R.Dac.data(), R.Dac.size());
  Rd.Get(&R.Mode, 1);
  uint8_t Ch[25][80], Attr[25][80];
  Rd.Get(Ch, sizeof Ch);
  Rd.Get(Attr, sizeof Attr);
  for (int Row = 0; Row < 25; ++Row) {
    R.Screen[Row].assign(reinterpret_cast<const char*>(Ch[Row]), 80);
    R.Attributes[Row].assign(reinterpret_cast<const char*>(Attr[Row]), 80);
  }
  R.Notes.resize(Rd.U32());
  for (std::string& N : R.Notes) N = Rd.Text();
  return R;
}

}  // namespace

std::vector<Event> RunRecord::Of(Call Kind) const {
  std::vector<Event> Found;
  for (const Event& E : Events) {
    if (E.Kind == Kind) Found.push_back(E);
  }
  return Found;
}

std::string RunRecord::ScreenRow(int Row) const {
  std::string Text = Screen[Row];
  while (!Text.empty() && Text.back() == ' ') Text.pop_back();
  return Text;
}

void ViewerRunForScenario();

RunRecord RunScenario(const Scenario& S) { return RunInChild(S, ViewerRunForScenario); }

RunRecord RunIsolated(const Scenario& S, const std::function<void()>& Body) {
  return RunInChild(S, Body);
}

// For use inside a run's body: the text travels back in the record, the way out for findings made
// in a forked child.
void Note(const std::string& Text) { Child->Record.Notes.push_back(Text); }

// Saves the fork but gives no isolation: a crash takes the caller down too, and the program's
// globals survive from run to run unless ResetProgram restores them.
RunRecord RunInProcess(const Scenario& S, void (*ResetProgram)()) {
  // Everything that lives across the jump is reached through this volatile pointer.
  State* volatile Run = new State;
  Child = Run;
  Child->S = &S;
  Child->InProcess = true;
  std::memset(Child->Pages, 0, sizeof Child->Pages);
  ClearScreen();
  ResetProgram();
  // The first pass returns 0 and runs the program; EndChild's longjmp comes back here with 1 and
  // falls through to collecting the record.
  if (setjmp(InProcessEnd) == 0) {
    ViewerRunForScenario();
    EndChild(EndedByExit, -1);
  }
  RunRecord R = std::move(Run->Record);
  std::free(Run->Block);  // a run that stops early does not give it back
  delete Run;
  Child = nullptr;
  return R;
}

// ---- the platform ----

uint16_t DosOpenFile(const uint8_t* Name, uint8_t AccessCode, uint16_t* Handle) {
  const std::string Text(reinterpret_cast<const char*>(Name));
  Event E{Call::Open};
  E.Access = AccessCode;
  E.Name = Text;
  uint16_t Code = 0;
  bool IsDirectory = false;
  for (const std::string& D : Child->S->Directories) IsDirectory |= Lower(D) == Lower(Text);
  // The fault is looked up first, so it wins over the file's real state and the call is counted in
  // any case. The other codes are DOS's own: 5 access denied, 2 file not found.
  if (const Fault* F = FaultNow(Call::Open)) {
    Code = F->Code;
  } else if (IsDirectory) {
    Code = 5;
  } else if (FindFile(Text) == nullptr) {
    Code = 2;
  } else {
    *Handle = Child->NextHandle++;
    Child->Handles[*Handle] = OpenFile{Text, 0};
    E.Handle = *Handle;
  }
  E.Code = Code;
  Record(E);
  return Code;
}

uint16_t DosReadFile(uint16_t Handle, void* Buffer, uint16_t Count, uint16_t* Got) {
  Event E{Call::Read};
  E.Handle = Handle;
  E.Count = Count;
  auto Open = Child->Handles.find(Handle);
  uint16_t Code = 0;
  if (const Fault* F = FaultNow(Call::Read)) {
    Code = F->Code;
  } else if (Open == Child->Handles.end()) {
    Code = 6;
  } else {
    E.Position = Open->second.Position;
    const std::vector<uint8_t>& Bytes = *FindFile(Open->second.Name);
    const uint32_t Position = Open->second.Position;
    // At or past the end nothing is left, and the read succeeds with 0 bytes. In a 100-byte file
    // at position 90, a request for 512 gets 10.
    const uint32_t Left = Position < Bytes.size() ? static_cast<uint32_t>(Bytes.size() - Position) : 0;
    const uint16_t N = static_cast<uint16_t>(Count < Left ? Count : Left);
    if (N > 0) std::memcpy(Buffer, Bytes.data() + Position, N);
    Open->second.Position += N;
    *Got = N;
    E.Got = N;
  }
  E.Code = Code;
  Record(E);
  return Code;
}

uint16_t DosWriteFile(uint16_t Handle, const void* Buffer, uint16_t Count, uint16_t* Written) {
  Event E{Call::Write};
  E.Handle = Handle;
  E.Count = Count;
  uint16_t Code = 0;
  uint16_t Taken = Count;
  if (const Fault* F = FaultNow(Call::Write)) {
    Code = F->Code;
    // A short write with code 0 succeeds but takes half, rounded down: 4 of 9 bytes, as on a full
    // disk.
    if (F->Short) Taken = Count / 2;
  }
  if (Code == 0) {
    // Handle 1 is standard output, the one handle whose bytes are collected; others get code 6,
    // invalid handle.
    if (Handle == 1) {
      Child->Record.Output.append(static_cast<const char*>(Buffer), Taken);
    } else {
      Code = 6;
    }
    *Written = Taken;
    E.Got = Taken;
  }
  E.Code = Code;
  Record(E);
  return Code;
}

uint16_t DosSeekFile(uint16_t Handle, uint8_t Method, uint32_t Offset, uint32_t* NewPosition) {
  Event E{Call::Seek};
  E.Handle = Handle;
  E.Method = Method;
  E.Offset = Offset;
  auto Open = Child->Handles.find(Handle);
  uint16_t Code = 0;
  if (const Fault* F = FaultNow(Call::Seek)) {
    Code = F->Code;
  } else if (Open == Child->Handles.end()) {
    Code = 6;
  } else {
    const uint32_t Size = static_cast<uint32_t>(FindFile(Open->second.Name)->size());
    // Method 0 counts from the start, 1 from the current position, 2 from the end. A negative
    // offset works by wrapping: FFFFFCFFh (-769) from the end of a 1,000-byte file gives 231.
    const uint32_t Base = Method == 0 ? 0 : Method == 1 ? Open->second.Position : Size;
    Open->second.Position = Base + Offset;  // 32 bits, wrapping like DX:AX
    *NewPosition = Open->second.Position;
    E.Position = Open->second.Position;
  }
  E.Code = Code;
  Record(E);
  return Code;
}

uint16_t DosCloseFile(uint16_t Handle) {
  Event E{Call::Close};
  E.Handle = Handle;
  uint16_t Code = 0;
  if (const Fault* F = FaultNow(Call::Close)) {
    Code = F->Code;
    // The handle goes even when the close is made to fail, so a second close of it gets code 6.
    Child->Handles.erase(Handle);
  } else if (Child->Handles.erase(Handle) == 0) {
    Code = 6;
  }
  E.Code = Code;
  Record(E);
  return Code;
}

void DosDirectOutput(uint8_t Ch) {
  Event E{Call::DirectOutput};
  E.Char = Ch;
  Record(E);
  Child->Record.Output.push_back(static_cast<char>(Ch));
}

uint8_t DosDirectInput() {
  // With no keys left a real program would wait forever, so the run ends here, without an event
  // for this call.
  if (Child->NextKey >= Child->S->Keys.size()) EndChild(EndedWaitingKey, -1);
  // The first key wait is when the picture is on show; a later mode change would wipe the video
  // memory and DAC.
  if (!Child->Snapshot) TakeSnapshot();
  const uint8_t Key = Child->S->Keys[Child->NextKey++];
  Event E{Call::DirectInput};
  E.Char = Key;
  Record(E);
  return Key;
}

void DosGetTime(uint8_t* Hour, uint8_t* Minute, uint8_t* Second, uint8_t* Hundredths) {
  Record(Event{Call::GetTime});
  const std::vector<ClockReading>& Clock = Child->S->Clock;
  // The last reading repeats once the list runs out: with two readings, three calls get the first,
  // the second and the second again.
  const ClockReading R = Clock.empty() ? ClockReading{0, 0, 0, 0}
                                       : Clock[std::min(Child->NextClock++, Clock.size() - 1)];
  *Hour = R.Hour;
  *Minute = R.Minute;
  *Second = R.Second;
  *Hundredths = R.Hundredths;
}

void DosExit(uint8_t Code) {
  Event E{Call::Exit};
  E.Code = Code;
  Record(E);
  EndChild(EndedByExit, Code);
}

uint16_t DosCommandTail(const uint8_t** Text) {
  Record(Event{Call::CommandTail});
  *Text = reinterpret_cast<const uint8_t*>(Child->S->CommandTail.data());
  return static_cast<uint16_t>(Child->S->CommandTail.size());
}

void DosTakeOverBreaks() { Record(Event{Call::TakeOverBreaks}); }
void DosGiveBackBreaks() { Record(Event{Call::GiveBackBreaks}); }

void VideoSetMode(uint8_t Mode) {
  Event E{Call::SetMode};
  E.Mode = Mode;
  Record(E);
  // Bit 7 is the BIOS's request to keep the memory, not part of the mode, so 93h is recorded as
  // 13h. The event keeps the full value.
  Child->Record.Mode = Mode & 0x7F;
  ClearScreen();
  std::fill(Child->Video.begin(), Child->Video.end(), 0);
  Child->Dac.fill(0);  // stands for the mode's default colours
  Child->DacIndex = Child->DacStep = 0;
}

void VideoSetCursor(uint8_t Page, uint8_t Row, uint8_t Col) {
  Event E{Call::SetCursor};
  E.Page = Page;
  E.Row = Row;
  E.Column = Col;
  Record(E);
  // A page beyond the eight held here is logged but changes nothing.
  if (Page < 8) {
    Child->Pages[Page].Row = Row;
    Child->Pages[Page].Col = Col;
  }
}

void VideoWriteCharAttr(uint8_t Ch, uint8_t Attr, uint8_t Page, uint16_t Count) {
  Event E{Call::WriteCharAttr};
  E.Char = Ch;
  E.Attr = Attr;
  E.Page = Page;
  E.Count = Count;
  Record(E);
  if (Page >= 8) return;
  State::Page& P = Child->Pages[Page];
  // One cell changes whatever the count, and the cursor stays put; the event holds the count asked
  // for.
  if (P.Row < 25 && P.Col < 80 && Count > 0) {
    P.Ch[P.Row][P.Col] = Ch;
    P.Attr[P.Row][P.Col] = Attr;
  }
}

uint8_t VideoReadDisplayCombination() {
  Event E{Call::ReadDisplayCombination};
  E.Value = Child->S->Display;
  Record(E);
  return Child->S->Display;
}

void PortOut(uint16_t Port, uint8_t Value) {
  Event E{Call::PortOut};
  E.Port = Port;
  E.Value = Value;
  Record(E);
  // Choosing an entry restarts at its red component, even if the previous entry was left half
  // written.
  if (Port == DacWriteIndexPort) {
    Child->DacIndex = Value;
    Child->DacStep = 0;
  } else if (Port == DacDataPort) {
    // The DAC holds six bits per component, so FFh is kept as 3Fh. After three writes the index
    // moves on, wrapping from 255 to 0, which keeps the highest position at 767.
    Child->Dac[Child->DacIndex * 3u + Child->DacStep] = Value & 0x3F;
    if (++Child->DacStep == 3) {
      Child->DacStep = 0;
      ++Child->DacIndex;
    }
  }
}

uint8_t PortIn(uint16_t Port) {
  uint8_t Value = 0;
  if (Port == InputStatus1Port) {
    const int Reads = ++Child->StatusReads;
    // Bit 3 (08h) reports vertical retrace. With a setting of 3, two reads give 0, and the third
    // and all later ones give 08h. With 0 it never comes, and the 100,000th read ends the run
    // instead of looping forever.
    const int After = Child->S->RetraceAfterReads;
    if (After == 0 && Reads >= 100000) EndChild(EndedWaitingRetrace, -1);
    if (After != 0 && Reads >= After) Value = 0x08;
  }
  Event E{Call::PortIn};
  E.Port = Port;
  E.Value = Value;
  Record(E);
  return Value;
}

void FrameBufferWrite(uint16_t Offset, const void* Source, uint16_t Count) {
  Event E{Call::FrameBufferWrite};
  E.Offset = Offset;
  E.Count = Count;
  Record(E);
  // The copy stops at the end of the segment: at offset FF00h, 200h bytes are cut to 100h, though
  // the event shows 200h.
  const size_t Room = 0x10000 - Offset;
  std::memcpy(Child->Video.data() + Offset, Source, std::min<size_t>(Count, Room));
}

void* HeapAllocate(uint16_t Size) {
  Event E{Call::HeapAllocate};
  E.Size = Size;
  Record(E);
  if (Child->S->HeapExhausted) return nullptr;
  // Remembered so that RunInProcess can free it when the run ends before releasing it.
  Child->Block = std::calloc(1, Size);
  return Child->Block;
}

void HeapRelease(void* Block, uint16_t Size) {
  Event E{Call::HeapRelease};
  E.Size = Size;
  Record(E);
  // Forgotten before it is freed, or RunInProcess would free it a second time.
  if (Block == Child->Block) Child->Block = nullptr;
  std::free(Block);
}
