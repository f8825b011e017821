// The run from start to exit: the command line, the calls in their fixed order, the report.
#ifndef PCXVIEW_VIEWER_VIEWER_RUN_H
#define PCXVIEW_VIEWER_VIEWER_RUN_H

#include <stdint.h>

#include "support/text.h"

extern Text<255> FileName;    // the one command-line word, else the default name
extern bool FileNameIsCut;    // the word was longer than FileName holds
extern Text<255> FirstStamp;  // hh:mm:ss:c of the first clock reading after the key

// The picture name from the command tail: exactly one word, else "Pic002.Pcx". Words are
// runs of bytes above 20h; there is no quoting.
void TakeCommandLine();
// The whole run; does not return.
[[noreturn]] void ViewerRun();

#endif
