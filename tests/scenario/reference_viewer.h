// What a run should show for a picture file, worked out straight from the file format:
// the frame, the DAC and the outcome, without the program's window and band code. Used to
// judge hostile and fuzzed pictures, where a hand-written expectation would be guesswork.
#ifndef PCXVIEW_TESTS_SCENARIO_REFERENCE_VIEWER_H
#define PCXVIEW_TESTS_SCENARIO_REFERENCE_VIEWER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Expected {
  int ExitCode = 0;        // 0 shown, 11 refused
  std::string ErrorLine;   // row 0 of the text screen when refused
  std::vector<uint8_t> Frame;  // 64,000 bytes, when FrameKnown
  bool FrameKnown = false;     // false when a line's codes run past the 4,096-byte window
  std::array<uint8_t, 768> Dac{};
  std::string ReportValues;    // lines 1 to 7 of the report, as printed
};

Expected ExpectedRun(const std::vector<uint8_t>& File);

#endif
