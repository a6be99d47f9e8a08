#!/usr/bin/env python3
"""The Windows tier's virtual display (scripts/lib/xvfb-display.sh): two runs
at once each get a display of their own, a server of their own behind it
that answers their own cookie and no other, also when the other run's
server is seen only by its abstract socket, as from another new root of
scripts/lib/fresh-root.sh (each has a /tmp of its own, the network namespace
is the machine's): there a display number fixed beforehand, the same in
both roots, stops the second server."""
import os
import select
import shutil
import socket
import struct
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "lib", "xvfb-display.sh")
COOKIE_NAME = b"MIT-MAGIC-COOKIE-1"
# The command run under the display: it says its display and cookie file,
# then holds the display until told to end (a line on its input).
HOLD = 'echo "$DISPLAY $XAUTHORITY"; read -r line'


def under_ci():
    return os.environ.get("CI", "") not in ("", "false", "0")


def log_skip(case, reason):
    """The skip in VAVODO_SKIP_LOG's folder, as the test programs list theirs."""
    folder = os.environ.get("VAVODO_SKIP_LOG")
    if folder and os.path.isdir(folder):
        with open(os.path.join(folder, f"xvfb_display_test_{os.getpid()}.tsv"), "a", encoding="utf-8") as f:
            f.write(f"xvfb_display_test\t{case}\t{reason}\n")


def cookie_of(authority, number):
    """The MIT-MAGIC-COOKIE-1 of display `number` in the Xauthority file."""
    with open(authority, "rb") as f:
        data = f.read()
    at = 0

    def field():
        nonlocal at
        (length,) = struct.unpack_from(">H", data, at)
        value = data[at + 2:at + 2 + length]
        at += 2 + length
        return value

    while at < len(data):
        at += 2  # the family
        _address, entry_number, name, cookie = field(), field(), field(), field()
        if entry_number == str(number).encode() and name == COOKIE_NAME:
            return cookie
    raise AssertionError(f"no cookie for display {number} in {authority}")


def x_answer(number, cookie):
    """What the X server of display `number` says to a client opening with
    `cookie`: 1 accepted, 0 refused; None when no server listens there."""
    pad = lambda b: b + b"\0" * (-len(b) % 4)
    name = COOKIE_NAME if cookie else b""
    setup = struct.pack("<cxHHHHxx", b"l", 11, 0, len(name), len(cookie)) + pad(name) + pad(cookie)
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(10)
        try:
            s.connect(f"\0/tmp/.X11-unix/X{number}")
        except (ConnectionRefusedError, FileNotFoundError):
            return None
        s.sendall(setup)
        head = s.recv(8)
    assert head, f"display {number} closed without an answer"
    return head[0]


class Run:
    """One run of the script holding its display."""

    def __init__(self):
        # A session of its own: a run the test must stop goes with its server.
        self.process = subprocess.Popen(["bash", SCRIPT, "-s", "-screen 0 640x480x24", "sh", "-c", HOLD],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        start_new_session=True)

    def display(self):
        """(number, cookie) once the command runs under its display."""
        ready, _, _ = select.select([self.process.stdout], [], [], 60)
        line = self.process.stdout.readline().decode() if ready else ""
        if not line:
            self.process.kill()
            raise AssertionError(f"no display within a minute: {self.process.stderr.read().decode()}")
        shown, authority = line.split()
        assert shown.startswith(":"), line
        number = int(shown[1:])
        return number, cookie_of(authority, number)

    def server_pid(self):
        """The Xvfb the script started (its child)."""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat", encoding="utf-8") as f:
                    stat = f.read()
            except OSError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            parent = int(stat[stat.rindex(")") + 2:].split()[1])
            if parent == self.process.pid and name == "Xvfb":
                return int(entry)
        raise AssertionError("the script's Xvfb is not running")

    def end(self):
        """The command ends; the script's status and errors."""
        try:
            _, err = self.process.communicate(b"end\n", timeout=60)
        except subprocess.TimeoutExpired:
            self.stop()
            raise
        return self.process.returncode, err.decode()

    def stop(self):
        """A run left behind by a failed case: its command's input closes
        (the script then stops its server), else the whole session ends."""
        if self.process.poll() is not None:
            return
        try:
            self.process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, 9)
            self.process.wait()


def socket_inodes(pid):
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(int(target[8:-1]))
    return inodes


def hide_from_this_tmp(run, number):
    """Takes away what /tmp shows of `run`'s display (its named socket; a
    server that chooses its own number writes no lock file), as /tmp shows
    it in another root: only the abstract socket, in the shared network
    namespace, is left. The file goes only when it is that server's."""
    path = f"/tmp/.X11-unix/X{number}"
    message = f"{path} is not the socket of the run's server"
    with open("/proc/net/unix", encoding="utf-8") as f:
        listed = [line.split() for line in f.readlines()[1:]]
    inode = next((int(fields[6]) for fields in listed if len(fields) >= 8 and fields[7] == path), None)
    assert inode is not None and inode in socket_inodes(run.server_pid()), message
    assert not os.path.exists(f"/tmp/.X{number}-lock"), "a server that chose its own number wrote a lock file"
    os.unlink(path)


class XvfbDisplay(unittest.TestCase):
    def setUp(self):
        missing = [tool for tool in ("Xvfb", "xauth") if not shutil.which(tool)]
        if missing:
            reason = f"no {' or '.join(missing)} here (scripts/install-deps.sh --windows installs them)"
            if under_ci():
                self.fail(reason)
            log_skip(self.id().split(".", 1)[1], reason)
            self.skipTest(reason)
        self.runs = []

    def tearDown(self):
        for run in getattr(self, "runs", []):
            run.stop()

    def start(self):
        run = Run()
        self.runs.append(run)
        return run

    def assert_own_displays(self, first, second):
        (a, cookie_a), (b, cookie_b) = first, second
        self.assertNotEqual(a, b, "two runs at once were given the same display")
        self.assertEqual(x_answer(a, cookie_a), 1, f"display :{a} refused its own run's cookie")
        self.assertEqual(x_answer(b, cookie_b), 1, f"display :{b} refused its own run's cookie")
        self.assertNotEqual(cookie_a, cookie_b)
        self.assertEqual(x_answer(a, cookie_b), 0, f"display :{a} took the other run's cookie")
        self.assertEqual(x_answer(b, cookie_a), 0, f"display :{b} took the other run's cookie")

    def end_both(self, first, second, numbers):
        servers = [first.server_pid(), second.server_pid()]
        for run in (first, second):
            rc, err = run.end()
            self.assertEqual(rc, 0, err)
        # The number may be another run's already (tests run side by side).
        for server, (number, cookie) in zip(servers, numbers):
            self.assertFalse(os.path.exists(f"/proc/{server}"), f"the server of display :{number} outlived its run")
            self.assertNotEqual(x_answer(number, cookie), 1, f"display :{number} outlived its run")

    def test_two_runs_started_together_get_displays_of_their_own(self):
        first, second = self.start(), self.start()
        numbers = [first.display(), second.display()]
        self.assert_own_displays(*numbers)
        self.end_both(first, second, numbers)

    def test_a_run_in_another_root_seen_by_its_abstract_socket_alone(self):
        first = self.start()
        a, cookie_a = first.display()
        hide_from_this_tmp(first, a)
        # What a number fixed beforehand (each root's own :99) met there.
        fixed = subprocess.run(["timeout", "30", "Xvfb", f":{a}", "-nolock", "-nolisten", "tcp"],
                               capture_output=True, text=True)
        self.assertNotEqual(fixed.returncode, 0, "a second server took the same display")
        self.assertIn("Cannot establish any listening sockets", fixed.stderr)
        self.assertEqual(x_answer(a, cookie_a), 1, f"display :{a} was lost to the second server")
        second = self.start()
        numbers = [(a, cookie_a), second.display()]
        self.assert_own_displays(*numbers)
        self.end_both(first, second, numbers)

    def test_a_display_that_cannot_start_is_said_and_the_command_not_run(self):
        with tempfile.TemporaryDirectory() as scratch:
            mark = os.path.join(scratch, "ran")
            out = subprocess.run(["bash", SCRIPT, "-s", "-no-such-option", "touch", mark],
                                 capture_output=True, text=True, timeout=120)
            self.assertEqual(out.returncode, 2, out.stderr)
            self.assertIn("the virtual display did not start", out.stderr)
            self.assertIn("-no-such-option", out.stderr)
            self.assertFalse(os.path.exists(mark))


if __name__ == "__main__":
    unittest.main()
