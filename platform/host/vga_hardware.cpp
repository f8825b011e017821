// An emulated VGA: the DAC with its write index and red/green/blue step, Input Status #1
// whose vertical retrace bit follows a 70 Hz clock, and video memory at segment A000h.
// Owns the DAC and the video memory; each change is passed on to the VGA's output.
#include "platform/host/vga_hardware.h"

#include <errno.h>
#include <string.h>
#include <time.h>

#include "platform/host/vga_output.h"
#include "platform/platform.h"

namespace {

uint8_t VideoMemory[0x10000];
DacEntry Dac[256];
uint8_t DacWriteIndex, DacStep;  // the step: 0 red, 1 green, 2 blue
unsigned WrittenBytes;           // the frame buffer's bytes from 0 up that may not be 0

// Mode 13h runs at 70.086 Hz; the vertical retrace bit is up for the blanking interval at
// the start of each frame. A mode set starts the frames afresh, beginning with a retrace:
// the program's palette upload right after it then waits for nothing on this host, whose
// screen is drawn by the monitor at its own pace.
const int64_t FrameNanoseconds = 14268000;
const int64_t RetraceNanoseconds = 1430000;
int64_t FramesStart;

const unsigned CopyPiece = 2048;

int64_t MonotonicNanoseconds() {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<int64_t>(Now.tv_sec) * 1000000000 + Now.tv_nsec;
}

// The BIOS default colours of mode 13h that matter here: the 16 CGA colours and the grey
// ramp. The rest start black; only colour 0 shows before the program loads its own.
void LoadDefaultDac() {
  memset(Dac, 0, sizeof Dac);
  for (unsigned I = 0; I < 16; ++I) {
    const uint8_t Low = (I & 8) ? 0x15 : 0, High = static_cast<uint8_t>(Low + 0x2A);
    Dac[I].Red = (I & 4) ? High : Low;
    Dac[I].Green = (I & 2) ? High : Low;
    Dac[I].Blue = (I & 1) ? High : Low;
  }
  Dac[6].Green = 0x15;  // brown, not dark yellow
  static const uint8_t Greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (unsigned I = 0; I < 16; ++I) Dac[16 + I] = DacEntry{Greys[I], Greys[I], Greys[I]};
}

}  // namespace

void VgaSetMode(uint8_t Mode) {
  // The frame buffer shows only in mode 13h, which starts on a black screen; clearing what
  // was written is enough.
  if (Mode == 0x13) {
    memset(VideoMemory, 0, WrittenBytes);
    WrittenBytes = 0;
  }
  LoadDefaultDac();
  DacWriteIndex = DacStep = 0;
  VgaOutputModeSet(Mode, Dac, VideoMemory);
  if (Mode == 0x13) FramesStart = MonotonicNanoseconds();
}

// The DAC's data port first: an upload writes it 768 times.
void PortOut(uint16_t Port, uint8_t Value) {
  if (Port == DacDataPort) {
    (&Dac[DacWriteIndex].Red)[DacStep] = Value & 0x3F;
    if (++DacStep < 3) return;
    DacStep = 0;
    VgaOutputDacWritten(DacWriteIndex++);
  } else if (Port == DacWriteIndexPort) {
    DacWriteIndex = Value;
    DacStep = 0;
  }
}

uint8_t PortIn(uint16_t Port) {
  if (Port == DacWriteIndexPort) return DacWriteIndex;
  if (Port != InputStatus1Port) return 0xFF;
  const int64_t Now = MonotonicNanoseconds();
  const int64_t Phase = (Now - FramesStart) % FrameNanoseconds;
  if (Phase < RetraceNanoseconds) return 0x08;
  // Not in retrace: the bit reads 0 now, and the read takes until the next retrace begins,
  // so that a program polling the bit sleeps instead of spinning.
  struct timespec Until;
  const int64_t Next = Now - Phase + FrameNanoseconds;
  Until.tv_sec = static_cast<time_t>(Next / 1000000000);
  Until.tv_nsec = static_cast<long>(Next % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Until, nullptr) == EINTR) {
  }
  return 0x00;
}

void FrameBufferWrite(uint16_t Offset, const void* Source, uint16_t Count) {
  const unsigned Room = sizeof VideoMemory - Offset;
  const uint16_t Copied = static_cast<uint16_t>(Count < Room ? Count : Room);
  // In pieces of 2 KB, by glibc: it copies a block this large with a vector loop, a larger
  // one with rep movsb, and gcc would copy a piece of known size in place with rep movsq. All
  // take about the same time, but an instruction count (callgrind) counts each move of a rep
  // instruction, which would make a band copy look like 4,000 or 32,000 instructions. gcc
  // leaves a memmove of this size to glibc.
  const uint8_t* From = static_cast<const uint8_t*>(Source);
  for (unsigned Done = 0; Done < Copied; Done += CopyPiece) {
    const unsigned Piece = Copied - Done < CopyPiece ? Copied - Done : CopyPiece;
    memmove(VideoMemory + Offset + Done, From + Done, Piece);
  }
  if (Offset + Copied > WrittenBytes) WrittenBytes = Offset + Copied;
  VgaOutputFrameWritten(Offset, Copied);
}
