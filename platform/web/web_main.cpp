// The module's entry: the page calls run() once per instance. While the run is suspended
// (a key, a retrace), Asyncify keeps the call stack in UnwoundStack.
#include <stdint.h>

#include "viewer/viewer_run.h"

namespace {
alignas(8) uint8_t UnwoundStack[4096];
}

extern "C" {

__attribute__((export_name("run"))) void Run() { ViewerRun(); }

// Where the page's Asyncify glue keeps the stack, and how much room it has.
__attribute__((export_name("unwound_stack"))) uint8_t* UnwoundStackStart() {
  return UnwoundStack;
}
__attribute__((export_name("unwound_stack_bytes"))) uint32_t UnwoundStackBytes() {
  return sizeof UnwoundStack;
}
}
