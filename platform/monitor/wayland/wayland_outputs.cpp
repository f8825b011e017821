// The Wayland view's outputs (wayland_outputs.h). Owns the outputs' proxies.
#include "platform/monitor/wayland/wayland_outputs.h"

namespace {

// Records the scale, current mode and entered state of up to 16 outputs, and derives from them the
// scale and logical size for the window. Each listener's data points at its output's array slot,
// so an entry that moves must have that pointer moved too. Until events arrive an output counts as
// scale 1 with no mode.
struct Output {
  wl_output* Proxy;
  uint32_t Name;
  int Scale, ModeWidth, ModeHeight;
  bool Entered;
};
Output Outputs[16];
int OutputCount;

void OnGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {}
void OnMode(void* Data, wl_output*, uint32_t Flags, int32_t Width, int32_t Height, int32_t) {
  if (!(Flags & WL_OUTPUT_MODE_CURRENT)) return;
  auto* Out = static_cast<Output*>(Data);
  Out->ModeWidth = Width;
  Out->ModeHeight = Height;
}
void OnDone(void*, wl_output*) {}
// Keeps Scale at 1 or more, as OutputsLogicalSize divides by it.
void OnScale(void* Data, wl_output*, int32_t Factor) { static_cast<Output*>(Data)->Scale = Factor > 0 ? Factor : 1; }
void OnName(void*, wl_output*, const char*) {}
const wl_output_listener OutputListener = {OnGeometry, OnMode, OnDone, OnScale, OnName, OnName};

}  // namespace

void OutputsAdd(wl_output* Proxy, uint32_t Name) {
  // An output beyond the array is dropped at once; OutputsRemove later finds no such name and does
  // nothing.
  if (OutputCount == static_cast<int>(sizeof Outputs / sizeof Outputs[0])) {
    wl_output_destroy(Proxy);
    return;
  }
  Output& Out = Outputs[OutputCount++];
  Out = Output{Proxy, Name, 1, 0, 0, false};
  wl_output_add_listener(Proxy, &OutputListener, &Out);
}

void OutputsRemove(uint32_t Name) {
  for (int I = 0; I < OutputCount; ++I) {
    if (Outputs[I].Name != Name) continue;
    wl_output_destroy(Outputs[I].Proxy);
    // The last one moves into its place, its listener's data with it.
    if (I != OutputCount - 1) {
      Outputs[I] = Outputs[OutputCount - 1];
      wl_proxy_set_user_data(reinterpret_cast<wl_proxy*>(Outputs[I].Proxy), &Outputs[I]);
    }
    --OutputCount;
    return;
  }
}

int OutputsEntered(wl_output* Proxy, bool Entered) {
  for (int I = 0; I < OutputCount; ++I)
    if (Outputs[I].Proxy == Proxy) Outputs[I].Entered = Entered;
  return OutputsScale();
}

// The largest scale among entered outputs, else among all known. With outputs of scale 1 and 2, a
// window on the first gets 1, and one on neither gets 2.
int OutputsScale() {
  int OnIt = 0, Any = 1;
  for (int I = 0; I < OutputCount; ++I) {
    if (Outputs[I].Entered && Outputs[I].Scale > OnIt) OnIt = Outputs[I].Scale;
    if (Outputs[I].Scale > Any) Any = Outputs[I].Scale;
  }
  return OnIt > 0 ? OnIt : Any;
}

// Takes the first entered output with a mode, else the first with one: 3840 x 2160 at scale 2
// gives 1920 x 1080. With no mode known, the caller's values stay as they were.
void OutputsLogicalSize(int* Width, int* Height) {
  const Output* Chosen = nullptr;
  for (int I = 0; I < OutputCount; ++I)
    if (Outputs[I].ModeWidth > 0 && (Chosen == nullptr || (Outputs[I].Entered && !Chosen->Entered)))
      Chosen = &Outputs[I];
  if (Chosen == nullptr) return;
  *Width = Chosen->ModeWidth / Chosen->Scale;
  *Height = Chosen->ModeHeight / Chosen->Scale;
}
