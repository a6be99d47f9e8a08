#!/usr/bin/env python3
"""The report of routines no test ran: a call a fake answered does not count,
an unbuilt or unreached row is never listed, the allow-list explains a line and
fails when it names no built row; then the tree's report is printed, and with
the pairs of a test run every line must be explained.

Usage: untested_routines_test.py [PAIRS_FILE]"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
REPORT = os.path.join(ROOT, "scripts", "untested_routines.py")

ROWS = {
    "guest/actors": ("VAVODO_FN  (0x000A0DB0, sub_000A0DB0, routine, 0, none, -)\n"
                     "VAVODO_FN  (0x000A0E00, sub_000A0E00, routine, 4, eax, -)\n"
                     "VAVODO_STUB(0x000A0F00, sub_000A0F00, routine, 0, none, -)\n"
                     "VAVODO_STUB(0x000A1000, sub_000A1000, unreached, 0, none, -)\n"
                     "VAVODO_FN  (0x000A1100, sub_000A1100_gen, routine, 0, none, -, mods/fixes)\n"),
    "mods/fixes": "VAVODO_FN  (0x000A1100, sub_000A1100, override, 0, none, -)\n",
}

# (name, pairs, allow-list, arguments, exit, lines that must appear, lines that must not)
CASES = [
    ("a faked call does not count",
     "00012345 000A0DB0 faked\n00012346 000A0E00 ran\n", "", [], 0,
     ["no test ran: 0x000A0DB0 sub_000A0DB0 (routine)",
      "untested routines: 3 of 4 built rows no test ran, 0 explained, 3 unexplained"],
     ["0x000A0E00", "0x000A0F00", "0x000A1000"]),
    ("a pair without its mark proves nothing",
     "00012345 000A0DB0\n", "", [], 0, ["no test ran: 0x000A0DB0"], []),
    ("a run of an override counts for the body it replaces",
     "00012345 000A1100 ran\n", "", [], 0,
     ["== guest/actors: 2 of 3", "untested routines: 2 of 4"], ["0x000A1100"]),
    ("the allow-list explains a line",
     "", "# address\treason\n0x000A0DB0\tonly the later loader calls it\n", [], 0,
     ["no test ran: 0x000A0DB0 sub_000A0DB0 (routine) -- allowed: only the later loader calls it",
      "1 explained, 3 unexplained"], []),
    ("strict fails on an unexplained line", "", "", ["--strict"], 1, [], []),
    ("strict passes when every line is explained",
     "00012345 000A0E00 ran\n00012346 000A1100 ran\n", "0x000A0DB0\treason\n", ["--strict"], 0,
     ["1 explained, 0 unexplained"], []),
    ("an allowed address that is no built row fails", "", "0x000A0F00\tnot built\n", [], 1,
     ["FAILED: guest/untested_allow.tsv: 0x000A0F00 is no built row"], []),
    ("an allow-list line without a reason fails", "", "0x000A0DB0\n", [], 1, ["FAILED:"], []),
    ("an allowed routine a test runs is stale", "00012345 000A0DB0 ran\n", "0x000A0DB0\treason\n", [], 0,
     ["stale allow-list line: a test runs 0x000A0DB0 now"], []),
]


def run(args):
    return subprocess.run([sys.executable, REPORT] + args, capture_output=True, text=True)


def main():
    failures = 0
    for name, pairs, allow, extra, code, present, absent in CASES:
        with tempfile.TemporaryDirectory() as tree:
            for area, rows in ROWS.items():
                os.makedirs(os.path.join(tree, area))
                with open(os.path.join(tree, area, "dispatch.inc"), "w") as f:
                    f.write(rows)
            with open(os.path.join(tree, "guest", "untested_allow.tsv"), "w") as f:
                f.write(allow)
            pairs_path = os.path.join(tree, "pairs.txt")
            with open(pairs_path, "w") as f:
                f.write(pairs)
            result = run(["--root", tree] + extra + [pairs_path])
            missing = [line for line in present if line not in result.stdout]
            unwanted = [line for line in absent if line in result.stdout]
            if result.returncode != code or missing or unwanted:
                failures += 1
                print(f"FAILED: {name}: exit {result.returncode}, missing {missing}, unwanted {unwanted}\n"
                      f"{result.stdout}{result.stderr}")
    # With the pairs of a test run, a built routine that no test ran and the
    # allow-list does not explain fails the entry: that keeps the list empty.
    # Without them (no translated test ran) the report is only printed.
    pairs = sys.argv[1] if len(sys.argv) > 1 else os.devnull
    recorded = os.path.exists(pairs) and os.path.getsize(pairs) > 0
    result = run((["--strict"] if recorded else []) + [pairs])
    print(result.stdout, end="")
    if result.returncode != 0:
        failures += 1
        print("FAILED: the tree")
    print("untested_routines_test: " + ("ok" if not failures else f"{failures} failure(s)"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
