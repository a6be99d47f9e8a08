#!/usr/bin/env python3
"""The base of scripts/lib/fresh-root.sh's roots (scripts/lib/fresh-root-base.sh)
on a fake machine: apt-get and mmdebstrap are scripts in a folder of their
own that log when they start and end, the rest of PATH only the tools the
step needs. Two calls started together on a new machine install mmdebstrap
once and make the base once, one after the other; a machine that has both
runs neither; a base that cannot be made is said, leaves no tarball and lets
the next call try again."""
import os
import shutil
import subprocess
import tempfile
import unittest

LIB = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "lib", "fresh-root-base.sh"))
TOOLS = ("awk", "bash", "cat", "chmod", "flock", "mv", "rm", "sleep", "sort")

# apt-get: "update" and "install" take a while and "install" puts a fake
# mmdebstrap beside it; "indextargets" names one archive.
APT_GET = r"""#!/bin/bash
for arg; do case $arg in update|install|indextargets) verb=$arg ;; esac; done
case $verb in
  indextargets) echo "deb file:/srv/archive bookworm main"; exit 0 ;;
  update) echo "start apt-get update" >>"$FAKE_LOG"; sleep 0.3; echo "end apt-get update" >>"$FAKE_LOG" ;;
  install)
    echo "start apt-get install" >>"$FAKE_LOG"; sleep 0.5
    cat >"$FAKE_BIN/mmdebstrap" <<'FAKE'
#!/bin/bash
echo "start mmdebstrap" >>"$FAKE_LOG"; sleep 0.5
[[ -n ${FAKE_MMDEBSTRAP_FAILS:-} ]] && { echo "end mmdebstrap" >>"$FAKE_LOG"; exit 1; }
echo "the base of $3" >"$4"
echo "end mmdebstrap" >>"$FAKE_LOG"
FAKE
    chmod +x "$FAKE_BIN/mmdebstrap"
    echo "end apt-get install" >>"$FAKE_LOG" ;;
esac
"""


class FreshRootBase(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="fresh-root-base-test.")
        self.bin = os.path.join(self.scratch, "bin")
        self.tools = os.path.join(self.scratch, "tools")
        self.cache = os.path.join(self.scratch, "cache")
        self.locks = os.path.join(self.scratch, "tmp")
        for folder in (self.bin, self.tools, self.cache, self.locks):
            os.mkdir(folder)
        for tool in TOOLS:
            os.symlink(shutil.which(tool), os.path.join(self.tools, tool))
        with open(os.path.join(self.bin, "apt-get"), "w", encoding="utf-8") as f:
            f.write(APT_GET)
        os.chmod(os.path.join(self.bin, "apt-get"), 0o755)
        self.log = os.path.join(self.scratch, "log")
        self.env = {"PATH": f"{self.bin}:{self.tools}", "FAKE_LOG": self.log, "FAKE_BIN": self.bin,
                    "HOME": self.scratch}

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def start(self, **env):
        return subprocess.Popen([shutil.which("bash"), "-c",
                                 '. "$1"; fresh_root_base "$2" bookworm "$3" && echo "$fresh_root_base"',
                                 "call", LIB, self.cache, self.locks],
                                env={**self.env, **env}, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def steps(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return f.read().splitlines()

    def test_two_calls_at_once_on_a_new_machine_install_and_make_the_base_once(self):
        calls = [self.start() for _ in range(2)]
        ends = [call.communicate(timeout=60) for call in calls]
        base = os.path.join(self.cache, "fresh-root-bookworm.tar")
        for call, (out, err) in zip(calls, ends):
            self.assertEqual(call.returncode, 0, err)
            self.assertEqual(out.splitlines()[-1], base)
        # One after the other, each once: no step starts while another runs.
        self.assertEqual(self.steps(), ["start apt-get update", "end apt-get update", "start apt-get install",
                                        "end apt-get install", "start mmdebstrap", "end mmdebstrap"])
        with open(base, encoding="utf-8") as f:
            self.assertEqual(f.read(), "the base of bookworm\n")
        self.assertFalse(os.path.exists(os.path.join(self.cache, "fresh-root-bookworm.partial.tar")))

    def test_a_machine_with_mmdebstrap_and_the_base_runs_neither(self):
        self.assertEqual(self.start().communicate(timeout=60)[1], "")
        os.remove(self.log)
        call = self.start()
        out, err = call.communicate(timeout=60)
        self.assertEqual(call.returncode, 0, err)
        self.assertEqual(self.steps(), [])
        self.assertEqual(out, os.path.join(self.cache, "fresh-root-bookworm.tar") + "\n")

    def test_a_base_that_cannot_be_made_is_said_and_the_next_call_tries_again(self):
        call = self.start(FAKE_MMDEBSTRAP_FAILS="1")
        _, err = call.communicate(timeout=60)
        self.assertEqual(call.returncode, 2)
        self.assertIn("fresh-root: could not make the base root (see " + self.cache + "/mmdebstrap.log)", err)
        self.assertEqual(os.listdir(self.cache), ["mmdebstrap.log"])
        os.remove(self.log)
        call = self.start()
        _, err = call.communicate(timeout=60)
        self.assertEqual(call.returncode, 0, err)
        self.assertEqual(self.steps(), ["start mmdebstrap", "end mmdebstrap"])


if __name__ == "__main__":
    unittest.main()
