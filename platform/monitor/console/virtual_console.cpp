// The virtual console's modes and switches (virtual_console.h), through the console's own
// ioctls.
#include "platform/monitor/console/virtual_console.h"

#include <linux/kd.h>
#include <linux/vt.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include "platform/host_common/virtual_console_reset.h"

namespace {

// The terminal's own device: /dev/tty, as the monitor opens it, is a device of its own.
bool TerminalDevice(int Fd, unsigned* Major, unsigned* Minor) {
  unsigned Device;
  // TIOCGDEV gives the device behind the descriptor: for /dev/tty on tty3 it yields 4, 3, where
  // fstat would yield 5, 0.
  if (ioctl(Fd, TIOCGDEV, &Device) == 0) {
    *Major = major(Device);
    *Minor = minor(Device);
    return true;
  }
  // Without that answer the file's own number serves, for a character device alone: st_rdev says
  // nothing useful of a pipe or a regular file.
  struct stat Status;
  if (fstat(Fd, &Status) != 0 || !S_ISCHR(Status.st_mode)) return false;
  *Major = major(Status.st_rdev);
  *Minor = minor(Status.st_rdev);
  return true;
}

}  // namespace

bool IsTextConsole(int Fd) {
  unsigned Major, Minor;
  int Mode;
  // Major 4 also holds tty0, the alias of the current console, and from minor 64 the serial ports,
  // hence the range.
  return TerminalDevice(Fd, &Major, &Minor) && Major == 4 && Minor >= 1 && Minor <= 63 &&
         ioctl(Fd, KDGETMODE, &Mode) == 0 && Mode == KD_TEXT;
}

bool IsShownConsole(int Fd) {
  unsigned Major, Minor;
  struct vt_stat State;
  // v_active numbers consoles as the minors do: 2 while tty2 is on the screen.
  return TerminalDevice(Fd, &Major, &Minor) && ioctl(Fd, VT_GETSTATE, &State) == 0 && State.v_active == Minor;
}

bool EnterGraphics(int Fd) { return ioctl(Fd, KDSETMODE, KD_GRAPHICS) == 0; }

bool TakeSwitches(int Fd, int ReleaseSignal, int AcquireSignal) {
  struct vt_mode Mode;
  memset(&Mode, 0, sizeof Mode);
  Mode.mode = VT_PROCESS;
  Mode.relsig = static_cast<short>(ReleaseSignal);
  Mode.acqsig = static_cast<short>(AcquireSignal);
  return ioctl(Fd, VT_SETMODE, &Mode) == 0;
}

// 1 lets the pending switch go ahead; 0 would refuse it.
void AllowRelease(int Fd) { ioctl(Fd, VT_RELDISP, 1); }

void AcknowledgeAcquire(int Fd) { ioctl(Fd, VT_RELDISP, VT_ACKACQ); }

void GiveConsoleBack(int Fd) { ResetVirtualConsole(Fd); }
