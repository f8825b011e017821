// The program's module variables put back as they are at program start, so that a fuzz
// target or the GdkPixbuf loader can run one picture after another in one process, each from a
// fresh start.
//
// The program is linked in as one object whose writable sections are renamed to pcxview_data
// and pcxview_bss, so the linker marks their bounds; they are copied once, before the first
// run, and copied back before each run. That is every module variable of the program, since
// the program allocates nothing but the band buffer, which the platform gives and takes back.
// Forking per input would be just as fresh, but the child's coverage would never reach the
// fuzzer.
#ifndef PCXVIEW_PLATFORM_MEMORY_PROGRAM_STATE_H
#define PCXVIEW_PLATFORM_MEMORY_PROGRAM_STATE_H

void ResetProgram();

#endif
