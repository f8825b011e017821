// Why runs take turns: Xfce's thumbnail service (tumbler) runs a thumbnailer for each of a
// file manager's requests as they come, several at once, and Thunar asks for a folder's
// previews several times over. Each run's preview is saved into the thumbnail cache under a
// scratch name made of the picture's entry and the second, then renamed: two saves of one
// picture in one second share the scratch name, one rename fails, the scratch file stays,
// and on that failure the service deletes the picture's previews of every size, the one just
// saved too. Its other runs on the picture are called off once one preview is saved, but only
// those not yet ended. A picture previewed in process is done before a second run comes; a
// thumbnailer of its own process is not.
//
// So a run takes a lock on the picture's open file (the system gives it back when the last
// holder ends, however it ends) and waits for any other run's turn to end; and where it knows
// the cache entry its preview goes to, the turn ends only once the entry holds a preview of
// this very picture (its Thumb::URI and Thumb::MTime): the save of this run's preview done, or
// another's. A child process holds the lock for that wait, since the file manager saves after
// the run has ended. Every wait is bounded: a preview that is never saved (a picture the
// program refuses, a file manager of no such cache) costs a moment only.
#include "platform/thumbnailer/picture_turn.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <glib.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace {

const long PollNanoseconds = 2 * 1000 * 1000;
const double LockSeconds = 3;   // at most one holder's wait for its save, and a run
const double SavedSeconds = 2;  // the file manager's save takes milliseconds

// The holder's end of the pipe to the child that keeps the turn, or -1.
int TurnPipe = -1;

double Now() {
  struct timespec Time;
  clock_gettime(CLOCK_MONOTONIC, &Time);
  return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_nsec) / 1e9;
}

void Pause() {
  const struct timespec Pause = {0, PollNanoseconds};
  nanosleep(&Pause, nullptr);
}

// The cache's folder for previews Size pixels wide, as the thumbnail cache names them; null
// for a size no cache keeps.
const char* FlavourOf(unsigned Size) {
  switch (Size) {
    case 128: return "normal";
    case 256: return "large";
    case 512: return "x-large";
    case 1024: return "xx-large";
    default: return nullptr;
  }
}

// Where the cache keeps the preview of Uri at Size, worked out by the calls the services
// make (the user's cache folder, the MD5 of the URI), or null.
char* CacheEntry(const char* Uri, unsigned Size) {
  const char* Flavour = FlavourOf(Size);
  if (Uri == nullptr || Flavour == nullptr) return nullptr;
  gchar* Sum = g_compute_checksum_for_string(G_CHECKSUM_MD5, Uri, -1);
  gchar* Name = g_strconcat(Sum, ".png", nullptr);
  gchar* Path = g_build_filename(g_get_user_cache_dir(), "thumbnails", Flavour, Name, nullptr);
  g_free(Name);
  g_free(Sum);
  return Path;
}

uint32_t BigEndian(const uint8_t* Bytes) {
  return static_cast<uint32_t>(Bytes[0]) << 24 | static_cast<uint32_t>(Bytes[1]) << 16 |
         static_cast<uint32_t>(Bytes[2]) << 8 | Bytes[3];
}

// Whether the PNG at Path holds the text chunks Key=Value for both keys, before its pixels.
bool CarriesKeys(const char* Path, const char* Uri, const char* Modified) {
  const int Fd = open(Path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (Fd < 0) return false;
  uint8_t Head[8];
  off_t At = 8;
  bool UriSeen = false, ModifiedSeen = false;
  if (pread(Fd, Head, 8, 0) == 8 && memcmp(Head, "\x89PNG\r\n\x1a\n", 8) == 0) {
    for (int Chunk = 0; Chunk < 64 && pread(Fd, Head, 8, At) == 8; ++Chunk) {
      const uint32_t Length = BigEndian(Head);
      if (memcmp(Head + 4, "IDAT", 4) == 0 || memcmp(Head + 4, "IEND", 4) == 0 || Length > (1u << 20)) break;
      char Text[4096];
      if (memcmp(Head + 4, "tEXt", 4) == 0 && Length < sizeof Text &&
          pread(Fd, Text, Length, At + 8) == static_cast<ssize_t>(Length)) {
        Text[Length] = 0;
        const size_t KeyLength = strlen(Text);
        const char* Value = Text + KeyLength + 1;
        const size_t ValueLength = KeyLength < Length ? Length - KeyLength - 1 : 0;
        if (KeyLength < Length && strcmp(Text, "Thumb::URI") == 0)
          UriSeen = ValueLength == strlen(Uri) && memcmp(Value, Uri, ValueLength) == 0;
        if (KeyLength < Length && strcmp(Text, "Thumb::MTime") == 0)
          ModifiedSeen = ValueLength == strlen(Modified) && memcmp(Value, Modified, ValueLength) == 0;
      }
      At += static_cast<off_t>(Length) + 12;
    }
  }
  close(Fd);
  return UriSeen && ModifiedSeen;
}

// The child that keeps the turn: it waits for the holder's word that the preview is written
// (none comes from a run that fails), then for the cache to hold a preview of the picture.
[[noreturn]] void KeepTurn(int FromHolder, int Picture, const char* Entry, const char* Uri, long long Modified) {
  // Nothing of the holder's stays open here, so that a file manager reading its output to the
  // end does not wait for this process: only the picture (the lock) and the pipe.
  const int Null = open("/dev/null", O_RDWR);
  for (int Fd = 0; Fd < 3; ++Fd) dup2(Null, Fd);
  for (int Fd = 3; Fd < 1024; ++Fd)
    if (Fd != FromHolder && Fd != Picture) close(Fd);
  char Word;
  if (read(FromHolder, &Word, 1) != 1) _exit(0);
  char ModifiedText[24];
  snprintf(ModifiedText, sizeof ModifiedText, "%lld", Modified);
  const double Deadline = Now() + SavedSeconds;
  while (!CarriesKeys(Entry, Uri, ModifiedText) && Now() < Deadline) Pause();
  _exit(0);
}

}  // namespace

void TakeTurn(int Picture, const char* Uri, long long Modified, unsigned Size) {
  if (flock(Picture, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return;
    const double Deadline = Now() + LockSeconds;
    while (flock(Picture, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK && Now() < Deadline) Pause();
  }
  char* Entry = CacheEntry(Uri, Size);
  if (Entry == nullptr) return;
  int Ends[2];
  // A child gone before the word (killed, or out of memory) must not take the run with it:
  // the word's write then fails, as PreviewWritten expects, instead of raising SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  if (pipe2(Ends, O_CLOEXEC) == 0) {
    const pid_t Child = fork();
    if (Child == 0) {
      close(Ends[1]);
      KeepTurn(Ends[0], Picture, Entry, Uri, Modified);
    }
    close(Ends[0]);
    if (Child > 0) {
      TurnPipe = Ends[1];
    } else {
      close(Ends[1]);
    }
  }
  g_free(Entry);
}

void PreviewWritten() {
  if (TurnPipe < 0) return;
  const char Word = 1;
  if (write(TurnPipe, &Word, 1) != 1) {
    // The child is gone: the turn ended with it.
  }
}
