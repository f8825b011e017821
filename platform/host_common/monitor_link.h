// The program and its monitor process, pcxview-monitor, talk over a stream socket that the
// monitor has as descriptor 3. The program sends what the VGA shows as it changes; the
// monitor answers a key wait. The monitor is its own process so that the program links
// nothing that shows a picture: a run without a display starts as a small static program.
#ifndef PCXVIEW_PLATFORM_HOST_COMMON_MONITOR_LINK_H
#define PCXVIEW_PLATFORM_HOST_COMMON_MONITOR_LINK_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

const int MonitorLinkFd = 3;

// A graphical display named in the environment: the monitor then tries a window first.
// The window is XCB, not SDL, but SDL_VIDEODRIVER=dummy or offscreen is how test and build
// machines (and emulators run headless on them) say that nobody looks at windows there,
// whatever DISPLAY says: that counts as no display here too.
inline bool DisplayNamed() {
  const char* Driver = getenv("SDL_VIDEODRIVER");
  if (Driver != nullptr && (strcmp(Driver, "dummy") == 0 || strcmp(Driver, "offscreen") == 0)) return false;
  static const char* const Names[] = {"DISPLAY", "WAYLAND_DISPLAY"};
  for (const char* Name : Names) {
    const char* Value = getenv(Name);
    if (Value != nullptr && Value[0] != 0) return true;
  }
  return false;
}

// The monitor's first byte: what it opened. After None it ends.
// The console view is the terminal view's kind for pcxview, but for what it gives back when
// the monitor dies.
enum MonitorOpened : uint8_t { OpenedWindow = 'W', OpenedConsole = 'C', OpenedTerminal = 'T', OpenedNone = 'N' };

// The program's messages. Numbers are little-endian.
enum MonitorMessage : uint8_t {
  // The picture, for the window's title, sent once and first, before anything is shown:
  // whether its header was read, the width and height it claims (2 bytes each), its bits
  // per pixel and its planes (1 byte each), then the length of the name the program opened
  // it by (1 byte) and the name.
  PictureNoteMessage = 'P',
  ShowAllMessage = 'S',   // the 768 bytes of the DAC, then the 64,000 bytes of the frame
  DacMessage = 'D',       // the entry's index, then its red, green and blue
  FrameMessage = 'F',     // the offset (2 bytes), the count (2 bytes), then the bytes
  // Answered by 2 bytes, a KeyAnswer and a byte: KeyTaken and the key; KeyForConsole and 0,
  // or AnswersOnTheirWay when the terminal's answers to the terminal view's questions have
  // not all come yet (the terminal is left without echo until then); KeyWaitLeft and 0;
  // KeyTakenBeforeAnswers and the key when a key typed among the terminal's answers was
  // taken before they had all come (the program reads the rest off the terminal).
  ReadKeyMessage = 'K',
};
const uint8_t AnswersOnTheirWay = 1;
// A window's wait for its key ends when the window gives one, or when the program sends
// anything more (its own wait has ended by a key of stdin's): the answer is then the next
// wait's, read before it asks again.
enum KeyAnswer : uint8_t { KeyForConsole = 0, KeyTaken = 1, KeyWaitLeft = 2, KeyTakenBeforeAnswers = 3 };

// The picture note up to its name, the message's byte included.
const unsigned PictureNoteBytes = 9;
// The end of the link, or SIGTERM, closes the monitor and ends its process.

#endif
