#include "support/picture_file.h"

#include "platform/platform.h"
#include "support/pending_io_result.h"

enum : uint16_t { FileNotOpen = 103 };
enum : uint8_t { ReadOnlyAccess = 0 };
enum : uint8_t { FromStart = 0, FromCurrent = 1, FromEnd = 2 };
enum : uint16_t { LastStandardHandle = 4 };  // handles 0 to 4 belong to DOS, never closed

PictureFileState PictureFile;
Text<255> InName;
int32_t PictureSize;
uint8_t OpenMode = 2;

static bool FileIsOpen() {
  if (PictureFile.IsOpen) return true;
  PendingIOResult = FileNotOpen;
  return false;
}

void OpenPictureFile(const Text<255>& Name, bool NameIsWhole) {
  OpenMode = ReadOnlyAccess;
  // The name is opened whole: cutting it would open some other file than the one named.
  Assign(InName, Name);
  PictureFile.IsOpen = false;

  if (NameIsWhole) {
    uint8_t ZeroTerminated[256];
    for (uint16_t I = 0; I < InName.Length; ++I) ZeroTerminated[I] = InName.Chars[I];
    ZeroTerminated[InName.Length] = 0;
    uint16_t Code = DosOpenFile(ZeroTerminated, OpenMode, &PictureFile.Handle);
    if (Code == 0) {
      PictureFile.IsOpen = true;
    } else {
      PendingIOResult = Code;
    }
  }
  // On a failed open this replaces the open's own code with 103.
  PictureSize = PictureFileSize();
}

int32_t PictureFileSize() {
  if (!FileIsOpen()) return 0;
  // The failures of these three moves are not recorded.
  uint32_t Kept = 0, Size = 0, Ignored;
  DosSeekFile(PictureFile.Handle, FromCurrent, 0, &Kept);
  DosSeekFile(PictureFile.Handle, FromEnd, 0, &Size);
  DosSeekFile(PictureFile.Handle, FromStart, Kept, &Ignored);
  return static_cast<int32_t>(Size);
}

void SeekPicture(int32_t Position) {
  if (!FileIsOpen()) return;
  // A negative position goes to DOS as the same 32 bits: a position far beyond the end.
  uint32_t Ignored;
  uint16_t Code = DosSeekFile(PictureFile.Handle, FromStart, static_cast<uint32_t>(Position),
                              &Ignored);
  if (Code != 0) PendingIOResult = Code;
}

uint16_t ReadPicture(void* Destination, uint16_t Count) {
  if (!FileIsOpen() || Count == 0) return 0;
  uint16_t Got = 0;
  uint16_t Code = DosReadFile(PictureFile.Handle, Destination, Count, &Got);
  if (Code != 0) {
    PendingIOResult = Code;
    return 0;
  }
  return Got;
}

void ClosePictureFile() {
  if (!FileIsOpen()) return;
  PictureFile.IsOpen = false;
  if (PictureFile.Handle <= LastStandardHandle) return;
  uint16_t Code = DosCloseFile(PictureFile.Handle);
  if (Code != 0) PendingIOResult = Code;
}
