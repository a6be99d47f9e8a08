#!/usr/bin/env python3
"""Checks that every static initialiser whose work is known resolves to code.

Reads guest/xapi/static_initialisers.tsv (address, destination, what it
computes), every ABI manifest list (guest/*/dispatch.inc, mods/*/dispatch.inc,
runtime/dispatch.inc) with the build's own parser, and the derived-constant
table guest/xapi/derived_constants.tbl. An initialiser resolves when its
address is a built row (VAVODO_FN of kind routine) or an initialiser of the
derived-constant table; a derived one must store to the destination listed.
Anything else (a stub row, a row of another kind, no row at all) is printed,
one line each, and the check exits 1. A malformed list exits 2.

Usage: static_initialisers.py [--root ROOT] [--list FILE]
"""
import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cmake"))
import derived_constants  # noqa: E402
import gen_dispatch_table  # noqa: E402
from untested_routines import manifest_rows  # noqa: E402

# The stretch of the image that holds the static initialisers.
FIRST, LAST = 0x00108840, 0x00114AB0
ADDRESS = re.compile(r"^0x[0-9A-Fa-f]{8}$")


class ListError(Exception):
    pass


def read_list(path):
    """(address, destination, what, where) per line, in file order."""
    items, seen = [], {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            where = f"{path}:{number}"
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 3 or not all(ADDRESS.match(x) for x in fields[:2]) or not fields[2].strip():
                raise ListError(f"{where}: not an 'address<TAB>destination<TAB>what' line: {line.rstrip()}")
            address, dest = int(fields[0], 16), int(fields[1], 16)
            if not FIRST <= address <= LAST:
                raise ListError(f"{where}: 0x{address:08X} lies outside the initialisers "
                                f"(0x{FIRST:08X}..0x{LAST:08X})")
            if address in seen:
                raise ListError(f"{where}: 0x{address:08X} already listed at {seen[address]}")
            seen[address] = where
            items.append((address, dest, fields[2].strip(), where))
    return items


def unresolved(items, rows, derived):
    """One line per listed initialiser that resolves to no built code."""
    by_address = {}
    for row in rows:
        by_address.setdefault(row.address, []).append(row)
    faults = []
    for address, dest, what, where in items:
        entry = derived.get(address)
        if entry is not None:
            stores = derived_constants.stores_of(entry)
            if entry.kind != "initialiser":
                faults.append(f"{where}: 0x{address:08X} ({what}) is a derived-constant {entry.kind} entry, "
                              "not an initialiser")
            elif dest not in [s.dest for s in stores]:
                faults.append(f"{where}: 0x{address:08X} ({what}) is a derived-constant initialiser that does "
                              f"not store to 0x{dest:08X}")
            continue
        found = by_address.get(address, [])
        if not found:
            faults.append(f"{where}: 0x{address:08X} ({what}) has no row: the walk counts it and its "
                          "destination keeps the image's value")
        elif not any(r.built and r.kind == "routine" for r in found):
            r = found[0]
            state = "a stub" if not r.built else f"of kind {r.kind}"
            faults.append(f"{where}: 0x{address:08X} ({what}) is {state} at {r.where}")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(HERE, ".."))
    parser.add_argument("--list", help="the initialiser list (default: guest/xapi/static_initialisers.tsv)")
    args = parser.parse_args()
    path = os.path.abspath(args.list) if args.list else None
    # Every file is named relative to the root in the report.
    os.chdir(args.root)
    try:
        items = read_list(os.path.relpath(path) if path else os.path.join("guest", "xapi", "static_initialisers.tsv"))
        rows = manifest_rows(".")
        derived = derived_constants.read(os.path.join("guest", "xapi", "derived_constants.tbl"))
    except (ListError, gen_dispatch_table.ListError, derived_constants.TableError, OSError) as e:
        print(e)
        return 2
    faults = unresolved(items, rows, derived)
    for fault in faults:
        print(fault)
    print(f"{len(items) - len(faults)} of {len(items)} known static initialisers resolve to built code")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
