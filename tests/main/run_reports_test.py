"""The test run's closing reports, on planted runs: the cases each tier
skipped (scripts/lib/skip-summary.sh, listed by scripts/lib/phases.sh for
the tiers that ran, a failing run's too, with its exit status kept), the
entries that needed a second chance (scripts/lib/reruns.sh) and the
compiler's warnings of the builds (scripts/lib/build-warnings.sh), which
fail a run that passed and name each warning."""
import os
import subprocess
import tempfile
import textwrap
import unittest

LIB = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "lib"))
SKIP_SUMMARY = os.path.join(LIB, "skip-summary.sh")


def bash(script, cwd, env=None):
    """Runs SCRIPT under bash as the project's scripts run (strict mode) in CWD,
    with a clean set of the run's variables; returns (exit status, output)."""
    environment = {k: v for k, v in os.environ.items() if not k.startswith("VAVODO_")}
    environment["TMPDIR"] = cwd
    environment.update(env or {})
    out = subprocess.run(["bash", "-c", "set -euo pipefail\n" + textwrap.dedent(script)], cwd=cwd,
                         capture_output=True, text=True, env=environment)
    return out.returncode, out.stdout + out.stderr


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class SkipSummary(unittest.TestCase):
    def summary(self, folder):
        out = subprocess.run(["bash", SKIP_SUMMARY, "Tier", folder], capture_output=True, text=True, check=True)
        return out.stdout.splitlines()

    def test_a_folder_without_skips_says_so(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(self.summary(folder), ["  Tier: no case skipped"])
            self.assertEqual(self.summary(os.path.join(folder, "none")), ["  Tier: no case skipped"])

    def test_the_reasons_are_counted_most_first_each_with_a_case(self):
        with tempfile.TemporaryDirectory() as folder:
            write(os.path.join(folder, "a.tsv"), "p\tA.one\tno display\np\tA.two\tno display\np\tA.three\tno sound\n")
            # Another program's file; a line written twice counts once.
            write(os.path.join(folder, "b.tsv"), "q\tB.one\tno display\nq\tB.two\tno pad\nq\tB.two\tno pad\n")
            write(os.path.join(folder, "notes.txt"), "p\tC.one\tnot a skip file\n")
            self.assertEqual(self.summary(folder), [
                "  Tier: 5 cases skipped, for 3 reasons",
                "       3  no display (A.one)",
                "       1  no pad (B.two)",
                "       1  no sound (A.three)",
            ])

    def test_a_long_reason_is_cut(self):
        with tempfile.TemporaryDirectory() as folder:
            write(os.path.join(folder, "a.tsv"), "p\tA.one\t" + "x" * 200 + "\n")
            lines = self.summary(folder)
            self.assertEqual(lines[1], "       1  " + "x" * 157 + "... (A.one)")


class RerunsReport(unittest.TestCase):
    SCRIPT = f"""
        . {LIB}/reruns.sh
        trap reruns_report EXIT
        """

    def test_nothing_when_no_tier_could_rerun(self):
        with tempfile.TemporaryDirectory() as root:
            self.assertEqual(bash(self.SCRIPT, root), (0, ""))

    def test_none_when_a_tier_could_and_none_was_needed(self):
        with tempfile.TemporaryDirectory() as root:
            rc, out = bash(self.SCRIPT + "rerun_log_open\n", root)
            self.assertEqual((rc, out), (0, "\n== test entries that needed a second chance: none\n"))
            self.assertEqual(os.listdir(root), [], "the list is removed")

    def test_each_record_of_the_tiers_that_the_run_called(self):
        with tempfile.TemporaryDirectory() as root:
            # The tier's script is another process, which appends to the
            # run's list and prints nothing itself.
            tier = f'. {LIB}/reruns.sh\ntrap reruns_report EXIT\nrerun_log_open\necho "a_test: rerun passed" >>"$VAVODO_RERUN_LOG"\n'
            write(os.path.join(root, "tier.sh"), tier)
            rc, out = bash(self.SCRIPT + "bash tier.sh\nexit 3\n", root)
            self.assertEqual((rc, out), (3, "\n== test entries that needed a second chance\na_test: rerun passed\n"))


class RunEnd(unittest.TestCase):
    """A script as scripts/test.sh: phases, tiers whose skips it lists, builds."""

    def run_script(self, body, root, cmake_output="", cmake_rc=0):
        fake = os.path.join(root, "bin", "cmake")
        write(fake, f"#!/bin/sh\ncat '{root}/cmake-output'\nexit {cmake_rc}\n")
        os.chmod(fake, 0o755)
        write(os.path.join(root, "cmake-output"), cmake_output)
        script = f"""
            . {LIB}/phases.sh
            trap phase_report EXIT
            skip_tier "Tier one" one/skips
            skip_tier "Tier two" two/skips
            skip_tier "Tier three" three/skips
            """ + textwrap.dedent(body)
        return bash(script, root, {"PATH": os.path.join(root, "bin") + ":" + os.environ["PATH"]})

    def plant_tiers(self, root):
        """Tier one and two ran (one skipped a case), three had not begun; an
        earlier run's skips of tier three are still there."""
        write(os.path.join(root, "three", "skips", "old.tsv"), "p\tOld.case\tan earlier run's\n")
        return """
            mkdir -p one/skips two/skips
            printf 'p\\tA.one\\tno display\\n' > one/skips/x.tsv
            """

    def test_a_failing_run_lists_the_skips_of_the_tiers_that_ran_and_keeps_its_status(self):
        with tempfile.TemporaryDirectory() as root:
            rc, out = self.run_script(self.plant_tiers(root) + 'phase "tier two: tests" sh -c "exit 8"\n'
                                      'echo "not reached"\n', root)
            self.assertEqual(rc, 8, out)
            self.assertNotIn("not reached", out)
            self.assertIn("== skipped cases of each tier", out)
            self.assertIn("  Tier one: 1 cases skipped, for 1 reasons\n       1  no display (A.one)\n"
                          "  Tier two: no case skipped\n  Tier three: its tests did not run\n", out)
            self.assertNotIn("an earlier run's", out)
            self.assertIn("tier two: tests", out)
            self.assertIn("failed (8)", out)
            self.assertLess(out.index("== skipped cases"), out.index("== timing"))

    def test_a_run_ended_by_a_command_outside_a_phase_lists_them_too(self):
        with tempfile.TemporaryDirectory() as root:
            rc, out = self.run_script(self.plant_tiers(root) + "false\n", root)
            self.assertEqual(rc, 1, out)
            self.assertIn("  Tier one: 1 cases skipped", out)

    def test_a_passing_run_lists_them_and_passes(self):
        with tempfile.TemporaryDirectory() as root:
            rc, out = self.run_script(self.plant_tiers(root) + "mkdir -p three/skips\n", root)
            self.assertEqual(rc, 0, out)
            self.assertIn("  Tier two: no case skipped\n  Tier three: no case skipped\n", out)

    WARNINGS = textwrap.dedent("""\
        [1/9] Building CXX object x.o
        In file included from tests/units/u_0.cpp:3:
        ../tests/a_test.cpp: In member function 'virtual void A_B_Test::TestBody()':
        ../tests/a_test.cpp:214:12: warning: suggest explicit braces to avoid ambiguous 'else' [-Wdangling-else]
          214 |         if (row.printed) EXPECT_EQ(1, 1);
              |            ^
        [2/9] Building CXX object y.o
        \x1b[1m../platform/include/h.h:7:3:\x1b[0m \x1b[35mwarning: \x1b[0munused variable 'k' [-Wunused-variable]
        [3/9] Building CXX object z.o
        \x1b[1m../platform/include/h.h:7:3:\x1b[0m \x1b[35mwarning: \x1b[0munused variable 'k' [-Wunused-variable]
        /usr/src/googletest/googletest/src/gtest.cc:10:1: warning: third-party [-Wextra-semi]
        _deps/fftw/kernel/x.c:3:1: warning: third-party [-Wunused]
        /usr/x86_64-w64-mingw32/include/w.h:1:1: warning: a system header's [-Wpragma-pack]
        clang++: warning: argument unused during compilation: '-fno-x' [-Wunused-command-line-argument]
        [9/9] Linking CXX executable tests/t
        """)

    def test_a_passing_run_whose_builds_warned_fails_naming_each_warning(self):
        with tempfile.TemporaryDirectory() as root:
            rc, out = self.run_script('phase "Linux: build" checked_build build-x -j 2\necho "after the build"\n',
                                      root, self.WARNINGS)
            self.assertEqual(rc, 1, out)
            self.assertIn("after the build", out, "the run goes on to its end")
            want = ["build-x: clang++: warning: argument unused during compilation: '-fno-x'"
                    " [-Wunused-command-line-argument]",
                    "build-x: platform/include/h.h:7:3: warning: unused variable 'k' [-Wunused-variable]"
                    " (2 compiles)",
                    "build-x: tests/a_test.cpp:214:12: warning: suggest explicit braces to avoid ambiguous 'else'"
                    " [-Wdangling-else]"]
            self.assertIn("-- compiler warnings in this build (the run fails for them at its end):\n"
                          + "".join(f"   {w}\n" for w in want), out)
            self.assertIn("== compiler warnings in the run's builds: 3 (the run fails for them; fix each)\n"
                          + "".join(f"  {w}\n" for w in want), out)
            for third_party in ["gtest.cc", "fftw", "mingw"]:
                self.assertNotIn(third_party, out.split("-- compiler warnings")[1])
            self.assertIn("compiler warnings", out.split("== timing")[1])
            self.assertEqual(open(os.path.join(root, "build-x", "build-output.log")).read(), self.WARNINGS)

    def test_the_warnings_of_a_build_in_a_script_it_calls_count_too(self):
        with tempfile.TemporaryDirectory() as root:
            write(os.path.join(root, "tier.sh"), f". {LIB}/phases.sh\ntrap phase_report EXIT\n"
                                                 'phase "tier: build" checked_build build-y\n')
            rc, out = self.run_script("bash tier.sh\n", root, self.WARNINGS)
            self.assertEqual(rc, 1, out)
            self.assertEqual(out.count("== compiler warnings in the run's builds: 3"), 1, out)
            self.assertIn("  build-y: tests/a_test.cpp:214:12: warning:", out)

    def test_a_failing_build_keeps_its_status(self):
        with tempfile.TemporaryDirectory() as root:
            rc, out = self.run_script('phase "Linux: build" checked_build build-x\n', root, self.WARNINGS, cmake_rc=2)
            self.assertEqual(rc, 2, out)
            self.assertIn("== compiler warnings in the run's builds: 3", out)

    def test_a_build_without_warnings_passes(self):
        with tempfile.TemporaryDirectory() as root:
            clean = "[1/2] Building CXX object x.o\n[2/2] Linking CXX executable t\n"
            rc, out = self.run_script('phase "Linux: build" checked_build build-x\n', root, clean)
            self.assertEqual(rc, 0, out)
            self.assertNotIn("compiler warnings", out)
            self.assertIn("[2/2] Linking CXX executable t", out, "the build's output is shown")
            self.assertEqual(sorted(os.listdir(root)), ["bin", "build-x", "cmake-output"], "no list is left")


if __name__ == "__main__":
    unittest.main()
