// The Linux process around the program.
#include <signal.h>

#include "platform/host/host.h"
#include "platform/host_common/standard_descriptors.h"
#include "viewer/viewer_run.h"

int main(int Argc, char** Argv) {
  HoldClosedStandardDescriptors();
  // A closed pipe on stdout is a failed write with a code, not a silent death.
  signal(SIGPIPE, SIG_IGN);
  HostTakeLaunchedPicture();
  HostSetCommandLine(Argc, Argv);
  ViewerRun();
}
