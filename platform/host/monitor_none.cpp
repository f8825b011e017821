// No monitor: the picture lives in the emulated VGA only.
#include "platform/host/monitor.h"

void MonitorModeSet(uint8_t) {}
void MonitorDacWritten(uint8_t) {}
void MonitorFrameWritten(uint16_t, uint16_t) {}
bool MonitorReadKey(uint8_t*) { return false; }
void MonitorClose() {}
