// The pictures that the benchmarks decode, made by the project's own PCX writer, so that every
// machine measures the same bytes.
#ifndef PCXVIEW_BENCH_BENCH_PICTURES_H
#define PCXVIEW_BENCH_BENCH_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

struct BenchPicture {
  std::string Name;
  std::vector<uint8_t> File;
};

// "runs": flat bands, nearly every code a run of 63; "noise": every pixel drawn at random,
// literals and pairs of one; "mixed": stretches of noise between flat ones, as in a drawing
// with texture; "pairs": noise from the top quarter of the palette, every pixel a pair.
std::vector<BenchPicture> BenchPictures();

#endif
