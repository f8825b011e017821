// The window's screenshots (window_screenshot.h).
#include "platform/monitor/window/window_screenshot.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/host_common/png_file.h"
#include "platform/monitor/shown_picture.h"

// Each screenshot takes the lowest name free now: one that failed (a full disk, a folder
// not writable) leaves its number to the next.
bool SaveScreenshot(char* Failure, size_t Size) {
  for (unsigned Number = 1; Number <= 9999; ++Number) {
    char Name[32];
    snprintf(Name, sizeof Name, "pcxview-%04u.png", Number);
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
