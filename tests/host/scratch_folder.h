// A scratch folder for one test, in $TMPDIR when it is set (a package build sets it to a
// folder of the build's own), else in /tmp.
#ifndef PCXVIEW_TESTS_HOST_SCRATCH_FOLDER_H
#define PCXVIEW_TESTS_HOST_SCRATCH_FOLDER_H

#include <stdlib.h>

#include <string>
#include <vector>

// "" when it cannot be made.
inline std::string MakeScratchFolder(const char* Name) {
  const char* Base = getenv("TMPDIR");
  const std::string Template =
      std::string(Base != nullptr && Base[0] != 0 ? Base : "/tmp") + "/pcxview-" + Name + "-XXXXXX";
  std::vector<char> Path(Template.begin(), Template.end());
  Path.push_back(0);
  return mkdtemp(Path.data()) != nullptr ? std::string(Path.data()) : std::string();
}

#endif
