// The link read in large pieces and handed out message by message (link_reader.h). Owns
// what the socket delivered and the messages have not taken yet.
#include "platform/monitor/link_reader.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "platform/host_common/monitor_link.h"
#include "platform/host_common/whole_transfer.h"

namespace {

char Incoming[65536];
size_t Held, Taken;

bool AwaitAnything(int) { return true; }
bool (*AwaitLink)(int Fd) = AwaitAnything;

}  // namespace

void LinkWaitWith(bool (*Await)(int Fd)) { AwaitLink = Await; }

bool LinkReceive(void* Bytes, size_t Count) {
  char* To = static_cast<char*>(Bytes);
  while (Count > 0) {
    if (Held == Taken) {
      if (!AwaitLink(MonitorLinkFd)) return false;
      const ssize_t Got = read(MonitorLinkFd, Incoming, sizeof Incoming);
      if (Got < 0 && errno == EINTR) continue;
      if (Got <= 0) return false;
      Held = static_cast<size_t>(Got);
      Taken = 0;
    }
    const size_t Piece = Count < Held - Taken ? Count : Held - Taken;
    memcpy(To, Incoming + Taken, Piece);
    Taken += Piece;
    To += Piece;
    Count -= Piece;
  }
  return true;
}

bool LinkSend(const void* Bytes, size_t Count) { return WriteWhole(MonitorLinkFd, Bytes, Count); }

bool LinkHeld() { return Held != Taken; }
