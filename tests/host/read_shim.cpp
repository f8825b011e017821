// A test's own LD_PRELOAD shim: at the Nth read of a regular file it truncates the file, fails
// the read, or raises a signal, so that a picture shrinking while it is read, a read fault and
// a break in mid-run happen at one exact point of the run instead of by chance.
//   PCXVIEW_SHIM_AT     N, counting the reads of regular files from 1
//   PCXVIEW_SHIM_DO     truncate:SIZE, fail:ERRNO or signal:NUMBER
//   PCXVIEW_SHIM_PATH   the file to truncate
//   PCXVIEW_SHIM_ASK, PCXVIEW_SHIM_ANSWER
//                       descriptors to ask another process to truncate it, and to wait for
//                       its answer on: a confined program may not truncate a file itself
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" ssize_t read(int Fd, void* Buffer, size_t Count) {
  using ReadFunction = ssize_t (*)(int, void*, size_t);
  static ReadFunction RealRead = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  static long Reads = 0;
  struct stat Info;
  const char* At = getenv("PCXVIEW_SHIM_AT");
  const char* Do = getenv("PCXVIEW_SHIM_DO");
  if (At != nullptr && Do != nullptr && fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode) &&
      ++Reads == atol(At)) {
    const char* Value = strchr(Do, ':');
    const long Number = Value ? atol(Value + 1) : 0;
    const char* Ask = getenv("PCXVIEW_SHIM_ASK");
    const char* Answer = getenv("PCXVIEW_SHIM_ANSWER");
    if (strncmp(Do, "truncate:", 9) == 0 && Ask != nullptr && Answer != nullptr) {
      char Done;
      if (write(atoi(Ask), Value + 1, strlen(Value + 1)) <= 0 || RealRead(atoi(Answer), &Done, 1) != 1) abort();
    } else if (strncmp(Do, "truncate:", 9) == 0) {
      if (truncate(getenv("PCXVIEW_SHIM_PATH"), Number) != 0) abort();
    } else if (strncmp(Do, "fail:", 5) == 0) {
      errno = static_cast<int>(Number);
      return -1;
    } else if (strncmp(Do, "signal:", 7) == 0) {
      raise(static_cast<int>(Number));
    }
  }
  return RealRead(Fd, Buffer, Count);
}
