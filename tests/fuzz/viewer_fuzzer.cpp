// The whole program on the recording double, with the fuzzer's bytes as the picture file.
//
// Each input runs in this process from a fresh start. The program is linked in as one object
// whose writable sections are renamed to pcxview_data and pcxview_bss, so the linker marks
// their bounds; they are copied once, before the first run, and copied back before each run.
// That is every module variable of the program, since the program allocates nothing but the
// band buffer, which the double gives and takes back. Forking per input would be just as
// fresh, but the child's coverage would never reach the fuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/double/platform_double.h"
#include "tests/scenario/reference_viewer.h"

extern "C" {
extern uint8_t __start_pcxview_data[], __stop_pcxview_data[];
extern uint8_t __start_pcxview_bss[], __stop_pcxview_bss[];
}

namespace {

struct Section {
  uint8_t* Start;
  uint8_t* Stop;
  std::vector<uint8_t> Saved;
};
Section Sections[] = {{__start_pcxview_data, __stop_pcxview_data, {}},
                      {__start_pcxview_bss, __stop_pcxview_bss, {}}};

// The sections hold AddressSanitizer's red zones between the variables: copied byte by byte,
// out of the sanitizer's sight, since no variable is being touched through them.
__attribute__((no_sanitize("address"))) void CopyBytes(volatile uint8_t* To, const volatile uint8_t* From,
                                                       size_t Count) {
  for (size_t I = 0; I < Count; ++I) To[I] = From[I];
}

void ResetProgram() {
  for (Section& S : Sections) {
    const size_t Size = static_cast<size_t>(S.Stop - S.Start);
    if (S.Saved.empty()) {
      S.Saved.resize(Size);
      CopyBytes(S.Saved.data(), S.Start, Size);
    } else {
      CopyBytes(S.Start, S.Saved.data(), Size);
    }
  }
}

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
  S.Files["Pic002.Pcx"] = std::vector<uint8_t>(Data, Data + Size);
  const RunRecord R = RunInProcess(S, ResetProgram);
  const Expected E = ExpectedRun(S.Files["Pic002.Pcx"]);

  Require(R.Ending == EndedByExit, "the run did not end by its exit (ending " + std::to_string(R.Ending) + ")");
  Require(R.ExitCode == E.ExitCode, "exit code " + std::to_string(R.ExitCode) + ", expected " +
                                        std::to_string(E.ExitCode));
  int Allocations = 0;
  for (const Event& Ev : R.Events) {
    if (Ev.Kind == Call::Read) Require(Ev.Count <= 4096, "a read of " + std::to_string(Ev.Count) + " bytes");
    if (Ev.Kind == Call::FrameBufferWrite) {
      Require(Ev.Offset + Ev.Count <= 64000, "a frame buffer write past the picture");
    }
    if (Ev.Kind == Call::HeapAllocate) {
      Require(Ev.Size == 34001, "an allocation of " + std::to_string(Ev.Size) + " bytes");
      ++Allocations;
    }
  }
  Require(Allocations == 1, "not exactly one allocation");

  if (E.ExitCode != 0) {
    Require(R.ScreenRow(0) == E.ErrorLine, "error line '" + R.ScreenRow(0) + "'");
    Require(R.Output.empty(), "output after a refusal");
    return 0;
  }
  Require(R.Output == E.ReportValues + "12:34:56:78\r\n12:34:56:79\r\n", "report:\n" + R.Output);
  Require(R.Dac == E.Dac, "the DAC differs from the file's palette");
  Require(std::equal(E.Frame.begin(), E.Frame.end(), R.VideoMemory.begin()), "the frame differs");
  Require(R.Of(Call::FrameBufferWrite).size() == 2, "not two band copies");
  return 0;
}
