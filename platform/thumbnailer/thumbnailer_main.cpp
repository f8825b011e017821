// pcxview-thumbnailer -s SIZE [-u URI] INPUT OUTPUT: a file manager's preview of a PCX
// picture. URI is INPUT's, as the file manager knows it: given, the PNG carries it and
// INPUT's modification time as the thumbnail cache's keys.
//
// The very program runs on the picture, headless: its monitor here is the thumbnail writer
// (thumbnail_output.cpp), which takes the frame at the key wait, writes it as OUTPUT and
// answers the key. A picture the program refuses or cannot read ends the run before the key
// wait, with the program's own exit code and error line: no file is written, and the file
// manager shows its generic icon. So does a picture the program would show other than as
// itself (preview_rule.h).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

#include "platform/host/host.h"
#include "platform/host_common/standard_descriptors.h"
#include "platform/thumbnailer/picture_turn.h"
#include "platform/thumbnailer/preview_rule.h"
#include "platform/thumbnailer/thumbnail_output.h"
#include "viewer/viewer_run.h"

namespace {

const int UsageExit = 2;

[[noreturn]] void Usage() {
  fprintf(stderr, "usage: pcxview-thumbnailer -s SIZE [-u URI] INPUT OUTPUT\n");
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

// No picture may make a file manager's thumbnail service swap or hang: the process's memory
// and its CPU time are bounded far above what any picture needs (the band is 34 KB, the
// largest preview 4096 x 3072 bytes and its PNG's rows; a picture takes milliseconds). A
// sanitized build, or valgrind, needs far more address space for itself.
void Bound() {
  const struct rlimit Seconds = {1, 2};  // SIGXCPU after one second, SIGKILL after two
  setrlimit(RLIMIT_CPU, &Seconds);
#if !defined(__SANITIZE_ADDRESS__)
  if (RUNNING_ON_VALGRIND) return;
  const rlim_t Bytes = 256u << 20;
  const struct rlimit Memory = {Bytes, Bytes};
  setrlimit(RLIMIT_AS, &Memory);
#endif
}

}  // namespace

int main(int Argc, char** Argv) {
  Bound();
  if ((Argc != 5 && Argc != 7) || strcmp(Argv[1], "-s") != 0) Usage();
  unsigned Size;
  if (!ParseSize(Argv[2], &Size)) Usage();
  const char* Uri = nullptr;
  if (Argc == 7) {
    if (strcmp(Argv[3], "-u") != 0) Usage();
    Uri = Argv[4];
    Argv += 2;
  }
  HoldClosedStandardDescriptors();

  // The program takes its picture's name from a command line that splits at blanks, and a
  // file manager's paths have blanks, dashes and letters of any script. The picture is
  // opened here and named to the program by its descriptor, a name with none of those.
  const int Picture = open(Argv[3], O_RDONLY);
  if (Picture < 0) {
    fprintf(stderr, "pcxview-thumbnailer: %s: %s\n", Argv[3], strerror(errno));
    return 1;
  }
  // A header cut short, or a file that cannot be read this way, is the program's to refuse.
  uint8_t Header[PcxHeaderBytes];
  if (pread(Picture, Header, sizeof Header, 0) == static_cast<ssize_t>(sizeof Header) &&
      !PreviewShowsPicture(Header)) {
    fprintf(stderr, "pcxview-thumbnailer: %s: not a 320 x 200 picture of 8 bits in one plane\n", Argv[3]);
    return 1;
  }
  struct stat Status;
  if (Uri != nullptr && fstat(Picture, &Status) == 0) {
    ThumbnailOf(Uri, static_cast<long long>(Status.st_mtime));
    TakeTurn(Picture, Uri, static_cast<long long>(Status.st_mtime), Size);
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
