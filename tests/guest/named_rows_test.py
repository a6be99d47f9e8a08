#!/usr/bin/env python3
"""The check of routine names without a manifest row: in a small planted tree,
a name held by a row of any kind, a derived-constant entry, the manual table
or an initialiser the start-up derives from the image passes; a name without
a row fails, in a given file, a folder or (by default) a source comment; an
entry inside an initialiser needs its row. Then the tree's sources pass, and
so do the entry families below: every entry their routines' descriptions
name keeps its row (most are unreached traps: nothing reaches them)."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "named_rows.py")

TREE = {
    "guest/core/dispatch.inc":
        "VAVODO_FN  (0x00019770, sub_00019770,     routine, 4, eax, -)\n"
        "VAVODO_STUB(0x00019780, sub_00019780,     unreached, ?, none, -)\n"
        "VAVODO_FN  (0x00019788, sub_00019788,     continuation, 0, none, -)\n"
        "VAVODO_FN  (0x00019880, sub_00019880_gen, routine, 0, eax, -, mods/coop)\n"
        "VAVODO_STUB(0x00019C00, sub_00019C00,     data, 0, none, -)\n",
    "mods/coop/dispatch.inc": "VAVODO_FN  (0x00019880, sub_00019880, override, 0, eax, -)\n",
    "guest/xapi/derived_constants.tbl": "store 0x00110450 0 0x0043B984 double 0x0017A9A0\nreturn 0x00109782\n",
    "runtime/manual_table.cpp": "static const vavodo_entry kManual[] = {\n    {0x00019B00, 0, mk_memcpy_piece},\n};\n",
    "guest/core/code.cpp": "// Calls sub_00019770 (and sub_00019880_gen).\nvoid sub_00019770() {}\n",
}
HELD = ("sub_00019770, sub_00019780 and sub_00019788; sub_00019880_gen, its override sub_00019880;\n"
        "the data word sub_00019C00; sub_00110450, sub_00109782 (derived); sub_00019B00 (manual).\n")

# (name, extra files, arguments, exit, text that must appear)
CASES = [
    ("names held by rows of every kind", {"d/list.txt": HELD}, ["d/list.txt"], 0,
     "8 with a row, 0 initialiser(s) left to the image, 0 without a row"),
    ("a name without a row", {"d/list.txt": HELD + "and sub_00019790 twice: sub_00019790\n"}, ["d/list.txt"], 1,
     "d/list.txt:3: sub_00019790 has no row (named 2 time(s))"),
    ("an initialiser left to the image", {"d/list.txt": "sub_00109770 and sub_0010C370\n"}, ["d/list.txt"], 0,
     "2 initialiser(s) left to the image"),
    ("an entry inside an initialiser", {"d/list.txt": "sub_00109776\n"}, ["d/list.txt"], 1,
     "sub_00109776 has no row"),
    ("a start past the stretch", {"d/list.txt": "sub_00114AC0\n"}, ["d/list.txt"], 1, "sub_00114AC0 has no row"),
    ("a folder", {"d/a.md": HELD, "d/more/b.md": "`sub_0001977F`\n"}, ["d"], 1,
     "d/more/b.md:1: sub_0001977F has no row"),
    ("a name in a source comment", {"guest/core/more.cpp": "// Enters sub_00019790.\n"}, [], 1,
     "guest/core/more.cpp:1: sub_00019790 has no row"),
    ("the sources with their rows", {}, [], 0, "0 without a row"),
    ("a body with labels is no name", {"d/list.txt": "body_00019790 and xsub_00019790\n"}, ["d/list.txt"], 0,
     "0 name(s)"),
    ("a malformed list", {"guest/core/dispatch.inc": "VAVODO_FN(0x00019770)\n"}, [], 2, "FAILED:"),
]

# Routines whose entries nothing reaches, each with the entries their
# descriptions name: the entries keep their rows.
FAMILIES = """
sub_00018270: sub_0001830A sub_00018316 sub_00018394 sub_00018406
sub_000190E0: sub_00019101 sub_00019104
sub_000199C0: sub_000199F0 sub_00019C02 sub_00019CA4 sub_00019CC3 sub_00019D36 sub_00019D55 sub_00019DE9
sub_0001A1E0: sub_0001A254
sub_0001A7B0: sub_0001A82C sub_0001A8B5 sub_0001A8DB sub_0001A90B sub_0001A928 sub_0001A92D sub_0001A937
sub_0001B580: sub_0001B5A0 sub_0001B627
sub_0001C330: sub_0001C391 sub_0001C3C5
sub_0001C600: sub_0001C625 sub_0001C651
sub_0001CDA0: sub_0001CDC2 sub_0001CDEE
sub_0001CE60: sub_0001CF30
sub_0001D0C0: sub_0001D0F0 sub_0001D0FA sub_0001D122
vecmath loops: sub_0001DBCC sub_0001DC3E sub_0001E053 sub_0001E060 sub_0001E06C sub_0001EB40 sub_0001EB60
    sub_0001EBC5 sub_0001ED87 sub_0001ED98 sub_0001EE0F sub_0001EFC5 sub_0001EFF0 sub_0001F00C sub_0001F1F0
    sub_0001F201 sub_0001F373 sub_0001F690 sub_0001F697
sub_0001F8A0_gen: sub_0001FBD2
sub_00021970: sub_00021999
sub_00040A33 and the region entries: sub_00040A90 sub_00040A94 sub_00040A98 sub_00040AAC sub_00040AB0
    sub_00040AB4 sub_00040AB8 sub_00040ABC sub_00040AC0 sub_00040AC4
sub_00042530: sub_00042550 sub_00042556
sub_00048000: sub_000480FA sub_00048150 sub_00048204
sub_000485D0: sub_0004867E sub_00048686
sub_00048CD0: sub_00048D30 sub_00048D66
sub_0004C1C0: sub_0004C1D6
sub_0004DE20: sub_0004DEB0 sub_0004DEEA
sub_0004E3A0: sub_0004E499 sub_0004E49E
sub_000566C0: sub_0005683E
sub_0005E930: sub_0005E9AF sub_0005EA52 sub_0005EA73
sub_00082790: sub_000829BC
sub_0008AF30: sub_0008AFF0
sub_0008BA80: sub_0008C27F
sub_000961D0: sub_00096210 sub_0009621D
sub_00096310: sub_00096413
sub_00097380: sub_00097412 sub_00097466
sub_000988D0: sub_00098931
camera parameter commands: sub_000A2FF0 sub_000A3001 sub_000A30ED sub_000A30F0 sub_000A30F1 sub_000A3170
    sub_000A3194 sub_000A33F0 sub_000A342B
sub_000A40A0_gen: sub_000A4080 sub_000A4300 sub_000A4319
sub_000A6E40: sub_000A6EC3 sub_000A6EED sub_000A6F17 sub_000A6F4E
sub_000A9D80_gen: sub_000A9DA7
sub_000C5840: sub_000C5826 sub_000C5881 sub_000C588D sub_000C5906
sub_000EA820: sub_000E9BD0 (the pool's constructor, inlined there)
sub_000E78D0: sub_00100A10 (the substring search, crt_strstr)
sub_00142730: sub_00142786 sub_0014278C
sub_00144090: sub_00144198 sub_00144274
sub_00144370: sub_00144461 sub_001444AC
sub_00144810: sub_001448C9 sub_001448FE
sub_00147530: sub_00147593 sub_00147690 sub_001476A6
"""


def run(root, arguments):
    return subprocess.run([sys.executable, CHECK, "--root", root] + arguments, capture_output=True, text=True,
                          cwd=root)


def main():
    failures = 0
    for name, files, arguments, code, text in CASES:
        with tempfile.TemporaryDirectory() as tree:
            for path, content in list(TREE.items()) + list(files.items()):
                os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
                with open(os.path.join(tree, path), "w") as f:
                    f.write(content)
            result = run(tree, arguments)
            if result.returncode != code or text not in result.stdout:
                print(f"FAIL {name}: exit {result.returncode} (wanted {code}), output:\n{result.stdout}{result.stderr}")
                failures += 1
            else:
                print(f"ok   {name}")
    checks = 0
    with tempfile.TemporaryDirectory() as folder:
        families = os.path.join(folder, "families.txt")
        with open(families, "w") as f:
            f.write(FAMILIES)
        for name, arguments in (("the tree's sources", []), ("the entry families", [families])):
            checks += 1
            result = run(ROOT, arguments)
            if result.returncode != 0:
                print(f"FAIL {name}: exit {result.returncode}\n{result.stdout}{result.stderr}")
                failures += 1
            else:
                print(f"ok   {name}: {result.stdout.strip()}")
    passed = len(CASES) + checks - failures
    print(f"{passed} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
