#!/usr/bin/env python3
"""The bare-call check: a planted bare call of a manifest routine fails it,
the calling forms of the kit and an override's wrap of its own body pass,
and the tree passes."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "bare_calls.py")

ROWS = ("VAVODO_FN  (0x00019770, sub_00019770,     routine, 4, regs, ecx)\n"
        "VAVODO_FN  (0x00019880, sub_00019880_gen, routine, 8, regs, ecx, mods/coop)\n")
OVERRIDE_ROW = "VAVODO_FN  (0x00019880, sub_00019880, override, 8, regs, ecx)\n"
KIT = ("void sub_00019770();\n"
       "void sub_00019000() {\n    vavodo_call(sub_00019770, 0x00019001);\n    vavodo_jump(sub_00019770);\n}\n"
       "// sub_00019770(); in a comment\n"
       "static const char* text = \"sub_00019770();\";\n"
       "void sub_00019100() {\n    body_00019100(0);\n    sub_00012345();\n    o.sub_00019770();\n}\n")
WRAP = "void sub_00019880() {\n    save();\n    sub_00019880_gen();\n    restore();\n}\n"

# (name, guest/core code, mods/coop code, whether the check must fail)
CASES = [
    ("the kit's forms", KIT, WRAP, False),
    ("a bare tail call", KIT + "void sub_00019200() {\n    g_ecx = 1;\n    sub_00019770();\n}\n", WRAP, True),
    ("a bare call on one line", KIT + "void sub_0001976E() { sub_00019770(); }\n", WRAP, True),
    ("a qualified bare call", KIT + "void sub_00019200() {\n    ::sub_00019770();\n}\n", WRAP, True),
    ("a body called away from its override", KIT + "void sub_00019200() {\n    sub_00019880_gen();\n}\n", WRAP,
     True),
    ("an override called bare", KIT, WRAP + "void hook() {\n    sub_00019880();\n}\n", True),
]


def run(root):
    return subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)


def main():
    failures = 0
    for name, core, coop, fails in CASES:
        with tempfile.TemporaryDirectory() as tree:
            for area, rows, code in (("guest/core", ROWS, core), ("mods/coop", OVERRIDE_ROW, coop)):
                os.makedirs(os.path.join(tree, area))
                with open(os.path.join(tree, area, "dispatch.inc"), "w") as f:
                    f.write(rows)
                with open(os.path.join(tree, area, "code.cpp"), "w") as f:
                    f.write(code)
            result = run(tree)
            failed = result.returncode == 1 and "bare call of" in result.stdout
            if failed != fails or result.returncode not in (0, 1):
                failures += 1
                print(f"FAILED: {name}: exit {result.returncode}\n{result.stdout}")
    result = run(ROOT)
    print(result.stdout, end="")
    if result.returncode != 0:
        failures += 1
        print("FAILED: the tree")
    print("bare_calls_test: " + ("ok" if not failures else f"{failures} failure(s)"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
