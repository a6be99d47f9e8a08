#!/usr/bin/env python3
"""Builds the translation sources from the ABI manifest (the dispatch.inc lists).

Each row names a guest address, its host function, its kind, the bytes its exit
pops above the return address, its result, whether ecx carries `this`, and (for
a translated body that a host function replaces) the area of the replacement:

    VAVODO_FN  (0x00019770, sub_00019770,     routine, 4,  regs, ecx)
    VAVODO_STUB(0x00019880, sub_00019880_gen, routine, 8,  regs, ecx, mods/coop_combat)

A `data` row marks an address that holds data, not code (a float, a lock
record, a table): it is always VAVODO_STUB with pops 0, result none and no
`this`, and gets nothing generated (no table entry, no declaration, no stub,
no ABI row), so a call through it is the unresolved-call report and code that
names it does not compile.

Writes, into the output folder: dispatch_table.cpp, stubs.cpp (with the forwarders),
vavodo_names.h, abi_table.cpp and stubs_left.txt; with --derived, also the
derived-constant initialisers (derived_constants.cpp), whose rows come from
that table alone. With --areas, only the listed guest/ and mods/ areas are
built into this program: the rows of the others get stubs and forwarders as
if they had no translation (a build that tests some areas only compiles no other);
an entry naming a file of an area (mods/coop_combat/combat_state.cpp) keeps
the rows whose functions that file defines. A
file is rewritten only when its text changes. Every fault of the lists fails
the build naming the file and line.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import derived_constants  # noqa: E402

KINDS = ("routine", "filler", "mid", "continuation", "tail", "unreached", "override", "host", "data")
NOT_IN_TABLE = ("continuation", "tail", "data")
RESULTS = ("none", "eax", "al", "ax", "eax:edx", "x87", "x87pop", "regs")
RESULT_ENUM = {"none": "VAVODO_RESULT_NONE", "eax": "VAVODO_RESULT_EAX", "al": "VAVODO_RESULT_AL",
               "ax": "VAVODO_RESULT_AX", "eax:edx": "VAVODO_RESULT_EAX_EDX", "x87": "VAVODO_RESULT_X87",
               "x87pop": "VAVODO_RESULT_X87_POP",
               "regs": "VAVODO_RESULT_REGS"}
KIND_ENUM = {k: "VAVODO_KIND_" + k.upper() for k in KINDS}
TABLE_FIRST, TABLE_LAST = 0x00012000, 0x008F0E91
NAME = r"[A-Za-z_][A-Za-z0-9_]*"
ROW = re.compile(r"^VAVODO_(FN|STUB)\s*\(\s*(0x[0-9A-Fa-f]{1,8})\s*,\s*(" + NAME + r")\s*,\s*([a-z]+)\s*,\s*"
                 r"(\?|0x[0-9A-Fa-f]+|\d+)\s*,\s*([a-z:0-9]+)\s*,\s*(ecx|-)\s*(?:,\s*([A-Za-z0-9_/]+)\s*)?\)$")
# An entry of the manual table: {0x0001B580, 0, sub_0001B580},
MANUAL = re.compile(r"\{\s*(0x[0-9A-Fa-f]+)\s*,\s*0\s*,\s*(" + NAME + r")\s*\}")


class ListError(Exception):
    pass


class Row:
    def __init__(self, built, address, name, kind, pops, result, this, replaced_by, area, where):
        self.built, self.address, self.name, self.kind = built, address, name, kind
        self.pops, self.result, self.this, self.replaced_by = pops, result, this, replaced_by
        self.area, self.where = area, where

    @property
    def in_table(self):
        return self.kind not in NOT_IN_TABLE


def area_of(path, root):
    folder = os.path.dirname(os.path.abspath(path))
    rel = os.path.relpath(folder, os.path.abspath(root)) if root else os.path.basename(folder)
    return rel.replace(os.sep, "/")


def read_rows(paths, root):
    rows = []
    for path in paths:
        area = area_of(path, root)
        with open(path, encoding="utf-8") as f:
            for number, text in enumerate(f, 1):
                stripped = text.split("//", 1)[0].strip()
                if not stripped:
                    continue
                where = f"{path}:{number}"
                m = ROW.match(stripped)
                if not m:
                    raise ListError(f"{where}: not a VAVODO_FN/VAVODO_STUB(address, function, kind, pops, result, "
                                    f"this[, replaced by]) row: {text.rstrip()}")
                built, address, name, kind, pops, result, this, replaced_by = m.groups()
                if kind not in KINDS:
                    raise ListError(f"{where}: unknown kind '{kind}' (one of {', '.join(KINDS)})")
                if result not in RESULTS:
                    raise ListError(f"{where}: unknown result '{result}' (one of {', '.join(RESULTS)})")
                if pops != "?" and int(pops, 0) > 0x1000:
                    raise ListError(f"{where}: pops {pops} is more than any routine removes")
                if kind == "data" and (built == "FN" or pops != "0" or result != "none" or this != "-"
                                       or replaced_by):
                    raise ListError(f"{where}: a data row is VAVODO_STUB(address, name, data, 0, none, -): "
                                    f"{text.rstrip()}")
                rows.append(Row(built == "FN", int(address, 16), name, kind, None if pops == "?" else int(pops, 0),
                                result, this == "ecx", replaced_by, area, where))
    return rows


def check(rows, manual):
    by_address = {}
    for row in rows:
        by_address.setdefault(row.address, []).append(row)
    overrides = {}
    for address, group in by_address.items():
        if len(group) == 1:
            continue
        bodies = [r for r in group if r.replaced_by]
        over = [r for r in group if r.kind == "override"]
        if len(group) == 2 and len(bodies) == 1 and len(over) == 1 and over[0].area == bodies[0].replaced_by:
            continue
        first, second = group[0], group[1]
        raise ListError(f"{second.where}: address 0x{address:08X} already listed at {first.where}")
    for row in rows:
        gen_name = f"sub_{row.address:08X}_gen"
        if row.replaced_by and row.name != gen_name:
            raise ListError(f"{row.where}: a replaced body must be named {gen_name}, not {row.name}")
        if not row.replaced_by and row.name.endswith("_gen"):
            raise ListError(f"{row.where}: {row.name} is a _gen name on a row that names no replacement")
        if row.kind == "override":
            body = [r for r in by_address[row.address] if r.replaced_by == row.area]
            if not body:
                raise ListError(f"{row.where}: override of 0x{row.address:08X} has no body row naming {row.area}")
            overrides[row.address] = row
    for address, name in manual:
        if name.startswith("mk_memcpy_"):
            continue
        if address not in by_address:
            raise ListError(f"manual table: 0x{address:08X} ({name}) has no row in any dispatch.inc list")
        if any(r.kind == "data" for r in by_address[address]):
            raise ListError(f"manual table: 0x{address:08X} ({name}) is a data row, not code")
    return by_address, overrides


def table_target(row, overrides):
    """The host function the dispatch table holds for a row's address."""
    if row.replaced_by:
        override = overrides.get(row.address)
        return override.name if override and override.built else f"sub_{row.address:08X}"
    return row.name


def generate(rows, by_address, overrides):
    files = {}
    all_rows = rows
    rows = [r for r in rows if r.kind != "data"]  # data rows generate nothing
    table_rows = {}
    for row in rows:
        if not row.in_table or row.kind == "override":
            continue
        table_rows[row.address] = table_target(row, overrides)
    declared = sorted({r.name for r in rows} | {f"sub_{r.address:08X}" for r in rows if r.replaced_by})

    names = ["// Generated from the dispatch.inc lists; do not edit.",
             "// Every host function of the ABI manifest, built or generated.", "#pragma once", ""]
    names += [f"void {n}();" for n in declared]
    files["vavodo_names.h"] = "\n".join(names) + "\n"

    out = ["// Generated from the dispatch.inc lists; do not edit.", '#include "runtime/dispatch.h"',
           '#include "runtime/program/program_table.h"', '#include "vavodo_names.h"', ""]
    if table_rows:
        out.append("static const vavodo_entry kTable[] = {")
        out += [f"    {{0x{a:08X}u, 0, {table_rows[a]}}}," for a in sorted(table_rows)]
        out.append("};")
        out.append("const vavodo_entry* vavodo_program_table() { return kTable; }")
        out.append(f"size_t vavodo_program_table_count() {{ return {len(table_rows)}; }}")
    else:
        out.append("const vavodo_entry* vavodo_program_table() { return nullptr; }")
        out.append("size_t vavodo_program_table_count() { return 0; }")
    files["dispatch_table.cpp"] = "\n".join(out) + "\n"

    stubs = ["// Generated from the dispatch.inc lists; do not edit.",
             "// One stub per row without a translation: a routine defined while its row still says",
             "// VAVODO_STUB is a duplicate definition here.", '#include "runtime/translation_support.h"',
             '#include "vavodo_names.h"', ""]
    unreached = []
    for row in rows:
        if row.kind == "unreached":
            unreached.append(f"void {row.name}() {{ vavodo_unreached_entry(0x{row.address:08X}u); }}")
            continue
        if row.built or row.kind == "override":
            continue  # an override without a translation is its forwarder
        if row.pops is None:
            stubs.append(f'void {row.name}() {{ vavodo_stub_abort(0x{row.address:08X}u, "{row.area}"); }}')
        else:
            stubs.append(f"void {row.name}() {{ static uint32_t s_seen; vavodo_stub_return(0x{row.address:08X}u, "
                         f'"{row.area}", &s_seen, {row.pops}u, {RESULT_ENUM[row.result]}); }}')
    stubs += ["", "// Entries that no code reaches: a call through the table is refused."] + unreached
    # In the same file, so that a replacement defined while its override row
    # still says VAVODO_STUB is always a reported duplicate.
    stubs += ["", "// Callers of a replaced routine whose replacement is not built reach its body."]
    for row in rows:
        if row.replaced_by:
            override = overrides.get(row.address)
            if not override or not override.built:
                stubs.append(f"void sub_{row.address:08X}() {{ {row.name}(); }}")
    files["stubs.cpp"] = "\n".join(stubs) + "\n"

    abi = ["// Generated from the dispatch.inc lists; do not edit.", '#include "runtime/abi_table.h"',
           '#include "runtime/program/program_table.h"', '#include "vavodo_names.h"', ""]
    ordered = sorted(rows, key=lambda r: (r.address, r.kind == "override"))
    if ordered:
        abi.append("static const vavodo_abi_row kRows[] = {")
        for r in ordered:
            # A refused call removes nothing, whatever the row says.
            pops = -1 if r.pops is None or r.kind == "unreached" else r.pops
            abi.append(f"    {{0x{r.address:08X}u, {r.name}, \"{r.name}\", \"{r.area}\", {KIND_ENUM[r.kind]}, "
                       f"{RESULT_ENUM[r.result]}, {pops}, {1 if r.this else 0}, {1 if r.built else 0}, "
                       f"{1 if r.replaced_by else 0}}},")
        abi.append("};")
        abi.append("const vavodo_abi_row* vavodo_program_abi() { return kRows; }")
        abi.append(f"size_t vavodo_program_abi_count() {{ return {len(ordered)}; }}")
    else:
        abi.append("const vavodo_abi_row* vavodo_program_abi() { return nullptr; }")
        abi.append("size_t vavodo_program_abi_count() { return 0; }")
    files["abi_table.cpp"] = "\n".join(abi) + "\n"

    files["stubs_left.txt"] = stubs_left(all_rows)
    return files


def stubs_left(rows):
    areas = {}
    for r in rows:
        a = areas.setdefault(r.area, [0, 0, 0, 0, 0, 0])
        a[0] += 1
        a[1] += r.built
        a[2] += not r.built and r.kind not in ("unreached", "data")
        a[3] += r.pops is None
        a[4] += r.kind == "unreached"
        a[5] += r.kind == "data"
    lines = [f"{'area':28} {'rows':>6} {'built':>6} {'stubs':>6} {'pops ?':>7} {'unreached':>9} {'data':>5}"]
    total = [0, 0, 0, 0, 0, 0]
    for area in sorted(areas):
        a = areas[area]
        total = [t + v for t, v in zip(total, a)]
        lines.append(f"{area:28} {a[0]:6} {a[1]:6} {a[2]:6} {a[3]:7} {a[4]:9} {a[5]:5}")
    lines.append(f"{'total':28} {total[0]:6} {total[1]:6} {total[2]:6} {total[3]:7} {total[4]:9} {total[5]:5}")
    return "\n".join(lines) + "\n"


# A host function's definition at the start of a line: `void sub_X() {`.
DEFINITION = re.compile(r"^void\s+(sub_[0-9A-Fa-f]{8}(?:_gen)?)\s*\(\s*\)", re.MULTILINE)


def split_areas(entries, root):
    """The --areas entries as (whole areas, {area: manifest names its listed
    files define}). `mods/coop_combat` is an area; `mods/coop_combat/x.cpp`
    one file of it (a build that needs only a few of an area's files)."""
    areas, files = set(), {}
    for entry in entries:
        parts = entry.split("/")
        if len(parts) <= 2:
            areas.add(entry)
            continue
        path = os.path.join(root or ".", *parts)
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            raise ListError(f"--areas names {entry}, which is no file of the source tree")
        files.setdefault("/".join(parts[:2]), set()).update(DEFINITION.findall(text))
    return areas, files


def leave_out_areas(rows, built_areas, built_files):
    """Marks the rows of guest/ and mods/ areas not in `built_areas` as not
    built, so their stubs and forwarders are generated; of an area of which
    only some files are built, the rows those files define stay built."""
    for row in rows:
        if row.area.split("/")[0] in ("guest", "mods") and row.area not in built_areas:
            row.built = row.built and row.name in built_files.get(row.area, ())


def derived_rows(path, root):
    """The manifest rows of the derived-constant table's entries (all built:
    the table generates them), and the entries."""
    entries = derived_constants.read(path)
    area = area_of(path, root)
    rows = [Row(True, e.address, e.name, e.manifest_kind, 0, derived_constants.result_of(e), False, None, area,
                e.where) for e in entries.values()]
    return rows, entries


def read_manual(path):
    if not path:
        return []
    with open(path, encoding="utf-8") as f:
        return [(int(a, 16), n) for a, n in MANUAL.findall(f.read())]


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-o", "--output-dir", required=True)
    parser.add_argument("--root", help="source root: a list's area is its folder relative to it")
    parser.add_argument("--manual", help="the manual lookup table source, whose addresses must have rows")
    parser.add_argument("--derived", help="the derived-constant table, whose entries are generated")
    parser.add_argument("--areas", help="comma-separated guest/ and mods/ areas (or files of one) to build (default: all)")
    parser.add_argument("lists", nargs="*")
    args = parser.parse_args()
    try:
        rows = read_rows(args.lists, args.root)
        built_areas, built_files = split_areas(args.areas.split(","), args.root) if args.areas else (None, {})
        entries = None
        derived_left_out = False
        if args.derived:
            extra, entries = derived_rows(args.derived, args.root)
            rows += extra
            # Their area left out: their rows become stubs, and no initialisers.
            derived_left_out = built_areas is not None and bool(extra) and extra[0].area not in built_areas
        if built_areas is not None:
            leave_out_areas(rows, built_areas, built_files)
        by_address, overrides = check(rows, read_manual(args.manual))
    except (ListError, derived_constants.TableError) as e:
        sys.exit(str(e))
    files = generate(rows, by_address, overrides)
    if derived_left_out:
        files["derived_constants.cpp"] = "// Generated: the derived-constant table's area is not built in this tree.\n"
    elif entries is not None:
        name = os.path.relpath(os.path.abspath(args.derived), os.path.abspath(args.root)) if args.root else args.derived
        files["derived_constants.cpp"] = derived_constants.source_text(entries, name.replace(os.sep, "/"))
    for name, text in files.items():
        write_if_changed(os.path.join(args.output_dir, name), text)


if __name__ == "__main__":
    main()
