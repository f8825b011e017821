// The band decoder.
//
// Contract. DecodeImage decodes 2 bands of 100 lines of BytesPerLine pixels into the band
// buffer and copies each band's first 32,000 bytes to the frame buffer. The frame, and every
// read of the file, are those of the plain rules: a line begins at window position 0 with
// X = 0 and takes a code at a time until it holds BytesPerLine pixels (the test comes before
// each code, so a run is written whole and its surplus lands where the next line begins);
// then ShiftWindow drops the bytes it used. Where the rules are silent: a line also ends when
// its codes reach the end of the window (a run code in the last place is left for the next
// line, whose window starts with it), and what would land at or beyond the band's end is
// dropped. Whatever the file holds, nothing is loaded from outside ReadWindow and nothing is
// stored outside BandBuffer. (The tests' reference viewer is these rules written plainly.)
//
// How. A line no wider than BufferedWidth is decoded into the line buffer in stretches that
// take a machine word of codes at a time with no test per code, then copied to its place in
// the band. Where a stretch stops (at the ring's seam, near the window's end, at a pair of
// count 0) one code is taken carefully, every bound tested, and the next stretch begins; a
// pair of count 0 is taken with those that follow it, a word of them at a time. Wider lines
// are decoded the same way in pieces of BufferedWidth columns.
//
// Why the unchecked loads and the stores past a line's last pixel are safe:
//   Piece  WindowPiece gives the window's bytes from Pos that lie one after another in
//          memory, Left of them, none past window position 4,095. A stretch reads from that
//          piece alone.
//   Half   A stretch gives fewer than Left / 2 pixels. Each code it takes gives at least one
//          pixel for at most two bytes (a pair of count 0 gives none: the careful step takes
//          it), so it has taken at most twice as many bytes as it has given pixels. A word
//          is loaded only while a whole word of pixels still fits before the stretch's end:
//          the load then ends a word before the piece does, and a run's value byte with it.
//   Ahead  A store lays the code's pixels from X on and may write anything after them (the
//          rest of a word of literals, a run rounded up to whole words). The next code's
//          pixels begin where the last ones ended, so when the line is done, bytes 0 to X - 1
//          of the line buffer are the line's pixels, and only they are copied to the band.
//   Slack  A stretch stores at most 64 bytes from a column below the line's width, and the
//          line buffer holds 64 bytes more than the widest line it takes.
//   Tail   The line buffer is the band's own bytes from 32,000 on. Those never reach the
//          screen, so the pixels of a line that land there need not be copied, and the copy
//          of a line, which ends at 32,000, never reaches the buffer.
//   Pieces X counts the columns of the line, or of a wide line's piece, in the line buffer.
//          A piece is BufferedWidth columns, the last one what is left of the line, so the
//          line buffer holds it (Slack). When a piece is complete, its last code began before
//          the piece's end, so X - BufferedWidth, the surplus of a run past it, is below 63;
//          those bytes move to the line buffer's start, where the next piece begins, and bytes
//          0 to X - 1 are again that piece's pixels (Ahead).
//   Sizes  X, within the line buffer, stays below BufferedWidth + 63; a piece's first column
//          is below BytesPerLine, within 16 bits; Line * BytesPerLine is formed in 32 bits
//          (99 * 339 already passes 16).
// The window's own facts, the ring's turn and its stale tail (Gather, Stale), are in
// read_window.cpp.
#include "viewer/band_decoder.h"

#include <stddef.h>

#include "platform/platform.h"
#include "support/picture_file.h"
#include "viewer/io_result.h"
#include "viewer/machine_word.h"
#include "viewer/picture.h"

enum : uint16_t { HeapOverflow = 203 };
enum : uint8_t {
  RunCode = 0xC0,   // both top bits set: a count, then the value to repeat
  LongestRun = 63,  // the count: the low six bits
};
static uint8_t RunLength(uint8_t Code) { return Code & LongestRun; }

uint8_t* BandBuffer;
uint16_t Pos;
uint8_t BandNo;
uint16_t Line;
uint16_t X;

// Bulk moves of bytes: gcc makes them calls of memset and memcpy, which every platform
// provides, or a few instructions in place.
static void FillBytes(uint8_t* To, uint8_t Value, uint16_t Count) { __builtin_memset(To, Value, Count); }
static void CopyBytes(uint8_t* To, const uint8_t* From, uint16_t Count) { __builtin_memcpy(To, From, Count); }

void AllocBand() {
  BandBuffer = static_cast<uint8_t*>(HeapAllocate(BandBytes));
  if (BandBuffer == nullptr) RunFailureStop(HeapOverflow, AllocBandPlace);
}

void FreeBand() { HeapRelease(BandBuffer, BandBytes); }

// The line buffer (Slack, Tail).
enum : uint16_t {
  LineBufferBytes = 1024,
  WordSlack = 64,  // room past the widest line: a long run is stored as 64 bytes
  BufferedWidth = LineBufferBytes - WordSlack,
};
static_assert(BandCopyBytes + LineBufferBytes <= BandBytes, "the line buffer lies in the band's tail");
static uint8_t* LineBuffer() { return BandBuffer + BandCopyBytes; }

// A machine word of code bytes or pixels (viewer/machine_word.h).
enum : uint8_t { WordBytes = sizeof(Word) };
static const Word EveryByte = ~Word(0) / 0xFF;  // 01h in each byte
static const Word TopBits = EveryByte * 0x80;

// Byte 0 of a word, the one at the lowest address, is its lowest 8 bits on every machine:
// a big-endian one (s390x) reverses the bytes on the way in and out, one instruction there.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
static Word LittleEndian(Word W) {
  if (WordBytes == 8) return static_cast<Word>(__builtin_bswap64(W));
  return static_cast<Word>(__builtin_bswap32(static_cast<uint32_t>(W)));
}
static uint16_t LittleEndian16(uint16_t V) { return __builtin_bswap16(V); }
#else
static Word LittleEndian(Word W) { return W; }
static uint16_t LittleEndian16(uint16_t V) { return V; }
#endif

static Word LoadWord(const uint8_t* From) {
  Word W;
  __builtin_memcpy(&W, From, WordBytes);
  return LittleEndian(W);
}
static void StoreWord(uint8_t* To, Word W) {
  W = LittleEndian(W);
  __builtin_memcpy(To, &W, WordBytes);
}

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
  const uint16_t First = LittleEndian16(static_cast<uint16_t>(Values));
  __builtin_memcpy(To, &First, 2);
  if (WordBytes > 4) {
    const uint16_t Second = LittleEndian16(static_cast<uint16_t>(Values >> (WordBytes > 4 ? 32 : 0)));
    __builtin_memcpy(To + 2, &Second, 2);
  }
}

// Count copies of Value in the line buffer, 1 to 63, in whole words: up to 64 bytes (Slack),
// the bytes after the run ahead of the next code's pixels (Ahead). A run no longer than a
// word (most runs in pictures with few runs) is one store. A longer one is stored as 64 bytes
// whatever its length when eight stores of 8-byte words do that, which costs less than a loop
// that counts; with shorter words, as far as the run goes.
static void StoreRun(uint8_t* To, uint8_t Value, unsigned Count) {
  const Word Values = Value * EveryByte;
  StoreWord(To, Values);
  if (__builtin_expect(Count > WordBytes, 0)) {
    const unsigned Through = WordBytes * 8 >= WordSlack ? unsigned{WordSlack} : Count;
    for (unsigned Done = WordBytes; Done < Through; Done += WordBytes) StoreWord(To + Done, Values);
  }
}

// Codes from In into pixels from Out, a word of codes at a time, as long as Out is at or
// before LastWord, so that a whole word of pixels fits; each load then lies in the window's
// piece (Half). The whole word of codes is stored as pixels, and a run as whole words: what
// lands after the pixels is ahead of the next code's (Ahead), within the line buffer (Slack).
// Stops at a pair of count 0, which gives no pixel and so would break Half: the careful step
// takes it. Gives where it stopped; In and Out are its own, so that a compiler that does not
// inline it (with the sanitizers' checks) keeps them in registers.
struct Progress {
  const uint8_t* In;
  uint8_t* Out;
};
static Progress DecodeWords(const uint8_t* In, uint8_t* Out, const uint8_t* LastWord) {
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
      // Pixels from C0h up come as pairs of count 1, and seldom alone. Each word of them
      // gives half a word of pixels, and the next is loaded only while a whole word of pixels
      // fits (Half).
      Word Pairs = Codes;
      do {
        StorePairValues(Out, Pairs);
        In += WordBytes;
        Out += WordBytes / 2;
        if (Out > LastWord) return {In, Out};
        Pairs = LoadWord(In);
      } while (IsSinglePairs(Pairs));
      continue;
    }
    const size_t Literals = static_cast<unsigned>(__builtin_ctzl(Runs)) / 8;
    In += Literals;
    Out += Literals;
    const unsigned Count = RunLength(In[0]);
    if (Count == 0) return {In, Out};
    StoreRun(Out, In[1], Count);
    In += 2;
    Out += Count;
  } while (Out <= LastWord);
  return {In, Out};
}

// The codes of the line from Pos on, into the line buffer up to column Width, with no bounds
// test of their own: at most Left / 2 pixels, the line's remaining ones if fewer, from the
// window's piece at Pos (Piece, Half). Stops there, at a pair of count 0, or when the line
// (or the piece of it) is complete.
static void DecodeBufferedStretch(int32_t Width) {
  uint16_t Left;
  const uint8_t* const First = WindowPiece(Pos, Left);
  const uint8_t* In = First;
  uint8_t* Out = LineBuffer() + X;
  const int32_t Lacking = Width - X;
  uint8_t* const Stop = Out + (Lacking < Left / 2 ? Lacking : Left / 2);
  if (Stop - Out >= WordBytes) {
    const Progress Stopped = DecodeWords(In, Out, Stop - WordBytes);
    In = Stopped.In;
    Out = Stopped.Out;
  }
  // The last few pixels before Stop, a code at a time (Half, Slack, Ahead).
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

// Pairs of count 0 from In on, as far as they lie whole before End: a word of them at a
// time, then a pair at a time. Each load ends at or before End.
static const Word EmptyPairs = SinglePairs / 0xC1 * RunCode;  // C0h in every even byte
static const uint8_t* SkipEmptyPairs(const uint8_t* In, const uint8_t* End) {
  while (End - In >= WordBytes && (LoadWord(In) & EvenBytes) == EmptyPairs) In += WordBytes;
  while (End - In >= 2 && In[0] == RunCode) In += 2;
  return In;
}

// Count copies of Value from column At of the line buffer on: what would land past its end
// is dropped.
static void StorePixels(int32_t At, uint8_t Value, uint8_t Count) {
  if (At >= LineBufferBytes) return;
  if (At + Count > LineBufferBytes) Count = static_cast<uint8_t>(LineBufferBytes - At);
  FillBytes(LineBuffer() + At, Value, Count);
}

// The code at Pos into the line buffer, every bound tested, where a stretch stops:
// across the ring's seam, near the window's end, at a pair of count 0. False, taking
// nothing, when the line is complete or its codes have reached the end of the window.
// Inline, as a function of its own gcc would call it once a stretch.
static inline bool DecodeCode(int32_t Width) {
  if (static_cast<int32_t>(X) >= Width || Pos >= WindowSize) return false;
  const uint8_t Code = WindowByte(Pos);
  if (Code >= RunCode) {
    if (Pos + 1 >= WindowSize) return false;
    const uint8_t Count = RunLength(Code);
    if (Count == 0) {
      // It gives nothing, and neither do the pairs of count 0 after it: those that lie whole
      // in the window's piece after it go at once.
      Pos = static_cast<uint16_t>(Pos + 2);
      if (Pos < WindowSize) {
        uint16_t Left;
        const uint8_t* const First = WindowPiece(Pos, Left);
        Pos = static_cast<uint16_t>(Pos + (SkipEmptyPairs(First, First + Left) - First));
      }
      return true;
    }
    StorePixels(X, WindowByte(static_cast<uint16_t>(Pos + 1)), Count);
    X = static_cast<uint16_t>(X + Count);
    Pos = static_cast<uint16_t>(Pos + 2);
  } else {
    StorePixels(X, Code, 1);
    X = static_cast<uint16_t>(X + 1);
    Pos = static_cast<uint16_t>(Pos + 1);
  }
  return true;
}

// The line's pixels from column Start on, as X of them lie in the line buffer (a run's
// surplus past the line's end included), as far as the screen's part of the band reaches
// (Ahead, Tail).
static void CopyToBand(int32_t LineStart, int32_t Start) {
  const int32_t At = LineStart + Start;
  if (At >= BandCopyBytes) return;
  const int32_t Room = BandCopyBytes - At;
  CopyBytes(BandBuffer + At, LineBuffer(), static_cast<uint16_t>(X < Room ? X : Room));
}

void DecodeLine() {
  const int32_t Width = BytesPerLine();
  const int32_t LineStart = static_cast<int32_t>(Line) * Width;
  if (Width <= 0) return;
  // A line no wider than the line buffer is one piece; a wider one is decoded in pieces of
  // BufferedWidth columns, each copied to its place (Pieces).
  for (int32_t Start = 0;; Start += BufferedWidth) {
    const int32_t Lacking = Width - Start;
    const int32_t PieceWidth = Lacking < BufferedWidth ? Lacking : BufferedWidth;
    // Fast stretches, and one careful code where a stretch stops.
    do DecodeBufferedStretch(PieceWidth);
    while (DecodeCode(PieceWidth));
    CopyToBand(LineStart, Start);
    // The line is complete, or its codes have reached the end of the window.
    if (PieceWidth == Lacking || X < PieceWidth) return;
    X = static_cast<uint16_t>(X - PieceWidth);
    CopyBytes(LineBuffer(), LineBuffer() + BufferedWidth, X);
  }
}

void DecodeImage() {
  SeekPicture(PcxHeaderBytes);  // the encoded data follows the header
  StopOnIOError(DecodeSeekPlace);
  FillWindow();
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
