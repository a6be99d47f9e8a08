#!/usr/bin/env python3
"""The static-initialiser check: a listed initialiser that is a stub row, no
row, a row of another kind or a derived entry that is no initialiser or
stores elsewhere fails it; a built routine and a derived initialiser pass; a
malformed list is refused; and the tree passes."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "static_initialisers.py")

ROWS = ("VAVODO_FN  (0x001092C0, sub_001092C0, routine, 0, none, -)\n"
        "VAVODO_STUB(0x00109C80, sub_00109C80, routine, 0, none, -)\n"
        "VAVODO_FN  (0x00112078, sub_00112078, mid,     0, x87pop, -)\n")
TABLE = ("store 0x00110450 0 0x0043B984 double 0x0017A9A0\n"
         "store 0x0010CB50 0 0x00420704 double 0x00172464\npushes 0x0010CB50\n"
         "return 0x00109782\n")
GOOD = "0x001092C0\t0x001E7820\tbuilds\n0x00110450\t0x0043B984\ttwice\n0x0010CB50\t0x00420704\ttwice, kept\n"

# (name, list, code expected, text expected in the output)
CASES = [
    ("built and derived", "# heading\n\n" + GOOD, 0, "3 of 3 known static initialisers resolve"),
    ("a stub row", GOOD + "0x00109C80\t0x002A9678\tproduct\n", 1,
     "list.tsv:4: 0x00109C80 (product) is a stub at ./guest/xapi/dispatch.inc:2"),
    ("no row", GOOD + "0x0010E500\t0x00438438\ttwice\n", 1, "0x0010E500 (twice) has no row"),
    ("a row of another kind", GOOD + "0x00112078\t0x001B1998\ttail\n", 1, "0x00112078 (tail) is of kind mid"),
    ("a derived return entry", GOOD + "0x00109782\t0x00000000\treturns\n", 1,
     "0x00109782 (returns) is a derived-constant return entry"),
    ("a derived store elsewhere", "0x00110450\t0x0043B988\ttwice\n", 1, "does not store to 0x0043B988"),
    ("a line without its columns", "0x001092C0 0x001E7820 builds\n", 2, "list.tsv:1: not an 'address"),
    ("an address outside", "0x00108830\t0x001E7820\tbuilds\n", 2, "0x00108830 lies outside"),
    ("an address twice", GOOD + "0x001092C0\t0x001E7820\tagain\n", 2, "already listed at list.tsv:1"),
]


def run(root, listing):
    path = os.path.join(root, "list.tsv")
    with open(path, "w") as f:
        f.write(listing)
    return subprocess.run([sys.executable, CHECK, "--root", root, "--list", path], capture_output=True, text=True)


def main():
    failures = 0
    for name, listing, code, text in CASES:
        with tempfile.TemporaryDirectory() as tree:
            area = os.path.join(tree, "guest", "xapi")
            os.makedirs(area)
            with open(os.path.join(area, "dispatch.inc"), "w") as f:
                f.write(ROWS)
            with open(os.path.join(area, "derived_constants.tbl"), "w") as f:
                f.write(TABLE)
            result = run(tree, listing)
            if result.returncode != code or text not in result.stdout:
                print(f"FAIL {name}: exit {result.returncode} (wanted {code}), output:\n{result.stdout}{result.stderr}")
                failures += 1
            else:
                print(f"ok   {name}")
    tree = subprocess.run([sys.executable, CHECK, "--root", ROOT], capture_output=True, text=True)
    if tree.returncode != 0:
        print(f"FAIL the tree: exit {tree.returncode}\n{tree.stdout}{tree.stderr}")
        failures += 1
    else:
        print(f"ok   the tree: {tree.stdout.strip()}")
    passed = len(CASES) + 1 - failures
    print(f"{passed} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
