// Pictures of the kinds that PCX decoders have been bitten by, each with the outcome it must
// have. They are scenario tests and the fuzzer's first corpus.
#ifndef PCXVIEW_TESTS_SCENARIO_HOSTILE_PICTURES_H
#define PCXVIEW_TESTS_SCENARIO_HOSTILE_PICTURES_H

#include <string>
#include <vector>

#include "tests/scenario/fixtures.h"

struct HostilePicture {
  std::string Name;
  Bytes File;
  int ExitCode;           // 0 shown, 11 refused
  std::string ErrorLine;  // when refused
};

std::vector<HostilePicture> HostilePictures();

extern const char* const NotPcxLine;
extern const char* const NoPaletteLine;

#endif
