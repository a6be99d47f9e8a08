#!/usr/bin/env python3
"""Checks guest/return_sites.tsv against the translated sources.

1. For every site whose enclosing routine's row is built (VAVODO_FN), the
   source that defines the routine makes a call with that return address
   literal to that callee.
2. No call in guest/ uses a listed return address except at its listed site.
3. With --pairs FILE (the (return address, callee) pairs that checked calls
   recorded during the test run), lists the sites whose routine is built but
   that no test reached, and ends with that figure.

Usage: return_sites.py [--root ROOT] [--pairs FILE]. Exit 1 on a failure of
check 1 or 2; check 3 only reports.
"""
import argparse
import glob
import os
import re
import sys

CALL = re.compile(r"\b(vavodo_call|vavodo_call_args|vavodo_call_cdecl|vavodo_icall|vavodo_icall_args|vavodo_vcall|"
                  r"vavodo_vcall_args|vavodo_kernel_call|vavodo_call_guest|mk_gcall_at|mk_vcall_at)\s*\(")
ROW = re.compile(r"^\s*VAVODO_(FN|STUB)\s*\(\s*0x([0-9A-Fa-f]+)\s*,\s*(\w+)")


def number(text):
    return int(text, 16) if text.lower().startswith("0x") else None


def load_sites(root):
    sites = []
    with open(os.path.join(root, "guest", "return_sites.tsv")) as f:
        for n, line in enumerate(f, 1):
            if line.startswith("#") or line.startswith("return_address") or not line.strip():
                continue
            cols = line.rstrip("\n").split("\t")
            if len(cols) != 5:
                raise SystemExit(f"guest/return_sites.tsv:{n}: {len(cols)} columns, expected 5")
            ra, routine, callee = number(cols[0]), number(cols[1]), cols[2]
            if ra is None:
                raise SystemExit(f"guest/return_sites.tsv:{n}: bad return address {cols[0]!r}")
            slot = re.match(r"slot \+0x([0-9A-Fa-f]+)$", callee)
            sites.append({"line": n, "ra": ra, "routine": routine,
                          "callee": number(callee), "slot": int(slot.group(1), 16) if slot else None})
    return sites


def built_rows(root):
    built = set()
    for path in glob.glob(os.path.join(root, "guest", "*", "dispatch.inc")):
        with open(path) as f:
            for line in f:
                m = ROW.match(line)
                if m and m.group(1) == "FN":
                    built.add(int(m.group(2), 16))
    return built


DEFINITION = re.compile(r"^(?:static\s+)?void\s+(?:sub|body)_([0-9A-Fa-f]{8})(?:_gen)?\s*\([^;]*?\)\s*\{", re.M)


def calls_in(path):
    """(call text, guest address of the enclosing routine or None) of every
    call helper in a file."""
    text = open(path, encoding="utf-8", errors="replace").read()
    text = re.sub(r"//[^\n]*", "", text)
    starts = [(m.start(), int(m.group(1), 16)) for m in DEFINITION.finditer(text)]
    for m in CALL.finditer(text):
        enclosing = None
        for at, address in starts:
            if at < m.start():
                enclosing = address
        depth, i = 0, m.end() - 1
        while i < len(text):
            if text[i] == "(":
                depth += 1
            elif text[i] == ")":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        yield text[m.start():i + 1], enclosing


def literal(value):
    return re.compile(r"\b0x0*%X\b" % value, re.IGNORECASE)


def names_callee(call, site):
    if site["slot"] is not None:
        return call.startswith(("vavodo_vcall", "mk_vcall_at")) and bool(literal(site["slot"]).search(call))
    if site["callee"] is None:
        return True
    c = site["callee"]
    return bool(re.search(r"\bsub_%08X(_gen)?\b" % c, call, re.IGNORECASE) or literal(c).search(call))


DEFINES = re.compile(r"\b(?:void\s+sub_([0-9A-Fa-f]{8})(?:_gen)?\s*\(|body_([0-9A-Fa-f]{8})\s*\()")


def defining_files(root):
    """Guest address -> the sources naming its routine's function or its body
    (each source read once)."""
    found = {}
    for path in glob.glob(os.path.join(root, "guest", "**", "*.cpp"), recursive=True):
        text = open(path, encoding="utf-8", errors="replace").read()
        for routine in {int(m.group(1) or m.group(2), 16) for m in DEFINES.finditer(text)}:
            found.setdefault(routine, []).append(path)
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--pairs")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    sites = load_sites(root)
    built = built_rows(root)
    failures = []

    # 1. Built routines make their listed calls.
    definitions = defining_files(root)
    for s in sites:
        if s["routine"] is None or s["routine"] not in built:
            continue
        files = definitions.get(s["routine"], [])
        if not any(literal(s["ra"]).search(call) and names_callee(call, s) and where == s["routine"]
                   for path in files for call, where in calls_in(path)):
            failures.append(f"sub_{s['routine']:08X} is built but makes no call to its listed callee "
                            f"with return address 0x{s['ra']:08X} (return_sites.tsv:{s['line']})")

    # 2. A listed return address is used only at its site.
    by_ra = {}
    for s in sites:
        by_ra.setdefault(s["ra"], []).append(s)
    for path in glob.glob(os.path.join(root, "guest", "**", "*.cpp"), recursive=True):
        rel = os.path.relpath(path, root)
        for call, where in calls_in(path):
            for ra, listed in by_ra.items():
                if not literal(ra).search(call):
                    continue
                ok = any(names_callee(call, s) and (s["routine"] is None or where == s["routine"])
                         for s in listed)
                if not ok:
                    failures.append(f"{rel}: a call uses return address 0x{ra:08X} away from its listed "
                                    f"site: {' '.join(call.split())[:120]}")

    for f in failures:
        print("FAILED: " + f)

    # 3. Built sites no test reached.
    if args.pairs:
        seen = set()
        if os.path.exists(args.pairs):
            for line in open(args.pairs):
                parts = line.split()  # return address, callee[, ran|faked]
                if len(parts) in (2, 3):
                    seen.add((int(parts[0], 16), int(parts[1], 16)))
        built_sites = [s for s in sites if s["routine"] is not None and s["routine"] in built]
        missed = []
        for s in built_sites:
            reached = any(ra == s["ra"] and (s["callee"] is None or s["slot"] is not None or callee == s["callee"])
                          for ra, callee in seen)
            if not reached:
                missed.append(s)
                print(f"not reached by a test: 0x{s['ra']:08X} in sub_{s['routine']:08X}")
        print(f"return sites: {len(built_sites)} in built routines, {len(missed)} not reached by a test")
    print(f"return sites: {len(sites)} listed, {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
