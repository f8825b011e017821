#include "platform/memory/program_state.h"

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

// The sections hold AddressSanitizer's red zones between the variables: copied out of the
// sanitizer's sight, since no variable is being touched through them. About 20 KB before every
// input: a word at a time.
__attribute__((no_sanitize("address"))) void CopyBytes(uint8_t* To, const uint8_t* From, size_t Count) {
  size_t I = 0;
  for (; I + 8 <= Count; I += 8) {
    uint64_t Word;
    __builtin_memcpy(&Word, From + I, 8);
    *reinterpret_cast<volatile uint64_t*>(To + I) = Word;
  }
  for (; I < Count; ++I) *reinterpret_cast<volatile uint8_t*>(To + I) = From[I];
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
