// When a GoogleTest case may be skipped (tests/skips.py says the rules, docs/development.md
// more): a program that scripts/setup.sh installs, missing here, is a skip that names it on a
// developer's machine and a failure under CI=true, where the setup ran; a program installed
// but refused here is a skip everywhere (GTEST_SKIP() << why).
#ifndef PCXVIEW_TESTS_SKIPS_H
#define PCXVIEW_TESTS_SKIPS_H

#include <cstdlib>
#include <strings.h>
#include <string>

inline bool UnderCi() {
  const char* Ci = std::getenv("CI");
  return Ci != nullptr && strcasecmp(Ci, "true") == 0;
}

inline bool ProgramInstalled(const std::string& Program) {
  return std::system(("command -v '" + Program + "' >/dev/null 2>&1").c_str()) == 0;
}

// In a TEST body: ends the case unless Program is on PATH, as the rules above say.
#define REQUIRE_PROGRAM(Program)                                                                   \
  do {                                                                                             \
    if (!ProgramInstalled(Program)) {                                                              \
      if (UnderCi())                                                                               \
        FAIL() << (Program) << " is not installed (scripts/setup.sh test installs it), and under " \
               << "CI=true the setup must have installed it";                                     \
      GTEST_SKIP() << (Program) << " is not installed (scripts/setup.sh test installs it)";       \
    }                                                                                              \
  } while (0)

#endif
