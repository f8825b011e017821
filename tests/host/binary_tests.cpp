// The real program, run as a user runs it: in a folder of its own, with no display and no
// controlling terminal, stdin and stdout redirected.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/child_outcome.h"
#include "tests/host/program_under_test.h"
#include "tests/host/scratch_folder.h"
#include "tests/scenario/fixtures.h"

namespace {

enum class Stdout { Captured, DevFull, ClosedPipe };

// Waits, for at most 30 s, until the program sleeps in its wait for the key, reached once the
// picture is decoded: in the ppoll that waits for its stdin, or in a read of it. A program
// that never gets there fails the test here, rather than being signalled at some other point
// of its run.
void WaitUntilReadingStdin(pid_t Pid) {
  const std::string Syscall = "/proc/" + std::to_string(Pid) + "/syscall";
  for (int Tries = 0; Tries < 3000; ++Tries) {
    std::ifstream Now(Syscall);
    std::string Number, FirstArgument;
    if (Now >> Number >> FirstArgument &&
        (Number == std::to_string(SYS_ppoll) || (Number == std::to_string(SYS_read) && FirstArgument == "0x0")))
      return;
    usleep(10000);
  }
  ADD_FAILURE() << "the program never waited for its key";
}

class Binary : public testing::Test {
 protected:
  void SetUp() override {
    OpenClosedStandardStreams();
    Dir = MakeScratchFolder("run");
    ASSERT_FALSE(Dir.empty());
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }

  void Make(const std::string& Name, const Bytes& Content) {
    std::ofstream(Dir + "/" + Name, std::ios::binary)
        .write(reinterpret_cast<const char*>(Content.data()), static_cast<std::streamsize>(Content.size()));
  }

  // Runs the program with Args; Input is written to its stdin, which then ends. With a
  // signal, stdin stays open and the signal is sent once the program waits for its key.
  Outcome Run(const std::vector<std::string>& Args, const std::string& Input = "x",
              Stdout Mode = Stdout::Captured, int Signal = 0) {
    int In[2], Out[2], Err[2];
    EXPECT_EQ(pipe(In), 0);
    EXPECT_EQ(pipe(Out), 0);
    EXPECT_EQ(pipe(Err), 0);
    pid_t Pid = fork();
    if (Pid == 0) {
      setsid();  // no controlling terminal
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      if (!Display.empty()) setenv("DISPLAY", Display.c_str(), 1);
      if (chdir(Dir.c_str()) != 0) _exit(126);
      dup2(In[0], 0);
      if (Mode == Stdout::DevFull) {
        int Full = open("/dev/full", O_WRONLY);
        dup2(Full, 1);
      } else {
        dup2(Out[1], 1);
      }
      dup2(Err[1], 2);
      for (int Fd : {In[0], In[1], Out[0], Out[1], Err[0], Err[1]}) close(Fd);
      // As a shell starts it: the test's own SIGPIPE ignored would be inherited through exec.
      signal(SIGPIPE, SIG_DFL);
      std::vector<std::string> Words = EmulatorWords();
      Words.push_back(Program);
      Words.insert(Words.end(), Args.begin(), Args.end());
      std::vector<char*> Argv;
      for (std::string& W : Words) Argv.push_back(W.data());
      Argv.push_back(nullptr);
      execvp(Argv[0], Argv.data());
      _exit(127);
    }
    close(In[0]);
    close(Out[1]);
    close(Err[1]);
    if (Mode == Stdout::ClosedPipe) close(Out[0]);
    if (Signal != 0) {
      WaitUntilReadingStdin(Pid);
      kill(Pid, Signal);
    } else {
      // A run that ends without reading its stdin (a file not opened) may be gone first: the
      // write then fails with EPIPE rather than killing the test.
      signal(SIGPIPE, SIG_IGN);
      if (!Input.empty()) {
        const ssize_t Written = write(In[1], Input.data(), Input.size());
        EXPECT_TRUE(Written == static_cast<ssize_t>(Input.size()) || (Written < 0 && errno == EPIPE));
      }
    }
    close(In[1]);
    return CollectOutcome(Pid, Mode != Stdout::ClosedPipe ? Out[0] : -1, Err[0]);
  }

  std::string Dir;
  std::string Display;                   // set in the program's environment when not empty
  std::string Program = ProgramUnderTest(PCXVIEW_BINARY);  // with its monitor beside it
};

const std::regex Report(
    "PCX BytesPerLine:   320\r\n"
    "PCX X Size      :   320\r\n"
    "PCX Y Size      :   200\r\n"
    "PCX XMin        :   0\r\n"
    "PCX YMin        :   0\r\n"
    "PCX XMax        :   319\r\n"
    "PCX YMax        :   199\r\n"
    "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]:[0-9]{1,2}\r\n"
    "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]:[0-9]{1,2}\r\n");

TEST_F(Binary, ShowsTheDefaultPictureAndPrintsTheReport) {
  std::ifstream Sample(SAMPLE_PICTURE, std::ios::binary);
  Make("Pic002.Pcx", Bytes(std::istreambuf_iterator<char>(Sample), {}));
  const Outcome O = Run({});
  EXPECT_EQ(O.ExitCode, 0);
  EXPECT_TRUE(std::regex_match(O.Out, Report)) << O.Out;
  EXPECT_EQ(O.Err, "");
}

TEST_F(Binary, TakesTheOneArgumentAndMatchesCase) {
  Make("sunset.pcx", WritePcx(TestPicture()));
  for (const char* Name : {"sunset.pcx", "SUNSET.PCX"}) {
    const Outcome O = Run({Name});
    EXPECT_EQ(O.ExitCode, 0) << Name;
    EXPECT_TRUE(std::regex_match(O.Out, Report)) << O.Out;
  }
}

// A display named but not reachable: the monitor is started, finds nothing to show on (no
// display, no terminal) and ends; or there is no monitor beside the program. Either way the
// run goes on as without a display, the key from stdin.
// A display is named, but nothing can be shown on it: the run goes on as a headless one, and
// one line on stderr says why (a display nobody can reach, a monitor missing).
TEST_F(Binary, DisplayThatShowsNothingLeavesTheRunAsWithoutAndSaysWhy) {
  Make("Pic002.Pcx", WritePcx(TestPicture()));
  std::system(("cp '" + Program + "' '" + Dir + "/alone'").c_str());
  Display = ":7931";
  const struct {
    std::string Program, Why;
  } Cases[] = {{Program, "pcxview: no window: the X display :7931 cannot be opened\n"},
               {Dir + "/alone", "pcxview: the picture is not shown: pcxview-monitor is neither beside "
                                "pcxview nor in ../libexec/pcxview (reinstall pcxview)\n"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Program);
    Program = Case.Program;
    const Outcome O = Run({});
    EXPECT_EQ(O.ExitCode, 0);
    EXPECT_TRUE(std::regex_match(O.Out, Report)) << O.Out;
    EXPECT_EQ(O.Err, Case.Why);
    // The wait is stdin's: the monitor's end does not end it.
    EXPECT_EQ(Run({}, "", Stdout::Captured, SIGTERM).ExitCode, 255);
  }
}

TEST_F(Binary, EndOfInputEndsTheWait) {
  Make("Pic002.Pcx", WritePcx(TestPicture()));
  const Outcome O = Run({}, "");
  EXPECT_EQ(O.ExitCode, 0);
  EXPECT_TRUE(std::regex_match(O.Out, Report));
}

TEST_F(Binary, RefusalsShowOneErrorLineOnStderr) {
  Bytes NotPcx = WritePcx(TestPicture());
  NotPcx[0] = 'P';
  Bytes Trailing = WritePcx(TestPicture());
  Trailing.push_back(0);
  Make("notpcx.pcx", NotPcx);
  Make("trailing.pcx", Trailing);
  Make("empty.pcx", {});
  ASSERT_EQ(mkdir((Dir + "/folder.pcx").c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Err;
  };
  const std::string WhereTheManualIs = "pcxview takes no options, only a picture's name: man pcxview tells its use\n";
  const Case Cases[] = {
      {{}, 103, "Error: File not open Pic002.Pcx\n"},
      {{"missing.pcx"}, 103, "Error: File not open missing.pcx\n"},
      {{"folder.pcx"}, 103, "Error: File not open folder.pcx\n"},
      {{"sub/dir/ABCDEFGHIJKLM.PCX"}, 103, "Error: File not open sub/dir/ABCDEFGHIJKLM.PCX\n"},
      {{"notpcx.pcx"}, 11, "Error: This is not a valid PCX image file.\n"},
      {{"empty.pcx"}, 11, "Error: This is not a valid PCX image file.\n"},
      {{"trailing.pcx"}, 11, "Error: PCX: No palete In End Area File\n"},
      {{"notpcx.pcx", "trailing.pcx"}, 103, "Error: File not open Pic002.Pcx\n"},
      {{"my notpcx.pcx"}, 103, "Error: File not open Pic002.Pcx\n"},
      // No options: a first word like one is a name that does not open, and the manual is named.
      {{"--help"}, 103, "Error: File not open --help\n" + WhereTheManualIs},
      {{"-h"}, 103, "Error: File not open -h\n" + WhereTheManualIs},
  };
  for (const Case& C : Cases) {
    const Outcome O = Run(C.Args);
    EXPECT_EQ(O.ExitCode, C.ExitCode) << C.Err;
    EXPECT_EQ(O.Err, C.Err);
    EXPECT_EQ(O.Out, "");
  }
}

TEST_F(Binary, UnusualBytesInTheNameCannotActOnTheTerminal) {
  // Bytes up to 20h split words, so no ESC can reach the name; DEL, the 8-bit CSI and a
  // UTF-8 encoded CSI show as code page 437 glyphs. A UTF-8 name comes through as typed.
  const Outcome Escape = Run({"a\x9b" "2Jb\x7f\xc2\x9b.pcx"});
  EXPECT_EQ(Escape.ExitCode, 103);
  EXPECT_EQ(Escape.Err, "Error: File not open a\u00a2" "2Jb\u2302\u252c\u00a2.pcx\n");
  const Outcome Utf8 = Run({"caf\u00e9.pcx"});
  EXPECT_EQ(Utf8.Err, "Error: File not open caf\u00e9.pcx\n");
  const Outcome Latin1 = Run({"caf\xe9.pcx"});
  EXPECT_EQ(Latin1.Err, "Error: File not open caf\u0398.pcx\n");
}

TEST_F(Binary, FailedReportWritesEndWithTheirCode) {
  Make("Pic002.Pcx", WritePcx(TestPicture()));
  const Outcome Full = Run({}, "x", Stdout::DevFull);
  EXPECT_EQ(Full.ExitCode, 101);
  EXPECT_EQ(Full.Err, "");
  const Outcome Closed = Run({}, "x", Stdout::ClosedPipe);
  EXPECT_EQ(Closed.ExitCode, 101);
}

TEST_F(Binary, SignalsWhileWaitingEndWith255AndNothingMore) {
  Make("Pic002.Pcx", WritePcx(TestPicture()));
  for (int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    const Outcome O = Run({}, "", Stdout::Captured, Signal);
    EXPECT_EQ(O.ExitCode, 255) << Signal;
    EXPECT_EQ(O.Out, "");
    EXPECT_EQ(O.Err, "");
  }
}

}  // namespace
