// Descriptors 0, 1 and 2 held on /dev/null when closed at start (standard_descriptors.h).
#include "platform/host_common/standard_descriptors.h"

#include <errno.h>
#include <fcntl.h>

// A file opened later would otherwise take the free number: the picture read as stdin's
// key, or stdout's report written into a file. Read-only, so that a write to a stdout or
// stderr that was closed still fails, with the same code as on the closed descriptor.
void HoldClosedStandardDescriptors() {
  for (int Fd = 0; Fd <= 2; ++Fd) {
    // The lower ones are open by now, so the open takes exactly this number.
    if (fcntl(Fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_RDONLY | O_NOCTTY);
  }
}
