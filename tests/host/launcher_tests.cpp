// pcxview-open, as a desktop entry runs it (no terminal; here no display either): every path
// opens exactly that picture, and a failure ends with pcxview's own line and exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "format/pcx_header.h"
#include "tests/host/child_outcome.h"
#include "tests/host/scratch_folder.h"
#include "tests/scenario/fixtures.h"

namespace {

// The report's fourth line, XMin, tells which picture was opened.
std::string XMinLine(int Mark) { return "PCX XMin        :   " + std::to_string(Mark) + "\r\n"; }

class Launcher : public testing::Test {
 protected:
  void SetUp() override {
    OpenClosedStandardStreams();
    Dir = MakeScratchFolder("launch");
    ASSERT_FALSE(Dir.empty());
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }

  // A picture whose header's XMin is Mark, in folders made as needed.
  void Make(const std::string& Name, int Mark) {
    for (size_t Slash = Name.find('/'); Slash != std::string::npos; Slash = Name.find('/', Slash + 1))
      mkdir((Dir + "/" + Name.substr(0, Slash)).c_str(), 0755);
    Bytes File = WritePcx(TestPicture());
    File[XMinField] = static_cast<uint8_t>(Mark);
    std::ofstream(Dir + "/" + Name, std::ios::binary)
        .write(reinterpret_cast<const char*>(File.data()), static_cast<std::streamsize>(File.size()));
  }

  // Runs Program with Args in the folder, no terminal and no display, a key on stdin.
  Outcome Run(const std::string& Program, const std::vector<std::string>& Args,
              const std::vector<std::pair<std::string, std::string>>& Env = {}) {
    int Out[2], Err[2];
    EXPECT_EQ(pipe(Out), 0);
    EXPECT_EQ(pipe(Err), 0);
    const std::string Key = Dir + "/.key";
    std::ofstream(Key) << "x";
    const pid_t Pid = fork();
    if (Pid == 0) {
      setsid();
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      for (const auto& [Name, Value] : Env) setenv(Name.c_str(), Value.c_str(), 1);
      if (chdir(Dir.c_str()) != 0) _exit(126);
      const int In = open(Key.c_str(), O_RDONLY);
      dup2(In, 0);
      dup2(Out[1], 1);
      dup2(Err[1], 2);
      for (int Fd : {In, Out[0], Out[1], Err[0], Err[1]}) close(Fd);
      std::vector<char*> Argv = {const_cast<char*>(Program.c_str())};
      for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
      Argv.push_back(nullptr);
      execv(Program.c_str(), Argv.data());
      _exit(127);
    }
    close(Out[1]);
    close(Err[1]);
    return CollectOutcome(Pid, Out[0], Err[0]);
  }

  std::string Dir;
};

// Names that the command line's word rule cannot carry, or the program cannot hold whole.
TEST_F(Launcher, EveryPathOpensThatPicture) {
  const std::string Deep = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(60, 'f') +
                           "/" + std::string(60, 'g') + "/" + std::string(60, 'h') + "/";
  const struct {
    std::string Name;
    bool Absolute;
  } Cases[] = {
      {"my pic.pcx", true},
      {"two  blanks and\ta tab.pcx", true},
      {"caf\u00e9 \u00fcber.pcx", true},
      {"-dash.pcx", true},
      {"-dash, run in its folder.pcx", false},
      {"with blank/-dash in a folder.pcx", false},
      {Deep + "far down.pcx", true},  // more than 255 bytes
      {"wide/" + std::string(130, ' ') + "x.pcx", true},  // even the last part's no-break spaces: too long
      {"Pic002.Pcx", true},
  };
  // Every picture is there at once: a name that fell apart would open another, or none.
  int Mark = 1;
  for (const auto& C : Cases) Make(C.Name, Mark++);
  Mark = 1;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const Outcome O = Run(PCXVIEW_OPEN_BINARY, {C.Absolute ? Dir + "/" + C.Name : C.Name});
    EXPECT_EQ(O.ExitCode, 0) << O.Err;
    EXPECT_NE(O.Out.find(XMinLine(Mark++)), std::string::npos) << O.Out;
    EXPECT_EQ(O.Err, "");
  }
}

// The error line and the exit code are pcxview's; the name shows as the path reads.
TEST_F(Launcher, FailuresEndAsPcxviewEnds) {
  Bytes NotPcx = WritePcx(TestPicture());
  NotPcx[0] = 'P';
  std::ofstream(Dir + "/not a picture.pcx", std::ios::binary)
      .write(reinterpret_cast<const char*>(NotPcx.data()), static_cast<std::streamsize>(NotPcx.size()));
  const struct {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Err;
  } Cases[] = {
      {{"gone away.pcx"}, 103, "Error: File not open gone\u00a0away.pcx\n"},
      {{"not a picture.pcx"}, 11, "Error: This is not a valid PCX image file.\n"},
      {{}, 103, "Error: File not open Pic002.Pcx\n"},
      {{"a.pcx", "b.pcx"}, 103, "Error: File not open Pic002.Pcx\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Err);
    const Outcome O = Run(PCXVIEW_OPEN_BINARY, C.Args, {{"PCXVIEW_PICTURE", "not a picture.pcx"}});
    EXPECT_EQ(O.ExitCode, C.ExitCode);
    EXPECT_EQ(O.Err, C.Err);
    EXPECT_EQ(O.Out, "");
  }
}

// pcxview itself opens the path in the environment only for its alias: any other word is
// opened as it is, and the alias alone is just a name.
TEST_F(Launcher, ThePathInTheEnvironmentIsOnlyForItsAlias) {
  Make("my pic.pcx", 1);
  Make("other.pcx", 2);
  const Outcome Alias = Run(PCXVIEW_BINARY, {"my\u00a0pic.pcx"}, {{"PCXVIEW_PICTURE", "my pic.pcx"}});
  EXPECT_NE(Alias.Out.find(XMinLine(1)), std::string::npos);
  const Outcome Other = Run(PCXVIEW_BINARY, {"other.pcx"}, {{"PCXVIEW_PICTURE", "my pic.pcx"}});
  EXPECT_NE(Other.Out.find(XMinLine(2)), std::string::npos);
  const Outcome Split = Run(PCXVIEW_BINARY, {"my", "pic.pcx"}, {{"PCXVIEW_PICTURE", "my pic.pcx"}});
  EXPECT_EQ(Split.Err, "Error: File not open Pic002.Pcx\n");
  const Outcome Bare = Run(PCXVIEW_BINARY, {"my\u00a0pic.pcx"});
  EXPECT_EQ(Bare.ExitCode, 103);
}

}  // namespace
