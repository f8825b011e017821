// pcxview-thumbnailer -s SIZE INPUT OUTPUT: a file manager's preview of a PCX picture.
//
// The very program runs on the picture, headless: its monitor here is the thumbnail writer
// (thumbnail_output.cpp), which takes the frame at the key wait, writes it as OUTPUT and
// answers the key. A picture the program refuses or cannot read ends the run before the key
// wait, with the program's own exit code and error line: no file is written, and the file
// manager shows its generic icon.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/host/host.h"
#include "platform/host_common/standard_descriptors.h"
#include "platform/thumbnailer/thumbnail_output.h"
#include "viewer/viewer_run.h"

namespace {

const int UsageExit = 2;

[[noreturn]] void Usage() {
  fprintf(stderr, "usage: pcxview-thumbnailer -s SIZE INPUT OUTPUT\n");
  _exit(UsageExit);
}

// A size in pixels, 1 to ThumbnailMaxSize, in decimal digits only.
bool ParseSize(const char* Text, unsigned* Size) {
  unsigned Value = 0;
  if (*Text == 0) return false;
  for (; *Text != 0; ++Text) {
    if (*Text < '0' || *Text > '9') return false;
    Value = Value * 10 + static_cast<unsigned>(*Text - '0');
    if (Value > ThumbnailMaxSize) return false;
  }
  *Size = Value;
  return Value > 0;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 5 || strcmp(Argv[1], "-s") != 0) Usage();
  unsigned Size;
  if (!ParseSize(Argv[2], &Size)) Usage();
  HoldClosedStandardDescriptors();

  // The program takes its picture's name from a command line that splits at blanks, and a
  // file manager's paths have blanks, dashes and letters of any script. The picture is
  // opened here and named to the program by its descriptor, a name with none of those.
  const int Picture = open(Argv[3], O_RDONLY);
  if (Picture < 0) {
    fprintf(stderr, "pcxview-thumbnailer: %s: %s\n", Argv[3], strerror(errno));
    return 1;
  }
  char Name[32];
  snprintf(Name, sizeof Name, "/proc/self/fd/%d", Picture);

  // The report the program prints after the key is no business of a file manager's.
  const int Null = open("/dev/null", O_WRONLY);
  if (Null < 0 || dup2(Null, 1) < 0) return 1;
  close(Null);

  ThumbnailTo(Argv[4], Size);
  char Program[] = "pcxview";
  char* ProgramArgv[] = {Program, Name, nullptr};
  HostSetCommandLine(2, ProgramArgv);
  ViewerRun();
}
