#!/usr/bin/env python3
"""The Windows tier's reruns, read from ctest's JUnit files (--output-junit).

  test_reruns.py split FIRST.xml
      Prints two lines: the failed entries whose failure is Wine's own
      failure to start the program, then every other failed entry (names
      separated by spaces; a line may be empty).
  test_reruns.py record FIRST.xml RERUN.xml LOG
      Appends to LOG, for each entry of RERUN.xml: its name, whether the
      rerun passed, and the last lines of its first failure (FIRST.xml).

Every entry of the tier is a test program under Wine. A failed entry that
printed nothing, or only the Wine loader's own lines ("wine: failed to open
...", exit code 53; "wine client error: ...") and the runner's ("wine-run:
x.exe ended with exit code N after M ms"), never reached the program's
main: Wine did not start it (seen: an entry ending in a hundredth of a
second with no output at all). So is one whose program, with no test failed
before, ended in a death test whose child Wine did not start: GoogleTest's
check of the child's creation failed, which the test program's abort report
(tests/main/abort_report.cpp) shows as its last lines. Only such a failure
is run again; a program that said anything else of its own (GoogleTest's
first lines, a refused option) and then failed, timed out or crashed fails
the tier the first time.
"""
import re
import sys
import xml.etree.ElementTree as ET

# The runner's own lines (scripts/wine-run.sh) count as Wine's: its line on a
# failing end is all a program Wine did not start leaves.
WINE_OWN_LINES = ("wine: ", "wine client error", "wineserver: ", "wine-run: ")
CHILD_NOT_STARTED = re.compile(
    r"^\[ ABORTED  \] [^\n]*, while standard error went to a file; that file ends:\n"
    r"CHECK failed: File [^\n]*gtest-death-test\.cc, line \d+: ::CreateProcessA\(", re.M)
LAST_LINES = 12


def cases(path):
    """(name, failed, reason, output) of each entry in the JUnit file (none
    when ctest wrote none)."""
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        return
    for case in root.iter("testcase"):
        failure = case.find("failure")
        out = case.find("system-out")
        text = out.text if out is not None and out.text else ""
        reason = (failure.get("message") or "Failed") if failure is not None else ""
        failed = failure is not None or case.get("status") == "notrun"
        yield case.get("name"), failed, reason, text


def death_test_child_not_started(output):
    found = CHILD_NOT_STARTED.search(output)
    return bool(found) and "[  FAILED  ]" not in output[:found.start()]


def wine_did_not_start(output):
    return (all(not line.strip() or line.startswith(WINE_OWN_LINES) for line in output.splitlines())
            or death_test_child_not_started(output))


def split(first):
    starts, others = [], []
    for name, failed, _, output in cases(first):
        if failed:
            (starts if wine_did_not_start(output) else others).append(name)
    print(" ".join(starts))
    print(" ".join(others))


def record(first, rerun, log):
    firsts = {name: (reason, output) for name, failed, reason, output in cases(first) if failed}
    with open(log, "a", encoding="utf-8") as out:
        for name, failed, reason, _ in cases(rerun):
            first_reason, output = firsts.get(name, ("?", ""))
            lines = [line for line in output.splitlines() if line.strip()][-LAST_LINES:]
            verdict = "rerun failed (" + reason + ")" if failed else "rerun passed"
            which = "a death test's child" if death_test_child_not_started(output) else "the program"
            out.write(f"{name}: {verdict}; its first failure ({first_reason}, Wine did not start {which})"
                      f" ended with {len(lines)} line(s):\n")
            for line in lines or ["(no output)"]:
                out.write("    | " + line + "\n")


def main(argv):
    if len(argv) == 3 and argv[1] == "split":
        split(argv[2])
    elif len(argv) == 5 and argv[1] == "record":
        record(argv[2], argv[3], argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
