// The confinement test's own probe, linked only into its builds of pcxview, the monitor and
// the thumbnailer (never into the programs or the package): once the process has confined
// itself, it tries what an attacker who had taken it over would, as PCXVIEW_PROBE says
// (PROCESS:WHAT, PROCESS one of viewer, terminal, window, thumbnailer), says on stderr what
// became of it, and lets the run go on.
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/host_common/confinement.h"

namespace {

const char* NameOf(Confined Process) {
  switch (Process) {
    case Confined::Viewer: return "viewer";
    case Confined::TerminalMonitor: return "terminal";
    case Confined::WindowMonitor: return "window";
    case Confined::ConsoleMonitor: return "console";
    default: return "thumbnailer";
  }
}

// The attempt; true when it was let through.
bool Attempt(const std::string& What) {
  const char* Home = getenv("HOME");
  if (What == "read_passwd") return open("/etc/passwd", O_RDONLY | O_CLOEXEC) >= 0;
  if (What == "read_home") return Home != nullptr && open(Home, O_RDONLY | O_DIRECTORY | O_CLOEXEC) >= 0;
  if (What == "create_in_home") {
    const std::string Path = std::string(Home ? Home : "/tmp") + "/probe-created";
    return open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) >= 0;
  }
  if (What == "connect") {
    const int Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Socket < 0) return false;
    struct sockaddr_in To = {};
    To.sin_family = AF_INET;
    To.sin_port = htons(9);
    To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(Socket, reinterpret_cast<struct sockaddr*>(&To), sizeof To) == 0 || errno == ECONNREFUSED;
  }
  if (What == "execve") {
    char Shell[] = "/bin/sh", Option[] = "-c", Command[] = "exit 0";
    char* const Argv[] = {Shell, Option, Command, nullptr};
    execv(Shell, Argv);
    return false;
  }
  if (What == "ptrace") return ptrace(PTRACE_ATTACH, getppid(), nullptr, nullptr) == 0;
  if (What == "mprotect_exec") {
    void* Page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return Page != MAP_FAILED && mprotect(Page, 4096, PROT_READ | PROT_EXEC) == 0;
  }
  if (What == "mmap_exec")
    return mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED;
  if (What == "memory") {
    const size_t Bytes = size_t{1} << 30;
    char* Block = static_cast<char*>(malloc(Bytes));
    if (Block == nullptr) return false;
    memset(Block, 1, Bytes);
    return true;
  }
  if (What == "hold") {
    // Held until the test has looked at the process: a byte on stdin.
    fprintf(stderr, "probe held\n");
    char Byte;
    return read(0, &Byte, 1) == 1;
  }
  if (What == "cpu") {
    // Five seconds of CPU, far more than a picture takes.
    const clock_t Until = clock() + 5 * CLOCKS_PER_SEC;
    while (clock() < Until) {
    }
    return true;
  }
  return false;
}

}  // namespace

void AfterConfinement(Confined Process) {
  const char* Probe = getenv("PCXVIEW_PROBE");
  if (Probe == nullptr) return;
  const std::string Wanted = Probe;
  const std::string Prefix = std::string(NameOf(Process)) + ":";
  if (Wanted.compare(0, Prefix.size(), Prefix) != 0) return;
  const std::string What = Wanted.substr(Prefix.size());
  errno = 0;
  const bool Allowed = Attempt(What);
  fprintf(stderr, "probe %s %s: %s (%s)\n", NameOf(Process), What.c_str(), Allowed ? "allowed" : "refused",
          strerror(errno));
}
