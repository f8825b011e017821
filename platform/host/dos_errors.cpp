// errno as a DOS error code (dos_errors.h), by one table. Owns the table.
#include "platform/host/dos_errors.h"

#include <errno.h>

namespace {

struct ErrnoRow {
  int Errno;
  uint16_t DosCode;
};

const ErrnoRow ErrnoTable[] = {
    {ENOENT, 2},    // file not found
    {ENOTDIR, 3},   // path not found
    {EMFILE, 4},    // too many open files
    {ENFILE, 4},
    {EACCES, 5},    // access denied
    {EPERM, 5},
    {EISDIR, 5},
    {EBADF, 6},     // invalid handle
    {EROFS, 150},   // write-protected
    {EIO, 162},     // hardware failure
    {ENOSPC, 101},  // disk write error: the disk is full
};

}  // namespace

uint16_t DosErrorFromErrno(int Errno, FileService Service) {
  for (const ErrnoRow& Row : ErrnoTable) {
    if (Row.Errno == Errno) return Row.DosCode;
  }
  return Service == FileService::Write ? 101 : 100;  // disk write error, disk read error
}
