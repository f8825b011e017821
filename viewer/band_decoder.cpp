#include "viewer/band_decoder.h"

#include "platform/platform.h"
#include "support/picture_file.h"
#include "viewer/io_result.h"
#include "viewer/pcx_header.h"
#include "viewer/picture.h"

enum : uint16_t { HeapOverflow = 203, WindowMask = WindowSize - 1 };
enum : uint8_t {
  RunCode = 0xC0,   // both top bits set: a count, then the value to repeat
  LongestRun = 63,
};

uint8_t ReadWindow[WindowSize];
uint8_t* BandBuffer;
uint16_t Pos;
uint8_t BandNo;
uint16_t Line;
uint16_t X;

// The window is a ring: window position P is ReadWindow[(WindowStart + P) % WindowSize], so
// that dropping the consumed bytes moves nothing.
static uint16_t WindowStart;

static uint8_t& WindowByte(uint16_t P) { return ReadWindow[(WindowStart + P) & WindowMask]; }

// Bulk moves of bytes: gcc makes them calls of memset, memcpy and memmove, which every
// platform provides, or a few instructions in place.
static void FillBytes(uint8_t* To, uint8_t Value, uint16_t Count) { __builtin_memset(To, Value, Count); }
static void CopyBytes(uint8_t* To, const uint8_t* From, uint16_t Count) { __builtin_memcpy(To, From, Count); }
static void MoveBytes(uint8_t* To, const uint8_t* From, uint16_t Count) { __builtin_memmove(To, From, Count); }

// Count copies of Value, 2 to 63, in stores of up to eight bytes that may overlap but never
// pass the end: runs are short and many, too many to pay a call or a string instruction each.
static void FillRun(uint8_t* To, uint8_t Value, uint8_t Count) {
  if (Count < 4) {
    To[0] = Value;
    To[1] = Value;
    To[Count - 1] = Value;
  } else if (Count < 8) {
    const uint32_t Four = Value * 0x01010101u;
    __builtin_memcpy(To, &Four, 4);
    __builtin_memcpy(To + Count - 4, &Four, 4);
  } else {
    const uint64_t Eight = Value * 0x0101010101010101u;
    for (uint8_t I = 0; I < Count - 8; I = static_cast<uint8_t>(I + 8)) __builtin_memcpy(To + I, &Eight, 8);
    __builtin_memcpy(To + Count - 8, &Eight, 8);
  }
}

void AllocBand() {
  BandBuffer = static_cast<uint8_t*>(HeapAllocate(BandBytes));
  if (BandBuffer == nullptr) RunFailureStop(HeapOverflow, AllocBandPlace);
}

void FreeBand() { HeapRelease(BandBuffer, BandBytes); }

// Count copies of Value from band index Start on; whatever would land at or beyond the end of
// the band buffer is dropped.
static void StorePixels(int32_t Start, uint8_t Value, uint16_t Count) {
  if (Start >= BandBytes) return;
  if (Start + Count > BandBytes) Count = static_cast<uint16_t>(BandBytes - Start);
  FillBytes(BandBuffer + Start, Value, Count);
}

// The codes of the line from Pos on, as long as none of them needs a bounds test of its own:
// not even a run of 63 from the line's last column reaches the end of the band buffer, and
// the window's piece from Pos (to the end of the window or the ring's seam) holds two bytes
// for every pixel that this stretch may give. A code gives at least one pixel for at most two
// bytes, so the stretch ends before the piece does; a pair of count 0, which gives none, is
// left to the careful loop. Stops there, or when the line is complete.
static void DecodeFreeStretch(int32_t LineStart, int32_t Width) {
  if (Width <= 0 || LineStart + Width + (LongestRun - 1) > BandBytes) return;
  const uint16_t Here = (WindowStart + Pos) & WindowMask;
  const uint16_t Left = WindowSize - (Here > Pos ? Here : Pos);
  const uint8_t* const First = ReadWindow + Here;
  const uint8_t* In = First;
  uint8_t* const LineBegin = BandBuffer + LineStart;
  uint8_t* Out = LineBegin + X;
  const int32_t Lacking = Width - X;
  uint8_t* const Stop = Out + (Lacking < Left / 2 ? Lacking : Left / 2);
  while (Out < Stop) {
    const uint8_t Code = *In;
    if (Code < RunCode) {
      *Out++ = Code;
      In += 1;
      continue;
    }
    const uint8_t Count = RunLength(Code);
    const uint8_t Value = In[1];
    if (Count == 1) {
      // A pixel from C0h up, which only a pair can give: common in photographs.
      *Out++ = Value;
      In += 2;
      continue;
    }
    if (Count == 0) break;
    In += 2;
    FillRun(Out, Value, Count);
    Out += Count;
  }
  X = static_cast<uint16_t>(Out - LineBegin);
  Pos = static_cast<uint16_t>(Pos + (In - First));
}

// The line is complete once it holds BytesPerLine pixels; the test comes before each code,
// so a run is always written whole and its surplus lands where the next line begins. A line
// also ends when its codes reach the end of the window: a run code in the last position is
// then left for the next line, whose window starts with it.
void DecodeLine() {
  const int32_t Width = BytesPerLine();
  const int32_t LineStart = static_cast<int32_t>(Line) * Width;
  for (;;) {
    DecodeFreeStretch(LineStart, Width);
    if (static_cast<int32_t>(X) >= Width || Pos >= WindowSize) return;
    // One code at a time across the ring's seam, at the window's end and the band's end.
    const uint8_t Code = WindowByte(Pos);
    if (Code >= RunCode) {
      if (Pos + 1 >= WindowSize) return;
      const uint8_t Count = RunLength(Code);
      StorePixels(LineStart + X, WindowByte(static_cast<uint16_t>(Pos + 1)), Count);
      X = static_cast<uint16_t>(X + Count);
      Pos = static_cast<uint16_t>(Pos + 2);
    } else {
      StorePixels(LineStart + X, Code, 1);
      X = static_cast<uint16_t>(X + 1);
      Pos = static_cast<uint16_t>(Pos + 1);
    }
  }
}

static void Reverse(uint16_t From, uint16_t To) {
  while (From + 1 < To) {
    const uint8_t Byte = ReadWindow[From];
    ReadWindow[From++] = ReadWindow[--To];
    ReadWindow[To] = Byte;
  }
}

// Makes room for a read of Used bytes in one piece of the ring, with WindowStart at 0 and
// every window position that ShiftWindow still needs in its place.
static void GatherWindow(uint16_t Used) {
  const uint16_t Kept = static_cast<uint16_t>(WindowSize - Used);
  if (Used <= Kept) {
    // Positions Used to 4,095 (those kept, and the tail as it was) lie in one piece that ends
    // at WindowStart; they move up to where a window starting at 0 has them.
    MoveBytes(ReadWindow + Used, ReadWindow + (WindowStart - Kept), Kept);
  } else {
    // A line that used more than half the window (pairs of count 0): the tail as it was
    // reaches back into what the line consumed, so the whole ring turns, in three reversals.
    Reverse(0, WindowStart);
    Reverse(WindowStart, WindowSize);
    Reverse(0, WindowSize);
  }
  WindowStart = 0;
}

// As if the bytes from Used on moved to the front and the tail were refilled from the file:
// at the end of the file the read fills less of the tail or none, and the rest of it keeps
// the bytes that those positions held before.
void ShiftWindow(uint16_t Used) {
  if (Used == 0) return;
  if (WindowStart + Used > WindowSize) GatherWindow(Used);
  // The consumed bytes' places are the new tail.
  uint8_t* const Tail = ReadWindow + WindowStart;
  const uint16_t Got = ReadPicture(Tail, Used);
  ReadCount = Got;
  StopOnIOError(WindowRefillPlace);
  // What the unfilled places held before, in window terms, are the Missing bytes just before
  // the tail in the ring: the last bytes of the window as it was.
  const uint16_t Missing = static_cast<uint16_t>(Used - Got);
  if (Missing > 0 && WindowStart >= Missing) {
    CopyBytes(Tail + Got, Tail - Missing, Missing);
    WindowStart = (WindowStart + Used) & WindowMask;
  } else {
    // They wrap around the ring's seam, or overlap the places they go to when the line
    // used more than half the window: byte by byte, each taken before its place is filled.
    WindowStart = (WindowStart + Used) & WindowMask;
    for (uint16_t P = static_cast<uint16_t>(WindowSize - Missing); P < WindowSize; ++P)
      WindowByte(P) = WindowByte(static_cast<uint16_t>(P - Used));
  }
}

void DecodeImage() {
  SeekPicture(ImageDataStart);
  StopOnIOError(DecodeSeekPlace);
  WindowStart = 0;
  ReadCount = ReadPicture(ReadWindow, WindowSize);
  StopOnIOError(FirstFillPlace);
  for (BandNo = 0; BandNo < BandCount; ++BandNo) {
    for (Line = 0; Line < BandLines; ++Line) {
      X = 0;
      Pos = 0;
      DecodeLine();
      ShiftWindow(Pos);
    }
    FrameBufferWrite(static_cast<uint16_t>(BandNo * BandCopyBytes), BandBuffer, BandCopyBytes);
  }
}
