#include "viewer/band_decoder.h"

#include "platform/platform.h"
#include "support/picture_file.h"
#include "viewer/io_result.h"
#include "viewer/pcx_header.h"
#include "viewer/picture.h"

enum : uint16_t { HeapOverflow = 203 };
enum : uint8_t { RunCode = 0xC0 };  // both top bits set: a count, then the value to repeat

uint8_t ReadWindow[WindowSize];
uint8_t* BandBuffer;
uint16_t Pos;
uint8_t BandNo;
uint16_t Line;
uint16_t X;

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
  uint8_t* To = BandBuffer + Start;
  for (uint16_t I = 0; I < Count; ++I) To[I] = Value;
}

// The line is complete once it holds BytesPerLine pixels; the test comes before each code,
// so a run is always written whole and its surplus lands where the next line begins. A line
// also ends when its codes reach the end of the window: a run code in the last position is
// then left for the next line, whose window starts with it.
void DecodeLine() {
  const int32_t Width = BytesPerLine();
  const int32_t LineStart = static_cast<int32_t>(Line) * Width;
  while (static_cast<int32_t>(X) < Width && Pos < WindowSize) {
    const uint8_t Code = ReadWindow[Pos];
    if (Code >= RunCode) {
      if (Pos + 1 >= WindowSize) return;
      const uint8_t Count = RunLength(Code);
      StorePixels(LineStart + X, ReadWindow[Pos + 1], Count);
      X = static_cast<uint16_t>(X + Count);
      Pos = static_cast<uint16_t>(Pos + 2);
    } else {
      StorePixels(LineStart + X, Code, 1);
      X = static_cast<uint16_t>(X + 1);
      Pos = static_cast<uint16_t>(Pos + 1);
    }
  }
}

void ShiftWindow(uint16_t Used) {
  if (Used == 0) return;
  for (uint16_t I = Used; I < WindowSize; ++I) ReadWindow[I - Used] = ReadWindow[I];
  // At the end of the file fewer bytes arrive; the rest of the tail keeps what it held.
  ReadCount = ReadPicture(ReadWindow + (WindowSize - Used), Used);
  StopOnIOError(WindowRefillPlace);
}

void DecodeImage() {
  SeekPicture(ImageDataStart);
  StopOnIOError(DecodeSeekPlace);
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
