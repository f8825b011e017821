// No keyboard break and no critical error reach a run in memory.
#include "platform/platform.h"

void DosTakeOverBreaks() {}
void DosGiveBackBreaks() {}
