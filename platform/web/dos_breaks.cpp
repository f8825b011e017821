// A page has no keyboard break and no critical error to take over.
#include "platform/platform.h"

void DosTakeOverBreaks() {}
void DosGiveBackBreaks() {}
