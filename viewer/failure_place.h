// The place that a "Runtime error ... at SSSS:OOOO." names: one fixed value per call site,
// the same on every platform. The segment groups the sites by what the program is doing, the
// offset numbers them. docs/usage.md lists them.
#ifndef PCXVIEW_VIEWER_FAILURE_PLACE_H
#define PCXVIEW_VIEWER_FAILURE_PLACE_H

#include <stdint.h>

enum FailurePlace : uint32_t {
  AllocBandPlace = 0x00010001,        // the band buffer cannot be allocated
  HeaderReadPlace = 0x00020001,       // reading the 128-byte header
  ClosePicturePlace = 0x00020002,     // closing the picture file
  PaletteSeekPlace = 0x00030001,      // seeking to the palette area
  MarkerReadPlace = 0x00030002,       // reading the palette marker
  PaletteReadPlace = 0x00030003,      // reading the 768 palette bytes
  DecodeSeekPlace = 0x00040001,       // seeking to the image data
  FirstFillPlace = 0x00040002,        // the first fill of the read window
  WindowRefillPlace = 0x00040003,     // refilling the read window after a line
  ReportLine1Place = 0x00050001,      // report lines 1 to 9 follow on 0005:0002 to 0005:0009
};

inline FailurePlace ReportLinePlace(uint8_t Line) {
  return static_cast<FailurePlace>(ReportLine1Place + (Line - 1u));
}

#endif
