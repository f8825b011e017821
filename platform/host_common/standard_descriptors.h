// Descriptors 0, 1 and 2 as a process started without some of them needs them.
#ifndef PCXVIEW_PLATFORM_HOST_COMMON_STANDARD_DESCRIPTORS_H
#define PCXVIEW_PLATFORM_HOST_COMMON_STANDARD_DESCRIPTORS_H

// Holds each of descriptors 0, 1 and 2 that is closed on /dev/null, read-only. Call it
// before anything else opens a file.
void HoldClosedStandardDescriptors();

#endif
