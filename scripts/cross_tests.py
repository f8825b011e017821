#!/usr/bin/env python3
"""make cross-test: pcxview built for other machines by Debian's cross compilers, and its tests
run there under QEMU's user mode, one architecture after another:

    cross_tests.py BUILD ARCH...      ARCH: arm64 armhf i386 riscv64 s390x

For each: make cross ARCH=A (into BUILD/cross/A), then under QEMU the tables of scenarios and
of safety on both word sizes, the host platform's own tests and the terminal view's pieces
(its answers, the sixel and kitty images, the cells); the decoder's fuzz target,
built without the fuzzer, replaying the fuzz corpus and regressions against the model; the
real program, headless, driven by the host's binary tests (the report bytes, the error lines,
the exit codes); the seccomp filters made for the machine, run on a table of its calls and on
the real programs' calls as QEMU saw them; and the thumbnailer's pixels against the host's
frame. What QEMU cannot run
(a display, a terminal, a preloaded shim, memcheck) and what only repeats the host's stages
(the sanitizers, the fuzzing itself) stay with make test. Each architecture ends with its own
verdict line, the whole run with one more; the logs are in BUILD/cross/test-logs.
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_tests import JOBS, Verdict, junit_cases, run_logged, run_together, step, tail  # noqa: E402

# Debian's name of each machine: its triplet and QEMU's user mode for it.
MACHINES = {
    "arm64": ("aarch64-linux-gnu", "qemu-aarch64"),
    "armhf": ("arm-linux-gnueabihf", "qemu-arm"),
    "i386": ("i686-linux-gnu", "qemu-i386"),
    "riscv64": ("riscv64-linux-gnu", "qemu-riscv64"),
    "s390x": ("s390x-linux-gnu", "qemu-s390x"),
}
TABLES = ["scenario_tests", "scenario_tests_word4", "safety_tests", "safety_tests_word4", "host_tests",
          "terminal_graphics_tests"]
# Built only where the archive has the machine's libraries (zlib, libpng, the headers).
NEEDS_LIBRARIES = {"terminal_graphics_tests"}
REPLAYS = ["decoder_replay", "decoder_replay_word4"]
# The host's programs that drive another machine's: the binary tests and the thumbnailer's
# reference frame.
HOST_TARGETS = ["binary_tests", "binary_safety_tests", "pcxview_frame_dump", "screen_fixtures"]
# The programs built and the filters each confines itself with.
FILTERED_PROGRAMS = [("pcxview", "ViewerFilter"), ("pcxview-monitor", "TerminalMonitorFilter,WindowMonitorFilter,ConsoleMonitorFilter"),
                     ("pcxview-thumbnailer", "ThumbnailerFilter")]
# The headless runs of the binary tests. A display named starts the monitor, which the
# emulated program cannot exec; the rest of the safety tests preload a shim into the dynamic
# twin, run memcheck or a terminal, or close the descriptors that QEMU itself holds.
BINARY_RUNS = [
    ("binary_tests", "Binary.*:-Binary.DisplayThatShowsNothing*"),
    ("binary_safety_tests", "BinarySafety.VeryLarge*:BinarySafety.FileThatMayNot*:"
                            "BinarySafety.NamesWith*:BinarySafety.NameLonger*"),
]


def count_junit(verdict, xml, label, status, output):
    """The cases of one program's JUnit file, named with the machine; a program that died
    before writing it, or failed outside its cases, counts as one failed test."""
    if not os.path.exists(xml):
        verdict.count(label, "failed", tail(output))
        return
    failed_before = verdict.failed
    for name, outcome, text in junit_cases(xml):
        verdict.count("%s (%s)" % (name, label), outcome, tail(text or output))
    if status != 0 and verdict.failed == failed_before:
        verdict.count(label, "failed", tail(output))


def machine_stage(verdict, arch, build, host_build, logs):
    triplet, qemu = MACHINES[arch]
    emulator = [qemu, "-L", "/usr/" + triplet]
    cross = os.path.join(build, "cross", arch)
    log = os.path.join(logs, arch + ".log")
    if not step(verdict, log, "%s build" % arch,
                ["make", "--no-print-directory", "cross", "ARCH=" + arch, "BUILD=" + build]):
        return

    # The tables and the replays, as many at once as there are cores.
    commands, labels = [], []
    for test in TABLES:
        if test in NEEDS_LIBRARIES and not os.path.exists(os.path.join(cross, "tests", test)):
            verdict.count("%s on %s" % (test, arch), "skipped",
                          "skipped: no libraries for %s in the archive" % arch)
            continue
        xml = os.path.join(logs, "%s-%s.xml" % (arch, test))
        if os.path.exists(xml):
            os.remove(xml)
        commands.append(emulator + [os.path.join(cross, "tests", test), "--gtest_brief=1",
                                    "--gtest_output=xml:" + xml])
        labels.append((test, xml))
    inputs = [os.path.join("tests", "fuzz", "corpus"), os.path.join("tests", "fuzz", "regressions")]
    for replay in REPLAYS:
        commands.append(emulator + [os.path.join(cross, "tests", "fuzz", replay), *inputs])
        labels.append((replay, None))
    for (name, xml), (status, output) in zip(labels, run_together(log, commands, int(JOBS))):
        label = "%s on %s" % (name, arch)
        if xml is None:
            verdict.count("fuzz corpus replayed by %s" % label, "passed" if status == 0 else "failed",
                          tail(output))
        else:
            count_junit(verdict, xml, label, status, output)

    # The seccomp filters made for the machine, run by the test's BPF interpreter on the calls as
    # the machine's headers number them, and found in each program built; and the calls of the
    # real pcxview and thumbnailer after their confinement, as QEMU's -strace saw them (QEMU
    # refuses the filter, so they run on unconfined), each let through by its filter.
    programs = ["%s=%s" % (os.path.join(cross, program), filters) for program, filters in FILTERED_PROGRAMS
                if os.path.exists(os.path.join(cross, program))]
    runs = [("ViewerFilter", "pcxview", [os.path.join("samples", "Pic002.Pcx")])]
    with tempfile.TemporaryDirectory() as scratch:
        runs.append(("ThumbnailerFilter", "pcxview-thumbnailer",
                     ["-s", "128", os.path.join("samples", "Pic002.Pcx"), os.path.join(scratch, "preview.png")]))
        headless = {name: value for name, value in os.environ.items() if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
        logged, failed = [], []
        for filters, program, arguments in runs:
            if not os.path.exists(os.path.join(cross, program)):
                continue
            calls = os.path.join(logs, "%s-%s-calls.log" % (arch, program))
            status, output = run_logged(log, emulator + ["-D", calls, "-strace", os.path.join(cross, program),
                                                         *arguments], env=headless, stdin=subprocess.DEVNULL)
            if status != 0:
                failed.append("%s under QEMU's -strace: exit status %d\n%s" % (program, status, tail(output)))
            logged += ["--calls", "%s=%s" % (filters, calls)]
    status, output = run_logged(log, ["/usr/bin/python3", os.path.join("tests", "confinement", "filter_test.py"),
                                      os.path.join(cross, "generated", "confinement_filters.h"),
                                      triplet + "-g++", *programs, *logged])
    verdict.count("confinement's filters for %s" % arch, "passed" if status == 0 and not failed else "failed",
                  "\n".join(failed + [tail(output)]))

    # The real program, driven by the host's tests.
    env = dict(os.environ, PCXVIEW_UNDER_TEST=os.path.abspath(os.path.join(cross, "pcxview")),
               PCXVIEW_EMULATOR=" ".join(emulator))
    for test, cases in BINARY_RUNS:
        xml = os.path.join(logs, "%s-%s.xml" % (arch, test))
        if os.path.exists(xml):
            os.remove(xml)
        status, output = run_logged(log, [os.path.join(host_build, "tests", test), "--gtest_brief=1",
                                          "--gtest_filter=" + cases, "--gtest_output=xml:" + xml],
                                    env=env)
        count_junit(verdict, xml, "%s of the %s program" % (test, arch), status, output)

    # The thumbnailer, where the machine's libpng could be had, as a file manager runs it.
    thumbnailer = os.path.join(cross, "pcxview-thumbnailer")
    name = "thumbnailer's pixels on %s" % arch
    if not os.path.exists(thumbnailer):
        verdict.count(name, "skipped", "skipped: no libraries for %s in the archive" % arch)
        return
    wrapper = os.path.join(cross, "pcxview-thumbnailer-emulated")
    with open(wrapper, "w") as out:
        out.write("#!/bin/sh\nexec %s '%s' \"$@\"\n" % (" ".join(emulator), os.path.abspath(thumbnailer)))
    os.chmod(wrapper, 0o755)
    status, output = run_logged(log, ["/usr/bin/python3", os.path.join("tests", "package", "test_thumbnailer.py"),
                                      os.path.join(cross, "pcxview.thumbnailer"),
                                      os.path.join(host_build, "tests", "dos", "pcxview_frame_dump"),
                                      os.path.join(host_build, "tests", "screen", "screen_fixtures"),
                                      os.path.join("samples", "Pic002.Pcx"), "--program", wrapper])
    verdict.count(name, "passed" if status == 0 else "failed", tail(output))


def main():
    if len(sys.argv) < 3 or any(arch not in MACHINES for arch in sys.argv[2:]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build, arches = sys.argv[1], sys.argv[2:]
    logs = os.path.abspath(os.path.join(build, "cross", "test-logs"))
    os.makedirs(logs, exist_ok=True)
    for old in os.listdir(logs):
        os.remove(os.path.join(logs, old))

    whole = Verdict()
    host_log = os.path.join(logs, "host.log")
    print("== the host's programs that drive the others'", flush=True)
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        step(whole, host_log, "host build", ["make", "--no-print-directory", "configure", "BUILD=" + build])
    if not step(whole, host_log, "host build", ["cmake", "--build", build, "-j", JOBS, "--target", *HOST_TARGETS]):
        print(tail(whole.failures[-1][1]))
        print("cross-test: %d passed, %d failed, %d skipped" % (whole.passed, whole.failed, whole.skipped))
        return 1

    lines = []
    for arch in arches:
        verdict, started = Verdict(), time.monotonic()
        print("== %s" % arch, end="", flush=True)
        machine_stage(verdict, arch, build, build, logs)
        print(" (%.0f s)" % (time.monotonic() - started), flush=True)
        for name, output in verdict.failures:
            print("FAILED: %s\n%s\n" % (name, output), flush=True)
        for name, why in verdict.skips:
            print("SKIPPED: %s: %s" % (name, why))
        line = "%s: %d passed, %d failed, %d skipped" % (arch, verdict.passed, verdict.failed, verdict.skipped)
        print(line, flush=True)
        lines.append(line)
        whole.passed += verdict.passed
        whole.failed += verdict.failed
        whole.skipped += verdict.skipped
        whole.failures += verdict.failures

    if whole.failures:
        print("The failed tests:")
        for name, _ in whole.failures:
            print("  %s" % name)
    print("The machines:")
    for line in lines:
        print("  " + line)
    print("cross-test: %d passed, %d failed, %d skipped (logs in %s)"
          % (whole.passed, whole.failed, whole.skipped, os.path.relpath(logs)), flush=True)
    return 1 if whole.failed else 0


if __name__ == "__main__":
    sys.exit(main())
