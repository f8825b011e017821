// The link's messages as the monitor takes them (link_messages.h), put into the monitor's
// copy of the frame and the DAC (shown_picture.h).
#include "platform/monitor/link_messages.h"

#include "platform/host_common/monitor_link.h"
#include "platform/monitor/link_reader.h"

namespace {

// Decodes the link's byte stream, in which a type byte is followed by that message's fields, with
// 16-bit values low byte first. ReceivePictureNote has to run before the first ServeMessage,
// because the note leads the stream. ServeMessage stores new picture data in the shared copy
// before it calls the view, so the view finds it there. After a false return the stream may stand
// in the middle of a message, so reading cannot resume.
uint16_t Word(const uint8_t* Bytes) { return static_cast<uint16_t>(Bytes[0] | Bytes[1] << 8); }

}  // namespace

bool ReceivePictureNote(PictureNote* Note) {
  uint8_t Fields[PictureNoteBytes];
  if (!LinkReceive(Fields, sizeof Fields) || Fields[0] != PictureNoteMessage) return false;
  Note->ShapeKnown = Fields[1] != 0;
  Note->Width = Word(Fields + 2);
  Note->Height = Word(Fields + 4);
  Note->BitsPerPixel = Fields[6];
  Note->Planes = Fields[7];
  // One byte counts to 255 at most, so the name and its closing zero fit Name's 256.
  const uint8_t NameLength = Fields[8];
  if (!LinkReceive(Note->Name, NameLength)) return false;
  Note->Name[NameLength] = 0;
  return true;
}

bool ServeMessage(const View& Into) {
  uint8_t Message;
  if (!LinkReceive(&Message, 1)) return false;
  switch (Message) {
    case ShowAllMessage:
      if (!LinkReceive(DacToShow(), ShownDacEntries * sizeof(DacEntry)) || !LinkReceive(FrameToShow(), FrameBytes))
        return false;
      Into.ShowPicture();
      return true;
    case DacMessage: {
      uint8_t Entry[4];
      if (!LinkReceive(Entry, sizeof Entry)) return false;
      DacToShow()[Entry[0]] = DacEntry{Entry[1], Entry[2], Entry[3]};
      Into.DacWritten(Entry[0]);
      return true;
    }
    case FrameMessage: {
      uint8_t Place[4];
      if (!LinkReceive(Place, sizeof Place)) return false;
      const uint16_t Offset = Word(Place), Count = Word(Place + 2);
      // The sum is formed in int and cannot wrap: 65535 + 2 is 65537, above 65536, and is refused
      // before a byte is stored.
      if (Offset + Count > ShownMemoryBytes || !LinkReceive(FrameToShow() + Offset, Count)) return false;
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
