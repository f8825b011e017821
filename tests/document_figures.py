#!/usr/bin/env python3
"""The exact figures the documents state, against what the source and the build say:

    document_figures.py SOURCE_DIR

- the .COM's budget (README, docs/dos.md, docs/development.md) and the linker script's ASSERT;
- the page's budget (docs/development.md, docs/web.md) and the page's build;
- the read window and the band buffer (docs/dos.md, docs/performance.md) and the program's
  constants;
- the files `make run` compiles (README) and the sources cmake compiles for pcxview and its
  monitor, counted through cmake's file API in a scratch build folder of its own.

A figure stated "about" is not exact and is not checked. Each mismatch is one FAIL line that
names the document, the figure and what the build has.
"""
import glob
import json
import os
import re
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.getcwd()


def read(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        return f.read()


def number(text):
    return int(text.replace(",", ""))


def constant(path, pattern):
    found = re.search(pattern, read(path))
    if not found:
        raise SystemExit("FAIL: %s has no %s" % (path, pattern))
    return number(found.group(1))


def compiled_for_run():
    """The sources the build compiles for pcxview and pcxview-monitor (what make run builds),
    with the targets they depend on, as cmake's file API tells it."""
    with tempfile.TemporaryDirectory(prefix="figures-") as build:
        query = os.path.join(build, ".cmake", "api", "v1", "query")
        os.makedirs(query)
        open(os.path.join(query, "codemodel-v2"), "w").close()
        subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        reply = os.path.join(build, ".cmake", "api", "v1", "reply")
        index = json.load(open(glob.glob(os.path.join(reply, "index-*.json"))[0]))
        model = json.load(open(os.path.join(reply, index["reply"]["codemodel-v2"]["jsonFile"])))
        targets = {}
        for entry in model["configurations"][0]["targets"]:
            targets[entry["id"]] = json.load(open(os.path.join(reply, entry["jsonFile"])))
        by_name = {target["name"]: target_id for target_id, target in targets.items()}
        wanted, seen = [by_name["pcxview"], by_name["pcxview-monitor"]], set()
        while wanted:
            target_id = wanted.pop()
            if target_id in seen:
                continue
            seen.add(target_id)
            wanted += [dependency["id"] for dependency in targets[target_id].get("dependencies", [])]
        sources = set()
        for target_id in seen:
            for source in targets[target_id].get("sources", []):
                if "compileGroupIndex" in source:
                    sources.add((target_id, source["path"]))
        return len(sources)


def main():
    failures = []

    def stated(document, pattern, measured, what):
        text = read(document)
        figures = re.findall(pattern, text)
        if not figures:
            failures.append("%s no longer states %s (looked for %r)" % (document, what, pattern))
        for figure in figures:
            if number(figure) != measured:
                failures.append("%s states %s as %s; the build has %s" % (document, what, figure, format(measured, ",")))

    com_budget = constant("platform/dos/pcxview.ld", r"ImageEnd - 0x100 <= (\d+)")
    for document in ("README.md", "docs/dos.md", "docs/development.md"):
        stated(document, r"PCXVIEW\.COM: N\s+bytes\s+\(budget\s+([\d,]+)\)", com_budget, "the .COM's budget")
    page_budget = constant("platform/web/web.cmake", r"set\(WEB_PAGE_BUDGET (\d+)\)")
    for document in ("docs/development.md", "docs/web.md"):
        stated(document, r"pcxview\.html: N?[\d,]*\s+bytes\s+\(budget\s+([\d,]+)\)", page_budget, "the page's budget")
    window = constant("viewer/read_window.h", r"WindowSize = (\d+)")
    band = constant("viewer/band_decoder.h", r"BandBytes = (\d+)")
    for document in ("docs/dos.md", "docs/performance.md"):
        stated(document, r"the ([\d,]+)-byte window", window, "the read window")
        stated(document, r"([\d,]+)-byte band", band, "the band buffer")
    stated("README.md", r"compiles\s+(\d+)\s+files", compiled_for_run(), "the files make run compiles")

    for line in failures:
        print("FAIL: " + line)
    if not failures:
        print("every exact figure of the documents is the build's")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
