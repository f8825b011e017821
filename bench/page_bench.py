"""The page's time to paint, measured in the page itself: from the moment a picture's bytes
are in the page to the frame with the complete picture painted, the module's instantiation
and the palette's wait for the retrace included. The budget: two frames, 33 ms, for the
median load of each picture: what a user waits for, not the one load that met a busy moment
of the machine.

    page_bench.py BUILD [LOADS]

Each picture is loaded LOADS times (default 21) in headless Chromium: the bench pictures and
the sample through ?picture=, served from 127.0.0.1, and the page opened from disk with its
bundled picture. Prints the least, the median and the most of each.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import page_browser  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from budgets import Budgets  # noqa: E402

BUDGET_MS = 33.3


def measure(driver, url, loads):
    painted = []
    for _ in range(loads):
        driver.get(url)
        page_browser.wait_for_state(driver, "key")
        # Written once the frame with the picture is painted.
        page_browser.WebDriverWait(driver, page_browser.WAIT, poll_frequency=0.01).until(
            lambda d: d.execute_script("return document.body.dataset.paintMs") is not None)
        painted.append(float(driver.execute_script("return document.body.dataset.paintMs")))
    return painted


def main():
    page_browser.run_with_selenium()
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip())
    build = os.path.abspath(sys.argv[1])
    loads = int(sys.argv[2]) if len(sys.argv) == 3 else 21
    page = os.path.join(build, "web", "pcxview.html")
    why = page_browser.missing() or (None if os.path.exists(page) else "the page was not built (make web)")
    if why is not None:
        print("page bench skipped: " + why)
        return 0
    folder = tempfile.mkdtemp(prefix="pcxview-page-bench-")
    try:
        served = os.path.join(folder, "served")
        os.mkdir(served)
        subprocess.run([os.path.join(build, "bench", "write_bench_pictures"), served], check=True,
                       stdout=subprocess.DEVNULL)
        shutil.copy(page, served)
        shutil.copy(os.path.join(os.path.dirname(__file__), "..", "samples", "Pic002.Pcx"),
                    os.path.join(served, "sample.pcx"))
        server = page_browser.Server(served)
        driver = page_browser.start_browser(os.path.join(folder, "profile"))
        try:
            rows = []
            for name in sorted(n for n in os.listdir(served) if n.lower().endswith(".pcx")):
                rows.append((name, measure(driver, server.base + "/pcxview.html?picture=" + name, loads)))
            rows.append(("bundled, from disk", measure(driver, "file://" + page, loads)))
        finally:
            driver.quit()
            server.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    print("Page: from the bytes in the page to the picture painted, %d loads each, ms (budget: %.1f)"
          % (loads, BUDGET_MS))
    print("%-20s %8s %8s %8s" % ("picture", "least", "median", "most"))
    budgets = Budgets("page")
    for name, painted in rows:
        print("%-20s %8.1f %8.1f %8.1f" % (name, min(painted), statistics.median(painted), max(painted)))
        budgets.at_most("%s, the median load, ms" % name, round(statistics.median(painted), 1), BUDGET_MS)
    return budgets.verdict()


if __name__ == "__main__":
    sys.exit(main())
