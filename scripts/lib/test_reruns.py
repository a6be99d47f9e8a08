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
printed nothing, or only Wine's own lines on a start it gave up (below:
"wine: failed to open ...", exit code 53; "wine: could not load
kernel32.dll ..."; "wine client error: ...") and the runner's line on a
failing end ("wine-run: x.exe ended with exit code N after M ms"), never
reached the program's main: Wine did not start it (seen: an entry ending
in a hundredth of a second with no output at all, Wine's message that it
could not map the shared user data hidden by WINEDEBUG=-all). So is one
whose program, with no test failed before, ended in a death test whose
child Wine did not start: GoogleTest's check of the child's creation
failed, which the test program's abort report (tests/main/abort_report.cpp)
shows as its last lines. Only such a failure is run again; a program that
said anything else of its own (GoogleTest's first lines, a refused option),
or of which Wine said that it crashed ("wine: Unhandled page fault ...",
"wine: Call from ... to unimplemented function ..."), and then failed,
timed out or crashed fails the tier the first time.
"""
import re
import sys
import xml.etree.ElementTree as ET

# Wine's messages on a start it gave up (Wine 8: its loader, the first steps
# of a new process in ntdll and its connection to the server), after "wine: ".
# Each is printed whatever WINEDEBUG says but the shared user data's, an
# error of the "virtual" channel, which WINEDEBUG=-all hides and which is
# otherwise shown after its channel's header. Other "wine: " lines mean that
# the program ran: "Unhandled page fault ...", "Unhandled exception ...",
# "Call from ... to unimplemented function ...", a device's note.
WINE_START_FAILURES = (
    # The PE loader (dlls/ntdll/loader.c) before the program's entry point.
    r"could not load kernel32\.dll, status \w+",
    r"could not find BaseThreadInitThunk in kernel32\.dll, status \w+",
    r"failed to create main module for .+, status \w+",
    r".+ is a dll, not an executable",
    # ntdll's Unix side (dlls/ntdll/unix): the program's image, start.exe,
    # the first thread's memory, ntdll and its libraries.
    r"failed to open .+: \w+",
    r"failed to start .+",
    r"failed to load start\.exe: \w+",
    r"failed to map the shared user data: \w+",
    r"failed to load .+ error \w+",
    r"failed to load apiset: \w+",
    r"failed to load \.so lib .+",
    r"cannot find builtin library for .+",
    r"cannot get path to ntdll\.so",
    # The wine binary itself.
    r"could not load ntdll\.so: .+",
    r"__wine_main function not found in ntdll\.so",
    # The server: started, reached and of the same version, and the prefix.
    r"could not exec (?:wineserver|the wine loader)",
    r"for some mysterious reason, the wine server (?:never started|failed to run)\.",
    r"a wine server seems to be running, but I cannot connect to it\.",
    r"Bad server socket -?\d+",
    r"version mismatch \d+/\d+\.",
    r"wineserver doesn't support the \w+ architecture",
    r"init_first_thread failed with status \w+",
    r"fixed a temporary directory error, please try running the same command again",
    r"(?:error (?:reading|removing|opening|writing to|closing)|unable to create) wineserver tmpdir.*",
    r"error opening file descriptor for wineserver tmpdir file.*",
    r"cannot use directory .+",
    r"cannot create .+/dosdevices.*",
    r"could not determine your home directory",
    r"'.+' is not owned by you.*",
    r"'.+' is a (?:32|64)-bit installation, .+",
)
# The lines that go on the messages above that span several.
WINE_START_FAILURE_GOES_ON = (
    r"   You probably need to kill that process \(it might be pid \d+\)\.",
    r"Your .+ binary was not upgraded correctly,",
    r"or you have an older one somewhere in your PATH\.",
    r"Or maybe the wrong wineserver is still running\?",
)
# Wine's notes on any start, which say nothing of how it went.
WINE_NOTES = (
    r"created the configuration directory .+",
    r"could not open working directory .+, starting in the Windows directory\.",
)
# A debug message's header (thread, process or time, class, channel, function).
DEBUG_HEADER = r"(?:[0-9a-f]{4}:|\d+\.\d{3}:)*(?:err|warn|fixme|trace):[\w-]+:\w+ "
WINE_OWN_LINE = re.compile(
    r"(?:(?:" + DEBUG_HEADER + r")?wine: (?:" + "|".join(WINE_START_FAILURES + WINE_NOTES) + r")"
    + r"|" + "|".join(WINE_START_FAILURE_GOES_ON)
    # A request of the server that failed, which ends the process.
    + r"|wine client error:\w+: .*"
    # The server's own lines, when the program's Wine started it.
    + r"|wineserver: .*|wineserver crashed, please enable coredumps .*"
    # The runner's line on a failing end (scripts/wine-run.sh): all that a
    # program Wine did not start leaves when Wine's message is hidden.
    + r"|wine-run: \S+ ended with exit code -?\d+(?: \(or signal \d+\))? after \d+ ms)\s*")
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
    return (all(not line.strip() or WINE_OWN_LINE.fullmatch(line) for line in output.splitlines())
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
