// pcxview run where nobody sees its stderr, and a failure shown in a message box.
#ifndef PCXVIEW_PLATFORM_LAUNCHER_SHOWN_FAILURE_H
#define PCXVIEW_PLATFORM_LAUNCHER_SHOWN_FAILURE_H

// Runs Args[0] with Args, its stdout and stderr passed on to this process's. When it fails
// (any exit code but 0, and 255, a break the user asked for), its message is shown in a
// message box until the user closes it. Returns its exit code.
int RunShowingFailure(char* const Args[]);

#endif
