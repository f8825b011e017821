// Writes the benchmarks' pictures as NAME.pcx into a folder, for the programs compared.
//
//   write_bench_pictures FOLDER
#include <cstdio>
#include <string>

#include "bench/bench_pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_bench_pictures FOLDER\n");
    return 2;
  }
  for (const BenchPicture& Picture : BenchPictures()) {
    const std::string Path = std::string(argv[1]) + "/" + Picture.Name + ".pcx";
    FILE* Out = std::fopen(Path.c_str(), "wb");
    if (Out == nullptr || std::fwrite(Picture.File.data(), 1, Picture.File.size(), Out) != Picture.File.size() ||
        std::fclose(Out) != 0) {
      std::perror(Path.c_str());
      return 1;
    }
  }
  return 0;
}
