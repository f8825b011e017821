// pcxview-monitor: shows what the program's VGA shows, in a window of the graphical display
// when one is reachable, else on the controlling terminal. The program starts it with the
// link on descriptor 3 (monitor_link.h). It reads the picture's note first, picks its view
// once, answers with what it opened, then serves the link's messages through the view
// (view.h) until the link ends. Owns the monitor's copy of the frame and the DAC.
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "platform/host_common/monitor_link.h"
#include "platform/monitor/link_reader.h"
#include "platform/monitor/shown_picture.h"
#include "platform/monitor/view.h"

namespace {

uint8_t VideoMemory[0x10000];
DacEntry Dac[256];
// The view that shows the picture, once one has opened.
const View* volatile Shown;

// What the window gives back goes with the process; the terminal's screen has to be given
// back by hand. pcxview ends the link and waits for this, so that the last write is never
// cut short.
[[noreturn]] void End() {
  const View* Ending = Shown;
  Shown = nullptr;
  if (Ending != nullptr) Ending->Close();
  _exit(0);
}

void OnTerminate(int) { End(); }

uint16_t Word(const uint8_t* Bytes) { return static_cast<uint16_t>(Bytes[0] | Bytes[1] << 8); }

// The first message: the picture's note, for the window's title.
bool ReceiveNote(PictureNote* Note) {
  uint8_t Fields[PictureNoteBytes];
  if (!LinkReceive(Fields, sizeof Fields) || Fields[0] != PictureNoteMessage) return false;
  Note->ShapeKnown = Fields[1] != 0;
  Note->Width = Word(Fields + 2);
  Note->Height = Word(Fields + 4);
  Note->BitsPerPixel = Fields[6];
  Note->Planes = Fields[7];
  const uint8_t NameLength = Fields[8];
  if (!LinkReceive(Note->Name, NameLength)) return false;
  Note->Name[NameLength] = 0;
  return true;
}

// A window when a display is reachable, else the terminal; null for neither.
const View* const Views[] = {&WindowView, &TerminalView};

const View* OpenView(const PictureNote& Note) {
  for (const View* Candidate : Views) {
    if (Candidate->Open(Note)) return Candidate;
  }
  return nullptr;
}

// One message of the program; false when the link has ended.
bool Serve(const View& Into) {
  uint8_t Message;
  if (!LinkReceive(&Message, 1)) return false;
  switch (Message) {
    case ShowAllMessage:
      if (!LinkReceive(Dac, sizeof Dac) || !LinkReceive(VideoMemory, FrameBytes)) return false;
      Into.ShowPicture();
      return true;
    case DacMessage: {
      uint8_t Entry[4];
      if (!LinkReceive(Entry, sizeof Entry)) return false;
      Dac[Entry[0]] = DacEntry{Entry[1], Entry[2], Entry[3]};
      Into.DacWritten(Entry[0]);
      return true;
    }
    case FrameMessage: {
      uint8_t Place[4];
      if (!LinkReceive(Place, sizeof Place)) return false;
      const uint16_t Offset = Word(Place), Count = Word(Place + 2);
      if (Offset + Count > sizeof VideoMemory || !LinkReceive(VideoMemory + Offset, Count)) return false;
      Into.FrameWritten(Offset, Count);
      return true;
    }
    case ReadKeyMessage: {
      uint8_t Key = 0;
      const KeyAnswer Outcome = Into.ReadKey(&Key);
      const uint8_t Answer[2] = {Outcome, Key};
      return LinkSend(Answer, sizeof Answer);
    }
    default:
      return false;
  }
}

}  // namespace

// What the views read.
const uint8_t* ShownFrame() { return VideoMemory; }
const DacEntry* ShownDac() { return Dac; }

int main() {
  // Ended with the program, however it ends. A break at the terminal reaches the program
  // too, which ends the link in its own time.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() == 1) return 0;
  signal(SIGINT, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  struct sigaction Action;
  memset(&Action, 0, sizeof Action);
  Action.sa_handler = OnTerminate;
  sigfillset(&Action.sa_mask);
  sigaction(SIGTERM, &Action, nullptr);

  static PictureNote Note;
  if (!ReceiveNote(&Note)) End();
  const View* Opened = OpenView(Note);
  Shown = Opened;
  const uint8_t Answer = Opened != nullptr ? Opened->Kind : OpenedNone;
  if (!LinkSend(&Answer, 1) || Opened == nullptr) End();
  LinkWaitWith(Opened->AwaitLink);
  while (Serve(*Opened)) {
  }
  End();
}
