"""The derived-constant table: one text file, one line per item, read into the
initialisers and entries it names.

    group    G S X                 eight initialisers in the common layout
    group_at G S d1 d2 ... d8      eight initialisers, destinations in step order
    store    INIT STEP DEST OP A [B]
    alias    ENTRY INIT            an entry that does what INIT does
    return   ENTRY                 an entry that only returns
    leaves   INIT REG...           registers holding the last copied word afterwards
    pushes   INIT                  its last result stays on the x87 stack, unrounded

A group reads P = [S] and Q = [S + 4] and stores, in step order, P + P, U / P,
U / (its first store), Q + Q, Q x M, V / Q, Q x M, V / Q, with the
initialisers at G + 0x00, 0x10, 0x30, 0x50, 0x60, 0x80, 0xA0, 0xC0 and (in the
common layout) the destinations at X, X - 4, X - 12, X - 20, X + 4, X - 16,
X + 8, X - 8. Text after '#' is a comment. Every fault names file and line.
"""
import re

U, M, V = 0x0018AC38, 0x0017056C, 0x00170570
GROUP_OFFSETS = (0x00, 0x10, 0x30, 0x50, 0x60, 0x80, 0xA0, 0xC0)
COMMON_LAYOUT = (0, -4, -12, -20, 4, -16, 8, -8)
# Operations with the operand count each takes.
OPERATIONS = {"quotient": 2, "product": 2, "double": 1, "copy": 1, "negate": 1, "sine": 1}
# Those worked on the x87 stack, whose result can stay there after the store.
X87_OPERATIONS = ("quotient", "product", "double", "sine")
REGISTERS = ("g_eax", "g_ecx", "g_edx")
NUMBER = re.compile(r"^0x[0-9A-Fa-f]{1,8}$|^\d+$")


class TableError(Exception):
    pass


class Store:
    def __init__(self, step, dest, op, a, b):
        self.step, self.dest, self.op, self.a, self.b = step, dest, op, a, b


class Entry:
    """One generated host function: an initialiser (its stores), an alias of
    one, or a return entry."""

    def __init__(self, address, where, kind="initialiser"):
        self.address, self.where, self.kind = address, where, kind
        self.stores = []
        self.leaves = []
        self.pushes = False  # the last result left on the x87 stack
        self.target = None  # the initialiser an alias runs

    @property
    def name(self):
        return f"sub_{self.address:08X}"

    @property
    def manifest_kind(self):
        return {"initialiser": "routine", "alias": "filler", "return": "mid"}[self.kind]


def group_stores(s, destinations):
    p, q, x = s, s + 4, destinations[0]
    ops = [("double", p, None), ("quotient", U, p), ("quotient", U, x), ("double", q, None),
           ("product", q, M), ("quotient", V, q), ("product", q, M), ("quotient", V, q)]
    return [(dest, op, a, b) for dest, (op, a, b) in zip(destinations, ops)]


def number(text, where):
    if not NUMBER.match(text):
        raise TableError(f"{where}: '{text}' is not a number (hexadecimal with 0x, or decimal)")
    return int(text, 0)


def parse(text, path):
    """Returns the entries in the order of the file (a dict address -> Entry)."""
    entries = {}
    pending = []  # (where, kind, words) resolved once every initialiser is known

    def new_entry(address, where, kind="initialiser"):
        if address in entries:
            raise TableError(f"{where}: 0x{address:08X} already named at {entries[address].where}")
        entries[address] = Entry(address, where, kind)
        return entries[address]

    for line_number, line in enumerate(text.splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        where = f"{path}:{line_number}"
        directive, args = words[0], words[1:]
        if directive in ("group", "group_at"):
            wanted = 3 if directive == "group" else 10
            if len(args) != wanted:
                raise TableError(f"{where}: {directive} takes {wanted} addresses, not {len(args)}")
            values = [number(a, where) for a in args]
            g, s = values[0], values[1]
            if directive == "group":
                dests = [values[2] + k for k in COMMON_LAYOUT]
            else:
                dests = values[2:]
            for offset, (dest, op, a, b) in zip(GROUP_OFFSETS, group_stores(s, dests)):
                new_entry(g + offset, where).stores.append(Store(0, dest, op, a, b))
        elif directive == "store":
            if len(args) not in (5, 6):
                raise TableError(f"{where}: store takes INIT STEP DEST OP A [B]")
            init, step, dest = (number(a, where) for a in args[:3])
            op = args[3]
            if op not in OPERATIONS:
                raise TableError(f"{where}: unknown operation '{op}' (one of {', '.join(OPERATIONS)})")
            operands = [number(a, where) for a in args[4:]]
            if len(operands) != OPERATIONS[op]:
                raise TableError(f"{where}: {op} takes {OPERATIONS[op]} operand(s), not {len(operands)}")
            entry = entries.get(init)
            if entry is None:
                entry = new_entry(init, where)
                entry.by_store = True
            elif not getattr(entry, "by_store", False):
                raise TableError(f"{where}: 0x{init:08X} is already named at {entry.where}")
            if step != len(entry.stores):
                raise TableError(f"{where}: step {step} of 0x{init:08X} where step {len(entry.stores)} comes next")
            entry.stores.append(Store(step, dest, op, operands[0], operands[1] if len(operands) > 1 else None))
        elif directive == "alias":
            if len(args) != 2:
                raise TableError(f"{where}: alias takes ENTRY INIT")
            entry = new_entry(number(args[0], where), where, "alias")
            pending.append((where, "alias", entry, number(args[1], where)))
        elif directive == "return":
            if len(args) != 1:
                raise TableError(f"{where}: return takes ENTRY")
            new_entry(number(args[0], where), where, "return")
        elif directive == "pushes":
            if len(args) != 1:
                raise TableError(f"{where}: pushes takes INIT")
            pending.append((where, "pushes", number(args[0], where)))
        elif directive == "leaves":
            if len(args) < 2:
                raise TableError(f"{where}: leaves takes INIT and at least one register")
            for reg in args[1:]:
                if reg not in REGISTERS:
                    raise TableError(f"{where}: unknown register '{reg}' (one of {', '.join(REGISTERS)})")
            pending.append((where, "leaves", number(args[0], where), args[1:]))
        else:
            raise TableError(f"{where}: unknown line '{directive}' "
                             "(group, group_at, store, alias, return, leaves, pushes)")

    for item in pending:
        where, kind = item[0], item[1]
        if kind == "alias":
            entry, target = item[2], item[3]
            if entries.get(target) is None or entries[target].kind != "initialiser":
                raise TableError(f"{where}: alias of 0x{target:08X}, which is no initialiser of the table")
            entry.target = entries[target]
        elif kind == "pushes":
            entry = entries.get(item[2])
            if entry is None or entry.kind != "initialiser":
                raise TableError(f"{where}: pushes of 0x{item[2]:08X}, which is no initialiser of the table")
            if entry.stores[-1].op not in X87_OPERATIONS:
                raise TableError(f"{where}: the last store of 0x{item[2]:08X} is a {entry.stores[-1].op}, "
                                 "which leaves nothing on the x87 stack")
            if entry.pushes:
                raise TableError(f"{where}: pushes of 0x{item[2]:08X} given twice")
            if entry.leaves:
                raise TableError(f"{where}: 0x{item[2]:08X} leaves registers and an x87 value")
            entry.pushes = True
        else:
            init, regs = item[2], item[3]
            entry = entries.get(init)
            if entry is None or entry.kind != "initialiser":
                raise TableError(f"{where}: leaves of 0x{init:08X}, which is no initialiser of the table")
            if not any(s.op == "copy" for s in entry.stores):
                raise TableError(f"{where}: 0x{init:08X} copies no word to leave in a register")
            if entry.leaves:
                raise TableError(f"{where}: leaves of 0x{init:08X} given twice")
            if entry.pushes:
                raise TableError(f"{where}: 0x{init:08X} leaves registers and an x87 value")
            if len(set(regs)) != len(regs):
                raise TableError(f"{where}: a register named twice")
            entry.leaves = list(regs)
    for entry in entries.values():
        if entry.kind == "initialiser" and any(s.op == "copy" for s in entry.stores) and not entry.leaves:
            raise TableError(f"{entry.where}: 0x{entry.address:08X} copies a word: say which registers it leaves")
    return entries


def read(path):
    with open(path, encoding="utf-8") as f:
        return parse(f.read(), path)


OP_ENUM = {"quotient": "quotient", "product": "product", "double": "doubled", "copy": "copy",
           "negate": "negate", "sine": "sine"}


def stores_of(entry):
    return entry.target.stores if entry.kind == "alias" else entry.stores


def leaves_of(entry):
    source = entry.target if entry.kind == "alias" else entry
    bits = [f"DerivedLeaves::{r[2:]}" for r in source.leaves] if source.kind == "initialiser" else []
    if source.kind == "initialiser" and source.pushes:
        bits.append("DerivedLeaves::x87")
    return " | ".join(bits) if bits else "0"


def result_of(entry):
    source = entry.target if entry.kind == "alias" else entry
    if source.kind != "initialiser":
        return "none"
    return "regs" if source.leaves else "x87" if source.pushes else "none"


def source_text(entries, table_name):
    """The host functions, their store lists and the table the tests walk."""
    out = [f"// Generated from {table_name}; do not edit.",
           '#include "guest/xapi/derived_constants.h"', '#include "runtime/vavodo.h"', "", "namespace {"]
    for e in entries.values():
        if e.kind != "initialiser":
            continue
        rows = ", ".join(f"{{0x{s.dest:08X}u, DerivedOp::{OP_ENUM[s.op]}, 0x{s.a:08X}u, 0x{(s.b or 0):08X}u}}"
                         for s in e.stores)
        out.append(f"constexpr DerivedStore k_{e.address:08X}[] = {{{rows}}};")
    out += ["}  // namespace", ""]
    for e in entries.values():
        if e.kind == "return":
            out.append(f"void {e.name}() {{ vavodo_ret(); }}")
            continue
        source = e.target if e.kind == "alias" else e
        out.append(f"void {e.name}() {{ run_derived_stores(k_{source.address:08X}, "
                   f"{len(source.stores)}, {leaves_of(e)}); vavodo_ret(); }}")
    out += ["", "namespace {", "constexpr DerivedEntry kEntries[] = {"]
    for e in entries.values():
        kind = {"initialiser": "DerivedEntryKind::initialiser", "alias": "DerivedEntryKind::alias",
                "return": "DerivedEntryKind::only_return"}[e.kind]
        if e.kind == "return":
            out.append(f"    {{0x{e.address:08X}u, {kind}, 0, nullptr, 0, 0}},")
        else:
            source = e.target if e.kind == "alias" else e
            out.append(f"    {{0x{e.address:08X}u, {kind}, 0x{source.address:08X}u, k_{source.address:08X}, "
                       f"{len(source.stores)}, {leaves_of(e)}}},")
    out += ["};", "}  // namespace", "",
            "const DerivedEntry* derived_constant_entries() { return kEntries; }",
            f"size_t derived_constant_entry_count() {{ return {len(entries)}; }}"]
    return "\n".join(out) + "\n"
