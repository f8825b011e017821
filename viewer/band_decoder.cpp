#include "viewer/band_decoder.h"

#include <stddef.h>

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

void AllocBand() {
  BandBuffer = static_cast<uint8_t*>(HeapAllocate(BandBytes));
  if (BandBuffer == nullptr) RunFailureStop(HeapOverflow, AllocBandPlace);
}

void FreeBand() { HeapRelease(BandBuffer, BandBytes); }

// A line no wider than BufferedWidth is decoded in the line buffer and then copied to its
// place in the band. There the decoder may store whole words past the line's last pixel; in
// the band such a store could land on pixels that must stay as they were, for a line whose
// codes run out of window before it is complete leaves the rest of its place untouched.
// The line buffer is the band's own tail: what lies in the band from BandCopyBytes on never
// reaches the screen, so the pixels of a line that land there are not copied, and the room
// holds the line being decoded.
enum : uint16_t {
  LineBufferBytes = 1024,
  WordSlack = 64,  // room past the line's last column: a long run is stored as 64 bytes
  BufferedWidth = LineBufferBytes - WordSlack,
};
static_assert(BandCopyBytes + LineBufferBytes <= BandBytes, "the line buffer lies in the band's tail");
static uint8_t* LineBuffer() { return BandBuffer + BandCopyBytes; }

// A machine word of code bytes or pixels; byte 0 is the one at the lowest address.
typedef unsigned long Word;
enum : uint8_t { WordBytes = sizeof(Word) };
static const Word EveryByte = ~Word(0) / 0xFF;  // 01h in each byte
static const Word TopBits = EveryByte * 0x80;

static Word LoadWord(const uint8_t* From) {
  Word W;
  __builtin_memcpy(&W, From, WordBytes);
  return W;
}
static void StoreWord(uint8_t* To, Word W) { __builtin_memcpy(To, &W, WordBytes); }

// 80h in each byte of Codes that is a run code (both top bits set), 0 in the others.
static Word RunCodeBytes(Word Codes) { return Codes & (Codes << 1) & TopBits; }

// A word of pairs of count 1, the way a pixel from C0h up is written: C1h in every even byte.
static const Word EvenBytes = ~Word(0) / 0xFFFF * 0xFF;  // FFh in bytes 0, 2, 4, ...
static const Word SinglePairs = EvenBytes / 0xFF * 0xC1;
static bool IsSinglePairs(Word Codes) { return (Codes & EvenBytes) == SinglePairs; }
// The odd bytes of a word of such pairs, their values, stored as pixels from To on: as many
// as the word holds pairs.
static void StorePairValues(uint8_t* To, Word Pairs) {
  Word Values = (Pairs >> 8) & EvenBytes;  // v0 0 v1 0 ...
  Values |= Values >> 8;                   // v0 v1 v1 v2 v2 v3 v3 0: v0 v1 from byte 0, v2 v3 from 4
  const uint16_t First = static_cast<uint16_t>(Values);
  __builtin_memcpy(To, &First, 2);
  if (WordBytes > 4) {
    const uint16_t Second = static_cast<uint16_t>(Values >> (WordBytes > 4 ? 32 : 0));
    __builtin_memcpy(To + 2, &Second, 2);
  }
}

// Count copies of Value in the line buffer, 1 to 63, in whole words: the bytes after the run
// up to the end of its last word are overwritten too, which the buffer's slack allows. A run
// no longer than a word (most runs in pictures with few runs) is one store. A longer one is
// stored up to 64 bytes whatever its length when eight stores of 8-byte words do that,
// which costs less than a loop that counts; with shorter words, as far as the run goes.
static void StoreRun(uint8_t* To, uint8_t Value, unsigned Count) {
  const Word Values = Value * EveryByte;
  StoreWord(To, Values);
  if (__builtin_expect(Count > WordBytes, 0)) {
    const unsigned Through = WordBytes * 8 >= WordSlack ? unsigned{WordSlack} : Count;
    for (unsigned Done = WordBytes; Done < Through; Done += WordBytes) StoreWord(To + Done, Values);
  }
}

// Codes from In into pixels from Out, a word of codes at a time, as long as Out is at or
// before LastWord, so that a whole word of pixels fits. The whole word is stored; the bytes
// after its literals are overwritten by the pixels that follow them. Stops at a pair of count
// 0, which the careful loop takes.
static void DecodeWords(const uint8_t*& In, uint8_t*& Out, const uint8_t* LastWord) {
  do {
    const Word Codes = LoadWord(In);
    StoreWord(Out, Codes);
    const Word Runs = RunCodeBytes(Codes);
    if (Runs == 0) {
      In += WordBytes;
      Out += WordBytes;
      continue;
    }
    if (Runs == TopBits && IsSinglePairs(Codes)) {
      // Pixels from C0h up come as pairs of count 1, and seldom alone.
      Word Pairs = Codes;
      do {
        StorePairValues(Out, Pairs);
        In += WordBytes;
        Out += WordBytes / 2;
        if (Out > LastWord) return;
        Pairs = LoadWord(In);
      } while (IsSinglePairs(Pairs));
      continue;
    }
    const size_t Literals = static_cast<unsigned>(__builtin_ctzl(Runs)) / 8;
    In += Literals;
    Out += Literals;
    const unsigned Count = In[0] & LongestRun;
    if (Count == 0) return;
    StoreRun(Out, In[1], Count);
    In += 2;
    Out += Count;
  } while (Out <= LastWord);
}

// The codes of the line from Pos on, into the line buffer, as long as none of them needs a
// bounds test of its own: the window's piece from Pos (to the end of the window or the ring's
// seam) holds two bytes for every pixel that this stretch may give. A code gives at least one
// pixel for at most two bytes, so the stretch ends before the piece does; a pair of count 0,
// which gives none, is left to the careful loop. Stops there, or when the line is complete.
static void DecodeBufferedStretch(int32_t Width) {
  const uint16_t Here = (WindowStart + Pos) & WindowMask;
  const uint16_t Left = WindowSize - (Here > Pos ? Here : Pos);
  const uint8_t* const First = ReadWindow + Here;
  const uint8_t* In = First;
  uint8_t* Out = LineBuffer() + X;
  const int32_t Lacking = Width - X;
  uint8_t* const Stop = Out + (Lacking < Left / 2 ? Lacking : Left / 2);
  if (Stop - Out >= WordBytes) DecodeWords(In, Out, Stop - WordBytes);
  // The last few pixels before Stop, a code at a time.
  while (Out < Stop) {
    const uint8_t Code = *In;
    if (Code < RunCode) {
      *Out++ = Code;
      In += 1;
      continue;
    }
    const uint8_t Count = RunLength(Code);
    if (Count == 0) break;
    StoreRun(Out, In[1], Count);
    In += 2;
    Out += Count;
  }
  X = static_cast<uint16_t>(Out - LineBuffer());
  Pos = static_cast<uint16_t>(Pos + (In - First));
}

// Count copies of Value from index At on, into the Room bytes from Base: what would land at
// or beyond Room is dropped.
static void StorePixels(uint8_t* Base, int32_t Room, int32_t At, uint8_t Value, uint8_t Count) {
  if (At >= Room) return;
  if (At + Count > Room) Count = static_cast<uint8_t>(Room - At);
  FillBytes(Base + At, Value, Count);
}

// The codes of the line from Pos on, one at a time, into the Room bytes from Base: across the
// ring's seam, at the window's end and the band's end, and for lines too wide for the line
// buffer. Stops when the line is complete or when its codes reach the end of the window.
static bool DecodeCarefully(uint8_t* Base, int32_t Room, int32_t Width, bool Once) {
  do {
    if (static_cast<int32_t>(X) >= Width || Pos >= WindowSize) return false;
    const uint8_t Code = WindowByte(Pos);
    if (Code >= RunCode) {
      if (Pos + 1 >= WindowSize) return false;
      const uint8_t Count = RunLength(Code);
      StorePixels(Base, Room, X, WindowByte(static_cast<uint16_t>(Pos + 1)), Count);
      X = static_cast<uint16_t>(X + Count);
      Pos = static_cast<uint16_t>(Pos + 2);
    } else {
      StorePixels(Base, Room, X, Code, 1);
      X = static_cast<uint16_t>(X + 1);
      Pos = static_cast<uint16_t>(Pos + 1);
    }
  } while (!Once);
  return true;
}

// The line is complete once it holds BytesPerLine pixels; the test comes before each code,
// so a run is always written whole and its surplus lands where the next line begins. A line
// also ends when its codes reach the end of the window: a run code in the last position is
// then left for the next line, whose window starts with it.
void DecodeLine() {
  const int32_t Width = BytesPerLine();
  const int32_t LineStart = static_cast<int32_t>(Line) * Width;
  if (Width <= 0) return;
  if (Width > BufferedWidth) {
    // In place: what lies at or beyond the band's end is dropped.
    const int32_t Room = LineStart < BandBytes ? BandBytes - LineStart : 0;
    DecodeCarefully(BandBuffer + (LineStart < BandBytes ? LineStart : BandBytes), Room, Width, false);
    return;
  }
  // Fast stretches, and one code at a time where a stretch stops.
  do DecodeBufferedStretch(Width);
  while (DecodeCarefully(LineBuffer(), LineBufferBytes, Width, true));
  // The line's pixels, with a run's surplus past its end, as far as the screen's part of the
  // band reaches.
  if (LineStart < BandCopyBytes) {
    const int32_t Room = BandCopyBytes - LineStart;
    CopyBytes(BandBuffer + LineStart, LineBuffer(), static_cast<uint16_t>(X < Room ? X : Room));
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
