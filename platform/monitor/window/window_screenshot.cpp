// The window's screenshots (window_screenshot.h). Owns the number of the last one tried.
#include "platform/monitor/window/window_screenshot.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/host_common/png_file.h"
#include "platform/monitor/shown_picture.h"

namespace {

unsigned ScreenshotNumber;

}  // namespace

bool SaveScreenshot(char* Failure, size_t Size) {
  while (ScreenshotNumber < 9999) {
    char Name[32];
    snprintf(Name, sizeof Name, "pcxview-%04u.png", ++ScreenshotNumber);
    const int Fd = open(Name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd < 0) {
      if (errno == EEXIST) continue;  // an earlier run's: keep it
      snprintf(Failure, Size, "no screenshot: %s cannot be made here: %s", Name, strerror(errno));
      return false;
    }
    bool Written = WriteIndexedPng(Fd, ShownFrame(), FrameWidth, FrameHeight, ShownDac(),
                                   PngCompression::Smallest);
    const int WriteError = errno;
    if (close(Fd) != 0) Written = false;
    if (!Written) {
      unlink(Name);
      snprintf(Failure, Size, "no screenshot: %s could not be written: %s", Name,
               strerror(WriteError != 0 ? WriteError : EIO));
      return false;
    }
    return true;
  }
  snprintf(Failure, Size, "no screenshot: every name up to pcxview-9999.png is taken here");
  return false;
}
