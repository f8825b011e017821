// A virtual console put back in text mode with the kernel's own switching: what the console
// view gives back, and what pcxview gives back for it when the monitor dies without doing so.
// Only ioctls: safe in a signal handler.
#ifndef PCXVIEW_PLATFORM_HOST_COMMON_VIRTUAL_CONSOLE_RESET_H
#define PCXVIEW_PLATFORM_HOST_COMMON_VIRTUAL_CONSOLE_RESET_H

#include <linux/kd.h>
#include <linux/vt.h>
#include <string.h>
#include <sys/ioctl.h>

inline void ResetVirtualConsole(int Fd) {
  struct vt_mode Automatic;
  memset(&Automatic, 0, sizeof Automatic);
  Automatic.mode = VT_AUTO;
  ioctl(Fd, VT_SETMODE, &Automatic);
  ioctl(Fd, KDSETMODE, KD_TEXT);
}

// True when Fd is a virtual console left in graphics.
inline bool VirtualConsoleInGraphics(int Fd) {
  int Mode;
  return ioctl(Fd, KDGETMODE, &Mode) == 0 && Mode == KD_GRAPHICS;
}

#endif
