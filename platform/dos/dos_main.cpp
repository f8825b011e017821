// The DOS process around the program: start.S comes here with a zeroed .bss.
#include "platform/dos/dos.h"
#include "viewer/viewer_run.h"

extern "C" [[noreturn]] void DosMain() {
#ifdef MEASURE_PICTURE_TIME
  PictureTimeStart();
#endif
  ViewerRun();
}
