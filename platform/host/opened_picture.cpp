// What the host knows of the picture the program opened (host.h): the file DOS's open gave
// last and the program has not closed, the name it gave, and the header its first read from
// the file's start took. The VGA's output tells the monitor of it for the window's title.
#include <string.h>

#include "format/pcx_header.h"
#include "platform/host/host.h"

namespace {

int PictureFd = -1;
bool AtStart;  // the next read is from the file's start
bool HeaderRead;
char Name[256];
uint8_t Header[PcxHeaderBytes];

}  // namespace

void PictureOpened(int Fd, const char* OpenedName) {
  PictureFd = Fd;
  AtStart = true;
  HeaderRead = false;
  const size_t Length = strnlen(OpenedName, sizeof Name - 1);
  memcpy(Name, OpenedName, Length);
  Name[Length] = 0;
}

void PictureRead(int Fd, const void* Buffer, uint16_t Got) {
  if (Fd != PictureFd || !AtStart) return;
  AtStart = false;
  if (Got < sizeof Header) return;
  memcpy(Header, Buffer, sizeof Header);
  HeaderRead = true;
}

void PictureSought(int Fd, int64_t Position) {
  if (Fd == PictureFd && !HeaderRead) AtStart = Position == 0;
}

void PictureClosed(int Fd) {
  if (Fd == PictureFd) PictureFd = -1;
}

bool HostOpenedPicture(OpenedPicture* Picture) {
  *Picture = OpenedPicture{};
  Picture->Name = "";
  if (PictureFd < 0) return false;
  Picture->Name = Name;
  Picture->ShapeKnown = HeaderRead;
  if (HeaderRead) {
    Picture->Width = static_cast<uint16_t>(HeaderWordOf(Header, XMaxField) - HeaderWordOf(Header, XMinField) + 1);
    Picture->Height = static_cast<uint16_t>(HeaderWordOf(Header, YMaxField) - HeaderWordOf(Header, YMinField) + 1);
    Picture->BitsPerPixel = Header[BitsPerPixelField];
    Picture->Planes = Header[PlanesField];
  }
  return true;
}
