// Writes the fuzzer's first corpus into the folder given: the test fixtures.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/scenario/hostile_pictures.h"

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  for (const HostilePicture& P : HostilePictures()) {
    std::ofstream(std::string(Argv[1]) + "/" + P.Name + ".pcx", std::ios::binary)
        .write(reinterpret_cast<const char*>(P.File.data()), static_cast<std::streamsize>(P.File.size()));
  }
  return 0;
}
