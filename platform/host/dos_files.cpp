// DOS file services on POSIX files.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/dos_errors.h"
#include "platform/host/host.h"
#include "platform/host_common/launched_picture.h"
#include "platform/platform.h"

namespace {

// The picture that pcxview-open gave, and the one word it gave the program for it.
const char* LaunchedPath;
char LaunchedAlias[LongestProgramName + 1];

bool SameIgnoringAsciiCase(const char* A, const char* B) {
  for (;; ++A, ++B) {
    unsigned char a = static_cast<unsigned char>(*A), b = static_cast<unsigned char>(*B);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b) return false;
    if (a == 0) return true;
  }
}

// Opens Path read-only without following it into a terminal or blocking on a FIFO; refuses a
// directory as DOS does. Returns the descriptor, or -1 with errno set.
int OpenExisting(const char* Path, int Flags) {
  int Fd = open(Path, Flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (Fd < 0) return -1;
  struct stat Info;
  if (fstat(Fd, &Info) == 0 && S_ISDIR(Info.st_mode)) {
    close(Fd);
    errno = EISDIR;
    return -1;
  }
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
  return Fd;
}

// DOS finds PIC002.PCX when asked for Pic002.Pcx. When the name does not exist as written,
// the first name in byte order in the same folder that matches it without regard to ASCII
// case is opened instead.
int OpenIgnoringCase(const char* Path, int Flags) {
  const char* Slash = strrchr(Path, '/');
  const char* Base = Slash ? Slash + 1 : Path;
  if (*Base == 0) return -1;
  size_t DirLength = Slash ? static_cast<size_t>(Slash - Path) + 1 : 0;
  char* Dir = strndup(Path, DirLength == 0 ? 0 : DirLength);
  if (Dir == nullptr) return -1;
  DIR* Folder = opendir(DirLength == 0 ? "." : Dir);
  if (Folder == nullptr) {
    free(Dir);
    errno = ENOENT;
    return -1;
  }
  char* Best = nullptr;
  while (struct dirent* Entry = readdir(Folder)) {
    if (!SameIgnoringAsciiCase(Entry->d_name, Base)) continue;
    if (Best == nullptr || strcmp(Entry->d_name, Best) < 0) {
      free(Best);
      Best = strdup(Entry->d_name);
    }
  }
  closedir(Folder);
  int Fd = -1;
  errno = ENOENT;
  if (Best != nullptr) {
    size_t Size = DirLength + strlen(Best) + 1;
    if (char* Found = static_cast<char*>(malloc(Size))) {
      memcpy(Found, Path, DirLength);
      strcpy(Found + DirLength, Best);
      Fd = OpenExisting(Found, Flags);
      free(Found);
    }
  }
  free(Best);
  free(Dir);
  return Fd;
}

}  // namespace

void HostTakeLaunchedPicture() {
  const char* Path = getenv(LaunchedPictureVariable);
  if (Path != nullptr && Path[0] != 0 && MakePictureAlias(Path, LaunchedAlias)) LaunchedPath = strdup(Path);
  // Not for the monitor, nor anything else started from here.
  unsetenv(LaunchedPictureVariable);
}

uint16_t DosOpenFile(const uint8_t* Name, uint8_t AccessCode, uint16_t* Handle) {
  static const int Modes[] = {O_RDONLY, O_WRONLY, O_RDWR};
  if (AccessCode > 2) return 12;  // invalid access code
  const char* Path = reinterpret_cast<const char*>(Name);
  if (LaunchedPath != nullptr && strcmp(Path, LaunchedAlias) == 0) Path = LaunchedPath;
  int Fd = OpenExisting(Path, Modes[AccessCode]);
  if (Fd < 0 && errno == ENOENT) Fd = OpenIgnoringCase(Path, Modes[AccessCode]);
  if (Fd < 0) return DosErrorFromErrno(errno, FileService::Open);
  if (Fd > 0xFFFF) {
    close(Fd);
    return 4;  // too many open files
  }
  *Handle = static_cast<uint16_t>(Fd);
  PictureOpened(Fd, reinterpret_cast<const char*>(Name));
  return 0;
}

uint16_t DosReadFile(uint16_t Handle, void* Buffer, uint16_t Count, uint16_t* Got) {
  // Like a DOS read of a file, keep reading until the count is met or the file ends.
  uint16_t Done = 0;
  while (Done < Count) {
    ssize_t N = read(Handle, static_cast<char*>(Buffer) + Done, Count - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return DosErrorFromErrno(errno, FileService::Read);
    if (N == 0) break;
    Done = static_cast<uint16_t>(Done + N);
  }
  *Got = Done;
  PictureRead(Handle, Buffer, Done);
  return 0;
}

uint16_t DosWriteFile(uint16_t Handle, const void* Buffer, uint16_t Count, uint16_t* Written) {
  uint16_t Done = 0;
  while (Done < Count) {
    ssize_t N = write(Handle, static_cast<const char*>(Buffer) + Done, Count - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return DosErrorFromErrno(errno, FileService::Write);
    if (N == 0) break;
    Done = static_cast<uint16_t>(Done + N);
  }
  *Written = Done;
  return 0;
}

uint16_t DosSeekFile(uint16_t Handle, uint8_t Method, uint32_t Offset, uint32_t* NewPosition) {
  static const int Whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (Method > 2) return 1;  // invalid function
  // From the start the 32 bits are a position without sign; from elsewhere a signed distance.
  off_t Distance = Method == 0 ? static_cast<off_t>(Offset)
                               : static_cast<off_t>(static_cast<int32_t>(Offset));
  off_t Result = lseek(Handle, Distance, Whence[Method]);
  if (Result < 0) return DosErrorFromErrno(errno, FileService::Seek);
  PictureSought(Handle, Result);
  *NewPosition = static_cast<uint32_t>(Result);
  return 0;
}

uint16_t DosCloseFile(uint16_t Handle) {
  PictureClosed(Handle);
  if (close(Handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno, FileService::Close);
  return 0;
}
