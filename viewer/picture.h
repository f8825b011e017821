// Opening the picture, testing its header, closing it.
#ifndef PCXVIEW_VIEWER_PICTURE_H
#define PCXVIEW_VIEWER_PICTURE_H

#include <stdint.h>

extern uint16_t ReadCount;  // bytes delivered by the last block read; nobody looks at it

// Returns with the picture open and a header whose first byte is 10, or the run has ended.
void OpenPicture();
// Returns with the picture closed, or the run has ended.
void ClosePicture();

#endif
