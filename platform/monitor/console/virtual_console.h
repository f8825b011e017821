// The Linux virtual console the console view draws over: told apart from other terminals,
// put in graphics (the kernel then leaves the screen alone) and back in text (the kernel draws
// the text as it was), and its switches to another console (Ctrl+Alt+Fn) made the view's to
// allow: the kernel asks with one signal before it switches away and tells with another when
// it has switched back.
#ifndef PCXVIEW_PLATFORM_MONITOR_CONSOLE_VIRTUAL_CONSOLE_H
#define PCXVIEW_PLATFORM_MONITOR_CONSOLE_VIRTUAL_CONSOLE_H

// A virtual console (a character device of major 4, minor 1 to 63) that answers KDGETMODE,
// in text mode.
bool IsTextConsole(int Fd);
// True when the console on Fd is the one on the screen.
bool IsShownConsole(int Fd);

// Graphics: the kernel draws no text and no cursor until the console is back in text.
bool EnterGraphics(int Fd);
// Switches are asked of the process with ReleaseSignal and told with AcquireSignal.
bool TakeSwitches(int Fd, int ReleaseSignal, int AcquireSignal);
void AllowRelease(int Fd);
void AcknowledgeAcquire(int Fd);
// Text mode and the kernel's own switching again; safe in a signal handler.
void GiveConsoleBack(int Fd);

#endif
