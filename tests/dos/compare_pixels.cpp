// compare_pixels EXPECTED.PPM SEEN.PPM: both 320 x 200 binary PPM; they agree when every
// component agrees in its top six bits, the VGA DAC's resolution. Prints the first
// difference and the count; exit code 0 when they agree.
#include <cstdio>
#include <vector>

namespace {

bool ReadPpm(const char* Path, std::vector<unsigned char>& Pixels) {
  FILE* In = std::fopen(Path, "rb");
  if (In == nullptr) {
    std::perror(Path);
    return false;
  }
  int Width = 0, Height = 0, Max = 0;
  const bool Ok = std::fscanf(In, "P6 %d %d %d", &Width, &Height, &Max) == 3 && Width == 320 &&
                  Height == 200 && Max == 255 && std::fgetc(In) != EOF;
  Pixels.resize(320 * 200 * 3);
  const bool Whole = Ok && std::fread(Pixels.data(), 1, Pixels.size(), In) == Pixels.size();
  std::fclose(In);
  if (!Whole) std::fprintf(stderr, "%s: not a 320 x 200 PPM with 8-bit components\n", Path);
  return Whole;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: compare_pixels EXPECTED.PPM SEEN.PPM\n");
    return 2;
  }
  std::vector<unsigned char> Expected, Seen;
  if (!ReadPpm(argv[1], Expected) || !ReadPpm(argv[2], Seen)) return 2;
  long Differences = 0;
  for (size_t I = 0; I < Expected.size(); I += 3) {
    bool Same = true;
    for (int K = 0; K < 3; ++K) Same &= (Expected[I + K] >> 2) == (Seen[I + K] >> 2);
    if (Same) continue;
    if (Differences++ == 0)
      std::printf("first difference at x %zu, y %zu: expected %d,%d,%d, seen %d,%d,%d\n",
                  I / 3 % 320, I / 3 / 320, Expected[I], Expected[I + 1], Expected[I + 2],
                  Seen[I], Seen[I + 1], Seen[I + 2]);
  }
  if (Differences > 0) std::printf("%ld of 64000 pixels differ\n", Differences);
  return Differences == 0 ? 0 : 1;
}
