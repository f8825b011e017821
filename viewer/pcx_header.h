// The 128-byte PCX header, kept as the file's bytes; fields are read little-endian.
#ifndef PCXVIEW_VIEWER_PCX_HEADER_H
#define PCXVIEW_VIEWER_PCX_HEADER_H

#include <stdint.h>

enum : uint16_t { PcxHeaderBytes = 128 };
enum : uint8_t { PcxManufacturerId = 10 };

// Offsets of the fields that the program reads.
enum PcxField : uint8_t {
  ManufacturerField = 0,   // 1 byte, must be PcxManufacturerId
  XMinField = 4,           // the picture window, inclusive
  YMinField = 6,
  XMaxField = 8,
  YMaxField = 10,
  XSizeField = 12,         // resolution
  YSizeField = 14,
  BytesPerLineField = 66,  // decoded bytes of one scan line: the line length and band stride
};

extern uint8_t PcxHeader[PcxHeaderBytes];

// A 16-bit field taken as signed.
inline int16_t HeaderWord(PcxField Field) {
  return static_cast<int16_t>(PcxHeader[Field] | (PcxHeader[Field + 1] << 8));
}
inline uint8_t Manufacturer() { return PcxHeader[ManufacturerField]; }
inline int16_t BytesPerLine() { return HeaderWord(BytesPerLineField); }

#endif
