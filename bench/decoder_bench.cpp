// The program's decoder in process against SDL2_image's PCX loader, on the same bytes in
// memory. Ours runs as the viewer runs it (the header, the palette, the band decoder with its
// 200 window reads and two band copies), on a platform that reads from memory; SDL2_image's
// makes a surface of the picture. Before timing, both must give the same pixels.
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "bench/bench_pictures.h"
#include "platform/memory/memory_platform.h"
#include "platform/platform.h"
#include "viewer/band_decoder.h"
#include "viewer/palette_loader.h"
#include "viewer/picture.h"

namespace {

void DecodeOurs(const std::vector<uint8_t>& File) {
  UseMemoryFile(File.data(), File.size());
  OpenPicture();
  ReadPalette();
  DecodeImage();
  ClosePicture();
}

SDL_Surface* DecodeSdl(const std::vector<uint8_t>& File) {
  SDL_RWops* Bytes = SDL_RWFromConstMem(File.data(), static_cast<int>(File.size()));
  SDL_Surface* Picture = IMG_LoadPCX_RW(Bytes);
  SDL_RWclose(Bytes);
  return Picture;
}

bool SamePixels(const BenchPicture& Picture) {
  DecodeOurs(Picture.File);
  SDL_Surface* Theirs = DecodeSdl(Picture.File);
  bool Same = Theirs != nullptr && Theirs->w == 320 && Theirs->h == 200 && Theirs->format->BytesPerPixel == 1;
  for (int Y = 0; Same && Y < 200; ++Y) {
    Same = std::memcmp(static_cast<const uint8_t*>(Theirs->pixels) + Y * Theirs->pitch, MemoryFrame() + Y * 320, 320) == 0;
  }
  SDL_FreeSurface(Theirs);
  if (!Same) std::fprintf(stderr, "%s: the two decoders disagree\n", Picture.Name.c_str());
  return Same;
}

void Ours(benchmark::State& State, const std::vector<uint8_t>& File) {
  for (auto _ : State) {
    DecodeOurs(File);
    benchmark::DoNotOptimize(MemoryFrame()[0]);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * File.size()));
}

void Sdl(benchmark::State& State, const std::vector<uint8_t>& File) {
  for (auto _ : State) {
    SDL_Surface* Picture = DecodeSdl(File);
    benchmark::DoNotOptimize(Picture);
    SDL_FreeSurface(Picture);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * File.size()));
}

// What any decoder that works as this one does spends, whatever the codes: the 64,000
// pixels stored into the band (here in one fill of each band, the cheapest way there is),
// and each band copied to the frame. No decoder's figure can be less; it shows how much of
// a cheap picture's time is this.
void StoresAndCopies(benchmark::State& State) {
  uint8_t Value = 0;
  for (auto _ : State) {
    for (uint16_t Band = 0; Band < BandCount; ++Band) {
      std::memset(BandBuffer, Value++, BandCopyBytes);
      benchmark::ClobberMemory();
      FrameBufferWrite(static_cast<uint16_t>(Band * BandCopyBytes), BandBuffer, BandCopyBytes);
    }
  }
}

// The machine's figures move from one run to the next, most of all SDL2_image's; the least
// of several repetitions is each decoder at its best.
double Least(const std::vector<double>& Times) { return *std::min_element(Times.begin(), Times.end()); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<BenchPicture> Pictures = BenchPictures();
  std::ifstream Sample(SAMPLE_PICTURE, std::ios::binary);
  Pictures.push_back({"sample", std::vector<uint8_t>(std::istreambuf_iterator<char>(Sample), {})});

  AllocBand();
  for (const BenchPicture& Picture : Pictures) {
    if (!SamePixels(Picture)) return 1;
    benchmark::RegisterBenchmark(("pcxview/" + Picture.Name).c_str(), Ours, Picture.File)
        ->ComputeStatistics("min", Least);
    benchmark::RegisterBenchmark(("SDL2_image/" + Picture.Name).c_str(), Sdl, Picture.File)
        ->ComputeStatistics("min", Least);
  }
  benchmark::RegisterBenchmark("floor/stores_and_copies", StoresAndCopies)->ComputeStatistics("min", Least);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
