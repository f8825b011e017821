// The key wait on a real terminal: a pseudo-terminal as stdin, the report to a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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

// Starts the program on a terminal, sends Keys once it waits, and collects what it printed.
TerminalRun RunOnTerminal(const std::string& Dir, const std::string& Keys, bool KeysFirst = false) {
  OpenClosedStandardStreams();
  int Out[2];
  EXPECT_EQ(pipe(Out), 0);
  int Master = -1;
  struct winsize Size = {24, 80, 0, 0};
  pid_t Pid = forkpty(&Master, nullptr, nullptr, &Size);
  if (Pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (chdir(Dir.c_str()) != 0) _exit(126);
    dup2(Out[1], 1);
    close(Out[0]);
    close(Out[1]);
    execl(PCXVIEW_BINARY, PCXVIEW_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(Out[1]);
  // Our own hold on the terminal, to see what is left in its input after the program.
  const int Slave = open(ptsname(Master), O_RDWR | O_NOCTTY);
  struct termios Before;
  tcgetattr(Master, &Before);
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
  // The program waits for its key once it has put the terminal in raw mode.
  auto Waiting = [&] {
    struct termios Now;
    return tcgetattr(Master, &Now) == 0 && (Now.c_lflag & ICANON) == 0;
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

}  // namespace
