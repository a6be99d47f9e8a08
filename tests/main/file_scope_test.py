#!/usr/bin/env python3
"""Test files compile in units of several files (tests/CMakeLists.txt), so a
file's own names live in `namespace VAVODO_TEST_FILE`: this check fails a
test file with an anonymous namespace of its own at file scope, or with a
file-scope `using namespace` other than vavodo_test's (it would reach the
files after it in its unit). Planted cases first, then the tree."""
import glob
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def faults(text):
    found = []
    depth = 0
    for number, line in enumerate(text.split("\n"), 1):
        code = re.sub(r"//.*", "", line)
        if re.match(r"^namespace\s*\{", code):
            found.append(f"{number}: an anonymous namespace (use namespace VAVODO_TEST_FILE)")
        m = re.match(r"^using namespace ([\w:]+);", code)
        if depth == 0 and m and m.group(1) != "vavodo_test":
            found.append(f"{number}: 'using namespace {m.group(1)}' at file scope (put it inside the file's namespace)")
        if re.match(r"^namespace [\w:]+\s*\{", code):
            depth += 1
        elif re.match(r"^\}\s*(//.*)?$", line) and depth > 0 and re.search(r"namespace", line):
            depth -= 1
    return found


CASES = [
    ("the file's namespace", "using namespace vavodo_test;\nnamespace VAVODO_TEST_FILE {\nusing namespace fx;\n"
     "TEST(A, B) {}\n}  // namespace\n", 0),
    ("nested in a named namespace", "namespace vavodo_test {\nnamespace VAVODO_TEST_FILE {\n}  // namespace\n"
     "}  // namespace vavodo_test\n", 0),
    ("an anonymous namespace", "namespace {\nTEST(A, B) {}\n}  // namespace\n", 1),
    ("an anonymous namespace in a named one", "namespace vavodo_test {\nnamespace {\n}  // namespace\n}  // namespace vavodo_test\n", 1),
    ("a using-directive at file scope", "using namespace fx;\nnamespace VAVODO_TEST_FILE {\n}  // namespace\n", 1),
]

failed = False
for name, text, want in CASES:
    got = len(faults(text))
    if got != want:
        print(f"planted case '{name}': {got} faults, expected {want}")
        failed = True
for path in sorted(glob.glob(os.path.join(ROOT, "tests", "**", "*_test.cpp"), recursive=True)):
    if os.path.relpath(path, ROOT).startswith(os.path.join("tests", "support")):
        continue  # the fixtures' own sources, compiled alone
    for fault in faults(open(path, encoding="utf-8").read()):
        print(f"{os.path.relpath(path, ROOT)}:{fault}")
        failed = True
sys.exit(1 if failed else 0)
