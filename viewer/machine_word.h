// The machine word that the band decoder and the read window move bytes in; byte 0 is the one
// at the lowest address. That is 8 bytes on Linux and 4 on DOS; DECODER_WORD32 gives a Linux
// build the DOS word, so that the tests run the paths of both.
#ifndef PCXVIEW_VIEWER_MACHINE_WORD_H
#define PCXVIEW_VIEWER_MACHINE_WORD_H

#include <stdint.h>

#ifdef DECODER_WORD32
typedef uint32_t Word;
#else
typedef unsigned long Word;
#endif

#endif
