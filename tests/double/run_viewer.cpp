// The program's own entry, kept apart so that RunIsolated bodies need not link it in.
#include "viewer/viewer_run.h"

void ViewerRunForScenario() { ViewerRun(); }
