// What the pieces of the DOS platform share.
#ifndef PCXVIEW_PLATFORM_DOS_DOS_H
#define PCXVIEW_PLATFORM_DOS_DOS_H

#include <stdint.h>

#include "platform/dos/registers.h"

// Interrupt 21h, function AH, with the rest of R as the caller set it. The result is 0 when
// the carry flag came back clear, else the DOS error code in AX; a service that failed
// because the critical-error handler answered "fail" gives 150 plus the device error number.
uint16_t DosService(uint8_t Function, Registers& R);

// Set by the INT 24h handler (break_handlers.S).
extern "C" volatile uint8_t CriticalErrorNumber;
extern "C" volatile uint8_t CriticalErrorSeen;

// The first 256 bytes of the segment: the program segment prefix (placed by the linker
// script at offset 0).
extern "C" const uint8_t ProgramSegmentPrefix[256];
// SP as DOS handed it over (start.S).
extern "C" uint16_t StackTop;

// The measuring build only (picture_time.cpp).
void PictureTimeStart();
void PictureTimeReport();

#endif
