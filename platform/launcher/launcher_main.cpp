// pcxview-open: opens one picture in pcxview, whatever its path. The desktop entry names it.
//
//   pcxview-open [PICTURE]
//
// pcxview's command line splits words at every blank, so a path with one would open the
// default picture. This gives the path to pcxview through the environment and a one-word
// alias of it as the argument; pcxview's DOS open of that word opens the path. The path
// never passes through a shell. A path too long for the program to hold is opened from its
// own folder, by its last part.
//
// With a terminal, this becomes pcxview. Without one (launched from the desktop), it runs
// pcxview, passes its output on and shows a failure's message in a message box, where
// someone sees it. Either way the exit code is pcxview's.
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/host_common/launched_picture.h"
#include "platform/host_common/standard_descriptors.h"
#include "platform/launcher/shown_failure.h"

namespace {

const char ViewerProgram[] = "pcxview";
const int CannotRun = 127;

// pcxview is installed beside this program, and built beside it.
bool FindViewer(char* Path, size_t Size) {
  const ssize_t Length = readlink("/proc/self/exe", Path, Size - 1);
  if (Length <= 0) return false;
  Path[Length] = 0;
  char* Slash = strrchr(Path, '/');
  if (Slash == nullptr || static_cast<size_t>(Slash + 1 - Path) + sizeof ViewerProgram > Size) return false;
  memcpy(Slash + 1, ViewerProgram, sizeof ViewerProgram);
  return access(Path, X_OK) == 0;
}

// The path that pcxview is to open, relative to the folder it runs in: the picture's own,
// when the alias of the whole path would be too long. Null when neither fits.
const char* FitPicture(const char* Picture, char* Alias) {
  if (MakePictureAlias(Picture, Alias)) return Picture;
  const char* Slash = strrchr(Picture, '/');
  if (Slash == nullptr || Slash[1] == 0) return nullptr;
  char Folder[PATH_MAX];
  const size_t Length = Slash == Picture ? 1 : static_cast<size_t>(Slash - Picture);
  if (Length >= sizeof Folder) return nullptr;
  memcpy(Folder, Picture, Length);
  Folder[Length] = 0;
  if (chdir(Folder) != 0 || !MakePictureAlias(Slash + 1, Alias)) return nullptr;
  return Slash + 1;
}

bool HasTerminal() {
  const int Tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Tty < 0) return false;
  close(Tty);
  return true;
}

}  // namespace

int main(int Argc, char** Argv) {
  HoldClosedStandardDescriptors();
  char Viewer[PATH_MAX];
  if (!FindViewer(Viewer, sizeof Viewer)) {
    fprintf(stderr, "pcxview-open: %s is not installed beside it\n", ViewerProgram);
    return CannotRun;
  }
  // As pcxview's own rule: without exactly one picture, the default picture.
  const char* Picture = Argc == 2 && Argv[1][0] != 0 ? Argv[1] : nullptr;
  char Alias[LongestProgramName + 1];
  char* Word = nullptr;
  unsetenv(LaunchedPictureVariable);
  if (Picture != nullptr) {
    if (const char* Opened = FitPicture(Picture, Alias)) {
      setenv(LaunchedPictureVariable, Opened, 1);
      Word = Alias;
    } else {
      // Longer than the program holds: it refuses the name as it refuses any such name.
      Word = strdup(Picture);
      if (Word == nullptr) return CannotRun;
      for (char* C = Word; *C != 0; ++C) {
        if (static_cast<unsigned char>(*C) <= ' ') *C = static_cast<char>(0xFF);
      }
    }
  }
  char* const Args[] = {Viewer, Word, nullptr};
  if (HasTerminal()) {
    execv(Viewer, Args);
    fprintf(stderr, "pcxview-open: cannot run %s\n", Viewer);
    return CannotRun;
  }
  return RunShowingFailure(Args);
}
