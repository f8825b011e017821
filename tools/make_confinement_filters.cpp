// Writes the seccomp filters that pcxview's processes confine themselves with, as a C++
// header of BPF programs: made here, when the program is built, with libseccomp, so that a
// process loads its filter with one call and links nothing for it.
//
//   make_confinement_filters OUTPUT.h [MACHINE]
//
// MACHINE is libseccomp's name of the machine the programs run on (aarch64, arm, x86, x86_64,
// riscv64, s390x...): a cross build runs this on the build machine and names the other one.
// Without it, the filters are this machine's. Each call is named, and libseccomp gives it the
// number it has on MACHINE; a call that MACHINE lacks is compared with a number that no call
// has there, and so allows nothing. The arguments' constants (the open flags, the terminal's
// requests, PROT_EXEC, PR_SET_NAME) are read from this machine's headers: Linux gives them the
// same values on every machine the project is built for (the test of the filters checks them
// against each machine's own headers).
//
// Each filter allows the calls that its process's remaining work makes once it holds its
// files (platform/host_common/confinement.h says when that is); any other call fails with
// EPERM. Why each call is there is said beside its list below.
#include <errno.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sched.h>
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

// The machine the filters are for (an SCMP_ARCH_ value).
uint32_t Machine;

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

// A call that fails with ENOSYS, as where the kernel lacks it, so that its caller falls back
// on an older one the filter can judge.
void Unimplemented(scmp_filter_ctx Filter, const char* Name) {
  const int Call = seccomp_syscall_resolve_name(Name);
  if (Call == __NR_SCMP_ERROR) return;
  if (seccomp_rule_add(Filter, SCMP_ACT_ERRNO(ENOSYS), Call, 0) != 0) {
    fprintf(stderr, "make_confinement_filters: %s cannot be said missing\n", Name);
    Failed = true;
  }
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

// An ioctl allowed only for Request with its argument Value.
void AllowIoctlWith(scmp_filter_ctx Filter, unsigned long Request, scmp_datum_t Value) {
  const int Call = seccomp_syscall_resolve_name("ioctl");
  if (Call == __NR_SCMP_ERROR) return;
  const struct scmp_arg_cmp Compare[] = {{1, SCMP_CMP_MASKED_EQ, 0xFFFFFFFF, Request}, {2, SCMP_CMP_EQ, Value, 0}};
  if (seccomp_rule_add_array(Filter, SCMP_ACT_ALLOW, Call, 2, Compare) != 0) {
    fprintf(stderr, "make_confinement_filters: ioctl %lx cannot be allowed\n", Request);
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
  // The same waits on 32-bit machines, whose C library asks with a 64-bit time first.
  AllowAll(Filter, {"ppoll_time64", "pselect6_time64"});
  // Memory, never executable. s390x's mmap and i386's old one take their arguments in memory,
  // out of the filter's sight: s390x's, which its C library calls, is allowed whole there;
  // i386's, which its C library never calls (it has mmap2), not at all.
  if (Machine == SCMP_ARCH_S390X || Machine == SCMP_ARCH_S390)
    Allow(Filter, "mmap");
  else if (Machine != SCMP_ARCH_X86)
    AllowWhere(Filter, "mmap", 2, PROT_EXEC, 0);
  AllowWhere(Filter, "mmap2", 2, PROT_EXEC, 0);
  AllowWhere(Filter, "mprotect", 2, PROT_EXEC, 0);
  // The terminal's settings, its size, its owner and what waits on it; no request that
  // types into it (TIOCSTI) or takes it over.
  for (unsigned long Request : {TCGETS, TCSETS, TCSETSW, TCSETSF, TCFLSH, TCSBRK, TIOCGPGRP, TIOCGWINSZ, FIONREAD,
                                TIOCOUTQ})
    AllowWhere(Filter, "ioctl", 1, 0xFFFFFFFF, Request);
}

// A terminal's output stopped (by an XOFF, or Ctrl-S) started again before its screen is
// given back: tcflow's TCOOFF, then TCOON, which restarts output either way stopped. Not
// TCIOFF or TCION, which send the terminal characters.
void OutputRestarted(scmp_filter_ctx Filter) {
  AllowIoctlWith(Filter, TCXONC, TCOOFF);
  AllowIoctlWith(Filter, TCXONC, TCOON);
}

// pcxview: the picture's seeks, the monitor's end (its link shut, the process reaped or
// killed), a virtual console that a monitor died on put back in text mode (never in
// graphics) with the kernel's own switching, and a terminal it died on given back.
void Viewer(scmp_filter_ctx Filter) {
  Common(Filter);
  OutputRestarted(Filter);
  AllowAll(Filter, {"lseek", "_llseek", "shutdown", "wait4", "waitpid"});
  AllowWhere(Filter, "ioctl", 1, 0xFFFFFFFF, KDGETMODE);
  AllowWhere(Filter, "ioctl", 1, 0xFFFFFFFF, VT_SETMODE);
  AllowIoctlWith(Filter, KDSETMODE, KD_TEXT);
}

// pcxview-monitor on a terminal: libchafa's threads (GLib's pool, which names them and asks
// how many processors there are), for a terminal without colours; the terminal given back.
void TerminalMonitor(scmp_filter_ctx Filter) {
  Common(Filter);
  OutputRestarted(Filter);
  AllowAll(Filter, {"clone", "clone3", "set_robust_list", "rseq", "sched_getaffinity", "sched_getattr", "sched_setattr",
                    "sysinfo", "getrandom"});
  AllowWhere(Filter, "prctl", 0, 0xFFFFFFFF, PR_SET_NAME);
}

// DRM's requests, by the numbers Linux gives them on every machine the project is built for
// (_IO and _IOWR of type 'd'; the structures hold no pointer-sized field): the filters are
// made without libdrm's headers, which a cross build's machine may lack.
const unsigned long DrmSetMaster = 0x641E, DrmDropMaster = 0x641F;
const unsigned long DrmSetCrtc = 0xC06864A2;  // struct drm_mode_crtc, 104 bytes
const unsigned long DrmDirtyFb = 0xC01864B1;  // struct drm_mode_fb_dirty_cmd, 24 bytes

// pcxview-monitor on the whole console: the screen given up and taken again at a switch to
// another console and back (DRM's master dropped and set, the CRTC set, the buffer's rows
// said written), the switch allowed, and at the end the console's mode and switching given
// back; never the console put in graphics again (that was done before).
void ConsoleMonitor(scmp_filter_ctx Filter) {
  Common(Filter);
  for (unsigned long Request : {DrmSetMaster, DrmDropMaster, DrmSetCrtc, DrmDirtyFb,
                                static_cast<unsigned long>(VT_RELDISP), static_cast<unsigned long>(VT_SETMODE)})
    AllowWhere(Filter, "ioctl", 1, 0xFFFFFFFF, Request);
  AllowIoctlWith(Filter, KDSETMODE, KD_TEXT);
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
  // The Wayland window's decorations (libdecor's plugin) and their pointer's images
  // (libwayland-cursor) size their new buffers' memfds by fallocate, only falling back to
  // ftruncate where the file system has no fallocate: the plain allocation (mode 0), none of
  // the modes that punch holes or move a file's contents.
  AllowWhere(Filter, "fallocate", 1, 0xFFFFFFFF, 0);
  // Threads, and no other process: the decorations lay their title out with pango, which
  // matches each new font or size (a title drawn at another output's scale) in two threads
  // of its own, and those it starts as the window opens may begin under the filter. clone is
  // allowed with CLONE_THREAD (a thread has the process's filter; its flags are the first
  // argument, the second on s390x); clone3, whose flags lie in memory out of the filter's
  // sight, says it is missing, and the C library then makes its threads by clone. A thread
  // registers its restartable sequences and robust futexes, and GLib names it.
  const unsigned CloneFlags = Machine == SCMP_ARCH_S390X || Machine == SCMP_ARCH_S390 ? 1 : 0;
  AllowWhere(Filter, "clone", CloneFlags, CLONE_THREAD, CLONE_THREAD);
  Unimplemented(Filter, "clone3");
  AllowAll(Filter, {"rseq", "set_robust_list"});
  AllowWhere(Filter, "prctl", 0, 0xFFFFFFFF, PR_SET_NAME);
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
    {"ConsoleMonitorFilter", ConsoleMonitor},
    {"ThumbnailerFilter", Thumbnailer},
};

// The filter's BPF program, as libseccomp exports it.
std::string Exported(const Process& P) {
  scmp_filter_ctx Filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (Filter == nullptr) {
    Failed = true;
    return "";
  }
  if (Machine != seccomp_arch_native() &&
      (seccomp_arch_remove(Filter, SCMP_ARCH_NATIVE) != 0 || seccomp_arch_add(Filter, Machine) != 0)) {
    fprintf(stderr, "make_confinement_filters: no filter can be made for that machine\n");
    Failed = true;
    seccomp_release(Filter);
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
  if (Argc != 2 && Argc != 3) {
    fprintf(stderr, "usage: make_confinement_filters OUTPUT.h [MACHINE]\n");
    return 2;
  }
  Machine = Argc == 3 ? seccomp_arch_resolve_name(Argv[2]) : seccomp_arch_native();
  if (Machine == 0) {
    fprintf(stderr, "make_confinement_filters: libseccomp knows no machine named %s\n", Argv[2]);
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
