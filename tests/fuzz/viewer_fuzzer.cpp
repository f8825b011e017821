// The whole program on the recording double, with the fuzzer's bytes as the picture file.
//
// Each input runs in this process from a fresh start (see program_state.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/double/platform_double.h"
#include "platform/memory/program_state.h"
#include "tests/scenario/reference_viewer.h"

namespace {

[[noreturn]] void Fail(const std::string& What) {
  std::fprintf(stderr, "viewer_fuzzer: %s\n", What.c_str());
  std::abort();
}

void Require(bool Holds, const std::string& What) {
  if (!Holds) Fail(What);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  Scenario S;
  // The scenario names no picture, so the run looks for this default name. An input of no bytes
  // still makes a file, an empty one.
  S.Files["Pic002.Pcx"] = std::vector<uint8_t>(Data, Data + Size);
  // ResetProgram saves the program's variables on its first call and restores them on later ones,
  // so that first call must come before anything has changed them.
  const RunRecord R = RunInProcess(S, ResetProgram);
  const Expected E = ExpectedRun(S.Files["Pic002.Pcx"]);

  Require(R.Ending == EndedByExit, "the run did not end by its exit (ending " + std::to_string(R.Ending) + ")");
  Require(R.ExitCode == E.ExitCode, "exit code " + std::to_string(R.ExitCode) + ", expected " +
                                        std::to_string(E.ExitCode));
  int Allocations = 0;
  for (const Event& Ev : R.Events) {
    if (Ev.Kind == Call::Read) Require(Ev.Count <= 4096, "a read of " + std::to_string(Ev.Count) + " bytes");
    if (Ev.Kind == Call::FrameBufferWrite) {
      // The sum is one past the last byte written: 63999 + 1 passes, 64000 + 1 fails.
      Require(Ev.Offset + Ev.Count <= 64000, "a frame buffer write past the picture");
    }
    if (Ev.Kind == Call::HeapAllocate) {
      Require(Ev.Size == 34001, "an allocation of " + std::to_string(Ev.Size) + " bytes");
      ++Allocations;
    }
  }
  // Checked ahead of the refusal branch, so a refused picture too must have made its one
  // allocation.
  Require(Allocations == 1, "not exactly one allocation");

  if (E.ExitCode != 0) {
    Require(R.ScreenRow(0) == E.ErrorLine, "error line '" + R.ScreenRow(0) + "'");
    Require(R.Output.empty(), "output after a refusal");
    return 0;
  }
  // The two times are fixed text, so the run's clock must read the same for every input.
  Require(R.Output == E.ReportValues + "12:34:56:78\r\n12:34:56:79\r\n", "report:\n" + R.Output);
  Require(R.Dac == E.Dac, "the DAC differs from the file's palette");
  // Compares only as many bytes as the model's frame has; video memory after them is not looked
  // at.
  Require(std::equal(E.Frame.begin(), E.Frame.end(), R.VideoMemory.begin()), "the frame differs");
  Require(R.Of(Call::FrameBufferWrite).size() == 2, "not two band copies");
  return 0;
}
