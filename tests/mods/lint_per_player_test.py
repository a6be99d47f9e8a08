#!/usr/bin/env python3
"""The per-player lint: each planted violation is found, each allowed form
passes, and the source tree itself is clean."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
LINT = os.path.join(ROOT, "scripts", "lint_per_player.py")

# (file under the tree, its text, whether the lint must object)
CASES = [
    ("mods/coop/a.cpp", "static int s_count;\n", True),
    ("mods/versus/a.cpp", "void f() {\n    static int s_lines = 0;\n}\n", True),
    ("mods/coop_hud/a.cpp", "static const char* s_last;\n", True),
    ("mods/coop_combat/a.cpp", "static void (*s_hook)(int);\n", True),
    ("mods/coop/a.h", "COOP_PP(int, s_x, 0);\n", True),
    ("mods/coop/a.cpp", "inline int* f() {\n    COOP_PP(int, s_x, 0);\n    return &s_x;\n}\n", True),
    ("mods/coop/a.cpp", "template <class T>\nT* f() {\n    COOP_PP(T, s_x, {});\n    return &s_x;\n}\n", True),
    ("mods/coop/a.cpp", "COOP_PP(int, s_count, 0);\n", False),
    ("mods/coop/a.cpp", "void f() {\n    COOP_PP(int, s_lines, 0);\n}\n", False),
    ("mods/coop/a.cpp", "static int s_budget;  // not per player\n", False),
    ("mods/coop/a.cpp", "static const int kLimit = 4;\nstatic constexpr int kMore = 5;\n", False),
    ("mods/coop/a.cpp", "static const char* const kName = \"x\";\n", False),
    ("mods/coop/a.cpp", "static int helper(int x) {\n    return x;\n}\n", False),
    ("mods/coop/a.cpp", "static_assert(sizeof(int) == 4);\n", False),
    ("mods/fixes/a.cpp", "static int s_not_linted;\n", False),
    ("mods/coop/a.cpp", "const char* text = \"static int x;\";\n", False),
]


def run_lint(root):
    return subprocess.run([sys.executable, LINT, root], capture_output=True, text=True)


def main():
    failures = 0
    for path, text, objects in CASES:
        with tempfile.TemporaryDirectory() as tree:
            full = os.path.join(tree, path)
            os.makedirs(os.path.dirname(full))
            with open(full, "w") as f:
                f.write(text)
            result = run_lint(tree)
            if (result.returncode != 0) != objects:
                failures += 1
                print(f"FAILED: {path} {text!r}: lint exit {result.returncode}, expected "
                      f"{'a finding' if objects else 'none'}\n{result.stdout}")
    result = run_lint(ROOT)
    if result.returncode != 0:
        failures += 1
        print(f"FAILED: the tree has findings\n{result.stdout}")
    print("lint_per_player_test: " + ("ok" if not failures else f"{failures} failure(s)"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
