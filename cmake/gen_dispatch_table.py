#!/usr/bin/env python3
"""Builds the game program's dispatch table from the per-folder lists.

Each list line is VAVODO_FN(0xADDRESS, host_function). The table comes out
sorted by address; a duplicate address or a malformed line fails the build.
"""
import argparse
import re
import sys

LINE = re.compile(r"^\s*VAVODO_FN\(\s*(0x[0-9A-Fa-f]{1,8})\s*,\s*([A-Za-z_][A-Za-z0-9_]*)\s*\)\s*$")


def read_entries(paths):
    entries = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for number, text in enumerate(f, 1):
                stripped = text.split("//", 1)[0].strip()
                if not stripped:
                    continue
                m = LINE.match(stripped)
                if not m:
                    sys.exit(f"{path}:{number}: not a VAVODO_FN(address, function) line: {text.rstrip()}")
                address = int(m.group(1), 16)
                if address in entries:
                    other = entries[address]
                    sys.exit(f"{path}:{number}: address 0x{address:08X} already listed at {other[1]} ({other[0]})")
                entries[address] = (m.group(2), f"{path}:{number}")
    return entries


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-o", "--output", required=True)
    parser.add_argument("lists", nargs="*")
    args = parser.parse_args()
    entries = read_entries(args.lists)
    names = sorted({name for name, _ in entries.values()})
    out = ["// Generated from the dispatch.inc lists; do not edit.",
           '#include "runtime/dispatch.h"',
           '#include "runtime/program/program_table.h"', ""]
    out += [f"void {name}();" for name in names]
    out.append("")
    if entries:
        out.append("static const vavodo_entry kTable[] = {")
        out += [f"    {{0x{a:08X}u, 0, {entries[a][0]}}}," for a in sorted(entries)]
        out.append("};")
        out.append("const vavodo_entry* vavodo_program_table() { return kTable; }")
        out.append(f"size_t vavodo_program_table_count() {{ return {len(entries)}; }}")
    else:
        out.append("const vavodo_entry* vavodo_program_table() { return nullptr; }")
        out.append("size_t vavodo_program_table_count() { return 0; }")
    text = "\n".join(out) + "\n"
    try:
        with open(args.output, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    import os
    os.makedirs(os.path.dirname(args.output), exist_ok=True)
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
