// Opening the picture, testing its header, closing it.
#ifndef PCXVIEW_VIEWER_PICTURE_H
#define PCXVIEW_VIEWER_PICTURE_H

#include <stdint.h>

#include "format/pcx_header.h"

extern uint16_t ReadCount;  // bytes delivered by the last block read; nobody looks at it

// The header of the picture the program opened, as the file's bytes, and its fields.
extern uint8_t PcxHeader[PcxHeaderBytes];
inline int16_t HeaderWord(PcxField Field) { return HeaderWordOf(PcxHeader, Field); }
inline uint8_t Manufacturer() { return PcxHeader[ManufacturerField]; }
inline int16_t BytesPerLine() { return HeaderWord(BytesPerLineField); }

// Returns with the picture open and a header whose first byte is 10, or the run has ended.
void OpenPicture();
// Returns with the picture closed, or the run has ended.
void ClosePicture();

#endif
