#!/usr/bin/env python3
"""The CPU time the benches read of another process: its threads that have ended counted with
the one still running, in nanoseconds, and nothing for a process that is gone."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import process_watch  # noqa: E402

BURNED = 0.1  # seconds of CPU in the thread that ends before the look, as a window's opening

# A process whose thread has its CPU time and ends, then says the CPU times of both of its
# threads, and on a line from stdin its own whole CPU time, before it waits to be ended.
CHILD = r"""
import sys, threading, time
done = []
def burn():
    while time.thread_time() < %r:
        pass
    done.append(time.thread_time())
worker = threading.Thread(target=burn)
worker.start()
worker.join()
print(done[0], time.thread_time(), flush=True)
sys.stdin.readline()
print(time.process_time(), flush=True)
sys.stdin.readline()
""" % BURNED


def main():
    failures = []
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        worker, main_thread = (float(x) * 1000 for x in child.stdout.readline().split())
        seen = process_watch.cpu_ms(child.pid)
        child.stdin.write("\n")
        child.stdin.flush()
        after = float(child.stdout.readline()) * 1000
        # At least what both threads had before the look, at most what the process had after it.
        if seen is None or not worker + main_thread <= seen <= after:
            failures.append("a process whose thread ended after %.3f ms of CPU, its other %.3f ms: "
                            "read %s ms, not within %.3f-%.3f" % (worker, main_thread, seen,
                                                                  worker + main_thread, after))
        child.stdin.write("\n")
        child.stdin.flush()
    finally:
        child.wait(60)
    gone = process_watch.cpu_ms(child.pid)
    if gone is not None:
        failures.append("a process that has ended and been waited for: read %s ms, not none" % gone)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
