// The confinement (confinement.h): Landlock's rules first, then the seccomp filter, which
// allows no further Landlock call. Owns nothing once done.
#include "platform/host_common/confinement.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#if defined(PCXVIEW_CONFINEMENT)
#include "confinement_filters.h"
#endif
// A sanitized build's runtime makes calls of its own at any moment (an alternate signal
// stack, /proc/self/maps for a report): it runs unconfined, as under valgrind.
#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED 1
#endif
#endif
#ifndef SANITIZED
#define SANITIZED 0
#endif
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

namespace {

#if defined(PCXVIEW_CONFINEMENT)

// The file system rights of Landlock's ABI 1 and 2; rights of later ABIs are left unhandled.
const uint64_t FileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
                            LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                            LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                            LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                            LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                            LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
const uint64_t ReferRight = LANDLOCK_ACCESS_FS_REFER;  // ABI 2: a rename between folders

bool AddPath(int Ruleset, const char* Path, uint64_t Rights) {
  const int Fd = open(Path, O_PATH | O_CLOEXEC);
  if (Fd < 0) return false;
  struct landlock_path_beneath_attr Rule = {Rights, Fd};
  const bool Added = syscall(SYS_landlock_add_rule, Ruleset, LANDLOCK_RULE_PATH_BENEATH, &Rule, 0) == 0;
  close(Fd);
  return Added;
}

// No file system access from here on but what is named.
void RestrictFiles(const char* CreateIn, const char* WriteTo) {
  const long Abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (Abi < 1) return;
  const uint64_t Handled = FileRights | (Abi >= 2 ? ReferRight : 0);
  struct landlock_ruleset_attr Attributes = {Handled};
  const int Ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &Attributes, sizeof Attributes, 0));
  if (Ruleset < 0) return;
  bool Ruled = true;
  if (CreateIn != nullptr)
    Ruled = AddPath(Ruleset, CreateIn,
                    LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                        (Abi >= 2 ? ReferRight : 0));
  if (Ruled && WriteTo != nullptr && access(WriteTo, F_OK) == 0)
    Ruled = AddPath(Ruleset, WriteTo, LANDLOCK_ACCESS_FS_WRITE_FILE);
  // A rule that could not be made would take away what the process still needs.
  if (Ruled) syscall(SYS_landlock_restrict_self, Ruleset, 0);
  close(Ruleset);
}

// For every thread of the process (a view may have opened in a thread of its own), else for
// this one where the kernel cannot.
void LoadFilter(const unsigned char* Program, size_t Bytes) {
  struct sock_fprog Filter = {static_cast<unsigned short>(Bytes / sizeof(struct sock_filter)),
                              reinterpret_cast<struct sock_filter*>(const_cast<unsigned char*>(Program))};
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &Filter) != 0)
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Filter);
}

#endif

}  // namespace

void Confine(Confined Process, const char* CreateIn, const char* WriteTo) {
  static bool Done;
  if (Done) return;
  Done = true;
  tzset();
  if (RUNNING_ON_VALGRIND || SANITIZED) return;
#if defined(PCXVIEW_CONFINEMENT)
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return;
  RestrictFiles(CreateIn, WriteTo);
  switch (Process) {
    case Confined::Viewer: LoadFilter(ViewerFilter, sizeof ViewerFilter); break;
    case Confined::TerminalMonitor: LoadFilter(TerminalMonitorFilter, sizeof TerminalMonitorFilter); break;
    case Confined::WindowMonitor: LoadFilter(WindowMonitorFilter, sizeof WindowMonitorFilter); break;
    case Confined::ConsoleMonitor: LoadFilter(ConsoleMonitorFilter, sizeof ConsoleMonitorFilter); break;
    case Confined::Thumbnailer: LoadFilter(ThumbnailerFilter, sizeof ThumbnailerFilter); break;
  }
#else
  (void)CreateIn;
  (void)WriteTo;
#endif
  AfterConfinement(Process);
}

__attribute__((weak)) void AfterConfinement(Confined) {}
