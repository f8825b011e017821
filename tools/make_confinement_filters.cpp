// Writes the seccomp filters that pcxview's processes confine themselves with, as a C++
// header of BPF programs: made here, when the program is built, with libseccomp, so that a
// process loads its filter with one call and links nothing for it.
//
//   make_confinement_filters OUTPUT.h
//
// Each filter allows the calls that its process's remaining work makes once it holds its
// files (platform/host_common/confinement.h says when that is); any other call fails with
// EPERM. The list of each, and why each call is there, is docs/usage.md's.
#include <errno.h>
#include <fcntl.h>
#include <seccomp.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

bool Failed;

void Allow(scmp_filter_ctx Filter, const char* Name) {
  const int Call = seccomp_syscall_resolve_name(Name);
  if (Call == __NR_SCMP_ERROR) return;  // not a call of this machine's
  if (seccomp_rule_add(Filter, SCMP_ACT_ALLOW, Call, 0) != 0) {
    fprintf(stderr, "make_confinement_filters: %s cannot be allowed\n", Name);
    Failed = true;
  }
}

void AllowAll(scmp_filter_ctx Filter, const std::vector<const char*>& Names) {
  for (const char* Name : Names) Allow(Filter, Name);
}

// A call allowed only where its argument At, masked, is Value.
void AllowWhere(scmp_filter_ctx Filter, const char* Name, unsigned At, scmp_datum_t Mask, scmp_datum_t Value) {
  const int Call = seccomp_syscall_resolve_name(Name);
  if (Call == __NR_SCMP_ERROR) return;
  const struct scmp_arg_cmp Compare = {At, SCMP_CMP_MASKED_EQ, Mask, Value};
  if (seccomp_rule_add_array(Filter, SCMP_ACT_ALLOW, Call, 1, &Compare) != 0) {
    fprintf(stderr, "make_confinement_filters: %s cannot be allowed\n", Name);
    Failed = true;
  }
}

// What every process does until its end: reads and writes on the descriptors it holds,
// waits, signals, the clock, memory that is never executable, and its exit.
void Common(scmp_filter_ctx Filter) {
  AllowAll(Filter, {"read", "write", "readv", "writev", "close", "poll", "ppoll", "pselect6", "select",
                    "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigreturn", "restart_syscall",
                    "clock_gettime", "clock_gettime64", "clock_nanosleep", "clock_nanosleep_time64", "nanosleep",
                    "gettimeofday", "getpid", "gettid", "getppid", "getpgrp", "kill", "tgkill", "exit",
                    "exit_group", "brk", "munmap", "mremap", "madvise", "futex", "futex_time64", "fstat",
                    "fstat64", "newfstatat", "statx", "fcntl", "fcntl64", "sched_yield"});
  // Memory, never executable.
  AllowWhere(Filter, "mmap", 2, PROT_EXEC, 0);
  AllowWhere(Filter, "mmap2", 2, PROT_EXEC, 0);
  AllowWhere(Filter, "mprotect", 2, PROT_EXEC, 0);
  // The terminal's settings, its size, its owner and what waits on it; no request that
  // types into it (TIOCSTI) or takes it over.
  for (unsigned long Request : {TCGETS, TCSETS, TCSETSW, TCSETSF, TCFLSH, TCSBRK, TIOCGPGRP, TIOCGWINSZ, FIONREAD,
                                TIOCOUTQ})
    AllowWhere(Filter, "ioctl", 1, 0xFFFFFFFF, Request);
}

// pcxview: the picture's seeks, the monitor's end (its link shut, the process reaped or
// killed).
void Viewer(scmp_filter_ctx Filter) {
  Common(Filter);
  AllowAll(Filter, {"lseek", "_llseek", "shutdown", "wait4", "waitpid"});
}

// pcxview-monitor on a terminal: libchafa's threads (GLib's pool, which names them and asks
// how many processors there are), for a terminal without colours.
void TerminalMonitor(scmp_filter_ctx Filter) {
  Common(Filter);
  AllowAll(Filter, {"clone", "clone3", "set_robust_list", "rseq", "sched_getaffinity", "sched_getattr", "sched_setattr",
                    "sysinfo", "getrandom"});
  AllowWhere(Filter, "prctl", 0, 0xFFFFFFFF, PR_SET_NAME);
}

// Files opened for writing only, or made anew (O_CREAT and O_EXCL: no file that was there
// before can be read).
void CreatedFiles(scmp_filter_ctx Filter) {
  AllowWhere(Filter, "openat", 2, O_ACCMODE, O_WRONLY);
  AllowWhere(Filter, "openat", 2, O_CREAT | O_EXCL, O_CREAT | O_EXCL);
  AllowWhere(Filter, "open", 1, O_ACCMODE, O_WRONLY);
  AllowWhere(Filter, "open", 1, O_CREAT | O_EXCL, O_CREAT | O_EXCL);
}

// pcxview-monitor in a window: the X connection's messages and its shared memory, and the
// screenshots, files created for writing in the current folder (and removed when they could
// not be written).
void WindowMonitor(scmp_filter_ctx Filter) {
  Common(Filter);
  AllowAll(Filter, {"recvmsg", "sendmsg", "recvfrom", "sendto", "shmget", "shmat", "shmdt", "shmctl",
                    "memfd_create", "ftruncate", "unlink", "unlinkat", "uname", "getrandom"});
  CreatedFiles(Filter);
}

// pcxview-thumbnailer: the picture's seeks, and its output, written in place or made beside
// it under a name of its own and renamed over it.
void Thumbnailer(scmp_filter_ctx Filter) {
  Common(Filter);
  AllowAll(Filter, {"lseek", "_llseek", "ftruncate", "fsync", "fchmod", "rename", "renameat", "renameat2", "unlink",
                    "unlinkat", "umask"});
  CreatedFiles(Filter);
}

struct Process {
  const char* Name;
  void (*Rules)(scmp_filter_ctx);
};

const Process Processes[] = {
    {"ViewerFilter", Viewer},
    {"TerminalMonitorFilter", TerminalMonitor},
    {"WindowMonitorFilter", WindowMonitor},
    {"ThumbnailerFilter", Thumbnailer},
};

// The filter's BPF program, as libseccomp exports it.
std::string Exported(const Process& P) {
  scmp_filter_ctx Filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (Filter == nullptr) {
    Failed = true;
    return "";
  }
  P.Rules(Filter);
  FILE* Out = tmpfile();
  std::string Bytes;
  if (Out == nullptr || seccomp_export_bpf(Filter, fileno(Out)) != 0) {
    Failed = true;
  } else {
    rewind(Out);
    for (int C; (C = fgetc(Out)) != EOF;) Bytes.push_back(static_cast<char>(C));
  }
  if (Out != nullptr) fclose(Out);
  seccomp_release(Filter);
  return Bytes;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    fprintf(stderr, "usage: make_confinement_filters OUTPUT.h\n");
    return 2;
  }
  std::string Header = "// Made by tools/make_confinement_filters.cpp when the program was built.\n"
                       "#include <stddef.h>\n\n";
  for (const Process& P : Processes) {
    const std::string Bytes = Exported(P);
    Header += "alignas(8) const unsigned char " + std::string(P.Name) + "[] = {";
    for (size_t I = 0; I < Bytes.size(); ++I) {
      Header += (I % 16 == 0 ? "\n   " : "") + std::string(" ") +
                std::to_string(static_cast<unsigned char>(Bytes[I])) + ",";
    }
    Header += "\n};\n";
  }
  if (Failed) return 1;
  FILE* Out = fopen(Argv[1], "w");
  if (Out == nullptr || fputs(Header.c_str(), Out) < 0 || fclose(Out) != 0) {
    fprintf(stderr, "make_confinement_filters: %s cannot be written\n", Argv[1]);
    return 1;
  }
  return 0;
}
