// The program that the binary tests run: the build's own, or another machine's build of it
// (make cross-test), named by PCXVIEW_UNDER_TEST and run by the emulator whose words
// PCXVIEW_EMULATOR gives ("qemu-aarch64 -L /usr/aarch64-linux-gnu"). The tests themselves stay
// the host's: they watch the program's system calls, which the emulator makes in the host's
// numbers.
#ifndef PCXVIEW_TESTS_HOST_PROGRAM_UNDER_TEST_H
#define PCXVIEW_TESTS_HOST_PROGRAM_UNDER_TEST_H

#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

inline std::string ProgramUnderTest(const char* Built) {
  const char* Other = getenv("PCXVIEW_UNDER_TEST");
  return Other != nullptr && Other[0] != 0 ? Other : Built;
}

// The words that go before the program's path; none for the build's own.
inline std::vector<std::string> EmulatorWords() {
  std::vector<std::string> Words;
  const char* Emulator = getenv("PCXVIEW_EMULATOR");
  std::istringstream In(Emulator != nullptr ? Emulator : "");
  for (std::string Word; In >> Word;) Words.push_back(Word);
  return Words;
}

#endif
