#include "tests/fuzz/program_state.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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

}  // namespace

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
