#!/usr/bin/env python3
"""The leftovers of scripts/lib/fresh-root.sh calls stopped hard
(scripts/lib/fresh-root-leftovers.sh), on fake roots in a scratch folder
with harmless mounts: tmpfs file systems, one inside another as /dev and
/dev/shm are, and a bind of a scratch folder holding a sentinel file as the
caches are (the same file system: rm --one-file-system alone would go
through it). A leftover loses its mounts, the sentinel stays in the bind's
source, the leftover goes; a root whose maker lives, or in which a process
runs, stays with its mounts; an unmount below a bind of a shared mount does
not travel to the mount it was bound from; a mount that cannot be undone
keeps its root; other names and links are not looked at. Mounting needs
root: without it the cases skip (under CI they fail)."""
import os
import re
import subprocess
import tempfile
import unittest

LIB = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "lib",
                                    "fresh-root-leftovers.sh"))
OWNER = ".vavodo-fresh-root-owner"
SENTINEL = "a cache file of the machine's"


def under_ci():
    return os.environ.get("CI", "") not in ("", "false", "0")


def log_skip(case, reason):
    """The skip in VAVODO_SKIP_LOG's folder, as the test programs list theirs."""
    folder = os.environ.get("VAVODO_SKIP_LOG")
    if folder and os.path.isdir(folder):
        with open(os.path.join(folder, f"fresh_root_leftovers_test_{os.getpid()}.tsv"), "a", encoding="utf-8") as f:
            f.write(f"fresh_root_leftovers_test\t{case}\t{reason}\n")


def mounts_under(path):
    """The mount points at and under `path`, deepest first."""
    points = []
    with open("/proc/self/mountinfo", encoding="utf-8") as f:
        for line in f:
            point = re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), line.split()[4])
            if point == path or point.startswith(path + "/"):
                points.append(point)
    return sorted(points, key=lambda p: p.count("/"), reverse=True)


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **kwargs)


def mount(*args):
    out = run("mount", *args)
    assert out.returncode == 0, f"mount {' '.join(args)}: {out.stderr}"


class Leftovers(unittest.TestCase):
    def setUp(self):
        self.scratch = os.path.realpath(tempfile.mkdtemp(prefix="fresh-root-leftovers-test."))
        self.roots = os.path.join(self.scratch, "tmp")
        os.mkdir(self.roots)
        reason = None
        if os.geteuid() != 0:
            reason = "not root: the fake leftovers need mounts"
        else:
            probe = os.path.join(self.scratch, "probe")
            os.mkdir(probe)
            out = run("mount", "-t", "tmpfs", "-o", "size=64k", "probe", probe)
            if out.returncode != 0:
                reason = f"root, but cannot mount here ({out.stderr.strip()})"
            else:
                run("umount", probe)
        if reason:
            self.tearDown()
            if under_ci():
                self.fail(reason)
            log_skip(self.id().split(".", 1)[1], reason)
            self.skipTest(reason)
        self.holders = []

    def tearDown(self):
        for holder in getattr(self, "holders", []):
            if holder.poll() is None:
                holder.kill()
            holder.wait()
            for pipe in (holder.stdin, holder.stdout):
                if pipe:
                    pipe.close()
        # Whatever a failed case left mounted in the scratch folder goes
        # (slaves first, lazily); the folder is removed only with none left.
        for _ in range(8):
            points = mounts_under(self.scratch)
            if not points:
                break
            for point in points:
                run("mount", "--make-rslave", point)
            for point in points:
                run("umount", "-l", point)
        if mounts_under(self.scratch):
            print(f"mounts are left under {self.scratch}; not removing it")
            return
        run("rm", "-rf", "--one-file-system", "--", self.scratch)

    # --- the fake roots -----------------------------------------------------

    def cache(self, name):
        """A folder outside the roots with a sentinel file, as the machine's caches."""
        folder = os.path.join(self.scratch, "machine", name)
        os.makedirs(folder)
        with open(os.path.join(folder, "sentinel"), "w", encoding="utf-8") as f:
            f.write(SENTINEL)
        return folder

    def leftover(self, name="vavodo-fresh-root.AbC123", owner_file=True, root=None):
        """A root as a call killed while its command ran leaves it: /dev a
        tmpfs with another at /dev/shm, a cache bound in, the owner file."""
        root = root or os.path.join(self.roots, name)
        os.makedirs(os.path.join(root, "src"), exist_ok=True)
        with open(os.path.join(root, "src", "README.md"), "w", encoding="utf-8") as f:
            f.write("the clone's copy\n")
        if owner_file and not os.path.exists(os.path.join(root, OWNER)):
            with open(os.path.join(root, OWNER), "w", encoding="utf-8") as f:
                f.write("made by process 1234567 at 2000-01-01T00:00:00Z\n")
        dev = os.path.join(root, "dev")
        os.makedirs(dev, exist_ok=True)
        mount("-t", "tmpfs", "-o", "size=1m", "fake-dev", dev)
        os.mkdir(os.path.join(dev, "shm"))
        mount("-t", "tmpfs", "-o", "size=1m", "fake-shm", os.path.join(dev, "shm"))
        with open(os.path.join(dev, "shm", "segment"), "w", encoding="utf-8") as f:
            f.write("shared memory\n")
        source = self.cache(os.path.basename(root) + "-ccache")
        inside = os.path.join(root, "root", ".cache", "ccache")
        os.makedirs(inside)
        mount("--bind", source, inside)
        self.assertEqual(sorted(mounts_under(root)), sorted([dev, os.path.join(dev, "shm"), inside]))
        self.assertTrue(os.path.exists(os.path.join(inside, "sentinel")))
        return root, source

    def sweep(self, *extra, env=None):
        return run("bash", LIB, self.roots, *extra, env=env)

    def assert_removed(self, root, source, out):
        self.assertEqual(mounts_under(root), [], out.stderr)
        self.assertFalse(os.path.lexists(root), out.stderr)
        with open(os.path.join(source, "sentinel"), encoding="utf-8") as f:
            self.assertEqual(f.read(), SENTINEL, "the bind's source lost its file")
        self.assertIn(f"removing the leftover root {root}", out.stderr)

    def assert_kept(self, root, source, out, why):
        self.assertEqual(len(mounts_under(root)), 3, out.stderr)
        self.assertTrue(os.path.exists(os.path.join(root, "root", ".cache", "ccache", "sentinel")), out.stderr)
        self.assertTrue(os.path.exists(os.path.join(root, "src", "README.md")), out.stderr)
        self.assertTrue(os.path.exists(os.path.join(source, "sentinel")))
        self.assertIn(why, out.stderr)
        self.assertNotIn("removing the leftover root", out.stderr)

    # --- the cases ------------------------------------------------------------

    def test_a_leftover_loses_its_mounts_then_goes_and_the_bind_source_stays(self):
        root, source = self.leftover()
        out = self.sweep()
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assert_removed(root, source, out)

    def test_a_busy_mount_is_unmounted_lazily_and_nothing_is_removed_through_it(self):
        root, source = self.leftover()
        # An open file keeps the bind busy: umount refuses, the lazy one detaches it.
        with open(os.path.join(root, "root", ".cache", "ccache", "sentinel"), encoding="utf-8") as busy:
            out = self.sweep()
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assert_removed(root, source, out)
            self.assertEqual(busy.read(), SENTINEL)

    def test_a_root_whose_maker_lives_is_left_alone_until_it_ends(self):
        # The maker is the library's own fresh_root_make, held until its input ends.
        maker = subprocess.Popen(["bash", "-c", '. "$1"; fresh_root_make "$2"; echo "$fresh_root"; read -r _ || true',
                                  "maker", LIB, self.roots], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.holders.append(maker)
        made = maker.stdout.readline().strip()
        self.assertRegex(os.path.basename(made), r"^vavodo-fresh-root\.[A-Za-z0-9]{6}$")
        root, source = self.leftover(root=made)
        out = self.sweep()
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assert_kept(root, source, out, f"{root} is in use (its owner file is locked: made by process {maker.pid}")
        maker.stdin.close()
        self.assertEqual(maker.wait(timeout=60), 0)
        out = self.sweep()
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assert_removed(root, source, out)

    def test_a_root_a_process_runs_in_is_left_alone_until_it_ends(self):
        root, source = self.leftover()
        inside = subprocess.Popen(["sleep", "300"], cwd=os.path.join(root, "src"))
        self.holders.append(inside)
        out = self.sweep()
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assert_kept(root, source, out, f"processes run in it ({inside.pid})")
        inside.kill()
        inside.wait()
        out = self.sweep()
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assert_removed(root, source, out)

    def test_a_root_without_owner_file_goes_only_past_its_age(self):
        root, source = self.leftover(owner_file=False)
        out = self.sweep()
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assert_kept(root, source, out, f"{root} has no owner file and changed less than 7200 s ago")
        out = self.sweep("0")
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assert_removed(root, source, out)

    def test_an_unmount_below_a_bind_of_a_shared_mount_stays_in_the_root(self):
        # The machine's /dev as a shared mount with /dev/pts in it, bound
        # into a root by a call killed before it made the bind a slave: the
        # bind is a peer of the machine's, and an unmount of its pts alone
        # would unmount the machine's own.
        machine_dev = os.path.join(self.scratch, "machine", "dev")
        os.makedirs(machine_dev)
        mount("--bind", machine_dev, machine_dev)
        mount("--make-shared", machine_dev)
        pts = os.path.join(machine_dev, "pts")
        os.mkdir(pts)
        mount("-t", "tmpfs", "-o", "size=64k", "fake-pts", pts)
        with open(os.path.join(pts, "0"), "w", encoding="utf-8") as f:
            f.write("a terminal of the machine's\n")
        root = os.path.join(self.roots, "vavodo-fresh-root.Peer01")
        os.makedirs(os.path.join(root, "dev"))
        with open(os.path.join(root, OWNER), "w", encoding="utf-8") as f:
            f.write("made by process 1234567 at 2000-01-01T00:00:00Z\n")
        mount("--rbind", machine_dev, os.path.join(root, "dev"))
        self.assertIn(os.path.join(root, "dev", "pts"), mounts_under(root))
        out = self.sweep()
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(mounts_under(root), [], out.stderr)
        self.assertFalse(os.path.lexists(root), out.stderr)
        self.assertEqual(mounts_under(machine_dev), [pts, machine_dev], "the machine's mounts were unmounted")
        self.assertTrue(os.path.exists(os.path.join(pts, "0")))

    def test_a_mount_that_cannot_be_undone_keeps_its_root(self):
        root, source = self.leftover()
        # An umount that fails every time, first on the path.
        tools = os.path.join(self.scratch, "tools")
        os.mkdir(tools)
        with open(os.path.join(tools, "umount"), "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\necho 'umount: target is busy' >&2\nexit 32\n")
        os.chmod(os.path.join(tools, "umount"), 0o755)
        env = dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
        out = self.sweep(env=env)
        self.assertNotEqual(out.returncode, 0, out.stderr)
        self.assertIn(f"mounts are left under {root}", out.stderr)
        self.assertIn("not removing it", out.stderr)
        self.assertEqual(len(mounts_under(root)), 3)
        self.assertTrue(os.path.exists(os.path.join(root, "src", "README.md")), "files were removed beside the mounts")
        self.assertTrue(os.path.exists(os.path.join(root, "root", ".cache", "ccache", "sentinel")))
        self.assertTrue(os.path.exists(os.path.join(source, "sentinel")))

    def test_other_names_and_links_are_not_looked_at(self):
        target = self.cache("linked")
        os.symlink(target, os.path.join(self.roots, "vavodo-fresh-root.Link01"))
        for name in ("vavodo-fresh-root-other", "vavodo-fresh-root.toolong", "other.AbC123"):
            os.makedirs(os.path.join(self.roots, name, "src"))
        out = self.sweep("0")
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stderr, "")
        self.assertTrue(os.path.exists(os.path.join(target, "sentinel")))
        self.assertTrue(os.path.islink(os.path.join(self.roots, "vavodo-fresh-root.Link01")))
        for name in ("vavodo-fresh-root-other", "vavodo-fresh-root.toolong", "other.AbC123"):
            self.assertTrue(os.path.isdir(os.path.join(self.roots, name, "src")), name)

    def test_a_root_made_under_the_folder_lock_is_owned_at_once(self):
        # A sweep at the same moment as a making never finds the new root unowned.
        makers = [subprocess.Popen(["bash", "-c", '. "$1"; fresh_root_make "$2"; echo "$fresh_root"; read -r _ || true',
                                    "maker", LIB, self.roots], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   text=True) for _ in range(4)]
        self.holders.extend(makers)
        sweeps = [subprocess.Popen(["bash", LIB, self.roots, "0"], stderr=subprocess.PIPE, text=True)
                  for _ in range(4)]
        made = [maker.stdout.readline().strip() for maker in makers]
        for sweep in sweeps:
            _, err = sweep.communicate(timeout=120)
            self.assertEqual(sweep.returncode, 0, err)
            self.assertNotIn("removing", err)
        for root in made:
            self.assertTrue(os.path.isdir(root), root)
        for maker in makers:
            maker.stdin.close()
            maker.wait(timeout=60)


if __name__ == "__main__":
    unittest.main()
