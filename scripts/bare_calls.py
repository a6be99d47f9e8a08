#!/usr/bin/env python3
"""Rejects bare calls of manifest routines in translated and modification code.

A call `sub_XXXXXXXX();` (or of a `_gen` body) of a host function that a
dispatch.inc row names skips the checked-call path: no pops check, no call
pair, no test override. Translated code reaches another routine with
vavodo_call (a call) or vavodo_jump (a jump into it). Allowed:

- an override calling its own translated body: `sub_X_gen()` inside the
  definition of `sub_X` (the "wrap" form);
- naming a function without calling it (`vavodo_call(sub_X, ...)`), its
  declaration and its definition.

The generated stubs and forwarders live in the build folder and are not read.

Usage: bare_calls.py [--root ROOT]. Scans every area folder of guest/, mods/
and runtime/ that holds a dispatch.inc; exit 1 naming each bare call.
"""
import argparse
import glob
import os
import re
import sys

ROW = re.compile(r"^\s*VAVODO_(?:FN|STUB)\s*\(\s*0x[0-9A-Fa-f]+\s*,\s*(\w+)", re.M)
CALL = re.compile(r"(?<![\w.>])(sub_[0-9A-Fa-f]{8}(?:_gen)?)\s*\(\s*\)")
DEFINITION = re.compile(r"^(?:static\s+|inline\s+)*void\s+(\w+)\s*\([^;{)]*\)\s*\{", re.M)
DECLARED = re.compile(r"\bvoid\s+$")


def without_comments(text):
    """The text with comments and literals blanked, newlines kept, so that
    positions and line numbers stay."""
    def blank(m):
        return re.sub(r"[^\n]", " ", m.group(0))
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', blank, text, flags=re.S)


def area_folders(root):
    folders = []
    for top in ("guest", "mods", "runtime"):
        for inc in glob.glob(os.path.join(root, top, "**", "dispatch.inc"), recursive=True):
            folders.append(os.path.dirname(inc))
    return sorted(folders)


def manifest_names(folders):
    names = set()
    for folder in folders:
        with open(os.path.join(folder, "dispatch.inc"), encoding="utf-8") as f:
            names.update(ROW.findall(f.read()))
    return names


def enclosing(definitions, at):
    name = None
    for start, n in definitions:
        if start > at:
            break
        name = n
    return name


def bare_calls(path, names):
    """(line, callee) of every bare call of a manifest function in a file."""
    text = without_comments(open(path, encoding="utf-8", errors="replace").read())
    definitions = [(m.start(), m.group(1)) for m in DEFINITION.finditer(text)]
    found = []
    for m in CALL.finditer(text):
        callee = m.group(1)
        if callee not in names or DECLARED.search(text, 0, m.start()):
            continue
        if callee.endswith("_gen") and enclosing(definitions, m.start()) == callee[:-4]:
            continue
        found.append((text.count("\n", 0, m.start()) + 1, callee))
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    root = os.path.abspath(ap.parse_args().root)
    folders = area_folders(root)
    names = manifest_names(folders)
    failures = 0
    files = 0
    for folder in folders:
        for path in sorted(glob.glob(os.path.join(folder, "**", "*.cpp"), recursive=True) +
                           glob.glob(os.path.join(folder, "**", "*.h"), recursive=True)):
            files += 1
            for line, callee in bare_calls(path, names):
                failures += 1
                print(f"{os.path.relpath(path, root)}:{line}: bare call of {callee}: use "
                      f"vavodo_call({callee}, return address) or, for a jump into it, "
                      f"vavodo_jump({callee}); return;")
    print(f"bare calls: {len(names)} manifest functions, {files} files, {failures} bare call(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
