// Ctrl+F5 in the window: the 320 x 200 frame as it is now, with the DAC as its palette, in
// the lowest free pcxview-NNNN.png of the current folder. An earlier run's files are kept.
#ifndef PCXVIEW_PLATFORM_MONITOR_WINDOW_SCREENSHOT_H
#define PCXVIEW_PLATFORM_MONITOR_WINDOW_SCREENSHOT_H

#include <stddef.h>

// False with a line for the user in Failure when no screenshot could be saved.
bool SaveScreenshot(char* Failure, size_t Size);

#endif
