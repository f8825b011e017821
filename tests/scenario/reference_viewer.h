// What a run should show for a picture file, worked out straight from the file format and
// written as plainly as it can be: a window that moves down after every line, a band written
// one pixel at a time. It shares no code with the program's decoder. Every test that needs
// the pixels, palette or report of a file it did not draw by hand judges the run by it.
#ifndef PCXVIEW_TESTS_SCENARIO_REFERENCE_VIEWER_H
#define PCXVIEW_TESTS_SCENARIO_REFERENCE_VIEWER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Expected {
  int ExitCode = 0;            // 0 shown, 11 refused
  std::string ErrorLine;       // row 0 of the text screen when refused
  std::vector<uint8_t> Frame;  // the 64,000 bytes shown, when not refused
  std::array<uint8_t, 768> Dac{};
  std::string ReportValues;    // lines 1 to 7 of the report, as printed
  // A line's codes reached the end of the 4,096-byte window, where the format sets no rule;
  // the frame then follows the program's own: the line ends there, and a run code in the
  // window's last place is left for the next line.
  bool LineOutranWindow = false;
};

// The same into E, whose storage is reused: what a fuzz target calls once an input.
void ExpectedRun(const uint8_t* File, size_t Size, Expected& E);
inline Expected ExpectedRun(const uint8_t* File, size_t Size) {
  Expected E;
  ExpectedRun(File, Size, E);
  return E;
}
inline Expected ExpectedRun(const std::vector<uint8_t>& File) { return ExpectedRun(File.data(), File.size()); }

#endif
