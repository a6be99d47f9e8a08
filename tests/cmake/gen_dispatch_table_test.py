"""The dispatch table generator: sorted output, and a failed build on a
duplicate address or a malformed line."""
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(__file__), "..", "..", "cmake", "gen_dispatch_table.py")


def generate(*lists):
    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for i, text in enumerate(lists):
            path = os.path.join(tmp, f"list{i}", "dispatch.inc")
            os.makedirs(os.path.dirname(path))
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            paths.append(path)
        out = os.path.join(tmp, "gen", "dispatch_table.cpp")
        run = subprocess.run([sys.executable, GENERATOR, "-o", out, *paths], capture_output=True, text=True)
        code = open(out, encoding="utf-8").read() if run.returncode == 0 else ""
        return run.returncode, run.stdout + run.stderr, code


class Generator(unittest.TestCase):
    def test_entries_from_every_list_come_out_sorted(self):
        rc, _, code = generate("VAVODO_FN(0x000FB71D, xbe_entry_point)\n// a comment\n\n",
                               "VAVODO_FN(0x00012000, sub_00012000) // first\nVAVODO_FN(0x008F0E91, sub_008F0E91)\n")
        self.assertEqual(rc, 0)
        rows = [line.strip() for line in code.splitlines() if line.strip().startswith("{0x")]
        self.assertEqual(rows, ["{0x00012000u, 0, sub_00012000},", "{0x000FB71Du, 0, xbe_entry_point},",
                                "{0x008F0E91u, 0, sub_008F0E91},"])
        self.assertIn("size_t vavodo_program_table_count() { return 3; }", code)
        self.assertIn("void xbe_entry_point();", code)

    def test_duplicate_address_fails_naming_both_places(self):
        rc, message, _ = generate("VAVODO_FN(0x00012000, sub_00012000)\n", "VAVODO_FN(0x12000, other)\n")
        self.assertNotEqual(rc, 0)
        self.assertIn("0x00012000 already listed", message)

    def test_malformed_line_fails(self):
        for bad in ["VAVODO_FN(12000, sub_00012000)\n", "VAVODO_FN(0x12000)\n", "sub_00012000\n",
                    "VAVODO_FN(0x123456789, f)\n"]:
            rc, message, _ = generate(bad)
            self.assertNotEqual(rc, 0, bad)
            self.assertIn("not a VAVODO_FN", message)

    def test_no_lists_give_an_empty_table(self):
        rc, _, code = generate()
        self.assertEqual(rc, 0)
        self.assertIn("return 0; }", code)


if __name__ == "__main__":
    unittest.main()
