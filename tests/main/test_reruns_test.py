#!/usr/bin/env python3
"""The Windows tier's rerun rule (scripts/lib/test_reruns.py) on planted
JUnit reports: only a failed entry that printed nothing, or only Wine's own
lines on a start it gave up and the runner's line, is one whose program Wine
did not start, and one that ended in a death test whose child Wine did not
start; a crash of the program that Wine tells of is not; and each rerun is
recorded with its verdict and the last lines of its first failure."""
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
RUNNER = "wine-run: x.exe ended with exit code 1 after 14 ms\n"
# Each entry's last lines, and whether Wine did not start its program (or a
# death test's child): only those entries run again.
TAILS = [
    # Nothing of the program's own.
    ("silent", True, ""),
    ("blank_lines", True, "\n\n"),
    ("runner_line", True, RUNNER),
    ("runner_line_signal", True, "wine-run: x.exe ended with exit code 139 (or signal 11) after 3 ms\r\n"),
    # Wine's start failures, each alone and with the runner's line.
    ("loader_refused", True, 'wine: failed to open "x.exe": c0000135\n'),
    ("client_error", True, "wine client error:0: write: Bad file descriptor\n"),
    ("shared_user_data", True, "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018\n"
     + RUNNER),
    ("shared_user_data_thread", True,
     "0024:err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018\n"),
    ("shared_user_data_no_header", True, "wine: failed to map the shared user data: c0000018\n" + RUNNER),
    ("no_kernel32", True, "wine: could not load kernel32.dll, status c0000135\n" + RUNNER),
    ("no_thread_init", True, "wine: could not find BaseThreadInitThunk in kernel32.dll, status c0000139\n"),
    ("no_main_module", True, 'wine: failed to create main module for L"Z:\\\\x.exe", status c000007b\n' + RUNNER),
    ("failed_to_start", True, 'wine: failed to start L"\\\\??\\\\Z:\\\\x.exe"\n' + RUNNER),
    ("no_start_exe", True, "wine: failed to load start.exe: c0000135\n"),
    ("no_ntdll", True, "wine: could not load ntdll.so: cannot open shared object file\n"),
    ("no_server", True, "wine: for some mysterious reason, the wine server never started.\n" + RUNNER),
    ("server_unreachable", True, "wine: a wine server seems to be running, but I cannot connect to it.\n"
     "   You probably need to kill that process (it might be pid 4242).\n"),
    ("server_version", True, "wine: version mismatch 761/762.\nYour wineserver binary was not upgraded correctly,\n"
     "or you have an older one somewhere in your PATH.\nOr maybe the wrong wineserver is still running?\n"),
    ("server_line", True, "wineserver: could not save registry branch to system.reg\n" + RUNNER),
    # Wine's notes on a start say nothing of how it went.
    ("note_then_nothing", True, "wine: created the configuration directory '/p'\n" + RUNNER),
    # Our program ran: Wine tells of its crash, or it said something itself.
    ("page_fault", True, "wine: Unhandled page fault on read access to 0000000000000000 at address 0000000140001234"
     " (thread 0024), starting debugger...\n" + RUNNER),
    ("page_fault_alone", True, "wine: Unhandled page fault on write access to 0000000000000010 at address"
     " 0000000140001234 (thread 0024), starting debugger...\n"),
    ("exception", True, "wine: Unhandled exception 0xc0000409 in thread 24 at address 0000000140001234 (thread 0024),"
     " starting debugger...\n"),
    ("stack_overflow", True, "wine: Unhandled stack overflow at address 0000000140001234 (thread 0024), starting"
     " debugger...\n" + RUNNER),
    ("unimplemented", True, "wine: Call from 000000007B012345 to unimplemented function api-ms-win-x.dll.Foo,"
     " aborting\n" + RUNNER),
    ("device_note", True, "wine: Read access denied for device L\"\\\\??\\\\Z:\\\\\", FS volume label and"
     " serial are not available.\n" + RUNNER),
    ("unknown_wine_line", True, "wine: something else\n"),
    ("start_failure_then_crash", True, "wine: could not load kernel32.dll, status c0000135\n"
     "wine: Unhandled page fault on read access to 0000000000000000 at address 0000000140001234 (thread 0024),"
     " starting debugger...\n"),
    ("kept_code", True, "wine-run: Wine killed the program after it had ended with exit code 1: that code is its"
     " result\n"),
    ("no_wine", True, "wine-run: no Wine found (install wine64)\n"),
    ("started_and_failed", True, GTEST + "a.cpp:3: Failure\n"),
    ("own_word_first", True, "no tests are defined in x_test.cpp\n"),
    ("loader_then_program", True, "wine: failed to open \"x.exe\": c0000135\n" + GTEST),
    ("timed_out_started", True, GTEST),
    ("child_not_started", True, CHILD_NOT_STARTED),
    # Each of these differs from it in one part: a test failed before, another
    # check of GoogleTest's, an abort with another held text.
    ("failed_then_child_not_started", True, GTEST + "[  FAILED  ] A.B (1 ms)\n" + CHILD_NOT_STARTED),
    ("other_death_test_check", True, GTEST + HELD + CHECK + "WAIT_OBJECT_0 == ::WaitForSingleObject(...)\n"),
    ("aborted_holding_other_text", True, GTEST + HELD + "a.cpp:9: the test's own abort\n"),
    ("passed", False, ""),
]
RERUN = ["silent", "blank_lines", "runner_line", "runner_line_signal", "loader_refused", "client_error",
         "shared_user_data", "shared_user_data_thread", "shared_user_data_no_header", "no_kernel32",
         "no_thread_init", "no_main_module", "failed_to_start", "no_start_exe", "no_ntdll", "no_server",
         "server_unreachable", "server_version", "server_line", "note_then_nothing", "child_not_started"]

failed = False
with tempfile.TemporaryDirectory() as folder:
    first = os.path.join(folder, "first.xml")
    with open(first, "w", encoding="utf-8") as f:
        f.write(report(TAILS))
    lines = run("split", first).split("\n")
    want = [" ".join(RERUN), " ".join(name for name, failed, _ in TAILS if failed and name not in RERUN)]
    for got, expected, which in zip(lines[:2], want, ["run again", "not run again"]):
        if got != expected:
            print(f"split, {which}: {got.split()}\nexpected {expected.split()}\n"
                  f"  not expected: {sorted(set(got.split()) - set(expected.split()))}\n"
                  f"  missing: {sorted(set(expected.split()) - set(got.split()))}")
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
