"""The ABI manifest generator: list texts in, generated sources or a build
error naming file and line out."""
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(__file__), "..", "..", "cmake", "gen_dispatch_table.py")


def generate(lists, manual="", extra=(), sources=None):
    """lists: {area folder: list text}; sources: {path below the root: text}.
    Returns (exit code, message, {file: text})."""
    with tempfile.TemporaryDirectory() as tmp:
        for name, text in (sources or {}).items():
            path = os.path.join(tmp, "src", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        paths = []
        for area, text in lists.items():
            path = os.path.join(tmp, "src", area, "dispatch.inc")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            paths.append(path)
        manual_path = os.path.join(tmp, "manual_table.cpp")
        with open(manual_path, "w", encoding="utf-8") as f:
            f.write(manual)
        out = os.path.join(tmp, "gen")
        run = subprocess.run([sys.executable, GENERATOR, "-o", out, "--root", os.path.join(tmp, "src"),
                              "--manual", manual_path, *extra, *paths], capture_output=True, text=True)
        files = {}
        if run.returncode == 0:
            for name in os.listdir(out):
                with open(os.path.join(out, name), encoding="utf-8") as f:
                    files[name] = f.read()
        return run.returncode, run.stdout + run.stderr, files


def table_rows(files):
    return [line.strip() for line in files["dispatch_table.cpp"].splitlines() if line.strip().startswith("{0x")]


BODY = "VAVODO_STUB(0x000E6B50, sub_000E6B50_gen, routine, 0, regs, -, runtime)\n"
OVERRIDE_STUB = "VAVODO_STUB(0x000E6B50, sub_000E6B50, override, 0, regs, -)\n"
OVERRIDE_FN = "VAVODO_FN  (0x000E6B50, sub_000E6B50, override, 0, regs, -)\n"


class Outcomes(unittest.TestCase):
    def test_lists_give_their_sources(self):
        cases = [
            ("sorted table, first and last entry",
             {"guest/xapi": "VAVODO_FN(0x000FB71D, xbe_entry_point, routine, 0, none, -)\n// note\n\n",
              "guest/core": "VAVODO_STUB(0x008F0E91, sub_008F0E91, routine, 4, eax, -) // last\n"
                            "VAVODO_FN  (0x00012000, sub_00012000, routine, 0, eax, ecx)\n"},
             lambda f: self.assertEqual(table_rows(f), ["{0x00012000u, 0, sub_00012000},",
                                                        "{0x000FB71Du, 0, xbe_entry_point},",
                                                        "{0x008F0E91u, 0, sub_008F0E91},"])),
            ("a STUB row gives a stub that pops its bytes",
             {"guest/core": "VAVODO_STUB(0x00019770, sub_00019770, routine, 8, eax:edx, ecx)\n"},
             lambda f: self.assertIn('void sub_00019770() { static uint32_t s_seen; vavodo_stub_return(0x00019770u, '
                                     '"guest/core", &s_seen, 8u, VAVODO_RESULT_EAX_EDX); }', f["stubs.cpp"])),
            ("pops ? gives an aborting stub",
             {"guest/core": "VAVODO_STUB(0x00019770, sub_00019770, routine, ?, eax, -)\n"},
             lambda f: self.assertIn('void sub_00019770() { vavodo_stub_abort(0x00019770u, "guest/core"); }',
                                     f["stubs.cpp"])),
            ("a FN row gives no stub",
             {"guest/core": "VAVODO_FN(0x00019770, sub_00019770, routine, 4, eax, -)\n"},
             lambda f: self.assertNotIn("void sub_00019770()", f["stubs.cpp"])),
            ("a replaced body without an override row gives a forwarder",
             {"guest/core": BODY},
             lambda f: (self.assertIn("void sub_000E6B50() { sub_000E6B50_gen(); }", f["stubs.cpp"]),
                        self.assertEqual(table_rows(f), ["{0x000E6B50u, 0, sub_000E6B50},"]))),
            ("an override still STUB: forwarder, table at the forwarder",
             {"guest/core": BODY, "runtime": OVERRIDE_STUB},
             lambda f: (self.assertIn("void sub_000E6B50() { sub_000E6B50_gen(); }", f["stubs.cpp"]),
                        self.assertEqual(f["stubs.cpp"].count("void sub_000E6B50() {"), 1),  # no stub beside it
                        self.assertEqual(table_rows(f), ["{0x000E6B50u, 0, sub_000E6B50},"]))),
            ("a built override: the table holds it and there is no forwarder",
             {"guest/core": BODY, "runtime": OVERRIDE_FN},
             lambda f: (self.assertNotIn("sub_000E6B50()", f["stubs.cpp"]),
                        self.assertEqual(table_rows(f), ["{0x000E6B50u, 0, sub_000E6B50},"]))),
            ("an unreached row gives the trap whatever its macro",
             {"guest/core": "VAVODO_FN(0x00019771, sub_00019771, unreached, ?, none, -)\n"},
             lambda f: self.assertIn("void sub_00019771() { vavodo_unreached_entry(0x00019771u); }",
                                     f["stubs.cpp"])),
            ("an unreached row's ABI pops are unknown: its refusal removes nothing",
             {"guest/core": "VAVODO_STUB(0x00019771, sub_00019771, unreached, 8, x87, -)\n"},
             lambda f: self.assertRegex(f["abi_table.cpp"], r"\{0x00019771u, sub_00019771, .*, -1, 0, 0, 0\},")),
            ("continuations are not in the table",
             {"guest/core": "VAVODO_STUB(0x00019772, sub_00019772, continuation, 0, none, -)\n"},
             lambda f: self.assertEqual(table_rows(f), [])),
            ("stubs_left counts per area",
             {"guest/core": "VAVODO_FN(0x00019770, sub_00019770, routine, 4, eax, -)\n"
                            "VAVODO_STUB(0x00019780, sub_00019780, routine, ?, eax, -)\n"},
             lambda f: self.assertIn("guest/core                        2      1      1       1         0     0",
                                     f["stubs_left.txt"])),
            ("a data row generates nothing and is counted apart from the stubs",
             {"guest/dsound": "VAVODO_STUB(0x001340E4, sub_001340E4, routine, 0, none, -)\n"
                              "VAVODO_STUB(0x001340F0, sub_001340F0, data, 0, none, -)\n"},
             lambda f: (self.assertEqual(table_rows(f), ["{0x001340E4u, 0, sub_001340E4},"]),
                        [self.assertNotIn("sub_001340F0", f[name])
                         for name in ("vavodo_names.h", "stubs.cpp", "abi_table.cpp", "dispatch_table.cpp")],
                        self.assertIn("guest/dsound                      2      0      1       0         0     1",
                                      f["stubs_left.txt"]))),
        ]
        for name, lists, check in cases:
            with self.subTest(name):
                rc, message, files = generate(lists)
                self.assertEqual(rc, 0, message)
                check(files)

    def test_faults_fail_naming_the_place(self):
        cases = [
            ("malformed line", {"guest/core": "VAVODO_FN(12000, sub_00012000, routine, 0, eax, -)\n"},
             ["guest/core/dispatch.inc:1", "not a VAVODO_FN"]),
            ("old two-column form", {"guest/core": "VAVODO_FN(0x12000, sub_00012000)\n"}, ["dispatch.inc:1"]),
            ("unknown kind", {"guest/core": "VAVODO_FN(0x12000, sub_00012000, func, 0, eax, -)\n"},
             ["unknown kind"]),
            ("unknown result", {"guest/core": "VAVODO_FN(0x12000, sub_00012000, routine, 0, st0, -)\n"},
             ["unknown result"]),
            ("duplicate address",
             {"guest/core": "VAVODO_FN(0x00012000, sub_00012000, routine, 0, eax, -)\n",
              "guest/d3d": "\nVAVODO_FN(0x12000, other, routine, 0, eax, -)\n"},
             ["0x00012000 already listed", "guest/core/dispatch.inc:1", "guest/d3d/dispatch.inc:2"]),
            ("override in the wrong area",
             {"guest/core": BODY, "mods/fixes": OVERRIDE_STUB}, ["already listed"]),
            ("override without its body row", {"runtime": OVERRIDE_STUB}, ["runtime/dispatch.inc:1", "no body row"]),
            ("replaced body not named _gen",
             {"guest/core": "VAVODO_STUB(0x000E6B50, sub_000E6B50, routine, 0, eax, -, runtime)\n"},
             ["dispatch.inc:1", "must be named sub_000E6B50_gen"]),
            ("_gen name on a row not replaced",
             {"guest/core": "VAVODO_STUB(0x000E6B50, sub_000E6B50_gen, routine, 0, eax, -)\n"},
             ["dispatch.inc:1", "names no replacement"]),
            ("a built data row", {"guest/core": "VAVODO_FN(0x00012000, sub_00012000, data, 0, none, -)\n"},
             ["dispatch.inc:1", "a data row is VAVODO_STUB"]),
            ("a data row that pops", {"guest/core": "VAVODO_STUB(0x00012000, sub_00012000, data, 4, none, -)\n"},
             ["dispatch.inc:1", "a data row"]),
            ("a data row with a result", {"guest/core": "VAVODO_STUB(0x00012000, sub_00012000, data, 0, eax, -)\n"},
             ["dispatch.inc:1", "a data row"]),
            ("a data row with this", {"guest/core": "VAVODO_STUB(0x00012000, sub_00012000, data, 0, none, ecx)\n"},
             ["dispatch.inc:1", "a data row"]),
            ("a data row beside a code row",
             {"guest/core": "VAVODO_FN(0x00012000, sub_00012000, routine, 0, eax, -)\n",
              "guest/d3d": "VAVODO_STUB(0x00012000, sub_00012000, data, 0, none, -)\n"},
             ["0x00012000 already listed"]),
            ("implausible pops", {"guest/core": "VAVODO_STUB(0x00012000, sub_00012000, routine, 119513, eax, -)\n"},
             ["dispatch.inc:1", "pops"]),
        ]
        for name, lists, expected in cases:
            with self.subTest(name):
                rc, message, _ = generate(lists)
                self.assertNotEqual(rc, 0)
                for text in expected:
                    self.assertIn(text, message)

    def test_manual_table_addresses_need_rows(self):
        manual = "    {0x0001B580, 0, sub_0001B580},\n    {0x001010AC, 0, mk_memcpy_fwd0},\n"
        rc, message, _ = generate({"guest/core": "VAVODO_FN(0x00012000, sub_00012000, routine, 0, eax, -)\n"}, manual)
        self.assertNotEqual(rc, 0)
        self.assertIn("0x0001B580 (sub_0001B580) has no row", message)
        rc, message, _ = generate({"mods/fixes": "VAVODO_STUB(0x0001B580, sub_0001B580, host, 4, none, ecx)\n"},
                                  manual)
        self.assertEqual(rc, 0, message)  # the copy routine's pieces need no rows
        rc, message, _ = generate({"guest/core": "VAVODO_STUB(0x0001B580, sub_0001B580, data, 0, none, -)\n"},
                                  manual)
        self.assertNotEqual(rc, 0)
        self.assertIn("0x0001B580 (sub_0001B580) is a data row", message)

    def test_areas_left_out_get_stubs_and_forwarders(self):
        lists = {"guest/core": "VAVODO_FN(0x00012000, sub_00012000, routine, 0, eax, -)\n",
                 "guest/xapi": "VAVODO_FN(0x00013000, sub_00013000, routine, 8, eax, -)\n"
                               "VAVODO_FN(0x00014000, sub_00014000_gen, routine, 4, none, -, mods/coop)\n",
                 "mods/coop": "VAVODO_FN(0x00014000, sub_00014000, override, 4, none, -)\n",
                 "runtime": "VAVODO_FN(0x00015000, sub_00015000, host, 0, none, -)\n"}
        rc, message, files = generate(lists, extra=("--areas", "guest/core"))
        self.assertEqual(rc, 0, message)
        stubs = files["stubs.cpp"]
        self.assertIn('vavodo_stub_return(0x00013000u, "guest/xapi", &s_seen, 8u, VAVODO_RESULT_EAX)', stubs)
        self.assertIn('vavodo_stub_return(0x00014000u, "guest/xapi", &s_seen, 4u, VAVODO_RESULT_NONE)', stubs)
        self.assertIn("void sub_00014000() { sub_00014000_gen(); }", stubs)
        for built in ("void sub_00012000()", "void sub_00015000()"):
            self.assertNotIn(built, stubs)
        # Without the option every area is built.
        rc, message, files = generate(lists)
        self.assertEqual(rc, 0, message)
        self.assertNotIn("void sub_00013000()", files["stubs.cpp"])
        self.assertNotIn("void sub_00014000()", files["stubs.cpp"])

    def test_files_of_an_area_keep_the_rows_they_define(self):
        lists = {"guest/xapi": "VAVODO_FN(0x00014000, sub_00014000_gen, routine, 4, none, -, mods/combat)\n"
                               "VAVODO_FN(0x00016000, sub_00016000_gen, routine, 0, eax, -, mods/combat)\n",
                 "mods/combat": "VAVODO_FN(0x00014000, sub_00014000, override, 4, none, -)\n"
                                "VAVODO_FN(0x00016000, sub_00016000, override, 0, eax, -)\n"
                                "VAVODO_FN(0x00017000, sub_00017000, routine, 8, eax, -)\n"
                                "VAVODO_FN(0x00018000, sub_00018000, routine, 0, none, -)\n"}
        sources = {"mods/combat/state.cpp": "// void sub_00018000() {} is named in a comment only\n"
                                            "void sub_00014000() { sub_00014000_gen(); }\n"
                                            "void sub_00017000()\n{\n}\n",
                   "mods/combat/bots/walk.cpp": "void sub_00016000() { sub_00016000_gen(); }\n"}
        rc, message, files = generate(lists, extra=("--areas", "guest/xapi,mods/combat/state.cpp"), sources=sources)
        self.assertEqual(rc, 0, message)
        stubs = files["stubs.cpp"]
        # The listed file's override and routine are built: no forwarder, no stub.
        self.assertNotIn("void sub_00014000()", stubs)
        self.assertNotIn("void sub_00017000()", stubs)
        # The file left out: its override's callers reach the body; its routine is a stub.
        self.assertIn("void sub_00016000() { sub_00016000_gen(); }", stubs)
        self.assertIn('vavodo_stub_return(0x00018000u, "mods/combat", &s_seen, 0u, VAVODO_RESULT_NONE)', stubs)
        # A file in a sub-folder of the area counts as well.
        rc, message, files = generate(lists, extra=("--areas", "guest/xapi,mods/combat/bots/walk.cpp"),
                                      sources=sources)
        self.assertEqual(rc, 0, message)
        self.assertNotIn("void sub_00016000()", files["stubs.cpp"])
        self.assertIn("void sub_00014000() { sub_00014000_gen(); }", files["stubs.cpp"])
        # A file that is not there fails, naming it.
        rc, message, _ = generate(lists, extra=("--areas", "guest/xapi,mods/combat/gone.cpp"), sources=sources)
        self.assertNotEqual(rc, 0)
        self.assertIn("--areas names mods/combat/gone.cpp, which is no file of the source tree", message)

    def test_unchanged_output_is_not_rewritten(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "core", "dispatch.inc")
            os.makedirs(os.path.dirname(path))
            with open(path, "w", encoding="utf-8") as f:
                f.write("VAVODO_STUB(0x00012000, sub_00012000, routine, 0, eax, -)\n")
            out = os.path.join(tmp, "gen")
            command = [sys.executable, GENERATOR, "-o", out, "--root", tmp, path]
            subprocess.run(command, check=True)
            names = os.path.join(out, "vavodo_names.h")
            os.utime(names, (1, 1))
            with open(path, "w", encoding="utf-8") as f:
                f.write("VAVODO_FN  (0x00012000, sub_00012000, routine, 0, eax, -)\n")
            subprocess.run(command, check=True)
            self.assertEqual(os.stat(names).st_mtime, 1)  # flipping STUB to FN recompiles nothing


if __name__ == "__main__":
    unittest.main()
