"""The ctest resource file of processor slices (scripts/lib/processor-slices.sh):
slices where the run has fewer than four processors, two a processor but no
more than entries run at once; ids that restrict nothing from four on (each
names its share and their number, which a busy row keeps its programs and
load to); and the entries a tier runs at once beside the shares (one more a
processor below four). The script is run on the highest processors of this
process (not processor 0 where it has more than a few), at the edges."""
import json
import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "lib", "processor-slices.sh")


def slices(processors, jobs):
    """The ids the script writes when run on `processors` (a set) for `jobs`."""
    with tempfile.TemporaryDirectory() as build:
        out = subprocess.run(["bash", SCRIPT, build, str(jobs)], capture_output=True, text=True, check=True,
                             preexec_fn=lambda: os.sched_setaffinity(0, processors))
        path = out.stdout.strip()
        assert path == os.path.join(os.path.realpath(build), "processor-slices.json"), path
        with open(path, encoding="utf-8") as f:
            resources = json.load(f)
    groups = resources["local"][0]["processors"]
    assert all(g["slots"] == 1 for g in groups), groups
    return [g["id"] for g in groups]


def entries(processors, jobs):
    """The entries at once the script gives a tier of `jobs` on `processors`."""
    out = subprocess.run(["bash", SCRIPT, "--entries", str(jobs)], capture_output=True, text=True, check=True,
                         preexec_fn=lambda: os.sched_setaffinity(0, processors))
    return int(out.stdout)


class ProcessorSlices(unittest.TestCase):
    def setUp(self):
        mine = sorted(os.sched_getaffinity(0))
        if len(mine) < 4:
            self.skipTest(f"skipped: this process has {len(mine)} processors, and the edge is at four")
        self.highest = mine[::-1]

    def on(self, count):
        return set(self.highest[:count])

    def test_three_processors_are_sliced_two_a_processor_or_as_many_as_run_at_once(self):
        self.assertEqual(slices(self.on(3), 8), [f"slice_{k}_of_6" for k in range(6)], "two slices a processor")
        self.assertEqual(slices(self.on(3), 6), [f"slice_{k}_of_6" for k in range(6)])
        self.assertEqual(slices(self.on(3), 5), [f"slice_{k}_of_5" for k in range(5)], "one slice an entry")

    def test_four_processors_restrict_nothing(self):
        self.assertEqual(slices(self.on(4), 2), [f"whole_{k}_of_8" for k in range(8)], "one id a game share")

    def test_one_processor_and_no_jobs(self):
        self.assertEqual(slices(self.on(1), 8), ["slice_0_of_2", "slice_1_of_2"])
        self.assertEqual(slices(self.on(2), 0), ["slice_0_of_1"], "at least one")

    def test_below_four_processors_a_tier_runs_one_entry_more_a_processor(self):
        self.assertEqual(entries(self.on(3), 4), 7)
        self.assertEqual(entries(self.on(1), 2), 3)
        self.assertEqual(entries(self.on(4), 5), 5, "from four on, as many as asked")


if __name__ == "__main__":
    unittest.main()
