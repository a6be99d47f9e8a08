#!/usr/bin/env python3
"""The return-site checks: a planted wrong return address or a listed one
used elsewhere fails them; the tree passes and the report of sites no test
reached is printed (a figure, not a threshold).

Usage: return_sites_test.py [PAIRS_FILE]"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "return_sites.py")

TSV = ("return_address\troutine\tcallee\tregisters\tconsumer\n"
       "0x000C741B\t0x000C73E0\tslot +0x54\teax vtable, edx type\tguest/actors\n"
       "0x000A0E2A\t0x000A0DB0\t0x000B4690\tebx bone\tmods/coop_combat\n")
ROWS = ("VAVODO_FN  (0x000A0DB0, sub_000A0DB0, routine, 0, none, -)\n"
        "VAVODO_FN  (0x000C73E0, sub_000C73E0, routine, 0, none, ecx)\n")
GOOD = ("void sub_000A0DB0() {\n    vavodo_call(sub_000B4690, 0x000A0E2A);\n}\n"
        "void sub_000C73E0() {\n    vavodo_vcall(m, 0x54, 0x000C741B);\n}\n")

# (name, source of the built routines, whether the checks must fail)
CASES = [
    ("the listed calls", GOOD, False),
    ("a wrong return address", GOOD.replace("0x000A0E2A", "0x000A0DB1"), True),
    ("the wrong slot", GOOD.replace("0x54", "0x58"), True),
    ("a listed return address used elsewhere", GOOD + "void sub_00050000() {\n    vavodo_call(sub_000B4690, 0xA0E2A);\n}\n", True),
]


def run(args):
    return subprocess.run([sys.executable, CHECK] + args, capture_output=True, text=True)


def main():
    failures = 0
    for name, source, fails in CASES:
        with tempfile.TemporaryDirectory() as tree:
            os.makedirs(os.path.join(tree, "guest", "actors"))
            with open(os.path.join(tree, "guest", "return_sites.tsv"), "w") as f:
                f.write(TSV)
            with open(os.path.join(tree, "guest", "actors", "dispatch.inc"), "w") as f:
                f.write(ROWS)
            with open(os.path.join(tree, "guest", "actors", "code.cpp"), "w") as f:
                f.write(source)
            result = run(["--root", tree])
            if (result.returncode != 0) != fails:
                failures += 1
                print(f"FAILED: {name}: exit {result.returncode}\n{result.stdout}")
    pairs = sys.argv[1] if len(sys.argv) > 1 else None
    result = run(["--root", ROOT] + (["--pairs", pairs] if pairs else []))
    print(result.stdout, end="")
    if result.returncode != 0:
        failures += 1
        print("FAILED: the tree")
    print("return_sites_test: " + ("ok" if not failures else f"{failures} failure(s)"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
