// An indexed PNG of the frame and the DAC, written by libpng (png_file.h). Holds no state.
#include "platform/host_common/png_file.h"

#include <png.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "platform/host_common/whole_transfer.h"

namespace {

// The picture's colours, each once, in the order of first use in the DAC: several entries
// of one colour (a palette's unused tail is often all black) become one.
struct CompactPalette {
  png_color Colours[256];
  unsigned Count;
  uint8_t Slot[256];  // DAC entry to palette index
};

void MakePalette(CompactPalette& Palette, const uint8_t* Indices, size_t Pixels, const DacEntry* Dac) {
  bool Used[256] = {};
  for (size_t I = 0; I < Pixels; ++I) Used[Indices[I]] = true;
  Palette.Count = 0;
  for (unsigned Entry = 0; Entry < 256; ++Entry) {
    Palette.Slot[Entry] = 0;
    if (!Used[Entry]) continue;
    const png_color Colour = {DacTo8Bit(Dac[Entry].Red), DacTo8Bit(Dac[Entry].Green), DacTo8Bit(Dac[Entry].Blue)};
    unsigned Same = 0;
    while (Same < Palette.Count && memcmp(&Palette.Colours[Same], &Colour, sizeof Colour) != 0) ++Same;
    if (Same == Palette.Count) Palette.Colours[Palette.Count++] = Colour;
    Palette.Slot[Entry] = static_cast<uint8_t>(Same);
  }
}

// The fewest bits a palette index of Count colours fits in.
int BitDepth(unsigned Count) {
  if (Count <= 2) return 1;
  if (Count <= 4) return 2;
  if (Count <= 16) return 4;
  return 8;
}

// The file as libpng hands it over, piece by piece (a chunk's length, type, data and check
// apart), gathered in memory and written with one call at the end: one system call for the
// whole file instead of some eighty.
struct Output {
  uint8_t* Bytes;
  size_t Count, Room;
};

void WriteData(png_structp Png, png_bytep Bytes, size_t Count) {
  Output* To = static_cast<Output*>(png_get_io_ptr(Png));
  if (Count > To->Room - To->Count) {
    size_t Room = To->Room < 4096 ? 4096 : To->Room;
    while (Count > Room - To->Count) {
      if (Room > SIZE_MAX / 2) png_error(Png, "out of memory");
      Room *= 2;
    }
    uint8_t* Grown = static_cast<uint8_t*>(realloc(To->Bytes, Room));
    if (Grown == nullptr) png_error(Png, "out of memory");
    To->Bytes = Grown;
    To->Room = Room;
  }
  memcpy(To->Bytes + To->Count, Bytes, Count);
  To->Count += Count;
}

void FlushData(png_structp) {}

// libpng's messages are not the user's business: a failure is reported by the caller.
void IgnoreMessage(png_structp, png_const_charp) {}
void StopOnError(png_structp Png, png_const_charp) { png_longjmp(Png, 1); }

}  // namespace

bool WriteIndexedPng(int Fd, const uint8_t* Indices, unsigned Width, unsigned Height, const DacEntry* Dac,
                     PngCompression Compression, const PngText* Texts, unsigned TextCount) {
  if (Width == 0 || Height == 0) return false;
  CompactPalette Palette;
  MakePalette(Palette, Indices, static_cast<size_t>(Width) * Height, Dac);
  uint8_t* Row = static_cast<uint8_t*>(malloc(Width));
  if (Row == nullptr) return false;
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreMessage);
  png_infop Info = Png ? png_create_info_struct(Png) : nullptr;
  Output To = {nullptr, 0, 0};  // changed by libpng's calls only, through its address
  volatile bool Written = false;  // set after setjmp
  if (Info != nullptr && setjmp(png_jmpbuf(Png)) == 0) {
    png_set_write_fn(Png, &To, WriteData, FlushData);
    png_set_IHDR(Png, Info, Width, Height, BitDepth(Palette.Count), PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(Png, Info, Palette.Colours, static_cast<int>(Palette.Count));
    // Indices compress best unfiltered: a filter's differences of indices mean nothing.
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(Png, Compression == PngCompression::Fastest ? 1 : 9);
    for (unsigned I = 0; I < TextCount; ++I) {
      png_text Chunk = {};
      Chunk.compression = PNG_TEXT_COMPRESSION_NONE;
      Chunk.key = const_cast<char*>(Texts[I].Key);  // copied by libpng, never written
      Chunk.text = const_cast<char*>(Texts[I].Text);
      Chunk.text_length = strlen(Texts[I].Text);
      png_set_text(Png, Info, &Chunk, 1);
    }
    png_write_info(Png, Info);
    png_set_packing(Png);  // a byte an index in Row, packed by libpng when the depth is less
    for (unsigned Y = 0; Y < Height; ++Y) {
      const uint8_t* Source = Indices + static_cast<size_t>(Y) * Width;
      for (unsigned X = 0; X < Width; ++X) Row[X] = Palette.Slot[Source[X]];
      png_write_row(Png, Row);
    }
    png_write_end(Png, nullptr);
    Written = true;
  }
  png_destroy_write_struct(&Png, &Info);
  free(Row);
  if (Written && !WriteWhole(Fd, To.Bytes, To.Count)) Written = false;
  free(To.Bytes);
  return Written;
}
