#!/usr/bin/env python3
"""Lists the built routines whose own host function no test ran.

Reads every ABI manifest list (guest/*/dispatch.inc, mods/*/dispatch.inc,
runtime/dispatch.inc) with the build's own parser and the (return address,
callee, ran|faked) pairs the checked calls and GuestCall recorded during the
test run. A built row (VAVODO_FN, any kind but `unreached`) counts as run when
some pair names its address as callee and is marked "ran": a call that a test
override (a FakeFn) answered every time is "faked" and does not count. An
override and the body it replaces share one address, so a run of either
counts for both rows.

Prints, per area, every row no test ran, each followed by its reason when
guest/untested_allow.tsv (address, reason) explains it, then a total.

Exit 1 when the allow-list is malformed or names an address that is no built
row; with --strict, also when a row no test ran is left unexplained. An
allow-list line whose routine a test now runs is printed as stale.

Usage: untested_routines.py [--root ROOT] [--allow FILE] [--strict] PAIRS
"""
import argparse
import glob
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cmake"))
import gen_dispatch_table  # noqa: E402


def manifest_rows(root):
    paths = sorted(glob.glob(os.path.join(root, "guest", "*", "dispatch.inc")) +
                   glob.glob(os.path.join(root, "mods", "*", "dispatch.inc")))
    runtime = os.path.join(root, "runtime", "dispatch.inc")
    if os.path.exists(runtime):
        paths.append(runtime)
    return gen_dispatch_table.read_rows(paths, root)


def ran_callees(path):
    """The callee addresses of the pairs marked "ran". Lines of two columns
    (written before the mark existed) prove nothing and are skipped."""
    ran = set()
    if not path or not os.path.exists(path):
        return ran
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[2] == "ran":
                ran.add(int(parts[1], 16))
    return ran


def read_allow(path):
    """{address: reason}; a list of errors."""
    allow, errors = {}, []
    if not os.path.exists(path):
        return allow, errors
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            text = line.rstrip("\n")
            if not text.strip() or text.startswith("#"):
                continue
            cols = text.split("\t")
            if len(cols) != 2 or not cols[1].strip():
                errors.append(f"{path}:{n}: expected an address and a reason separated by a tab")
                continue
            try:
                address = int(cols[0], 16)
            except ValueError:
                errors.append(f"{path}:{n}: bad address {cols[0]!r}")
                continue
            if address in allow:
                errors.append(f"{path}:{n}: 0x{address:08X} is listed twice")
                continue
            allow[address] = cols[1].strip()
    return allow, errors


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.join(HERE, ".."))
    ap.add_argument("--allow")
    ap.add_argument("--strict", action="store_true")
    ap.add_argument("pairs")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    allow_path = args.allow or os.path.join(root, "guest", "untested_allow.tsv")

    try:
        rows = [r for r in manifest_rows(root) if r.built and r.kind != "unreached"]
    except gen_dispatch_table.ListError as e:
        print(f"FAILED: {e}")
        return 1
    ran = ran_callees(args.pairs)
    allow, errors = read_allow(allow_path)
    built = {r.address for r in rows}
    for address in sorted(allow):
        if address not in built:
            errors.append(f"{os.path.relpath(allow_path, root)}: 0x{address:08X} is no built row")

    by_area = {}
    for r in rows:
        by_area.setdefault(r.area, []).append(r)
    total = untested = explained = 0
    for area in sorted(by_area):
        area_rows = sorted(by_area[area], key=lambda r: (r.address, r.name))
        missed = [r for r in area_rows if r.address not in ran]
        total += len(area_rows)
        if not missed:
            continue
        print(f"== {area}: {len(missed)} of {len(area_rows)} built rows no test ran")
        for r in missed:
            reason = allow.get(r.address)
            untested += 1
            if reason:
                explained += 1
                print(f"no test ran: 0x{r.address:08X} {r.name} ({r.kind}) -- allowed: {reason}")
            else:
                print(f"no test ran: 0x{r.address:08X} {r.name} ({r.kind})")
    for address in sorted(a for a in allow if a in ran):
        print(f"stale allow-list line: a test runs 0x{address:08X} now")
    for e in errors:
        print("FAILED: " + e)
    unexplained = untested - explained
    print(f"untested routines: {untested} of {total} built rows no test ran, "
          f"{explained} explained, {unexplained} unexplained")
    if errors or (args.strict and unexplained):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
