#!/usr/bin/env python3
"""Mutation check: puts mended faults back one at a time and runs the tests
that should catch each. Called by scripts/mutate.sh; see there for usage.

A list file holds cases:

    == id: what the mend is
    in: folder or file to search (relative to the clone; default: all of it)
    test: win64|native CTEST-REGEX        (one line per build kind)
    <<<
    text of the mend, as it stands in the code
    ===
    the text that puts the fault back
    >>>

A case may have several <<< === >>> edits. Texts are matched with every run
of white space standing for any run of white space, in the C/C++, Python,
shell and CMake files under the searched folder; each must occur exactly
once, so a moved file is still found and a changed mend is reported rather
than mutated at random.
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import time

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".py", ".sh", ".txt", ".cmake", ".rc")
SKIP_DIRS = {"build", ".git", "node_modules"}


class Case:
    def __init__(self, ident, what, line):
        self.ident, self.what, self.line = ident, what, line
        self.where = "."
        self.tests = []  # (kind, regex)
        self.edits = []  # (find, replace)


def parse(path):
    cases, case, mode, find, buf = [], None, None, None, []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for n, raw in enumerate(lines, 1):
        line = raw.rstrip("\n")
        if mode and line.startswith("== "):
            # A case heading inside an edit: the edit before it lost its end.
            sys.exit(f"{path}:{n}: the edit of case {case.ident} has no end (>>>)")
        if mode == "find":
            if line == "===":
                find, buf, mode = "\n".join(buf), [], "replace"
            else:
                buf.append(line)
            continue
        if mode == "replace":
            if line == ">>>":
                case.edits.append((find, "\n".join(buf)))
                buf, mode = [], None
            else:
                buf.append(line)
            continue
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if line.startswith("== "):
            ident, _, what = line[3:].partition(":")
            case = Case(ident.strip(), what.strip(), n)
            cases.append(case)
        elif case is None:
            sys.exit(f"{path}:{n}: text before the first case")
        elif line.startswith("in:"):
            case.where = line[3:].strip()
        elif line.startswith("test:"):
            kind, _, regex = line[5:].strip().partition(" ")
            if kind not in ("win64", "native") or not regex.strip():
                sys.exit(f"{path}:{n}: test: win64|native REGEX")
            case.tests.append((kind, regex.strip()))
        elif line == "<<<":
            mode, buf = "find", []
        else:
            sys.exit(f"{path}:{n}: cannot read: {line}")
    if mode:
        sys.exit(f"{path}: unfinished edit at the end")
    for c in cases:
        if not c.tests or not c.edits:
            sys.exit(f"{path}:{c.line}: case {c.ident} needs a test: line and an edit")
    return cases


def pattern(text):
    parts = [re.escape(p) for p in text.split()]
    return re.compile(r"\s+".join(parts))


def source_files(root, where):
    start = os.path.join(root, where)
    if os.path.isfile(start):
        yield start
        return
    for folder, dirs, files in os.walk(start):
        dirs[:] = [d for d in dirs if d not in SKIP_DIRS and not d.startswith("build")]
        for name in files:
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def locate(root, case):
    """[(file, start, end, replacement)] or an error text."""
    contents = {}
    for path in source_files(root, case.where):
        try:
            with open(path, encoding="utf-8") as f:
                contents[path] = f.read()
        except (UnicodeDecodeError, OSError):
            continue
    spots = []
    for find, replace in case.edits:
        rx = pattern(find)
        hits = [(p, m) for p, text in contents.items() for m in rx.finditer(text)]
        first = find.strip().split("\n")[0].strip()
        if not hits:
            return f"edit not found: {first[:60]}"
        if len(hits) > 1:
            where = ", ".join(sorted({os.path.relpath(p, root) for p, _ in hits}))
            return f"edit found {len(hits)} times ({where}): {first[:40]}"
        path, m = hits[0]
        spots.append((path, m.start(), m.end(), replace))
    return spots


class Tree:
    """Applies edits and always puts the files back."""

    def __init__(self):
        self.saved = {}

    def apply(self, spots):
        by_file = {}
        for path, start, end, replace in spots:
            by_file.setdefault(path, []).append((start, end, replace))
        for path, edits in by_file.items():
            with open(path, encoding="utf-8") as f:
                text = f.read()
            self.saved.setdefault(path, text)
            for start, end, replace in sorted(edits, reverse=True):
                text = text[:start] + replace + text[end:]
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)

    def restore(self):
        for path, text in self.saved.items():
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        self.saved = {}


def run(cmd, log, timeout=None):
    with open(log, "a") as out:
        out.write("$ " + " ".join(cmd) + "\n")
        out.flush()
        try:
            return subprocess.run(cmd, stdout=out, stderr=subprocess.STDOUT, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            out.write("timed out\n")
            return 124


def build(builds, kind, jobs, log):
    return run(["cmake", "--build", os.path.join(builds, kind), "-j", str(jobs)], log) == 0


def ctest(builds, kind, regex, jobs, log, timeout):
    return run(["ctest", "--test-dir", os.path.join(builds, kind), "-R", regex, "-j", str(jobs),
                "--no-tests=error", "--timeout", str(timeout), "--output-on-failure"], log)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--builds", required=True)
    ap.add_argument("--list", required=True)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--timeout", type=int, default=300, help="seconds per test")
    ap.add_argument("--log", required=True)
    ap.add_argument("--no-baseline", action="store_true")
    ap.add_argument("--check", action="store_true", help="only check that every edit is found")
    ap.add_argument("only", nargs="*", help="case ids to run (default: all)")
    a = ap.parse_args()

    cases = parse(a.list)
    if a.only:
        unknown = set(a.only) - {c.ident for c in cases}
        if unknown:
            sys.exit("unknown case: " + ", ".join(sorted(unknown)))
        by_id = {c.ident: c for c in cases}
        cases = [by_id[i] for i in dict.fromkeys(a.only)]  # in the order asked
    open(a.log, "w").close()
    tree = Tree()

    def stop(signum, _frame):
        tree.restore()
        sys.exit(128 + signum)

    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGTERM, stop)

    located = {c.ident: locate(a.root, c) for c in cases}
    if a.check:
        bad = [(c.ident, located[c.ident]) for c in cases if isinstance(located[c.ident], str)]
        for ident, err in bad:
            print(f"{ident}: {err}")
        print(f"{len(cases) - len(bad)} of {len(cases)} cases found")
        return 1 if bad else 0

    kinds = sorted({k for c in cases for k, _ in c.tests})
    for kind in kinds:
        if not os.path.isdir(os.path.join(a.builds, kind)):
            sys.exit(f"no build folder {a.builds}/{kind}: run scripts/build.sh {kind} first")
        if not build(a.builds, kind, a.jobs, a.log):
            sys.exit(f"the unchanged tree does not build ({kind}); see {a.log}")
    if not a.no_baseline:
        # The tests must pass on the unchanged tree, or a red run says nothing.
        for kind in kinds:
            # ctest's regular expressions take ^ and $ only at the ends.
            parts = sorted({r.lstrip("^").rstrip("$") for c in cases for k, r in c.tests if k == kind})
            regex = "^(" + "|".join(parts) + ")"
            if ctest(a.builds, kind, regex, a.jobs, a.log, a.timeout) != 0:
                sys.exit(f"the chosen {kind} tests fail on the unchanged tree; see {a.log}")

    rows = []
    try:
        for c in cases:
            t0 = time.time()
            spots = located[c.ident]
            if isinstance(spots, str):
                rows.append((c, "NOT RUN: " + spots, 0))
                continue
            with open(a.log, "a") as out:
                out.write(f"\n==== {c.ident}: {c.what}\n")
            tree.apply(spots)
            result = None
            try:
                for kind in sorted({k for k, _ in c.tests}):
                    if not build(a.builds, kind, a.jobs, a.log):
                        result = f"caught by the {kind} build"
                        break
                if result is None:
                    red = [f"{k} {r}" for k, r in c.tests
                           if ctest(a.builds, k, r, a.jobs, a.log, a.timeout) != 0]
                    result = "caught" if red else "STAYED GREEN"
            finally:
                tree.restore()
            rows.append((c, result, time.time() - t0))
            print(f"{c.ident}: {result} ({time.time() - t0:.0f} s)", flush=True)
    finally:
        tree.restore()
        # The build folders match the tree again.
        for kind in kinds:
            build(a.builds, kind, a.jobs, a.log)

    print()
    print("| # | case | mend put back | tests | result | s |")
    print("|---|---|---|---|---|---|")
    for i, (c, result, secs) in enumerate(rows, 1):
        tests = "; ".join(f"{k} `{r}`" for k, r in c.tests)
        print(f"| {i} | {c.ident} | {c.what} | {tests} | {result} | {secs:.0f} |")
    caught = sum(1 for _, r, _ in rows if r.startswith("caught"))
    print(f"\n{caught} of {len(rows)} put-back faults caught; log: {a.log}")
    return 0 if caught == len(rows) else 1


if __name__ == "__main__":
    sys.exit(main())
