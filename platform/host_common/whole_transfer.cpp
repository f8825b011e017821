// Whole reads and writes through interruptions and short counts (whole_transfer.h).
#include "platform/host_common/whole_transfer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <time.h>
#include <unistd.h>

namespace {

// Monotonic, so that setting the wall clock neither stretches nor cuts short a deadline built on
// it.
int64_t MillisecondsNow() {
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<int64_t>(Now.tv_sec) * 1000 + Now.tv_nsec / 1000000;
}

}  // namespace

bool WriteWhole(int Fd, const void* Bytes, size_t Count) {
  const char* From = static_cast<const char*>(Bytes);
  while (Count > 0) {
    const ssize_t Sent = write(Fd, From, Count);
    // Interrupted before a byte moved: From and Count still stand, so the same piece is tried
    // again.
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
    // A read of 0 is the end of the input and leaves errno unset; the bytes already read stay in
    // the buffer.
    if (Got <= 0) return false;
    To += Got;
    Count -= static_cast<size_t>(Got);
  }
  return true;
}

bool WriteWithin(int Fd, const void* Bytes, size_t Count, int Milliseconds) {
  const char* From = static_cast<const char*>(Bytes);
  // Fixed once, so that short writes and interruptions don't extend the limit.
  const int64_t Until = MillisecondsNow() + Milliseconds;
  const int Flags = fcntl(Fd, F_GETFL);
  if (Flags < 0) return false;
  // Non-blocking for the writes of its own only: the descriptor is given back as it was.
  if (!(Flags & O_NONBLOCK)) fcntl(Fd, F_SETFL, Flags | O_NONBLOCK);
  bool Whole = true;
  while (Count > 0) {
    const ssize_t Sent = write(Fd, From, Count);
    if (Sent > 0) {
      From += Sent;
      Count -= static_cast<size_t>(Sent);
      continue;
    }
    if (Sent < 0 && errno == EINTR) continue;
    const int64_t Left = Until - MillisecondsNow();
    // The time counts only once a write finds no room, so even a limit of 0 gets one try.
    if (Sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || Left <= 0) {
      Whole = false;
      break;
    }
    struct pollfd Room = {Fd, POLLOUT, 0};
    // With 1000 given and 300 gone, this waits at most 700. A timeout or a signal goes round to
    // one more write.
    if (poll(&Room, 1, static_cast<int>(Left)) < 0 && errno != EINTR) {
      Whole = false;
      break;
    }
  }
  // O_NONBLOCK belongs to the open file description, which other processes may share, so failures
  // after the switch break out to here instead of returning.
  if (!(Flags & O_NONBLOCK)) fcntl(Fd, F_SETFL, Flags);
  return Whole;
}
