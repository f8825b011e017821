// errno to DOS codes, one table.
#include <errno.h>
#include <gtest/gtest.h>

#include "platform/host/dos_errors.h"

namespace {

// Pins DosErrorFromErrno from two sides: an errno with a code of its own gives that code whatever
// the file service, and the rest fall back to a code chosen by the service alone.
TEST(DosErrors, MapsErrnoToTheCodeOfTheSameMeaning) {
  const std::pair<int, uint16_t> Cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5}, {EPERM, 5},
      {EISDIR, 5}, {EBADF, 6}, {EROFS, 150}, {EIO, 162}, {ENOSPC, 101}};
  for (FileService S : {FileService::Open, FileService::Read, FileService::Write,
                        FileService::Seek, FileService::Close}) {
    for (const auto& [Errno, Code] : Cases) {
      EXPECT_EQ(DosErrorFromErrno(Errno, S), Code) << Errno;
    }
  }
}

TEST(DosErrors, AnythingElseIsADiskReadOrWriteError) {
  for (int Errno : {EPIPE, ESPIPE, EINVAL, EOVERFLOW, ENXIO}) {
    EXPECT_EQ(DosErrorFromErrno(Errno, FileService::Read), 100);
    EXPECT_EQ(DosErrorFromErrno(Errno, FileService::Seek), 100);
    EXPECT_EQ(DosErrorFromErrno(Errno, FileService::Close), 100);
    // The service decides here: EPIPE gives 101 for a write but 100 for a read, seek or close.
    EXPECT_EQ(DosErrorFromErrno(Errno, FileService::Write), 101);
  }
}

}  // namespace
