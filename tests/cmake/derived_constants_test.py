"""The derived-constant table: the expansion of groups into initialisers and
stores, the entries' manifest rows, and faults named by file and line."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "cmake"))
import derived_constants as dc  # noqa: E402

U, M, V = dc.U, dc.M, dc.V


def parse(text):
    return dc.parse(text, "table")


def stores(entries, address):
    return [(s.dest, s.op, s.a, s.b) for s in entries[address].stores]


class Expansion(unittest.TestCase):
    def test_groups_expand_by_the_rule(self):
        # Invented groups: one in the common layout, one with its own destinations.
        common = parse("group 0x00110000 0x00171000 0x00500020\n")
        spread = parse("group_at 0x00120000 0x00172000 0x601 0x602 0x603 0x604 0x605 0x606 0x607 0x608\n")
        p, q, x = 0x00171000, 0x00171004, 0x00500020
        cases = [
            (common, 0x00110000, (x, "double", p, None)),
            (common, 0x00110010, (x - 4, "quotient", U, p)),
            (common, 0x00110030, (x - 12, "quotient", U, x)),
            (common, 0x00110050, (x - 20, "double", q, None)),
            (common, 0x00110060, (x + 4, "product", q, M)),
            (common, 0x00110080, (x - 16, "quotient", V, q)),
            (common, 0x001100A0, (x + 8, "product", q, M)),
            (common, 0x001100C0, (x - 8, "quotient", V, q)),
            (spread, 0x00120000, (0x601, "double", 0x00172000, None)),
            (spread, 0x00120010, (0x602, "quotient", U, 0x00172000)),
            (spread, 0x00120030, (0x603, "quotient", U, 0x601)),  # step 3 reads d1
            (spread, 0x00120050, (0x604, "double", 0x00172004, None)),
            (spread, 0x001200C0, (0x608, "quotient", V, 0x00172004)),
        ]
        for entries, address, store in cases:
            with self.subTest(address=hex(address)):
                self.assertEqual(stores(entries, address), [store])
        self.assertEqual(len(common), 8)
        self.assertEqual(list(common), sorted(common))

    def test_entries_and_their_rows(self):
        entries = parse("store 0x10 0 0x500 copy 0x171000\nstore 0x10 1 0x504 negate 0x171000\n"
                        "leaves 0x10 g_eax g_edx\nalias 0x0F 0x10\nreturn 0x20\n"
                        "store 0x30 0 0x508 sine 0x500\n")
        rows = {a: (e.manifest_kind, dc.result_of(e)) for a, e in entries.items()}
        self.assertEqual(rows, {0x10: ("routine", "regs"), 0x0F: ("filler", "regs"), 0x20: ("mid", "none"),
                                0x30: ("routine", "none")})
        text = dc.source_text(entries, "table")
        self.assertIn("void sub_0000000F() { run_derived_stores(k_00000010, 2, DerivedLeaves::eax | "
                      "DerivedLeaves::edx); vavodo_ret(); }", text)
        self.assertIn("void sub_00000020() { vavodo_ret(); }", text)
        self.assertIn("{0x00000508u, DerivedOp::sine, 0x00000500u, 0x00000000u}", text)

    def test_a_result_kept_on_the_x87_stack(self):
        entries = parse("store 0x40 0 0x50C double 0x171000\nstore 0x40 1 0x510 product 0x171000 0x171004\n"
                        "pushes 0x40\nalias 0x3F 0x40\n")
        rows = {a: (e.manifest_kind, dc.result_of(e)) for a, e in entries.items()}
        self.assertEqual(rows, {0x40: ("routine", "x87"), 0x3F: ("filler", "x87")})
        text = dc.source_text(entries, "table")
        self.assertIn("void sub_0000003F() { run_derived_stores(k_00000040, 2, DerivedLeaves::x87); vavodo_ret(); }",
                      text)

    def test_faults_name_the_line(self):
        cases = [
            ("group 0x10 0x20\n", "table:1: group takes 3"),
            ("store 0x10 0 0x500 divide 0x1 0x2\n", "unknown operation 'divide'"),
            ("store 0x10 0 0x500 quotient 0x1\n", "quotient takes 2 operand(s), not 1"),
            ("store 0x10 1 0x500 double 0x1\n", "step 1 of 0x00000010 where step 0 comes next"),
            ("group 0x10 0x20 0x30\nstore 0x20 0 0x500 double 0x1\n", "table:2: 0x00000020 is already named"),
            ("group 0x10 0x20 0x30\ngroup 0x20 0x40 0x50\n", "table:2: 0x00000020 already named at table:1"),
            ("alias 0x0F 0x10\n", "alias of 0x00000010, which is no initialiser"),
            ("store 0x10 0 0x500 copy 0x1\n", "copies a word: say which registers"),
            ("store 0x10 0 0x500 double 0x1\nleaves 0x10 g_eax\n", "copies no word"),
            ("store 0x10 0 0x500 copy 0x1\nleaves 0x10 g_ebx\n", "unknown register 'g_ebx'"),
            ("store 0x10 0 0x50Z double 0x1\n", "'0x50Z' is not a number"),
            ("move 0x10\n", "unknown line 'move'"),
            ("pushes\n", "table:1: pushes takes INIT"),
            ("pushes 0x10\n", "pushes of 0x00000010, which is no initialiser"),
            ("store 0x10 0 0x500 copy 0x1\nleaves 0x10 g_eax\npushes 0x10\n", "last store of 0x00000010 is a copy"),
            ("store 0x10 0 0x500 negate 0x1\npushes 0x10\n", "is a negate, which leaves nothing"),
            ("store 0x10 0 0x500 double 0x1\npushes 0x10\npushes 0x10\n", "table:3: pushes of 0x00000010 given twice"),
            ("store 0x10 0 0x500 copy 0x1\nstore 0x10 1 0x504 double 0x1\nleaves 0x10 g_eax\npushes 0x10\n",
             "table:4: 0x00000010 leaves registers and an x87 value"),
            ("store 0x10 0 0x500 copy 0x1\nstore 0x10 1 0x504 double 0x1\npushes 0x10\nleaves 0x10 g_eax\n",
             "table:4: 0x00000010 leaves registers and an x87 value"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                with self.assertRaises(dc.TableError) as caught:
                    parse(text)
                self.assertIn(message, str(caught.exception))

    def test_comments_and_blank_lines(self):
        entries = parse("# heading\n\nreturn 0x20  # trailing\n")
        self.assertEqual(list(entries), [0x20])


GENERATOR = os.path.join(os.path.dirname(__file__), "..", "..", "cmake", "gen_dispatch_table.py")


def generate(table, rows):
    """Runs the manifest generator with one area list and the table beside it."""
    with tempfile.TemporaryDirectory() as tmp:
        area = os.path.join(tmp, "src", "guest", "xapi")
        os.makedirs(area)
        with open(os.path.join(area, "dispatch.inc"), "w", encoding="utf-8") as f:
            f.write(rows)
        with open(os.path.join(area, "derived_constants.tbl"), "w", encoding="utf-8") as f:
            f.write(table)
        out = os.path.join(tmp, "gen")
        run = subprocess.run([sys.executable, GENERATOR, "-o", out, "--root", os.path.join(tmp, "src"),
                              "--derived", os.path.join(area, "derived_constants.tbl"),
                              os.path.join(area, "dispatch.inc")], capture_output=True, text=True)
        files = {}
        if run.returncode == 0:
            for name in os.listdir(out):
                with open(os.path.join(out, name), encoding="utf-8") as f:
                    files[name] = f.read()
        return run.returncode, run.stdout + run.stderr, files


class Generator(unittest.TestCase):
    def test_table_entries_join_the_dispatch_table(self):
        code, message, files = generate("return 0x00109782\nstore 0x00109570 0 0x00201118 double 0x001706E0\n",
                                        "VAVODO_FN(0x000FB71D, xbe_entry_point, routine, 0, none, -)\n")
        self.assertEqual(code, 0, message)
        table = [l.strip() for l in files["dispatch_table.cpp"].splitlines() if l.strip().startswith("{0x")]
        self.assertEqual(table, ["{0x000FB71Du, 0, xbe_entry_point},", "{0x00109570u, 0, sub_00109570},",
                                 "{0x00109782u, 0, sub_00109782},"])
        self.assertIn('"sub_00109782", "guest/xapi", VAVODO_KIND_MID', files["abi_table.cpp"])
        self.assertIn("void sub_00109570() { run_derived_stores(", files["derived_constants.cpp"])
        self.assertIn("Generated from guest/xapi/derived_constants.tbl", files["derived_constants.cpp"])

    def test_an_address_in_the_table_and_a_list_fails(self):
        code, message, _ = generate("return 0x00109782\n",
                                    "VAVODO_STUB(0x00109782, sub_00109782, routine, 0, none, -)\n")
        self.assertNotEqual(code, 0)
        self.assertIn("address 0x00109782 already listed", message)

    def test_a_fault_of_the_table_fails_the_build(self):
        code, message, _ = generate("return\n", "")
        self.assertNotEqual(code, 0)
        self.assertIn("derived_constants.tbl:1: return takes ENTRY", message)


if __name__ == "__main__":
    unittest.main()
