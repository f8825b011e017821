// The monitor's side of the link, fuzzed: the bytes are what pcxview sent, read by the
// monitor's own message code (platform/monitor/link_messages.cpp) into a view that checks
// that everything it is told of lies within the picture: every frame write inside the frame,
// every DAC entry one of the 256, the note's name ended within its 256 bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "platform/monitor/link_messages.h"
#include "platform/monitor/link_reader.h"

namespace {

const uint8_t* Data;
size_t Size, At;

void Check(bool Holds) {
  if (!Holds) abort();
}

bool Open(const PictureNote&) { return true; }
void Close() {}
void ShowPicture() {}
void DacWritten(uint8_t) {}
void FrameWritten(uint16_t Offset, uint16_t Count) { Check(Offset + Count <= 0x10000); }
bool AwaitLink(int) { return true; }
KeyAnswer ReadKey(uint8_t* Key) {
  *Key = 0;
  return At % 2 == 0 ? KeyTaken : KeyForConsole;  // the window's way, or the terminal's
}

const View Recorder = {OpenedWindow, Open, Close, ShowPicture, DacWritten, FrameWritten, AwaitLink, ReadKey};

}  // namespace

// The link, from the fuzzer's bytes.
void LinkWaitWith(bool (*)(int)) {}
bool LinkReceive(void* Bytes, size_t Count) {
  if (Count > Size - At) return false;
  memcpy(Bytes, Data + At, Count);
  At += Count;
  return true;
}
bool LinkSend(const void*, size_t) { return true; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Count) {
  Data = Bytes;
  Size = Count;
  At = 0;
  static PictureNote Note;
  if (!ReceivePictureNote(&Note)) return 0;
  Check(memchr(Note.Name, 0, sizeof Note.Name) != nullptr);
  while (ServeMessage(Recorder)) {
  }
  return 0;
}
