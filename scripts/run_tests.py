#!/usr/bin/env python3
"""Runs every test of pcxview, or a chosen few, and ends with one verdict line:

    run_tests.py BUILD                  every test but those of a target of their own (make test)
    run_tests.py BUILD --tests REGEX    the ctest cases whose names REGEX finds, with their
                                        twins of the other word size (make check TESTS=REGEX)
    run_tests.py BUILD --label LABEL    the ctest cases labelled LABEL, a target of their own
                                        (make wayland-test)

Stages of the whole run, in order: the build and its ctest cases; the same tests built with
AddressSanitizer and UBSan; every fuzz target's replay of the seeds, the corpus and the
regressions, then a short fuzz run of each fast target and of the whole program. The long
output of each stage goes to BUILD/test-logs/STAGE.log; what failed is printed here, with its
own output, so that a red run says why; the names of the failed tests stand just above the
verdict, the last line printed. Exit status 0 only when nothing failed.

The chosen few: only the targets their cases are in are built (and what those need), then
ctest runs them; a case of a table of scenarios runs on both word sizes, as in the whole run.
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

# The cores this process may run on (a taskset or a container's limit), not the machine's.
JOBS = str(len(os.sched_getaffinity(0)) or 2)
SANITIZE = "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
SANITIZED_TESTS = ["scenario_tests", "scenario_tests_word4", "host_tests", "binary_tests",
                   "safety_tests", "safety_tests_word4", "binary_safety_tests",
                   "terminal_graphics_tests"]
# The fuzz targets (tests/fuzz/CMakeLists.txt), and those fuzzed for FUZZ_CHECK_SECONDS each.
FUZZERS = ["decoder_fuzzer", "decoder_fuzzer_word4", "viewer_fuzzer", "viewer_fuzzer_word4",
           "pixbuf_loader_fuzzer"]
FUZZED_IN_CHECK = ["decoder_fuzzer", "decoder_fuzzer_word4", "viewer_fuzzer", "pixbuf_loader_fuzzer"]
# The labels of ctest cases that a make target of their own runs, not make test: the Wayland
# window's on the nested compositors and sway's other scales (make wayland-test), a minute and
# more of a run on two cores.
OWN_TARGETS = {"wayland-test": "make wayland-test"}
# The monitor's readers of what comes from outside, each with a corpus of its own: replayed
# and fuzzed the same way.
MONITOR_FUZZERS = {"answer_fuzzer": "tests/fuzz/answers", "link_fuzzer": "tests/fuzz/link"}
FUZZ_CHECK_SECONDS = os.environ.get("FUZZ_CHECK_SECONDS", "20")
SHOWN_LINES = 60
# A test that passes keeps its whole output (ctest keeps 1 kB of it), where the parts it
# skipped are said.
CTEST_OUTPUT = ["--test-output-size-passed", str(1 << 20)]


# Where the setup has run, what it installs must be there: under CI=true (.ci/run sets it) a
# test not run for want of a program is a failure, not a skip (tests/skips.py says the rules).
UNDER_CI = os.environ.get("CI", "").lower() == "true"


class Verdict:
    def __init__(self):
        self.passed = self.failed = self.skipped = 0
        self.failures = []  # (name, output)
        self.skips = []  # (name, each line of its output that says what it skipped and why)

    def count(self, name, outcome, output=""):
        # A test that passes may still have skipped a part of itself, and says so the same way.
        why = [line.strip() for line in output.splitlines() if line.strip().startswith("skipped:")]
        if outcome == "passed":
            self.passed += 1
            self.skips += [(name + " (in part)", line) for line in why]
        elif outcome == "skipped":
            self.skipped += 1
            self.skips += [(name, line) for line in why[:1] or ["skipped: it did not say why"]]
        else:
            self.failed += 1
            self.failures.append((name, output))


def tail(text, lines=SHOWN_LINES):
    kept = text.rstrip("\n").split("\n")
    if len(kept) > lines:
        kept = ["[... %d lines before, in the log ...]" % (len(kept) - lines)] + kept[-lines:]
    return "\n".join(kept)


def run_logged(log, command, cwd=None, env=None, stdin=None):
    """Runs command with its output appended to log; returns (exit status, its output)."""
    with open(log, "a") as out:
        out.write("$ %s\n" % " ".join(command))
        out.flush()
        done = subprocess.run(command, cwd=cwd, env=env, stdin=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, errors="replace")
        out.write(done.stdout)
    return done.returncode, done.stdout


def run_together(log, commands, width, env=None):
    """Runs the commands, width at a time; their outputs go to log in the commands' order.
    Returns each one's (exit status, output)."""
    def run(command):
        done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors="replace")
        return done.returncode, done.stdout
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, width)) as pool:
        results = list(pool.map(run, commands))
    with open(log, "a") as out:
        for command, (_, output) in zip(commands, results):
            out.write("$ %s\n%s" % (" ".join(command), output))
    return results


def step(verdict, log, name, command, **kwargs):
    """A step that must succeed for its stage to go on: a failure counts as one failed test."""
    status, output = run_logged(log, command, **kwargs)
    if status != 0:
        verdict.count(name, "failed", tail(output))
    return status == 0


def junit_cases(path):
    """(name, outcome, output) of each case of a JUnit file as ctest or GoogleTest writes it."""
    # A failure's message may hold bytes of a file name that are not UTF-8, which GoogleTest
    # writes as they are: they are read as replaced characters, not as a broken file.
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", errors="replace")
    text = re.sub("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffd]", "?", text)
    for case in ElementTree.fromstring(text).iter("testcase"):
        name = case.get("name")
        if case.get("classname") and case.get("classname") not in name:
            name = "%s.%s" % (case.get("classname"), name)
        output = "\n".join(e.text or "" for e in case if e.tag in ("system-out", "failure"))
        # GoogleTest's GTEST_SKIP() message is the skipped element's.
        output += "".join("\nskipped: " + (e.get("message") or "").strip()
                          for e in case if e.tag == "skipped" and (e.get("message") or "").strip())
        if case.find("failure") is not None or case.find("error") is not None:
            outcome = "failed"
        elif (case.find("skipped") is not None or case.get("status") in ("notrun", "disabled")
              or case.get("result") == "skipped"):
            outcome = "skipped"
        else:
            outcome = "passed"
        yield name, outcome, output


def missing_programs(build):
    """{test: the program it lacks} for the tests not run for want of one (their label
    "missing:PROGRAM", which tests/CMakeLists.txt's skip_without_programs gives them)."""
    done = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True)
    lacking = {}
    for test in json.loads(done.stdout or "{}").get("tests", []):
        for prop in test.get("properties", []):
            if prop.get("name") == "LABELS":
                for label in prop.get("value") or []:
                    if label.startswith("missing:"):
                        lacking[test["name"]] = label[len("missing:"):]
    return lacking


def count_junit(verdict, junit, lacking):
    for name, outcome, text in junit_cases(junit):
        if name in lacking:
            said = "%s is not installed (scripts/setup.sh test installs it)" % lacking[name]
            if UNDER_CI:
                outcome, text = "failed", "FAIL: %s, and under CI=true the setup must have installed it" % said
            else:
                outcome, text = "skipped", "skipped: " + said
        verdict.count(name, outcome, tail(text))


def ctest_stage(verdict, build, logs, chosen=None):
    """Every ctest case but those of the targets of their own; with chosen, those with that
    label alone."""
    log = os.path.join(logs, "ctest.log")
    junit = os.path.join(logs, "ctest.xml")
    labels = ["-L", "^%s$" % chosen] if chosen else ["-LE", "^(%s)$" % "|".join(OWN_TARGETS)]
    status, output = run_logged(log, ["ctest", "--test-dir", build, "-j", JOBS, *labels, *CTEST_OUTPUT,
                                      "--output-junit", junit, "--output-on-failure"])
    if not os.path.exists(junit):
        verdict.count("ctest", "failed", tail(output))
        return
    count_junit(verdict, junit, missing_programs(build))


def sanitized_stage(verdict, build, logs):
    asan = os.path.join(build, "asan")
    log = os.path.join(logs, "sanitized.log")
    flags = "-DCMAKE_CXX_FLAGS=" + SANITIZE
    if not step(verdict, log, "sanitized build",
                ["cmake", "-S", ".", "-B", asan, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                 "-DPCXVIEW_STATIC=OFF", flags, "-DCMAKE_EXE_LINKER_FLAGS=" + SANITIZE,
                 # The cases' own code unoptimised: it compiles in a third of the time, and
                 # the program under test keeps -O2.
                 "-DPCXVIEW_TEST_CODE_FLAGS=-O0"]):
        return
    if not step(verdict, log, "sanitized build",
                ["cmake", "--build", asan, "-j", JOBS, "--target", "pcxview", *SANITIZED_TESTS]):
        return
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:verify_asan_link_order=0")
    xmls = [os.path.join(logs, "sanitized-%s.xml" % test) for test in SANITIZED_TESTS]
    commands = [[os.path.join(asan, "tests", test), "--gtest_filter=-*Memcheck*", "--gtest_brief=1",
                 "--gtest_output=xml:" + xml] for test, xml in zip(SANITIZED_TESTS, xmls)]
    results = run_together(log, commands, int(JOBS), env=env)
    for test, xml, (status, output) in zip(SANITIZED_TESTS, xmls, results):
        # Each build's cases named as ctest names them ("word4." before those of the 4-byte
        # word), and the build said: the same case fails in both builds as often as not.
        label = "sanitized %s" % test
        prefix = "word4." if test.endswith("_word4") else ""
        if not os.path.exists(xml):  # died before it could write its results
            verdict.count("%s (%s)" % (test, label), "failed", tail(output))
            continue
        failed_before = verdict.failed
        for name, outcome, text in junit_cases(xml):
            verdict.count("%s%s (%s)" % (prefix, name, label), outcome, tail(text or output))
        if status != 0 and verdict.failed == failed_before:  # e.g. a sanitizer's report at exit
            verdict.count("%s (%s)" % (test, label), "failed", tail(output))


def fuzz_stage(verdict, build, logs):
    fuzz = os.path.join(build, "fuzz")
    log = os.path.join(logs, "fuzz.log")
    if not step(verdict, log, "fuzz build",
                ["cmake", "-S", ".", "-B", fuzz, "-DPCXVIEW_FUZZ=ON",
                 "-DCMAKE_CXX_COMPILER=clang++", "-DCMAKE_BUILD_TYPE=RelWithDebInfo"]):
        return
    if not step(verdict, log, "fuzz build", ["cmake", "--build", fuzz, "-j", JOBS]):
        return
    seeds = os.path.join(fuzz, "seeds")
    os.makedirs(seeds, exist_ok=True)
    if not step(verdict, log, "fuzz seeds",
                [os.path.join(fuzz, "tests", "fuzz", "make_seeds"), seeds]):
        return
    targets = os.path.join(fuzz, "tests", "fuzz")
    inputs = [seeds, os.path.join("tests", "fuzz", "corpus"), os.path.join("tests", "fuzz", "regressions")]
    # Every target replays every input, as many at once as there are cores; then the fast
    # targets and the whole program fuzz a short while each, all at once: each run is bounded
    # by its time, not by its count.
    replays = [("fuzz replay by %s" % target, [os.path.join(targets, target), "-runs=0", *inputs])
               for target in FUZZERS]
    replays += [("fuzz replay by %s" % target, [os.path.join(targets, target), "-runs=0", corpus])
                for target, corpus in MONITOR_FUZZERS.items()]
    runs = []
    for target in FUZZED_IN_CHECK:
        corpus = os.path.join(fuzz, "corpus", target)  # what this run finds, its own
        os.makedirs(corpus, exist_ok=True)
        runs.append(("fuzz run of %s s by %s" % (FUZZ_CHECK_SECONDS, target),
                     [os.path.join(targets, target), "-max_total_time=" + FUZZ_CHECK_SECONDS,
                      "-max_len=70000", "-dict=tests/fuzz/pcx.dict",
                      "-entropic_scale_per_exec_time=1", "-artifact_prefix=" + os.path.join(fuzz, target + "-"),
                      corpus, *inputs]))
    for target, kept in MONITOR_FUZZERS.items():
        corpus = os.path.join(fuzz, "corpus", target)
        os.makedirs(corpus, exist_ok=True)
        runs.append(("fuzz run of %s s by %s" % (FUZZ_CHECK_SECONDS, target),
                     [os.path.join(targets, target), "-max_total_time=" + FUZZ_CHECK_SECONDS,
                      "-artifact_prefix=" + os.path.join(fuzz, target + "-"), corpus, kept]))
    for checks, width in ((replays, int(JOBS)), (runs, len(runs))):
        results = run_together(log, [command for _, command in checks], width)
        for (name, _), (status, output) in zip(checks, results):
            if status == 0:
                verdict.count(name, "passed")
            else:
                verdict.count(name, "failed", tail(output))


def print_verdict(verdict, logs, title):
    """The skipped tests and why, the failed tests' names, and the verdict, the last line."""
    for name, why in verdict.skips:
        print("SKIPPED: %s: %s" % (name, why[len("skipped:"):].strip()))
    if verdict.failures:
        print("The failed tests:")
        for name, _ in verdict.failures:
            print("  %s" % name)
    print("%s: %d passed, %d failed, %d skipped (logs in %s)"
          % (title, verdict.passed, verdict.failed, verdict.skipped, os.path.relpath(logs)), flush=True)


def fresh_logs(build, folder="test-logs"):
    logs = os.path.abspath(os.path.join(build, folder))
    os.makedirs(logs, exist_ok=True)
    for old in os.listdir(logs):
        os.remove(os.path.join(logs, old))
    return logs


# ---- the chosen few ------------------------------------------------------------------------

def listed_tests(build, regex=None):
    """[(name, command)] of the ctest cases of build, those regex finds when given."""
    command = ["ctest", "--test-dir", build, "--show-only=json-v1"]
    if regex is not None:
        command += ["-R", regex]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("ctest could not list the tests: %s" % done.stderr.strip())
    return [(t["name"], t.get("command") or []) for t in json.loads(done.stdout).get("tests", [])]


def build_targets(build):
    """The names of the targets the build knows (its Makefiles' help target)."""
    done = subprocess.run(["cmake", "--build", build, "--target", "help"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True)
    return {line[4:].split()[0] for line in done.stdout.splitlines() if line.startswith("... ")}


def targets_of(build, tests, known):
    """The targets that make the programs the tests run, and their twins of the other word
    size; None when a test runs something under build that no target is named for (a script
    handed the build folder, say): then everything is built."""
    root = os.path.realpath(build)
    wanted = set()
    for _, command in tests:
        for word in command:
            path = os.path.realpath(word) if os.path.isabs(word) else None
            if path is None or not (path == root or path.startswith(root + os.sep)):
                continue
            name = os.path.basename(path)
            if name in known:
                wanted.add(name)
            else:
                return None
    for name in list(wanted):
        twin = name[:-len("_word4")] if name.endswith("_word4") else name + "_word4"
        if twin in known:
            wanted.add(twin)
    return sorted(wanted)


def twins(names, every):
    """names, with each case's twin of the other word size ("word4." before its name)."""
    chosen = set(names)
    for name in names:
        twin = name[len("word4."):] if name.startswith("word4.") else "word4." + name
        if twin in every:
            chosen.add(twin)
    return [name for name in every if name in chosen]


def exactly(names):
    """A ctest regular expression that finds these names and no other."""
    quoted = [re.sub(r"([][.^$*+?(){}|\\])", r"\\\1", name) for name in names]
    return "^(" + "|".join(quoted) + ")$"


def check_stage(verdict, build, logs, regex):
    log = os.path.join(logs, "check.log")
    tests = listed_tests(build, regex)
    known = build_targets(build)
    # Before the first build the tables' cases are not listed yet (each program lists its own
    # once it is built), nor a case just added: build the test programs, then look again.
    targets = targets_of(build, tests, known) if tests else None
    if targets is None:
        print("   building everything", flush=True)
        if not step(verdict, log, "build", ["cmake", "--build", build, "-j", JOBS]):
            return
    elif targets:  # none for tests that run only the source's own scripts
        print("   building %s" % " ".join(targets), flush=True)
        if not step(verdict, log, "build", ["cmake", "--build", build, "-j", JOBS, "--target", *targets]):
            return
    every = [name for name, _ in listed_tests(build)]
    found = {name for name, _ in listed_tests(build, regex)}
    chosen = twins([name for name in every if name in found], every)
    if not chosen:
        verdict.count("no test's name is found by %s" % regex, "failed")
        return
    # A long list in pieces: ctest's regular expressions have a bounded size.
    pieces, piece = [], []
    for name in chosen:
        if piece and sum(len(n) + 1 for n in piece) + len(name) > 6000:
            pieces.append(piece)
            piece = []
        piece.append(name)
    pieces.append(piece)
    lacking = missing_programs(build)
    for number, piece in enumerate(pieces):
        junit = os.path.join(logs, "check-%d.xml" % number)
        status, output = run_logged(log, ["ctest", "--test-dir", build, "-j", JOBS, *CTEST_OUTPUT, "--output-junit",
                                          junit, "--output-on-failure", "-R", exactly(piece)])
        if not os.path.exists(junit):
            verdict.count("ctest", "failed", tail(output))
            continue
        count_junit(verdict, junit, lacking)


def check(build, regex):
    logs = fresh_logs(build, "check-logs")  # make test's logs stay
    verdict = Verdict()
    started = time.monotonic()
    print("== the tests found by %s" % regex, flush=True)
    check_stage(verdict, build, logs, regex)
    print("   (%.0f s)" % (time.monotonic() - started), flush=True)
    for name, output in verdict.failures:
        print("FAILED: %s\n%s\n" % (name, output), flush=True)
    print_verdict(verdict, logs, "make check")
    return 1 if verdict.failed else 0


def labelled(build, label):
    """The cases of a target of their own, as make test runs its own."""
    logs = fresh_logs(build, label + "-logs")
    verdict = Verdict()
    started = time.monotonic()
    print("== the tests of %s" % OWN_TARGETS[label], end="", flush=True)
    ctest_stage(verdict, build, logs, label)
    print(" (%.0f s)" % (time.monotonic() - started), flush=True)
    for name, output in verdict.failures:
        print("FAILED: %s\n%s\n" % (name, output), flush=True)
    print_verdict(verdict, logs, OWN_TARGETS[label])
    return 1 if verdict.failed else 0


def main():
    arguments = sys.argv[1:]
    if len(arguments) == 3 and arguments[1] == "--tests" and arguments[2]:
        return check(arguments[0], arguments[2])
    if len(arguments) == 3 and arguments[1] == "--label" and arguments[2] in OWN_TARGETS:
        return labelled(arguments[0], arguments[2])
    if len(arguments) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = arguments[0]
    logs = fresh_logs(build)

    verdict = Verdict()
    for title, stage in (("tests", ctest_stage), ("sanitized tests", sanitized_stage),
                         ("fuzz check", fuzz_stage)):
        before, started = verdict.failed, time.monotonic()
        print("== %s" % title, end="", flush=True)
        stage(verdict, build, logs)
        print(" (%.0f s)" % (time.monotonic() - started), flush=True)
        for name, output in verdict.failures[before:]:
            print("FAILED: %s\n%s\n" % (name, output), flush=True)

    print_verdict(verdict, logs, "make test")
    return 1 if verdict.failed else 0


if __name__ == "__main__":
    sys.exit(main())
