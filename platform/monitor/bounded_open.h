// A view's opening that waits on someone else (a display's server) given a bound: it runs in
// a thread of its own while the monitor waits for it, and a stage of it that does not end in
// time is given up, so that a server that accepts the connection and never answers (frozen,
// or at the end of a dead tunnel) costs the run a few seconds, not the run itself. While it
// waits, the end of the link from pcxview ends the monitor at once.
#ifndef PCXVIEW_PLATFORM_MONITOR_BOUNDED_OPEN_H
#define PCXVIEW_PLATFORM_MONITOR_BOUNDED_OPEN_H

// Each stage's bound: long enough for a slow link that answers (the window's X connection
// takes a round trip and its authentication, making the window three more), short enough
// to wait for.
const int StageSeconds = 5;

enum OpenOutcome { OpenedInTime, FailedInTime, ConnectionOverdue, OpeningOverdue };

// Runs Open, which calls OpenStageDone once its connection is made; Open's own result when
// each stage ends in time. When one does not, the opening is abandoned: CloseLate is called
// in its thread if Open succeeds after all, and the thread goes on alone, touching nothing
// the monitor uses afterwards.
OpenOutcome OpenWithinBound(bool (*Open)(), void (*CloseLate)());
void OpenStageDone();
// True, in the opening's thread, once the opening has been abandoned.
bool OpenAbandoned();

#endif
