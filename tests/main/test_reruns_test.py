#!/usr/bin/env python3
"""The Windows tier's rerun rule (scripts/lib/test_reruns.py) on planted
JUnit reports: only a failed entry that printed nothing, or only the Wine
loader's own lines, is one whose program Wine did not start, and one that
ended in a death test whose child Wine did not start; and each rerun
is recorded with its verdict and the last lines of its first failure."""
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "lib", "test_reruns.py")


def report(cases):
    """A ctest JUnit report of (name, failed, output) entries."""
    body = ""
    for name, failed, output in cases:
        failure = '<failure message="Failed"/>' if failed else ""
        body += (f'<testcase name="{name}" classname="{name}" time="0.01" status="{"fail" if failed else "run"}">'
                 f"{failure}<system-out>{escape(output)}</system-out></testcase>\n")
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="x" tests="{len(cases)}">\n{body}</testsuite>\n'


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True, check=True).stdout


GTEST = "Note: Google Test filter = A.*\n[==========] Running 1 test from 1 test suite.\n[ RUN      ] A.B\n"
HELD = "[ ABORTED  ] A.B (last system error 267), while standard error went to a file; that file ends:\n"
CHECK = "CHECK failed: File /g/gtest-death-test.cc, line 804: "
CHILD_NOT_STARTED = GTEST + HELD + CHECK + "::CreateProcessA( executable_path, ...) != FALSE\n"
FIRST = [
    ("silent", True, ""),
    ("blank_lines", True, "\n\n"),
    ("loader_refused", True, 'wine: failed to open "x.exe": c0000135\n'),
    ("client_error", True, "wine client error:0: write: Bad file descriptor\n"),
    ("runner_line", True, "wine-run: x.exe ended with exit code 1 after 9 ms\n"),
    ("started_and_failed", True, GTEST + "a.cpp:3: Failure\n"),
    ("own_word_first", True, "no tests are defined in x_test.cpp\n"),
    ("loader_then_program", True, "wine: something\n" + GTEST),
    ("timed_out_started", True, GTEST),
    ("child_not_started", True, CHILD_NOT_STARTED),
    # Each of these differs from it in one part: a test failed before, another
    # check of GoogleTest's, an abort with another held text.
    ("failed_then_child_not_started", True, GTEST + "[  FAILED  ] A.B (1 ms)\n" + CHILD_NOT_STARTED),
    ("other_death_test_check", True, GTEST + HELD + CHECK + "WAIT_OBJECT_0 == ::WaitForSingleObject(...)\n"),
    ("aborted_holding_other_text", True, GTEST + HELD + "a.cpp:9: the test's own abort\n"),
    ("passed", False, ""),
]

failed = False
with tempfile.TemporaryDirectory() as folder:
    first = os.path.join(folder, "first.xml")
    with open(first, "w", encoding="utf-8") as f:
        f.write(report(FIRST))
    lines = run("split", first).split("\n")
    want = ["silent blank_lines loader_refused client_error runner_line child_not_started",
            "started_and_failed own_word_first loader_then_program timed_out_started failed_then_child_not_started"
            " other_death_test_check aborted_holding_other_text"]
    if lines[:2] != want:
        print(f"split: {lines[:2]}, expected {want}")
        failed = True

    missing = run("split", os.path.join(folder, "none.xml"))
    if missing != "\n\n":
        print(f"split of a report ctest did not write: {missing!r}, expected two empty lines")
        failed = True

    rerun = os.path.join(folder, "rerun.xml")
    with open(rerun, "w", encoding="utf-8") as f:
        f.write(report([("silent", False, GTEST), ("loader_refused", True, 'wine: failed to open "x.exe": c0000135\n'),
                        ("child_not_started", False, GTEST)]))
    log = os.path.join(folder, "reruns.txt")
    run("record", first, rerun, log)
    text = open(log, encoding="utf-8").read()
    for expected in ["silent: rerun passed; its first failure (Failed, Wine did not start the program) ended with 0",
                     "    | (no output)\n",
                     "loader_refused: rerun failed (Failed); its first failure",
                     '    | wine: failed to open "x.exe": c0000135\n',
                     "child_not_started: rerun passed; its first failure (Failed, Wine did not start a death test's"
                     " child) ended with 5 line(s):\n"]:
        if expected not in text:
            print(f"record: no {expected!r} in:\n{text}")
            failed = True
sys.exit(1 if failed else 0)
