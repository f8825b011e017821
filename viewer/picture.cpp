#include "viewer/picture.h"

#include "support/error_report.h"
#include "support/picture_file.h"
#include "viewer/io_result.h"
#include "viewer/viewer_run.h"

uint8_t PcxHeader[PcxHeaderBytes];
uint16_t ReadCount;

void OpenPicture() {
  OpenPictureFile(FileName, !FileNameIsCut);
  CheckIOResult();
  // A file shorter than the header leaves the rest of it zero.
  ReadCount = ReadPicture(PcxHeader, PcxHeaderBytes);
  StopOnIOError(HeaderReadPlace);
  if (Manufacturer() != PcxManufacturerId) RefusePicture(LITERAL("This is not a valid PCX image file."));
}

void ClosePicture() {
  ClosePictureFile();
  StopOnIOError(ClosePicturePlace);
}
