// The DOS process around the program: start.S comes here with a zeroed .bss.
#include "viewer/viewer_run.h"

extern "C" [[noreturn]] void DosMain() { ViewerRun(); }
