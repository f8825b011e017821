// The real program against what the file system and the system can do to it: very large
// files, files it may not read, unusual names, a picture that shrinks while it is read, read
// faults and breaks at an exact point of the run (through a preload shim of the tests' own),
// memcheck, and the terminal after a break.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "format/pcx_header.h"
#include "tests/host/child_outcome.h"
#include "tests/host/program_under_test.h"
#include "tests/scenario/fixtures.h"
#include "tests/skips.h"

namespace {

struct Options {
  std::vector<std::string> Args;
  std::vector<std::pair<std::string, std::string>> Env;
  std::vector<std::string> Prefix;  // a program to run it under
  bool AsNobody = false;
  // The program as built is static, which neither a preloaded shim nor memcheck's view of
  // the allocator reaches: its dynamically linked twin, built from the same objects.
  bool Dynamic = false;
};

const char* const Report1 = "PCX BytesPerLine:   320\r\n";

class BinarySafety : public testing::Test {
 protected:
  void SetUp() override {
    OpenClosedStandardStreams();
    char Template[] = "/tmp/pcxview-safety-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = Template;
    chmod(Dir.c_str(), 0755);
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }

  std::string Path(const std::string& Name) const { return Dir + "/" + Name; }

  void Make(const std::string& Name, const Bytes& Content) {
    std::ofstream(Path(Name), std::ios::binary)
        .write(reinterpret_cast<const char*>(Content.data()), static_cast<std::streamsize>(Content.size()));
  }

  // Stdin holds one key and ends; no display, no controlling terminal.
  Outcome Run(const Options& O) {
    int Out[2], Err[2];
    EXPECT_EQ(pipe(Out), 0);
    EXPECT_EQ(pipe(Err), 0);
    const std::string Key = Path(".key");
    std::ofstream(Key) << "x";
    // Nobody may not reach the build's folder: a copy of the program beside the pictures.
    std::string Binary = O.Dynamic ? PCXVIEW_DYNAMIC_BINARY : ProgramUnderTest(PCXVIEW_BINARY);
    if (O.AsNobody) {
      Binary = Path(".pcxview");
      std::ifstream From(ProgramUnderTest(PCXVIEW_BINARY), std::ios::binary);
      std::ofstream(Binary, std::ios::binary) << From.rdbuf();
      chmod(Binary.c_str(), 0755);
    }
    pid_t Pid = fork();
    if (Pid == 0) {
      setsid();
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      for (const auto& [Name, Value] : O.Env) setenv(Name.c_str(), Value.c_str(), 1);
      if (chdir(Dir.c_str()) != 0) _exit(126);
      int In = open(Key.c_str(), O_RDONLY);
      dup2(In, 0);
      dup2(Out[1], 1);
      dup2(Err[1], 2);
      for (int Fd : {In, Out[0], Out[1], Err[0], Err[1]}) close(Fd);
      if (O.AsNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
      std::vector<std::string> Words = O.Prefix;
      for (const std::string& W : EmulatorWords()) Words.push_back(W);
      Words.push_back(Binary);
      Words.insert(Words.end(), O.Args.begin(), O.Args.end());
      std::vector<char*> Argv;
      for (std::string& W : Words) Argv.push_back(W.data());
      Argv.push_back(nullptr);
      execvp(Argv[0], Argv.data());
      _exit(127);
    }
    close(Out[1]);
    close(Err[1]);
    return CollectOutcome(Pid, Out[0], Err[0]);
  }

  std::string Dir;
};

// A sparse file of Size bytes: the picture's header and data at the start, and the marker
// and palette at each of the given places.
bool MakeSparse(const std::string& Path, off_t Size, const std::vector<off_t>& Palettes, off_t Zero = -1) {
  const Bytes Picture = WritePcx(TestPicture());
  const int Fd = open(Path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (Fd < 0) return false;
  bool Done = ftruncate(Fd, Size) == 0 &&
              pwrite(Fd, Picture.data(), Picture.size() - 769, 0) == static_cast<ssize_t>(Picture.size() - 769);
  for (off_t At : Palettes) Done = Done && pwrite(Fd, Picture.data() + Picture.size() - 769, 769, At) == 769;
  const uint8_t Nothing = 0;
  if (Zero >= 0) Done = Done && pwrite(Fd, &Nothing, 1, Zero) == 1;
  close(Fd);
  return Done;
}

// Sizes and positions are 32 bits, as on DOS: the size of a file beyond 4 GiB is seen as its
// low 32 bits, so the palette is looked for where those point. Below 4 GiB the unsigned seek
// reaches the real end, a size above 2 GiB read as negative notwithstanding.
TEST_F(BinarySafety, VeryLargeFilesAreSeenThroughTheir32BitSize) {
  const off_t GiB = off_t(1) << 30, Above4 = (off_t(4) << 30) + 2000;
  const struct Case {
    const char* Name;
    off_t Size;
    std::vector<off_t> Palettes;
    off_t Zero;
    int ExitCode;
    const char* Err;
  } Cases[] = {
      {"3_GiB", 3 * GiB, {3 * GiB - 769}, -1, 0, ""},
      {"4_GiB_exactly", 4 * GiB, {4 * GiB - 769}, -1, 0, ""},
      {"above_4_GiB_palette_at_the_end", Above4, {Above4 - 769}, 2000 - 769, 11,
       "Error: PCX: No palete In End Area File\n"},
      {"above_4_GiB_palette_where_32_bits_point", Above4, {Above4 - 769, 2000 - 769}, -1, 0, ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string File = Path("big.pcx");
    if (!MakeSparse(File, C.Size, C.Palettes, C.Zero)) GTEST_SKIP() << "no sparse files of this size here";
    const Outcome O = Run({{"big.pcx"}});
    EXPECT_EQ(O.ExitCode, C.ExitCode);
    EXPECT_EQ(O.Err, C.Err);
    EXPECT_EQ(O.Out.substr(0, C.ExitCode == 0 ? 25 : 0), C.ExitCode == 0 ? Report1 : "");
    unlink(File.c_str());
  }
}

TEST_F(BinarySafety, FileThatMayNotBeReadIsNotOpen) {
  Make("locked.pcx", WritePcx(TestPicture()));
  ASSERT_EQ(chmod(Path("locked.pcx").c_str(), 0), 0);
  // Root reads anything: the program then runs as nobody.
  const Outcome O = Run({{"locked.pcx"}, {}, {}, geteuid() == 0});
  EXPECT_EQ(O.ExitCode, 103);
  EXPECT_EQ(O.Err, "Error: File not open locked.pcx\n");
}

TEST_F(BinarySafety, NamesWithUnusualBytesOpenTheFileNamed) {
  const std::string Long(255, 'n');
  for (const std::string& Name : std::vector<std::string>{"-p.pcx", "caf\xc3\xa9.pcx", "\xff\xfe.pcx", "del\x7f.pcx", "%s%n.pcx",
                                 "*?[.pcx", Long}) {
    SCOPED_TRACE(Name);
    Make(Name, WritePcx(TestPicture()));
    const Outcome O = Run({{Name}});
    EXPECT_EQ(O.ExitCode, 0);
    EXPECT_EQ(O.Out.substr(0, 25), Report1);
    unlink(Path(Name).c_str());
  }
}

// A name longer than the 255 characters that a command-line name holds is cut, and the cut
// name, a different file, is opened. Disabled until the program opens the name whole.
TEST_F(BinarySafety, NameLongerThan255IsNotCutIntoAnotherFile) {
  ASSERT_EQ(mkdir(Path("d").c_str(), 0755), 0);
  const std::string Cut = "d/" + std::string(253, 'x');  // 255 characters
  Make(Cut, WritePcx(TestPicture()));
  const std::string Asked = Cut + "y";  // no such file
  const Outcome O = Run({{Asked}});
  EXPECT_EQ(O.ExitCode, 103);
  // The name as far as the program holds it (its first 255 characters), whole: the text
  // screen's rows of 80, each a line of stderr.
  const std::string Line = "Error: File not open " + Cut;
  std::string Rows;
  for (size_t At = 0; At < Line.size(); At += 80) Rows += Line.substr(At, 80) + "\n";
  EXPECT_EQ(O.Err, Rows);
  EXPECT_EQ(O.Out, "");
}

Options Shimmed(const std::string& At, const std::string& Do, const std::string& Truncate = "") {
  return {{"pic.pcx"},
          {{"LD_PRELOAD", READ_SHIM}, {"PCXVIEW_SHIM_AT", At}, {"PCXVIEW_SHIM_DO", Do},
           {"PCXVIEW_SHIM_PATH", Truncate}},
          {},
          false,
          true};
}

// Another process that truncates a file when the shim asks it to, as a picture shrinks under
// a program that, confined, may not touch the file itself.
class Shrinker {
 public:
  explicit Shrinker(const std::string& File) : File(File) {
    EXPECT_EQ(pipe(Ask), 0);
    EXPECT_EQ(pipe(Answer), 0);
    Worker = std::thread([this] {
      while (!Done) {
        struct pollfd Asked = {Ask[0], POLLIN, 0};
        if (poll(&Asked, 1, 50) <= 0) continue;
        char Size[32] = {};
        if (read(Ask[0], Size, sizeof Size - 1) <= 0) return;
        EXPECT_EQ(truncate(this->File.c_str(), atol(Size)), 0);
        EXPECT_EQ(write(Answer[1], "k", 1), 1);
      }
    });
  }
  ~Shrinker() {
    Done = true;
    Worker.join();
    for (int Fd : {Ask[0], Ask[1], Answer[0], Answer[1]}) close(Fd);
  }
  std::vector<std::pair<std::string, std::string>> Env() const {
    return {{"PCXVIEW_SHIM_ASK", std::to_string(Ask[1])}, {"PCXVIEW_SHIM_ANSWER", std::to_string(Answer[0])}};
  }

 private:
  std::string File;
  int Ask[2], Answer[2];
  std::atomic<bool> Done{false};
  std::thread Worker;
};

// Reads of the picture: 1 the header, 2 the marker, 3 the palette, 4 the first fill, then one
// after each line. The size was taken at the open, before any of them.
TEST_F(BinarySafety, PictureThatShrinksWhileItIsRead) {
  const struct {
    const char* At;
    long Size;
    int ExitCode;
    const char* Err;
  } Cases[] = {
      {"1", 0, 11, "Error: This is not a valid PCX image file.\n"},  // the header reads nothing
      {"2", 1000, 11, "Error: PCX: No palete In End Area File\n"},   // the marker is gone
      {"4", 2000, 0, ""},   // the palette is in; the decoder runs out of data
      {"60", 10000, 0, ""},  // in the middle of band 0
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.At);
    Make("pic.pcx", WritePcx(TestPicture()));
    const Shrinker Other(Path("pic.pcx"));
    Options Shrinking = Shimmed(C.At, "truncate:" + std::to_string(C.Size), Path("pic.pcx"));
    for (const auto& Variable : Other.Env()) Shrinking.Env.push_back(Variable);
    const Outcome O = Run(Shrinking);
    EXPECT_EQ(O.ExitCode, C.ExitCode);
    EXPECT_EQ(O.Err, C.Err);
    EXPECT_EQ(O.Out.substr(0, C.ExitCode == 0 ? 25 : 0), C.ExitCode == 0 ? Report1 : "");
  }
}

TEST_F(BinarySafety, ReadFaultsStopTheRunAtTheirPlace) {
  Make("pic.pcx", WritePcx(TestPicture()));
  const struct {
    const char* At;
    int Errno;
    const char* Out;
    int ExitCode;
  } Cases[] = {
      {"1", EIO, "Runtime error 162 at 0002:0001.\r\n", 162},
      {"2", EIO, "Runtime error 162 at 0003:0002.\r\n", 162},
      {"3", EINVAL, "Runtime error 100 at 0003:0003.\r\n", 100},
      {"4", EIO, "Runtime error 162 at 0004:0002.\r\n", 162},
      {"150", EIO, "Runtime error 162 at 0004:0003.\r\n", 162},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.At);
    const Outcome O = Run(Shimmed(C.At, "fail:" + std::to_string(C.Errno)));
    EXPECT_EQ(O.ExitCode, C.ExitCode);
    EXPECT_EQ(O.Out, C.Out);
    EXPECT_EQ(O.Err, "");
  }
}

// A break at the start (the header read), while the palette is loaded and while decoding.
TEST_F(BinarySafety, BreaksInMidRunEndWith255AndNothingMore) {
  Make("pic.pcx", WritePcx(TestPicture()));
  for (const auto& [At, Signal] : {std::pair{"1", SIGINT}, {"3", SIGHUP}, {"4", SIGTERM}, {"120", SIGINT}}) {
    SCOPED_TRACE(std::string(At) + " " + std::to_string(Signal));
    const Outcome O = Run(Shimmed(At, "signal:" + std::to_string(Signal)));
    EXPECT_EQ(O.ExitCode, 255);
    EXPECT_EQ(O.Out, "");
    EXPECT_EQ(O.Err, "");
  }
}

// Memcheck of the whole process on a few pictures, the hostile ones included; valgrind's own
// exit code 99 marks a report. The sanitized build cannot run under it and leaves these out.
TEST_F(BinarySafety, MemcheckFindsNothing) {
  Bytes Wide = WritePcx(TestPicture());
  Wide[BytesPerLineField] = 0xFF;
  Wide[BytesPerLineField + 1] = 0x7F;
  Bytes Pairs = EncodeHeader(PcxHeaderFields{});
  for (int I = 0; I < 20000; ++I) Pairs.insert(Pairs.end(), {0xC0, 0x11});
  AppendPalette(TestPalette(), Pairs);
  Bytes Short = WritePcx(TestPicture());
  Short.resize(900);
  Make("good.pcx", WritePcx(TestPicture()));
  Make("wide.pcx", Wide);
  Make("pairs.pcx", Pairs);
  Make("short.pcx", Short);
  const struct {
    const char* Name;
    int ExitCode;
  } Cases[] = {{"good.pcx", 0}, {"wide.pcx", 0}, {"pairs.pcx", 0}, {"short.pcx", 11}, {"missing.pcx", 103}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const Outcome O =
        Run({{C.Name}, {}, {"valgrind", "-q", "--error-exitcode=99", "--trace-children=no"}, false, true});
    EXPECT_EQ(O.ExitCode, C.ExitCode) << O.Err;
  }
}

// Waits, polling, until Ready holds; false if it never does within a generous bound.
template <typename Condition>
bool Await(Condition Ready) {
  for (int I = 0; I < 3000; ++I) {
    if (Ready()) return true;
    usleep(10000);
  }
  return false;
}

std::string FileText(const std::string& Name) {
  std::ifstream In(Name);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// In a real terminal (a tmux pane), a break while the program waits for its key: the
// terminal's settings afterwards are those from before the run.
TEST_F(BinarySafety, BreakWhileWaitingGivesTheTerminalBack) {
  REQUIRE_PROGRAM("tmux");
  Make("pic.pcx", WritePcx(TestPicture()));
  for (int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(Signal);
    for (const char* Name : {"before", "after", "rc", "shell.pid"}) unlink(Path(Name).c_str());
    std::ofstream(Path("run.sh")) << "unset DISPLAY WAYLAND_DISPLAY\n"
                                  << "stty -g > before\n"
                                  << "echo $$ > shell.pid\n"
                                  << "'" << PCXVIEW_BINARY << "' pic.pcx\n"
                                  << "echo $? > rc\n"
                                  << "stty -g > after\n";
    const std::string Tmux = "tmux -S '" + Path("tmux.sock") + "' ";
    ASSERT_EQ(std::system((Tmux + "new-session -d -x 80 -y 25 -c '" + Dir + "' 'sh run.sh'").c_str()), 0);
    // The program is the shell's one child; it waits once it reads (or polls) its stdin.
    pid_t Program = 0;
    ASSERT_TRUE(Await([&] {
      const std::string Shell = FileText(Path("shell.pid"));
      if (Shell.empty() || Shell.back() != '\n') return false;
      const std::string Id = std::to_string(std::stoi(Shell));
      const std::string Children = FileText("/proc/" + Id + "/task/" + Id + "/children");
      Program = Children.empty() ? 0 : std::stoi(Children);
      return Program != 0;
    }));
    ASSERT_TRUE(Await([&] {
      const std::string Call = FileText("/proc/" + std::to_string(Program) + "/syscall");
      const int Number = Call.empty() || Call[0] < '0' || Call[0] > '9' ? -1 : std::stoi(Call);
      const bool OnStdin = Call.find(" 0x0 ") != std::string::npos;
      return (Number == 0 && OnStdin) || Number == 7 || Number == 271 || Number == 23 || Number == 270 ||
             Number == 232 || Number == 281;
    })) << "the program never waited for its key";
    kill(Program, Signal);
    ASSERT_TRUE(Await([&] { return !FileText(Path("after")).empty(); }));
    EXPECT_EQ(FileText(Path("rc")), "255\n");
    EXPECT_EQ(FileText(Path("after")), FileText(Path("before")));
    std::system((Tmux + "kill-server 2>/dev/null").c_str());
  }
}

// Started with some of descriptors 0, 1 and 2 closed: the picture never takes one of their
// numbers (it would be read as stdin's key, or stdout's report would go into it); they are
// held on /dev/null, read-only, so that stdin is at its end and a report written to a closed
// stdout still fails with 6, invalid handle. The program is stopped at its header read, the
// picture open, to look at its descriptors.
TEST_F(BinarySafety, ClosedStandardDescriptorsAreHeldOnDevNull) {
  Make("pic.pcx", WritePcx(TestPicture()));
  const struct {
    std::vector<int> Closed;
    int ExitCode;
    bool Report;
  } Cases[] = {{{0}, 0, true}, {{1}, 6, false}, {{2}, 0, true}, {{0, 1, 2}, 6, false}};
  for (const auto& C : Cases) {
    std::string Closed;
    for (int Fd : C.Closed) Closed += std::to_string(Fd) + " ";
    SCOPED_TRACE("closed: " + Closed);
    int Out[2];
    ASSERT_EQ(pipe(Out), 0);
    const std::string Key = Path(".key"), Stop = "signal:" + std::to_string(SIGSTOP);
    std::ofstream(Key) << "x";
    const pid_t Pid = fork();
    if (Pid == 0) {
      setsid();
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      setenv("LD_PRELOAD", READ_SHIM, 1);
      setenv("PCXVIEW_SHIM_AT", "1", 1);
      setenv("PCXVIEW_SHIM_DO", Stop.c_str(), 1);
      if (chdir(Dir.c_str()) != 0) _exit(126);
      const int In = open(Key.c_str(), O_RDONLY), Null = open("/dev/null", O_WRONLY);
      dup2(In, 0);
      dup2(Out[1], 1);
      dup2(Null, 2);
      for (int Fd : {In, Null, Out[0], Out[1]}) close(Fd);
      for (int Fd : C.Closed) close(Fd);
      execl(PCXVIEW_DYNAMIC_BINARY, PCXVIEW_DYNAMIC_BINARY, "pic.pcx", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(Out[1]);
    int Status = 0;
    ASSERT_EQ(waitpid(Pid, &Status, WUNTRACED), Pid);
    ASSERT_TRUE(WIFSTOPPED(Status));
    const std::string Fds = "/proc/" + std::to_string(Pid) + "/fd";
    for (int Fd = 0; Fd <= 2; ++Fd) {
      char Target[4096] = {};
      ASSERT_GT(readlink((Fds + "/" + std::to_string(Fd)).c_str(), Target, sizeof Target - 1), 0);
      EXPECT_NE(std::string(Target), Path("pic.pcx")) << Fd;
      if (std::find(C.Closed.begin(), C.Closed.end(), Fd) == C.Closed.end()) continue;
      EXPECT_EQ(std::string(Target), "/dev/null") << Fd;
      const std::string Info = FileText("/proc/" + std::to_string(Pid) + "/fdinfo/" + std::to_string(Fd));
      const size_t Flags = Info.find("flags:");
      ASSERT_NE(Flags, std::string::npos);
      EXPECT_EQ(std::stoi(Info.substr(Flags + 6), nullptr, 8) & O_ACCMODE, O_RDONLY) << Fd;
    }
    kill(Pid, SIGCONT);
    const std::string Report = ReadAll(Out[0]);
    close(Out[0]);
    ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
    EXPECT_EQ(WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, C.ExitCode);
    EXPECT_EQ(Report.substr(0, 25), C.Report ? Report1 : "");
  }
}

}  // namespace
