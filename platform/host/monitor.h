// A monitor in front of the emulated VGA: what shows the picture to the user on this host.
// The VGA calls these as the program changes the mode, the DAC and the frame buffer.
#ifndef PCXVIEW_PLATFORM_HOST_MONITOR_H
#define PCXVIEW_PLATFORM_HOST_MONITOR_H

#include <stdint.h>

void MonitorModeSet(uint8_t Mode);
void MonitorDacWritten(uint8_t Index);
void MonitorFrameWritten(uint16_t Offset, uint16_t Count);
// When the monitor takes the keys (a window), waits for one and returns true.
bool MonitorReadKey(uint8_t* Key);
// Gone however the process ends; safe in a signal handler.
void MonitorClose();

#endif
