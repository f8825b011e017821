// The thumbnail writer in the place of pcxview-monitor's link: it shows nothing while the
// program draws, and at the key wait writes what the emulated VGA shows as a PNG, then lets
// the program go on as if a key had been pressed. A failed write leaves no new file behind
// (and an output that was there empty) and ends the run with exit code 1.
#include "platform/thumbnailer/thumbnail_output.h"
#include "platform/thumbnailer/picture_turn.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/vga_output.h"
#include "platform/host_common/confinement.h"
#include "platform/host_common/png_file.h"

namespace {

const char* OutputPath;
// The VGA's memory, handed over at the mode set.
const DacEntry* Dac;
const uint8_t* Frame;
unsigned OutputWidth, OutputHeight;

const uint8_t FailedExit = 1;

// Thumb::URI and Thumb::MTime, once ThumbnailOf has named the picture.
PngText Texts[2];
unsigned TextCount;
char ModifiedText[24];

// Unsmoothed: each output pixel is the frame's pixel under its centre. The columns are the
// same on every row: worked out once, not a division a pixel.
void ScaleFrame(uint8_t* Out) {
  uint16_t Column[ThumbnailMaxSize];
  for (unsigned X = 0; X < OutputWidth; ++X)
    Column[X] = static_cast<uint16_t>((2 * X + 1) * FrameWidth / (2 * OutputWidth));
  for (unsigned Y = 0; Y < OutputHeight; ++Y) {
    const uint8_t* Line = Frame + (2 * Y + 1) * FrameHeight / (2 * OutputHeight) * FrameWidth;
    for (unsigned X = 0; X < OutputWidth; ++X) *Out++ = Line[Column[X]];
  }
}

// Where OUTPUT is a file already, the PNG is written into it in place: a file manager that
// made the file itself may hold it open and read the preview through its own descriptor, which
// a rename over the name would leave on the old, empty file. A failure there leaves the file
// empty. Where OUTPUT is not yet there (or is no regular file), the PNG is written beside it
// under a name of its own, then renamed to OUTPUT: a file manager never sees half a file, and
// a failure removes only what this run made. False with errno set when it cannot be written.
bool WriteInPlace(int Fd, const uint8_t* Pixels) {
  errno = EIO;  // libpng's own failures set nothing
  bool Written = ftruncate(Fd, 0) == 0 &&
                 WriteIndexedPng(Fd, Pixels, OutputWidth, OutputHeight, Dac, PngCompression::Fastest, Texts,
                                       TextCount);
  int Error = errno;
  if (!Written && ftruncate(Fd, 0) != 0) {
    // Nothing more can be done about the half-written file than reporting the first failure.
  }
  if (close(Fd) != 0 && Written) {
    Written = false;
    Error = errno;
  }
  errno = Error;
  return Written;
}

// A file of its own beside OUTPUT, made for writing only (the confinement lets no file be
// opened for reading), as mkstemp makes one: a name not yet there, readable by its owner alone.
int MakeTemporary(char* Temporary, size_t PathLength) {
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  struct timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  uint64_t Seed = static_cast<uint64_t>(Now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32);
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    for (size_t I = 0; I < 6; ++I) {
      Seed = Seed * 6364136223846793005u + 1442695040888963407u;
      Temporary[PathLength + 1 + I] = Letters[(Seed >> 33) % (sizeof Letters - 1)];
    }
    const int Fd = open(Temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (Fd >= 0 || errno != EEXIST) return Fd;
  }
  return -1;
}

bool WriteAndRename(const uint8_t* Pixels) {
  const size_t PathLength = strlen(OutputPath);
  char* Temporary = static_cast<char*>(malloc(PathLength + sizeof ".XXXXXX"));
  if (Temporary == nullptr) return false;
  memcpy(Temporary, OutputPath, PathLength);
  memcpy(Temporary + PathLength, ".XXXXXX", sizeof ".XXXXXX");
  bool Written = false;
  const int Fd = MakeTemporary(Temporary, PathLength);
  if (Fd >= 0) {
    errno = EIO;
    Written = WriteIndexedPng(Fd, Pixels, OutputWidth, OutputHeight, Dac, PngCompression::Fastest, Texts,
                                       TextCount);
    Written = close(Fd) == 0 && Written;
    Written = Written && rename(Temporary, OutputPath) == 0;
    if (!Written) {
      const int Error = errno;
      unlink(Temporary);
      errno = Error;
    }
  }
  free(Temporary);
  return Written;
}

bool WriteThumbnail() {
  uint8_t* Pixels = static_cast<uint8_t*>(malloc(static_cast<size_t>(OutputWidth) * OutputHeight));
  if (Pixels == nullptr) return false;
  ScaleFrame(Pixels);
  // No symbolic link is followed and no device or pipe opened for writing: those names are
  // replaced, as a new file's is.
  bool Written;
  const int Fd = open(OutputPath, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat Status;
  if (Fd >= 0 && fstat(Fd, &Status) == 0 && S_ISREG(Status.st_mode)) {
    Written = WriteInPlace(Fd, Pixels);
  } else {
    if (Fd >= 0) close(Fd);
    Written = WriteAndRename(Pixels);
  }
  free(Pixels);
  return Written;
}

}  // namespace

void ThumbnailTo(const char* Path, unsigned Size) {
  OutputPath = Path;
  OutputWidth = Size;
  OutputHeight = (3 * Size + 2) / 4;
  if (OutputHeight == 0) OutputHeight = 1;
}

void ThumbnailOf(const char* Uri, long long ModifiedSeconds) {
  snprintf(ModifiedText, sizeof ModifiedText, "%lld", ModifiedSeconds);
  Texts[0] = {"Thumb::URI", Uri};
  Texts[1] = {"Thumb::MTime", ModifiedText};
  TextCount = 2;
}

void VgaOutputModeSet(uint8_t Mode, const DacEntry* VgaDac, const uint8_t* VgaFrame) {
  Dac = VgaDac;
  Frame = VgaFrame;
  // The picture is open and its decoding about to begin: from here on, the output and its
  // folder are all the file system the thumbnailer may touch.
  if (Mode == 0x13 && OutputPath != nullptr) {
    char Folder[PATH_MAX];
    const char* Slash = strrchr(OutputPath, '/');
    const size_t Length = Slash == nullptr ? 0 : static_cast<size_t>(Slash - OutputPath);
    if (Slash == nullptr) {
      strcpy(Folder, ".");
    } else if (Length < sizeof Folder) {
      memcpy(Folder, OutputPath, Length == 0 ? 1 : Length);
      Folder[Length == 0 ? 1 : Length] = 0;
    } else {
      return;
    }
    Confine(Confined::Thumbnailer, Folder, OutputPath);
  }
}

bool VgaOutputReadKey(uint8_t* Key) {
  if (!WriteThumbnail()) {
    fprintf(stderr, "pcxview-thumbnailer: %s: %s\n", OutputPath, strerror(errno));
    // Nothing is held at the key wait that the end would have to give back: no terminal,
    // no monitor, no output written yet.
    _exit(FailedExit);
  }
  PreviewWritten();
  *Key = '\r';
  return true;
}
