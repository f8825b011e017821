// A drawing's way to the terminal (terminal_output.h). Owns the drawing on its way: where it
// is, how far it has gone, what closes it.
#include "platform/monitor/terminal/terminal_output.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host_common/raw_terminal.h"
#include "platform/host_common/whole_transfer.h"

namespace {

int Terminal = -1;
const char* Drawing;
volatile size_t Length, Sent;
const char* Closer = "";

}  // namespace

void StartSending(int Tty, const char* Bytes, size_t Count, const char* Close) {
  AbandonSending();
  Terminal = Tty;
  Drawing = Bytes;
  Sent = 0;
  Closer = Close;
  Length = Count;
}

bool Sending() { return Sent < Length; }

bool SendSome(int Link, const sigset_t* Mask) {
  while (Sent < Length) {
    struct pollfd Waits[2] = {{Terminal, POLLOUT, 0}, {Link, POLLIN, 0}};
    const int Ready = ppoll(Waits, 2, nullptr, Mask);
    if (Ready < 0) {
      if (errno == EINTR) return false;
      Length = Sent = 0;  // nothing more can be written
      return true;
    }
    if (Waits[1].revents != 0) return false;
    if (Waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      Length = Sent = 0;
      return true;
    }
    // As much as the terminal has room for now, without waiting for more room: the wait is
    // the poll's, where the link and the signals are heard.
    const int Flags = fcntl(Terminal, F_GETFL);
    fcntl(Terminal, F_SETFL, Flags | O_NONBLOCK);
    const ssize_t Written = write(Terminal, Drawing + Sent, Length - Sent);
    const int Error = errno;
    fcntl(Terminal, F_SETFL, Flags);
    if (Written > 0) {
      Sent += static_cast<size_t>(Written);
    } else if (Written < 0 && Error != EAGAIN && Error != EINTR) {
      Length = Sent = 0;
      return true;
    }
  }
  return true;
}

void AbandonSending() {
  if (Sent >= Length) return;
  Length = Sent = 0;
  // A local terminal (a pseudo-terminal, the console) gives back what it has not read yet;
  // over a remote link what has left cannot be called back.
  tcflush(Terminal, TCOFLUSH);
  WriteWithin(Terminal, Closer, strlen(Closer), GiveBackMilliseconds);
}
