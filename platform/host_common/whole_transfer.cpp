// Whole reads and writes through interruptions and short counts (whole_transfer.h).
#include "platform/host_common/whole_transfer.h"

#include <errno.h>
#include <unistd.h>

// Each loop advances by what one call moved until nothing is left, so a count of 0 succeeds
// without touching the descriptor.
bool WriteWhole(int Fd, const void* Bytes, size_t Count) {
  const char* From = static_cast<const char*>(Bytes);
  while (Count > 0) {
    const ssize_t Sent = write(Fd, From, Count);
    if (Sent < 0 && errno == EINTR) continue;
    if (Sent <= 0) return false;
    From += Sent;
    Count -= static_cast<size_t>(Sent);
  }
  return true;
}

bool ReadWhole(int Fd, void* Bytes, size_t Count) {
  char* To = static_cast<char*>(Bytes);
  while (Count > 0) {
    const ssize_t Got = read(Fd, To, Count);
    if (Got < 0 && errno == EINTR) continue;
    // 0 is end of file, where retrying would loop forever; bytes already read stay in the buffer.
    if (Got <= 0) return false;
    To += Got;
    Count -= static_cast<size_t>(Got);
  }
  return true;
}
