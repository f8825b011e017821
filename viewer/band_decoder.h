// The band decoder: the run-length encoded scan lines, read through a 4,096-byte window, are
// decoded 100 lines at a time into the band buffer, and each band's first 32,000 bytes are
// copied to the frame buffer, band 0 to the upper half of the screen, band 1 to the lower.
#ifndef PCXVIEW_VIEWER_BAND_DECODER_H
#define PCXVIEW_VIEWER_BAND_DECODER_H

#include <stdint.h>

#include "viewer/read_window.h"

enum : uint16_t {
  BandBytes = 34001,      // the band buffer
  BandLines = 100,        // scan lines per band
  BandCount = 2,
  BandCopyBytes = 32000,  // bytes of each band that reach the screen
};

extern uint8_t* BandBuffer;  // line L, column X at L * BytesPerLine + X
extern uint16_t Pos;         // read position in the window within the line
extern uint8_t BandNo;
extern uint16_t Line;
extern uint16_t X;

// Takes the band buffer; run-time error 203 when memory is short.
void AllocBand();
void FreeBand();
// Decodes 2 bands of 100 lines of BytesPerLine pixels, whatever the header says of the size.
void DecodeImage();
// One scan line into the band buffer, from X = 0 and Pos = 0.
void DecodeLine();

#endif
