// The fuzz target without the fuzzer: each file named, and each file of each folder named,
// run once through LLVMFuzzerTestOneInput, as the fuzzer's own replay (-runs=0) runs them.
// A wrong outcome aborts inside the target, naming what differs; the input is named first.
// Ends with the number of inputs run.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {

// The files of Path: itself, or those of the folder in name order.
std::vector<std::string> InputsOf(const std::string& Path) {
  struct stat Info {};
  if (stat(Path.c_str(), &Info) != 0) return {};
  if (!S_ISDIR(Info.st_mode)) return {Path};
  std::vector<std::string> Files;
  if (DIR* Folder = opendir(Path.c_str())) {
    while (const dirent* Entry = readdir(Folder)) {
      const std::string Name = Entry->d_name;
      if (Name != "." && Name != "..") Files.push_back(Path + "/" + Name);
    }
    closedir(Folder);
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

}  // namespace

int main(int Argc, char** Argv) {
  long Runs = 0;
  for (int I = 1; I < Argc; ++I) {
    struct stat Info {};
    if (stat(Argv[I], &Info) != 0) {
      std::fprintf(stderr, "replay: %s cannot be read\n", Argv[I]);
      return 2;
    }
    for (const std::string& File : InputsOf(Argv[I])) {
      std::ifstream In(File, std::ios::binary);
      if (!In) {
        std::fprintf(stderr, "replay: %s cannot be read\n", File.c_str());
        return 2;
      }
      const std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
      std::fprintf(stderr, "replay: %s\n", File.c_str());
      LLVMFuzzerTestOneInput(Bytes.data(), Bytes.size());
      ++Runs;
    }
  }
  std::printf("replay: %ld inputs, each as the model expects\n", Runs);
  return Runs > 0 ? 0 : 1;
}
