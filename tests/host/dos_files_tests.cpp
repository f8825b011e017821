// The DOS file services on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "tests/host/scratch_folder.h"

namespace {

// Drives the open, read, seek and close services against real files in a scratch folder that is
// made before each test and deleted after it. Tests about names and open codes go through
// OpenAndRead, which closes each handle it gets; the seek and FIFO tests hold the handle
// themselves. A service returns 0 for success or a DOS error code, and hands its result back
// through a pointer.
class DosFiles : public testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeScratchFolder("files");
    // With an empty Dir the paths would start at the root of the file system, so the test body
    // must not run.
    ASSERT_FALSE(Dir.empty());
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }
  void Make(const std::string& Name, const std::string& Content) {
    std::ofstream(Dir + "/" + Name, std::ios::binary) << Content;
  }
  // Opens Name in the folder and reads it whole; the DOS code of the open, or the content.
  std::string OpenAndRead(const std::string& Name, uint16_t* Code) {
    const std::string Path = Dir + "/" + Name;
    uint16_t Handle = 0;
    *Code = DosOpenFile(reinterpret_cast<const uint8_t*>(Path.c_str()), 0, &Handle);
    // An empty file gives "" as well; only *Code tells the two apart.
    if (*Code != 0) return "";
    char Buffer[64];
    uint16_t Got = 0;
    EXPECT_EQ(DosReadFile(Handle, Buffer, sizeof Buffer, &Got), 0);
    EXPECT_EQ(DosCloseFile(Handle), 0);
    // Buffer has no terminating zero, so Got sets the length; content past 64 bytes would be cut
    // off.
    return std::string(Buffer, Got);
  }
  std::string Dir;
};

TEST_F(DosFiles, NameIsMatchedExactlyFirstThenWithoutRegardToCase) {
  Make("pic002.pcx", "lower");
  Make("PIC002.PCX", "upper");
  Make("Pic002.PCX", "mixed");
  uint16_t Code;
  EXPECT_EQ(OpenAndRead("pic002.pcx", &Code), "lower");
  // No file has this exact spelling and all three match without case. 'I' (49h) sorts before 'i'
  // (69h), and 'P' before 'p', so PIC002.PCX wins.
  EXPECT_EQ(OpenAndRead("Pic002.Pcx", &Code), "upper") << "first in byte order";
  EXPECT_EQ(Code, 0);
  EXPECT_EQ(OpenAndRead("nothing.pcx", &Code), "");
  EXPECT_EQ(Code, 2);
}

TEST_F(DosFiles, CaseIsIgnoredInTheLastPartOfThePathOnly) {
  ASSERT_EQ(mkdir((Dir + "/Sub").c_str(), 0755), 0);
  Make("Sub/A.PCX", "a");
  uint16_t Code;
  EXPECT_EQ(OpenAndRead("Sub/a.pcx", &Code), "a");
  EXPECT_EQ(OpenAndRead("sub/a.pcx", &Code), "");
  EXPECT_NE(Code, 0);
}

TEST_F(DosFiles, DirectoryIsRefusedAsAccessDenied) {
  ASSERT_EQ(mkdir((Dir + "/folder").c_str(), 0755), 0);
  uint16_t Code;
  OpenAndRead("folder", &Code);
  EXPECT_EQ(Code, 5);
  // The match without case finds the directory too, and must refuse it alike instead of reporting
  // 2.
  OpenAndRead("FOLDER", &Code);
  EXPECT_EQ(Code, 5);
}

TEST_F(DosFiles, ReadOnlyFileOpensAndAFileInAFileIsPathNotFound) {
  Make("ro.pcx", "ro");
  ASSERT_EQ(chmod((Dir + "/ro.pcx").c_str(), 0444), 0);
  uint16_t Code;
  EXPECT_EQ(OpenAndRead("ro.pcx", &Code), "ro");
  OpenAndRead("ro.pcx/x", &Code);
  EXPECT_EQ(Code, 3);
}

TEST_F(DosFiles, SeekFarBeyondTheEndIsNoFailureAndReadsNothing) {
  Make("f", "0123456789");
  const std::string Path = Dir + "/f";
  uint16_t Handle;
  ASSERT_EQ(DosOpenFile(reinterpret_cast<const uint8_t*>(Path.c_str()), 0, &Handle), 0);
  uint32_t Position = 0;
  // Method 2 counts from the end, so offset 0 yields the file's size.
  EXPECT_EQ(DosSeekFile(Handle, 2, 0, &Position), 0);
  EXPECT_EQ(Position, 10u);
  // 10 - 769 as 32 bits without sign: a position near 4 GB.
  EXPECT_EQ(DosSeekFile(Handle, 0, static_cast<uint32_t>(10 - 769), &Position), 0);
  // -759 wraps to 4294966537, which must come back whole, not clipped to the size 10.
  EXPECT_EQ(Position, static_cast<uint32_t>(10 - 769));
  // Both start with values that show a change: Got must be overwritten with 0, Byte left alone.
  char Byte = 'x';
  uint16_t Got = 1;
  EXPECT_EQ(DosReadFile(Handle, &Byte, 1, &Got), 0);
  EXPECT_EQ(Got, 0);
  EXPECT_EQ(Byte, 'x');
  EXPECT_EQ(DosCloseFile(Handle), 0);
  EXPECT_EQ(DosCloseFile(Handle), 6) << "closing twice is an invalid handle";
}

TEST_F(DosFiles, FifoOpensWithoutWaitingForAWriter) {
  const std::string Path = Dir + "/fifo";
  ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0);
  uint16_t Handle;
  // A plain blocking open for reading would hang here, as nothing ever opens the FIFO for writing.
  ASSERT_EQ(DosOpenFile(reinterpret_cast<const uint8_t*>(Path.c_str()), 0, &Handle), 0);
  uint32_t Position;
  EXPECT_NE(DosSeekFile(Handle, 0, 0, &Position), 0) << "a FIFO cannot seek";
  EXPECT_EQ(DosCloseFile(Handle), 0);
}

}  // namespace
