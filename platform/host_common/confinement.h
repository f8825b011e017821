// What a process may still do once it holds what it needs, kept to that by the kernel: no new
// privileges, a seccomp filter made when the program was built (tools/
// make_confinement_filters.cpp) that lets only the calls of the process's remaining work
// through, and, where the kernel has Landlock, no file system access but what it names. A
// kernel without these features (or an emulator that refuses them) runs the process as it
// was, silently; so do valgrind, which makes the program's calls itself, and a sanitized
// build, whose runtime makes calls of its own.
//
// When each process confines itself: pcxview once the monitor has said what it shows, or once
// it knows it runs without one; the monitor once its window, its terminal or the console's
// screen is open; the
// thumbnailer once its picture is open and its output named.
#ifndef PCXVIEW_PLATFORM_HOST_COMMON_CONFINEMENT_H
#define PCXVIEW_PLATFORM_HOST_COMMON_CONFINEMENT_H

#include <stdint.h>

enum class Confined : uint8_t { Viewer, TerminalMonitor, WindowMonitor, ConsoleMonitor, Thumbnailer };

// Confines this process, once; the time zone is loaded first, for the report's clock. Files
// may still be created under CreateIn, and WriteTo written, where Landlock keeps the rest
// out (null: neither).
void Confine(Confined Process, const char* CreateIn = nullptr, const char* WriteTo = nullptr);

// Called once the process is confined; does nothing. The confinement test's builds link a
// probe of their own in its place, which tries what an attacker would.
void AfterConfinement(Confined Process);

#endif
