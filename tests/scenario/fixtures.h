// Pictures for the scenario tests, made with the project's own PCX writer.
#ifndef PCXVIEW_TESTS_SCENARIO_FIXTURES_H
#define PCXVIEW_TESTS_SCENARIO_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/double/platform_double.h"
#include "tools/pcx_writer.h"

using Bytes = std::vector<uint8_t>;

// 320 x 200 with every kind of code: literals, runs of every length, values from C0h up.
PcxPicture TestPicture();
// Palette entry i is (i, 255 - i, i * 7 mod 256).
std::array<uint8_t, 768> TestPalette();

// Header, encoded data and palette put together by hand.
Bytes Assemble(const PcxHeaderFields& Header, const Bytes& Data, const std::array<uint8_t, 768>& Palette);
// The picture written as a file named Pic002.Pcx, with the given command tail.
Scenario ScenarioFor(const Bytes& File, const std::string& Tail = "");

// The 64,000 bytes of the frame buffer after the run.
Bytes Frame(const RunRecord& R);
// The expected frame of a well-formed 320-wide picture: its pixels.
Bytes PixelsOf(const PcxPicture& P);
// The expected DAC: each 8-bit component shifted right by 2.
std::array<uint8_t, 768> DacOf(const std::array<uint8_t, 768>& Palette);

// Opens /dev/null in place of any of stdin, stdout and stderr that the test was started
// without, so that the pipes it makes for a program never take those numbers: a child's
// dup2 onto 0, 1 and 2 followed by closing the pipe's ends would then close them.
void OpenClosedStandardStreams();

#endif
