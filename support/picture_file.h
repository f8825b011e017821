// The picture file: opened read-only with records of one byte, and the operations on it.
// None of the operations stops the run: a failure leaves its code in PendingIOResult, and an
// operation on a file that is not open leaves 103 and does nothing else.
#ifndef PCXVIEW_SUPPORT_PICTURE_FILE_H
#define PCXVIEW_SUPPORT_PICTURE_FILE_H

#include <stdint.h>

#include "support/text.h"

struct PictureFileState {
  uint16_t Handle;
  bool IsOpen;
};

extern PictureFileState PictureFile;
extern Text<255> InName;      // the name as opened, also shown by the open error
extern int32_t PictureSize;   // the file's size in bytes, 0 when the open failed
extern uint8_t OpenMode;      // DOS access code of every open: 0 read, 1 write, 2 both

// Opens Name for reading. Tests nothing: the outcome stays in PendingIOResult (0, or 103).
// A name that is not whole (cut from a longer one) is not opened: it names some other file.
void OpenPictureFile(const Text<255>& Name, bool NameIsWhole);

int32_t PictureFileSize();
void SeekPicture(int32_t Position);
// Reads up to Count bytes; the result is the number delivered. Fewer at the end is no failure.
uint16_t ReadPicture(void* Destination, uint16_t Count);
void ClosePictureFile();

#endif
