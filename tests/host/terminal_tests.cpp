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

#include <cstdlib>
#include <fstream>
#include <string>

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
  int Out[2];
  EXPECT_EQ(pipe(Out), 0);
  int Master = -1;
  pid_t Pid = forkpty(&Master, nullptr, nullptr, nullptr);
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
  if (KeysFirst) EXPECT_EQ(write(Master, Keys.data(), Keys.size()), static_cast<ssize_t>(Keys.size()));
  usleep(300000);  // long enough to be waiting for the key
  if (!KeysFirst) EXPECT_EQ(write(Master, Keys.data(), Keys.size()), static_cast<ssize_t>(Keys.size()));
  TerminalRun Run;
  char Buffer[4096];
  struct pollfd Output = {Out[0], POLLIN, 0};
  for (int Waited = 0; Waited < 100; ++Waited) {  // five seconds at most
    if (poll(&Output, 1, 50) <= 0) continue;
    ssize_t N = read(Out[0], Buffer, sizeof Buffer);
    if (N <= 0) break;
    Run.Out.append(Buffer, static_cast<size_t>(N));
  }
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
    char Template[] = "/tmp/pcxview-tty-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = Template;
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
