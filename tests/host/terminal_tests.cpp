// The key wait on a real terminal: a pseudo-terminal as stdin, the report to a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/host/scratch_folder.h"
#include "tests/scenario/fixtures.h"

namespace {

struct TerminalRun {
  int ExitCode = -1;
  std::string Out;
  bool SettingsRestored = false;
  bool InputLeft = false;  // unread bytes that would reach the shell
};

// pcxview on a new pseudo-terminal, without a display, its report to Report (or /dev/null):
// its pid, the terminal's two sides (the test reads off and types on Master, and holds Slave
// to see what is left in the terminal's input), and the terminal's settings as they were
// before the program could touch them: once it runs, its monitor may be asking the terminal
// what it can draw, with echo and line editing off.
struct TerminalProcess {
  pid_t Pid = -1;
  int Master = -1, Slave = -1;
  struct termios Before = {};
};
TerminalProcess StartOnNewTerminal(const std::string& Dir, const char* Term = nullptr, int Report = -1) {
  OpenClosedStandardStreams();
  TerminalProcess Run;
  struct winsize Size = {24, 80, 0, 0};
  EXPECT_EQ(openpty(&Run.Master, &Run.Slave, nullptr, nullptr, &Size), 0);
  tcgetattr(Run.Master, &Run.Before);
  Run.Pid = fork();
  if (Run.Pid == 0) {
    close(Run.Master);
    if (login_tty(Run.Slave) != 0) _exit(125);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (Term != nullptr) setenv("TERM", Term, 1);
    if (chdir(Dir.c_str()) != 0) _exit(126);
    const int Out = Report >= 0 ? Report : open("/dev/null", O_WRONLY);
    dup2(Out, 1);
    if (Out != 1) close(Out);
    execl(PCXVIEW_BINARY, PCXVIEW_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  return Run;
}

// Reads off whatever is drawn on Master, so that the program never blocks on its terminal,
// until Done holds or about ten seconds have passed; Done's last answer.
template <typename Condition>
bool PumpUntil(int Master, Condition Done) {
  char Buffer[4096];
  // A terminal whose program has gone reads as an error: then there is nothing to read off.
  struct pollfd Drawn = {Master, POLLIN, 0};
  for (int Round = 0; Round < 1000; ++Round) {
    if (Done()) return true;
    if (poll(&Drawn, 1, 10) > 0 && read(Master, Buffer, sizeof Buffer) < 0) Drawn.fd = -1;
  }
  return Done();
}

// The program's exit status once it has ended; Ended false when it did not end by itself
// and was killed.
int AwaitEnd(const TerminalProcess& Run, bool* Ended) {
  int Status = 0;
  bool Reaped = false;
  auto Gone = [&] { return Reaped = Reaped || waitpid(Run.Pid, &Status, WNOHANG) == Run.Pid; };
  *Ended = PumpUntil(Run.Master, Gone);
  if (!*Ended) {
    kill(Run.Pid, SIGKILL);
    waitpid(Run.Pid, &Status, 0);
  }
  return Status;
}

// Starts the program on a terminal, sends Keys once it waits, and collects what it printed.
TerminalRun RunOnTerminal(const std::string& Dir, const std::string& Keys, bool KeysFirst = false) {
  OpenClosedStandardStreams();
  int Out[2];
  EXPECT_EQ(pipe(Out), 0);
  const TerminalProcess Started = StartOnNewTerminal(Dir, nullptr, Out[1]);
  const pid_t Pid = Started.Pid;
  const int Master = Started.Master, Slave = Started.Slave;
  const struct termios Before = Started.Before;
  close(Out[1]);
  TerminalRun Run;
  char Buffer[4096];
  // What the program draws on the terminal is read off and dropped, so that it never blocks
  // on a full terminal; what it prints on stdout is kept.
  bool OutputEnded = false;
  auto Pump = [&](int Milliseconds, auto Done) {
    struct pollfd Ends[2] = {{Out[0], POLLIN, 0}, {Master, POLLIN, 0}};
    const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
    while (std::chrono::steady_clock::now() < Until && !OutputEnded && !Done()) {
      if (poll(Ends, 2, 20) <= 0) continue;
      if ((Ends[1].revents & POLLIN) && read(Master, Buffer, sizeof Buffer) < 0) Ends[1].fd = -1;
      if (Ends[0].revents & (POLLIN | POLLHUP)) {
        const ssize_t N = read(Out[0], Buffer, sizeof Buffer);
        if (N <= 0) OutputEnded = true;
        if (N > 0) Run.Out.append(Buffer, static_cast<size_t>(N));
      }
    }
  };
  auto Send = [&] { EXPECT_EQ(write(Master, Keys.data(), Keys.size()), static_cast<ssize_t>(Keys.size())); };
  // The program waits for its key once it has put the terminal in raw mode, which maps no
  // CR to NL: while the view asks the terminal what it can draw, line editing is off too,
  // but CR still maps, and a key sent then would be read among the answers.
  auto Waiting = [&] {
    struct termios Now;
    return tcgetattr(Master, &Now) == 0 && (Now.c_lflag & ICANON) == 0 && (Now.c_iflag & ICRNL) == 0;
  };
  if (KeysFirst) {
    Send();
  } else {
    Pump(10000, Waiting);
    Send();
  }
  Pump(10000, [] { return false; });
  kill(Pid, SIGKILL);  // still waiting: the key did not end the wait
  close(Out[0]);
  int Status = 0;
  waitpid(Pid, &Status, 0);
  Run.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 1000 + WTERMSIG(Status);
  struct termios After;
  tcgetattr(Master, &After);
  Run.SettingsRestored = After.c_lflag == Before.c_lflag && After.c_iflag == Before.c_iflag &&
                         After.c_cc[VMIN] == Before.c_cc[VMIN];
  struct pollfd Left = {Slave, POLLIN, 0};
  Run.InputLeft = poll(&Left, 1, 0) > 0;
  close(Slave);
  close(Master);
  return Run;
}

class Terminal : public testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeScratchFolder("tty");
    ASSERT_FALSE(Dir.empty());
    const Bytes File = WritePcx(TestPicture());
    std::ofstream(Dir + "/Pic002.Pcx", std::ios::binary)
        .write(reinterpret_cast<const char*>(File.data()), static_cast<std::streamsize>(File.size()));
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }
  std::string Dir;
};

TEST_F(Terminal, AnyKeyEndsTheWaitAndTheTerminalIsGivenBack) {
  // Ctrl-C is a key like any other while waiting; a cursor key is one key, not three.
  for (const std::string Keys : {"x", "\x03", "\x1b[A", "\x1bOP"}) {
    SCOPED_TRACE(Keys);
    const TerminalRun Run = RunOnTerminal(Dir, Keys);
    EXPECT_EQ(Run.ExitCode, 0);
    EXPECT_EQ(Run.Out.substr(0, 25), "PCX BytesPerLine:   320\r\n");
    EXPECT_TRUE(Run.SettingsRestored);
    EXPECT_FALSE(Run.InputLeft);
  }
}

TEST_F(Terminal, KeyTypedBeforeTheWaitIsKept) {
  const TerminalRun Run = RunOnTerminal(Dir, "k", true);
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_TRUE(Run.SettingsRestored);
}

// The terminal view asks the terminal what it can draw and waits a moment for the answers;
// an answer that comes later, in the key wait, is read whole and is no key.
TEST_F(Terminal, AnswersThatComeLateAreNoKey) {
  const TerminalProcess Run = StartOnNewTerminal(Dir);
  const int Master = Run.Master;
  const pid_t Pid = Run.Pid;
  const int Slave = Run.Slave;
  // The key wait's raw mode: no CR mapped to NL either, which the view's questions leave on
  // (they turn flow control off as well, so that marks nothing).
  auto InKeyWait = [&] {
    struct termios Now;
    return tcgetattr(Master, &Now) == 0 && (Now.c_lflag & ICANON) == 0 && (Now.c_iflag & ICRNL) == 0;
  };
  ASSERT_TRUE(PumpUntil(Master, InKeyWait));
  // The bytes the program has read so far, as the kernel counts them.
  auto BytesRead = [&] {
    std::ifstream Io("/proc/" + std::to_string(Pid) + "/io");
    std::string Name;
    long Count = -1;
    Io >> Name >> Count;
    return Name == "rchar:" ? Count : -1;
  };
  const long Before = BytesRead();
  const std::string Late = "\033[?1;0;256S\033[6;20;10t\033_Gi=31;OK\033\\\033[?62;4c";
  ASSERT_EQ(write(Master, Late.data(), Late.size()), static_cast<ssize_t>(Late.size()));
  // Read by the program, which is back in its wait (ppoll), not ended.
  auto ReadAndWaiting = [&] {
    std::ifstream Call("/proc/" + std::to_string(Pid) + "/syscall");
    std::string Number;
    Call >> Number;
    return Before >= 0 && BytesRead() >= Before + static_cast<long>(Late.size()) && Number == "271";
  };
  EXPECT_TRUE(PumpUntil(Master, ReadAndWaiting));
  int Status = 0;
  EXPECT_EQ(waitpid(Pid, &Status, WNOHANG), 0) << "the answers ended the wait";
  ASSERT_EQ(write(Master, "x", 1), 1);
  bool Done = false;
  Status = AwaitEnd(Run, &Done);
  EXPECT_TRUE(Done) << "the key after them did not end the wait";
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  close(Slave);
  close(Master);
}

// The first word of a file of /proc, or "-" when there is none.
std::string ReadWord(const std::string& Path) {
  std::ifstream File(Path);
  std::string Word;
  return File >> Word ? Word : "-";
}

// A process's state letter (R, S, T, Z...), or "-" when it is gone.
std::string ProcessState(pid_t Pid) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Number, Name, State;
  return Stat >> Number >> Name >> State ? State : "-";
}

// The terminal view asks the terminal what it can draw with echo and line editing off; a
// monitor killed while it waits for the answers leaves that to pcxview to give back.
//
// The monitor asks for a tenth of a second only, a moment a busy machine can let pass
// unseen: the test answers the first byte of an answer as soon as the questions come (which
// gives the monitor longer for the rest), stops the monitor once it has read it, and kills
// it stopped, so that it dies asking. A run whose asking ended before the stop (the machine
// kept the test from running for a second) is no verdict, and is tried again.
TEST_F(Terminal, AMonitorKilledWhileItAsksTheTerminalLeavesItsSettingsAsTheyWere) {
  auto Settings = [](int Master) {
    struct termios Now;
    tcgetattr(Master, &Now);
    return Now;
  };
  // Asking: no line editing, carriage returns still translated (the key wait's raw mode
  // translates none).
  auto Asking = [&](int Master) {
    const struct termios Now = Settings(Master);
    return (Now.c_lflag & ICANON) == 0 && (Now.c_iflag & ICRNL) != 0;
  };
  // Nothing left for the monitor to read. Bytes written to the master reach the slave's input
  // a moment later, in the kernel's own time (a busy machine's moment can be long), and a
  // count of the slave's input (FIONREAD) reads 0 until then; a poll of the slave first moves
  // what is on its way into that input.
  auto AllRead = [](int Slave) {
    struct pollfd Input = {Slave, POLLIN, 0};
    return poll(&Input, 1, 0) == 0;
  };
  for (int Attempt = 0; Attempt < 5; ++Attempt) {
    const TerminalProcess Run = StartOnNewTerminal(Dir, "xterm-256color");
    const int Master = Run.Master;
    // The questions on the terminal: the monitor, pcxview's child, waits for their answers.
    char Buffer[4096];
    ssize_t Drawn = 0;
    struct pollfd Questions = {Master, POLLIN, 0};
    for (int Round = 0; Round < 1000 && Drawn <= 0; ++Round)
      if (poll(&Questions, 1, 10) > 0) Drawn = read(Master, Buffer, sizeof Buffer);
    ASSERT_GT(Drawn, 0) << "the monitor asked the terminal nothing";
    ASSERT_EQ(write(Master, "\033[", 2), 2);
    ASSERT_TRUE(PumpUntil(Master, [&] { return AllRead(Run.Slave); })) << "the answer's start was not read";
    std::ifstream Children("/proc/" + std::to_string(Run.Pid) + "/task/" + std::to_string(Run.Pid) + "/children");
    pid_t Monitor = 0;
    Children >> Monitor;
    ASSERT_GT(Monitor, 0);
    kill(Monitor, SIGSTOP);
    auto Stopped = [&] {
      std::ifstream Stat("/proc/" + std::to_string(Monitor) + "/stat");
      std::string Pid, Name, State;
      Stat >> Pid >> Name >> State;
      return State == "T";
    };
    ASSERT_TRUE(PumpUntil(Master, Stopped));
    const bool KilledAsking = Asking(Master);
    kill(Monitor, SIGKILL);
    // The run goes on without a picture, its key wait raw mode on the terminal; on a very busy
    // machine pcxview was also seen to end here by itself, with exit code 0 (the monitor's end
    // taken for the wait's, as a closed window's is). Either way the settings must come back.
    auto InKeyWait = [&] { return (Settings(Master).c_lflag & ICANON) == 0 && (Settings(Master).c_iflag & ICRNL) == 0; };
    auto Ended = [&] { return ProcessState(Run.Pid) == "Z"; };
    EXPECT_TRUE(PumpUntil(Master, [&] { return InKeyWait() || Ended(); }))
        << "no key wait after the kill: lflag " << std::hex << Settings(Master).c_lflag << ", iflag "
        << Settings(Master).c_iflag << std::dec << ", killed asking " << KilledAsking << ", pcxview "
        << ProcessState(Run.Pid) << " in call " << ReadWord("/proc/" + std::to_string(Run.Pid) + "/syscall");
    if (!Ended()) ASSERT_EQ(write(Master, "x", 1), 1);
    bool EndedByItself = false;
    const int Status = AwaitEnd(Run, &EndedByItself);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    const struct termios After = Settings(Master);
    close(Run.Slave);
    close(Master);
    if (!KilledAsking) continue;
    EXPECT_EQ(After.c_lflag, Run.Before.c_lflag);
    EXPECT_EQ(After.c_iflag, Run.Before.c_iflag);
    return;
  }
  FAIL() << "in five runs the monitor was never stopped while it asked the terminal";
}

}  // namespace
