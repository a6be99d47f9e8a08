#!/usr/bin/env python3
"""Lists the places where built code names a routine that is not built.

Every hand-written function in guest/, mods/ and runtime/ is compiled into
the program, so each of its references reaches what it names. A reference is

- a manifest function's name (`sub_X`, `sub_X_gen`) used anywhere but its own
  declaration or definition: a vavodo_call, a vavodo_jump, a table entry, a
  template argument, a helper handed the function;
- a guest address constant in the target argument of an indirect call or jump
  (vavodo_icall, vavodo_icall_args, vavodo_ijump, vavodo_call_guest,
  mk_gcall_at), as a literal or a `kName = 0x...` constant of the file or of a
  header it includes;
- any other address constant equal to a row's address (a routine handed as a
  callback, stored in a slot), but the return-address arguments of the call
  helpers.

`sub_X` of a replaced body reaches the override when the override is built,
else the forwarder to `sub_X_gen`; an address in the table does the same.
A reference fails when what it reaches is a stub row of kind `routine` or
`mid` (the generated stub answers 0 and runs nothing); a name or an indirect
target also fails on an `unreached` trap (it refuses the call), and an
indirect target when it is no row at all, no row the dispatch table holds or
a data word. A plain constant is judged against the stubs only: masks and
sizes meet trap addresses by chance. Case labels and compared operands are
values matched against, not handed on, and are not read; nor is a constant
the file only compares or switches on.

guest/stub_calls_allow.tsv (address, tab, reason) explains a line that stays.
Prints every finding (with its reason when allowed), then per kind the stub
rows left and how many of them built code names.

Exit 1 when a finding is unexplained or the allow-list is malformed; an
allow-list line that nothing needs any more is printed as stale.

Usage: stub_calls.py [--root ROOT] [--allow FILE]
"""
import argparse
import glob
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cmake"))
sys.path.insert(0, HERE)
import gen_dispatch_table  # noqa: E402
from bare_calls import without_comments  # noqa: E402
from untested_routines import read_allow  # noqa: E402

STUB_KINDS = ("routine", "mid")
NAME = re.compile(r"(?<![\w.>])(sub_[0-9A-Fa-f]{8}(?:_gen)?)\b")
# `void sub_X();` or the head of its definition `void sub_X() {`.
OWN = re.compile(r"\bvoid\s+$")
LITERAL = re.compile(r"\b0x([0-9A-Fa-f]{1,8})[uUlL]*\b")
CONSTANT = re.compile(r"\b(k\w+)\s*=\s*0x([0-9A-Fa-f]{1,8})[uUlL]*\b")
# The name a constant definition gives the literal that follows it.
DEFINED = re.compile(r"\b(k\w+)\s*=\s*$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# The call helpers: the argument that is a code address (or None) and the
# one that is a return address (or None).
HELPERS = {
    "vavodo_icall": (0, 1), "vavodo_icall_args": (0, 1), "vavodo_ijump": (0, None),
    "vavodo_call_guest": (0, 1), "mk_gcall_at": (0, 1),
    "vavodo_call": (None, 1), "vavodo_call_args": (None, 1), "vavodo_call_cdecl": (None, 1),
    "vavodo_vcall": (None, 2), "vavodo_vcall_args": (None, 2), "mk_vcall_at": (None, 2),
    "vavodo_kernel_call": (None, 1), "vavodo_unimpl": (None, 1),
}
HELPER = re.compile(r"\b(" + "|".join(sorted(HELPERS, key=len, reverse=True)) + r")\s*\(")


class Manifest:
    """The rows by name and address, and what a name or an address reaches."""

    def __init__(self, root):
        paths = []
        for top in ("runtime", "kernel", "gpu", "audio", "input", "window", "guest", "mods", "movie"):
            paths += glob.glob(os.path.join(root, top, "**", "dispatch.inc"), recursive=True)
        self.rows = gen_dispatch_table.read_rows(sorted(paths), root)
        derived = os.path.join(root, "guest", "xapi", "derived_constants.tbl")
        if os.path.exists(derived):
            self.rows += gen_dispatch_table.derived_rows(derived, root)[0]
        manual = os.path.join(root, "runtime", "manual_table.cpp")
        self.manual = {a for a, _ in gen_dispatch_table.read_manual(manual if os.path.exists(manual) else None)}
        self.by_name, self.by_address = {}, {}
        for r in self.rows:
            self.by_name[r.name] = r
            self.by_address.setdefault(r.address, []).append(r)

    def override_of(self, address):
        return next((r for r in self.by_address.get(address, []) if r.kind == "override"), None)

    def body_of(self, address):
        return next((r for r in self.by_address.get(address, []) if r.replaced_by), None)

    def reached_by_name(self, name):
        """The row a call of `name` runs, None when the name is no row's."""
        row = self.by_name.get(name)
        address = int(name[4:12], 16)
        if row is None or row.kind == "override":
            body = self.body_of(address)
            if body is None:
                return row
            if row is not None and row.built:
                return row
            return body  # the generated forwarder runs the body
        return row

    def reached_by_address(self, address):
        """The row the dispatch table runs for `address`, None without one."""
        rows = self.by_address.get(address, [])
        body = self.body_of(address)
        if body is not None:
            override = self.override_of(address)
            return override if override is not None and override.built else body
        plain = [r for r in rows if r.kind != "override"]
        return plain[0] if plain else None


def is_stub(row):
    return row is not None and not row.built and row.kind in STUB_KINDS


def is_trap(row):
    return row is not None and not row.built and row.kind == "unreached"


def describe(row):
    what = "unreached trap" if is_trap(row) else f"{row.kind} stub"
    return f"{row.name} ({what}, {row.area})"


def arguments(text, open_at):
    """(start, end) of each top-level argument of the call whose '(' is at
    `open_at`, and the end of the call."""
    spans, depth, start, i = [], 0, open_at + 1, open_at
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                spans.append((start, i))
                return spans, i
        elif c == "," and depth == 1:
            spans.append((start, i))
            start = i + 1
        i += 1
    return spans, i


def constants(path, root):
    """The `kName = 0x...` constants of a file and of the headers it includes
    (two levels deep)."""
    found = {}
    seen = set()

    def read(p, depth):
        if p in seen:
            return
        seen.add(p)
        with open(p, encoding="utf-8", errors="replace") as f:
            raw = f.read()
        if depth < 2:
            for inc in INCLUDE.findall(raw):
                for base in (os.path.dirname(p), root):
                    candidate = os.path.normpath(os.path.join(base, inc))
                    if os.path.isfile(candidate):
                        read(candidate, depth + 1)
                        break
        for name, value in CONSTANT.findall(without_comments(raw)):
            found.setdefault(name, int(value, 16))

    read(path, 0)
    return found


def label(head):
    """The name a top-level body is reported under: its function's, else its
    record's, else none."""
    function = re.search(r"([~\w:]+)\s*\([^;{}]*\)[^;{}()]*$", head)
    if function and function.group(1) not in ("if", "for", "while", "switch"):
        return function.group(1)
    if re.search(r"\benum\s*(:[^;{}]*)?$", head):
        return "enum"
    record = re.search(r"\b(struct|class|union|enum)\b[^;{}]*$", head)
    if record:
        names = re.findall(r"\b(?!struct|class|union|enum)([A-Za-z_]\w*)\b", head[record.start():])
        return f"{record.group(1)} {names[0]}" if names else record.group(1)
    return "file scope"


def function_spans(text):
    """(start, end, name) of every top-level function or record body; the
    bodies of namespaces and extern blocks are entered."""
    spans, depth, opened = [], 0, []
    head = 0
    for i, c in enumerate(text):
        if c == "{":
            before = text[head:i]
            if depth == 0 and re.search(r"\b(namespace(\s+\w+)?|extern\s*)\s*$", before):
                head = i + 1
                continue
            if depth == 0:
                opened.append((i, label(before)))
            depth += 1
        elif c == "}":
            if depth == 0:
                head = i + 1
                continue
            depth -= 1
            if depth == 0:
                start, name = opened.pop()
                spans.append((start, i, name))
                head = i + 1
        elif c == ";" and depth == 0:
            head = i + 1
    return spans


def enclosing(spans, at):
    for start, end, name in spans:
        if start <= at <= end:
            return name
    return "file scope"


def scan(path, text, manifest, root):
    """(line, where, address, what) of every finding in one file."""
    spans = function_spans(text)
    line_of = lambda at: text.count("\n", 0, at) + 1  # noqa: E731
    found = []
    for m in NAME.finditer(text):
        name = m.group(1)
        if name not in manifest.by_name and f"{name}_gen" not in manifest.by_name:
            continue
        if OWN.search(text, max(0, m.start() - 64), m.start()):
            continue  # its declaration or definition
        row = manifest.reached_by_name(name)
        if is_stub(row) or is_trap(row):
            found.append((line_of(m.start()), enclosing(spans, m.start()), row.address,
                          f"names {name}: {describe(row)}"))

    skip = set()  # return-address arguments
    file_constants = None
    for m in HELPER.finditer(text):
        target, ra = HELPERS[m.group(1)]
        args, _ = arguments(text, m.end() - 1)
        if ra is not None and ra < len(args):
            skip.add(args[ra])
        if target is None or target >= len(args):
            continue
        a, b = args[target]
        word = re.sub(r"\b(static_cast<\s*uint32_t\s*>|uint32_t)\s*", "", text[a:b]).strip(" \t\n()")
        literal = re.fullmatch(r"0x([0-9A-Fa-f]{1,8})[uUlL]*", word)
        if literal:
            address = int(literal.group(1), 16)
        else:
            if not re.fullmatch(r"k\w+", word):
                continue
            if file_constants is None:
                file_constants = constants(path, root)
            if word not in file_constants:
                continue
            address = file_constants[word]
        row = manifest.reached_by_address(address)
        where = (line_of(m.start()), enclosing(spans, m.start()), address)
        call = f"{m.group(1)}(0x{address:08X})"
        if row is None:
            if address not in manifest.manual:
                found.append(where + (f"{call}: no row holds this address",))
        elif row.kind == "data":
            found.append(where + (f"{call}: {row.name} is a data word, not code",))
        elif not row.in_table:
            found.append(where + (f"{call}: {row.name} is a {row.kind}, not in the dispatch table",))
        elif is_trap(row) or (is_stub(row) and not literal):
            found.append(where + (f"{call}: {describe(row)}",))
        # a literal target that is a stub is reported below, with every other constant

    for m in LITERAL.finditer(text):
        if any(a <= m.start() < b for a, b in skip) or compared(text, m.start(), m.end()):
            continue
        row = manifest.reached_by_address(int(m.group(1), 16))
        if not is_stub(row):
            continue
        # Only then the file-wide look at how its constant is used (most literals name no stub).
        defined = DEFINED.search(text, max(0, m.start() - 96), m.start())
        if defined and not used_as_value(text, defined.group(1), skip):
            continue  # a constant the file only compares or switches on
        found.append((line_of(m.start()), enclosing(spans, m.start()), row.address,
                      f"address constant 0x{row.address:08X}: {describe(row)}"))
    return sorted(set(found))


def compared(text, start, end):
    """Whether the token at [start, end) is a case label or an operand of a
    comparison: a value matched against, not handed on. A bare `<` or `>`
    counts with spaces around it only (`hook<0x...>` hands the value on)."""
    before = text[max(0, start - 8):start]
    after = text[end:end + 4]
    return bool(re.search(r"(\bcase\s+|[=!<>]=\s*|\s[<>]\s+)$", before) or
                re.match(r"\s*[=!<>]=|\s+[<>]\s", after))


def used_as_value(text, name, skip):
    """Whether a file's constant `name` is used other than compared (or not
    used in the file at all: a header's constant, judged as a value)."""
    uses = [m for m in re.finditer(r"\b%s\b" % re.escape(name), text)
            if not re.match(r"\s*=(?!=)", text[m.end():m.end() + 4])]
    if not uses:
        return True
    return any(not compared(text, m.start(), m.end()) and not any(a <= m.start() < b for a, b in skip)
               for m in uses)


def source_files(root):
    files = []
    for top in ("guest", "mods", "runtime"):
        for ext in ("cpp", "h", "inc"):
            files += glob.glob(os.path.join(root, top, "**", f"*.{ext}"), recursive=True)
    return sorted(f for f in files if os.path.basename(f) != "dispatch.inc")


def stub_table(manifest, named):
    counts = {}
    for r in manifest.rows:
        if not r.built and r.kind != "override":
            c = counts.setdefault(r.kind, [0, 0])
            c[0] += 1
            c[1] += r.address in named and (is_stub(r) or is_trap(r))
    lines = [f"{'kind':12} {'stubs':>6} {'named by built code':>20}"]
    for kind in sorted(counts):
        lines.append(f"{kind:12} {counts[kind][0]:6} {counts[kind][1]:20}")
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.join(HERE, ".."))
    ap.add_argument("--allow")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    allow_path = args.allow or os.path.join(root, "guest", "stub_calls_allow.tsv")
    try:
        manifest = Manifest(root)
    except (gen_dispatch_table.ListError, gen_dispatch_table.derived_constants.TableError) as e:
        print(f"FAILED: {e}")
        return 1
    allow, errors = read_allow(allow_path)

    findings = explained = 0
    named = set()
    allowed = {}  # address: [count, first place]
    for path in source_files(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = without_comments(f.read())
        for line, where, address, what in scan(path, text, manifest, root):
            findings += 1
            named.add(address)
            place = f"{os.path.relpath(path, root)}:{line}"
            if address in allow:
                explained += 1
                allowed.setdefault(address, [0, place, what])[0] += 1
            else:
                print(f"{place}: {where} {what}")
    # The explained ones once per address: a data word read in a hundred
    # places is one line.
    for address in sorted(allowed):
        count, place, what = allowed[address]
        print(f"allowed: 0x{address:08X} named {count} time(s), first at {place}: {what} -- {allow[address]}")
    for address in sorted(a for a in allow if a not in named):
        print(f"stale allow-list line: nothing built names 0x{address:08X} as a stub or unknown address now")
    for e in errors:
        print("FAILED: " + e)
    print("stub rows left (overrides not built are forwarders, not counted):")
    for line in stub_table(manifest, named):
        print("  " + line)
    unexplained = findings - explained
    print(f"stub calls: {findings} reference(s) of built code to stubs, traps or addresses without a row, "
          f"{explained} explained, {unexplained} unexplained")
    return 1 if errors or unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
