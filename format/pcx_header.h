// The 128-byte PCX header, kept as the file's bytes; fields are read little-endian. The field
// offsets are written here once: the program, the host's note of the opened picture, the
// thumbnailer, the tests' model of the decoding and the fixtures' writer all take them from
// this table.
#ifndef PCXVIEW_FORMAT_PCX_HEADER_H
#define PCXVIEW_FORMAT_PCX_HEADER_H

#include <stdint.h>

enum : uint16_t { PcxHeaderBytes = 128 };
enum : uint8_t { PcxManufacturerId = 10 };

// Offsets of the header's fields.
enum PcxField : uint8_t {
  ManufacturerField = 0,   // 1 byte, must be PcxManufacturerId
  VersionField = 1,        // 1 byte
  EncodingField = 2,       // 1 byte, 1 for run-length encoding
  BitsPerPixelField = 3,   // 1 byte, per plane
  XMinField = 4,           // the picture window, inclusive
  YMinField = 6,
  XMaxField = 8,
  YMaxField = 10,
  XSizeField = 12,         // resolution
  YSizeField = 14,
  PlanesField = 65,        // 1 byte
  BytesPerLineField = 66,  // decoded bytes of one scan line: the line length and band stride
  PaletteInfoField = 68,
};

// A 16-bit field of a header's bytes, taken as signed.
inline int16_t HeaderWordOf(const uint8_t* Header, PcxField Field) {
  return static_cast<int16_t>(Header[Field] | (Header[Field + 1] << 8));
}

#endif
