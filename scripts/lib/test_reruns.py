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
...", exit code 53; "wine client error: ..."), never reached the program's
main: Wine did not start it (seen: an entry ending in a hundredth of a
second with no output at all). Only such a failure is run again; a program
that said anything of its own (GoogleTest's first lines, a refused option)
and then failed, timed out or crashed fails the tier the first time.
"""
import sys
import xml.etree.ElementTree as ET

WINE_OWN_LINES = ("wine: ", "wine client error", "wineserver: ")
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


def wine_did_not_start(output):
    return all(not line.strip() or line.startswith(WINE_OWN_LINES) for line in output.splitlines())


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
            out.write(f"{name}: {verdict}; its first failure ({first_reason}, Wine did not start the program)"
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
