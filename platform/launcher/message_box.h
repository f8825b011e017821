// A message box on the X display, where a failure has no terminal to be said on.
#ifndef PCXVIEW_PLATFORM_LAUNCHER_MESSAGE_BOX_H
#define PCXVIEW_PLATFORM_LAUNCHER_MESSAGE_BOX_H

// Shows Message (UTF-8, lines apart at '\n') in a box titled pcxview with an OK button, until
// OK is clicked, Return, Enter, Escape or the space bar is pressed, or the box is closed.
// False, with nothing shown, without a display, libX11 or a font. The process ends with
// CodeIfLost if the display goes away meanwhile.
bool ShowMessageBox(const char* Message, int CodeIfLost);

#endif
