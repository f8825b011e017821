// Writes the fuzzers' first corpus into the folder given: the test fixtures, the bench
// pictures and the sample.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/bench_pictures.h"
#include "tests/scenario/hostile_pictures.h"

namespace {

// The stream is a temporary, so the file is flushed and closed when this statement ends; binary
// mode keeps line-end bytes as they are.
void Write(const std::string& Path, const std::vector<uint8_t>& File) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(File.data()), static_cast<std::streamsize>(File.size()));
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  const std::string Folder = Argv[1];
  for (const HostilePicture& P : HostilePictures()) Write(Folder + "/" + P.Name + ".pcx", P.File);
  // The prefix keeps a bench picture from overwriting a hostile one of the same name.
  for (const BenchPicture& P : BenchPictures()) Write(Folder + "/bench_" + P.Name + ".pcx", P.File);
  std::ifstream Sample(SAMPLE_PICTURE, std::ios::binary);
  const std::vector<uint8_t> File{std::istreambuf_iterator<char>(Sample), {}};
  // A sample that cannot be opened yields no bytes either, so one test covers both; the other
  // seeds are written by then.
  if (File.empty()) {
    std::fprintf(stderr, "make_seeds: cannot read %s\n", SAMPLE_PICTURE);
    return 1;
  }
  Write(Folder + "/sample.pcx", File);
  return 0;
}
