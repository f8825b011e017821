// The program's decoder in process against SDL2_image's PCX loader, on the same bytes in
// memory. Ours runs as the viewer runs it (the header, the palette, the band decoder with its
// 200 window reads and two band copies), on a platform that reads from memory; SDL2_image's
// makes a surface of the picture. Before timing, both must give the same pixels.
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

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

// Google Benchmark's rows as they come, and each decoder's time per picture kept: the
// repetitions' median where there are repetitions, else the one run.
class Figures : public benchmark::ConsoleReporter {
 public:
  explicit Figures(OutputOptions Options) : ConsoleReporter(Options) {}
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs) {
      if (R.error_occurred) continue;
      const bool Median = R.run_type == Run::RT_Aggregate && R.aggregate_name == "median";
      if (!Median && R.run_type != Run::RT_Iteration) continue;
      const double Microseconds = R.GetAdjustedRealTime() * 1e6 / benchmark::GetTimeUnitMultiplier(R.time_unit);
      Seconds& Kept = Times[R.run_name.function_name];
      if (Median || !Kept.Median) Kept = {Microseconds, Median};
    }
  }
  struct Seconds {
    double Microseconds = 0;
    bool Median = false;
  };
  std::map<std::string, Seconds> Times;  // by the benchmark's name, "pcxview/runs"
};

std::string MachineLoad() {
  char Averages[64] = "unknown";
  if (FILE* Load = std::fopen("/proc/loadavg", "r")) {
    double One, Five, Fifteen;
    if (std::fscanf(Load, "%lf %lf %lf", &One, &Five, &Fifteen) == 3) {
      std::snprintf(Averages, sizeof Averages, "%.2f %.2f %.2f", One, Five, Fifteen);
    }
    std::fclose(Load);
  }
  cpu_set_t Cores;
  const int Count = sched_getaffinity(0, sizeof Cores, &Cores) == 0 ? CPU_COUNT(&Cores) : 0;
  return std::string("load average ") + Averages + " on " + std::to_string(Count) + " cores";
}

// The decoder's budget: at least this many times as fast as SDL2_image's on every picture.
constexpr double LeastRatio = 3.5;

// Each picture's two times and their ratio, then the budget: the end of the bench, as the
// README quotes it. Returns the exit status, 1 when a picture misses the budget.
int PrintRatios(const std::vector<BenchPicture>& Pictures, const Figures& Report) {
  bool AnyMedian = false;
  for (const auto& Time : Report.Times) AnyMedian |= Time.second.Median;
  std::printf("\ndecoder: pcxview against SDL2_image's PCX loader, %s, µs\n",
              AnyMedian ? "the median of the repetitions" : "one run each");
  std::printf("%-12s %12s %12s %8s\n", "picture", "pcxview", "SDL2_image", "ratio");
  int Missed = 0;
  std::string Verdicts;
  for (const BenchPicture& Picture : Pictures) {
    const auto Ours = Report.Times.find("pcxview/" + Picture.Name);
    const auto Theirs = Report.Times.find("SDL2_image/" + Picture.Name);
    if (Ours == Report.Times.end() || Theirs == Report.Times.end()) continue;  // filtered out
    const double Ratio = Theirs->second.Microseconds / Ours->second.Microseconds;
    std::printf("%-12s %12.1f %12.1f %7.1f×\n", Picture.Name.c_str(), Ours->second.Microseconds,
                Theirs->second.Microseconds, Ratio);
    const bool Held = Ratio >= LeastRatio;
    Missed += Held ? 0 : 1;
    char Line[160];
    std::snprintf(Line, sizeof Line, "  %-8s %s, times as fast as SDL2_image: %.1f (budget: at least %.1f)\n",
                  Held ? "ok" : "MISSED", Picture.Name.c_str(), Ratio, LeastRatio);
    Verdicts += Line;
  }
  std::printf("decoder: figures against their budgets\n%s", Verdicts.c_str());
  if (Missed) {
    std::printf("decoder: %d budget%s missed (%s)\n", Missed, Missed == 1 ? "" : "s", MachineLoad().c_str());
  } else {
    std::printf("decoder: every budget held (%s)\n", MachineLoad().c_str());
  }
  return Missed ? 1 : 0;
}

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
  Figures Report(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                       : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&Report);
  benchmark::Shutdown();
  std::fflush(stdout);
  return PrintRatios(Pictures, Report);
}
