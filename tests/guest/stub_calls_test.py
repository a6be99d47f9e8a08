#!/usr/bin/env python3
"""The check of built code naming stubs: in a small planted tree, a call,
jump, address or indirect target of a stub, a trap or an address without a
row fails it, each form alone; the kit's forms on built rows, an override's
name, compared constants and return addresses pass; the allow-list explains
a line. Then the tree itself must pass."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "stub_calls.py")
sys.path.insert(0, os.path.join(ROOT, "cmake"))
import gen_dispatch_table  # noqa: E402

ROWS = {
    "guest/core/dispatch.inc":
        "VAVODO_FN  (0x00019770, sub_00019770,     routine, 4, eax, -)\n"
        "VAVODO_STUB(0x00019800, sub_00019800,     routine, 0, eax, -)\n"
        "VAVODO_STUB(0x00019810, sub_00019810,     mid,     0, none, -)\n"
        "VAVODO_STUB(0x00019820, sub_00019820,     unreached, ?, none, -)\n"
        "VAVODO_STUB(0x00019880, sub_00019880_gen, routine, 0, eax, -, mods/coop)\n"
        "VAVODO_STUB(0x00019900, sub_00019900_gen, routine, 0, eax, -, mods/coop)\n"
        "VAVODO_FN  (0x00019950, sub_00019950_gen, routine, 0, eax, -, mods/coop)\n"
        "VAVODO_FN  (0x00019960, sub_00019960_gen, routine, 0, eax, -, mods/coop)\n"
        "VAVODO_FN  (0x00019A00, sub_00019A00,     continuation, 0, none, -)\n",
    "mods/coop/dispatch.inc":
        "VAVODO_FN  (0x00019880, sub_00019880, override, 0, eax, -)\n"
        "VAVODO_STUB(0x00019900, sub_00019900, override, 0, eax, -)\n"
        "VAVODO_STUB(0x00019950, sub_00019950, override, 0, eax, -)\n"
        "VAVODO_FN  (0x00019960, sub_00019960, override, 0, eax, -)\n",
    "runtime/manual_table.cpp": "static const vavodo_entry kManual[] = {\n    {0x00019B00, 0, mk_memcpy_piece},\n};\n",
}
if "data" in gen_dispatch_table.KINDS:
    ROWS["guest/core/dispatch.inc"] += "VAVODO_STUB(0x00019C00, sub_00019C00, data, 0, none, -)\n"

# Every form that names only built rows, or names a stub without handing it on.
PASSING = """void sub_00019800();
void sub_00019000() {
    // vavodo_call(sub_00019800, 0x00019001);
    log("sub_00019800 0x00019800");
    vavodo_call(sub_00019770, 0x00019800);
    vavodo_call_args(sub_00019770, 0x00019810, {1});
    vavodo_jump(sub_00019770);
    vavodo_call(sub_00019880, 0x00019002);
    vavodo_call(sub_00019950, 0x00019003);
    vavodo_icall(0x00019770, 0x00019004);
    vavodo_icall(0x00019B00, 0x00019005);
    mk_vcall_at(g_ecx, 8, 0x00019800, 0, nullptr);
    if (vavodo_caller_ra() == 0x00019800 || 0x00019810 != g_eax || g_eax < 0x00019800) return;
    switch (rd32(g_esp)) {
    case 0x00019800: break;
    case kCase: break;
    }
    g_eax &= 0x00019820;
    o.sub_00019800();
}
enum : uint32_t { kCase = 0x00019810 };
"""
WRAP_BUILT = "void sub_00019960() { sub_00019960_gen(); }\n"
INCLUDED = '#include "guest/core/hooks.h"\nvoid f() { vavodo_icall(kHook, 0x00019006); }\n'

# (name, files, allow-list, exit, text that must appear)
CASES = [
    ("the kit's forms on built rows", {"guest/core/code.cpp": PASSING, "mods/coop/wrap.cpp": WRAP_BUILT}, "", 0,
     "0 unexplained"),
    ("a call of a stub", {"guest/core/code.cpp": "void sub_00019770() { vavodo_call(sub_00019800, 0x00019771); }\n"},
     "", 1, "guest/core/code.cpp:1: sub_00019770 names sub_00019800"),
    ("a jump into a mid stub", {"guest/core/code.cpp": "void f() {\n    vavodo_jump(sub_00019810);\n}\n"}, "", 1,
     "code.cpp:2: f names sub_00019810: sub_00019810 (mid stub"),
    ("a stub's address in a table", {"guest/core/table.h": "static const vavodo_fn kTable[] = {sub_00019800};\n"},
     "", 1, "names sub_00019800"),
    ("a stub handed to a helper", {"guest/core/code.cpp": "void f() { hud(f, sub_00019800, {0}); }\n"}, "", 1,
     "names sub_00019800"),
    ("an override wrapping its stub body",
     {"mods/coop/wrap.cpp": "void sub_00019880() { hook<1, sub_00019880_gen>(); }\n"}, "", 1,
     "sub_00019880 names sub_00019880_gen"),
    ("the forwarder of an override not built, to a stub body",
     {"guest/core/code.cpp": "void f() { vavodo_call(sub_00019900, 0x00019001); }\n"}, "", 1, "names sub_00019900"),
    ("a call in the runtime", {"runtime/code.cpp": "void g() { vavodo_call(sub_00019800, 0x00019001); }\n"}, "", 1,
     "runtime/code.cpp:1"),
    ("a stub as an indirect target", {"guest/core/code.cpp": "void f() { vavodo_icall(0x00019800u, 0x00019001); }\n"},
     "", 1, "address constant 0x00019800"),
    ("a stub's address pushed as a callback",
     {"guest/core/code.cpp": "void f() { vavodo_push32(0x00019800); }\n"}, "", 1, "address constant 0x00019800"),
    ("a stub's address as a template argument",
     {"guest/core/code.cpp": "void f() { hook<0x00019800>(); }\n"}, "", 1, "address constant 0x00019800"),
    ("a stub's address in a choice of targets",
     {"guest/core/code.cpp": "void f() { vavodo_icall(g_eax ? 0x00019770 : 0x00019810, 0x1); }\n"}, "", 1,
     "address constant 0x00019810"),
    ("a stub's address stored in a slot",
     {"guest/core/code.cpp": "void f() { wr32(g_ecx + 8, 0x00019810); }\n"}, "", 1, "address constant 0x00019810"),
    ("a host call to an address without a row",
     {"mods/coop/hook.cpp": "void f() { mk_gcall_at(0x00019B40, 0x00019001, 0, 0, nullptr); }\n"}, "", 1,
     "mk_gcall_at(0x00019B40): no row holds this address"),
    ("a guest call to an address without a row",
     {"guest/core/code.cpp": "void f() { vavodo_call_guest(0x00019B40, 0x00019001); }\n"}, "", 1, "no row holds"),
    ("a named target without a row",
     {"guest/core/code.cpp":
      "constexpr uint32_t kHook = 0x00019B40;\nvoid f() { vavodo_icall_args(kHook, 0x1, {2}); }\n"},
     "", 1, "vavodo_icall_args(0x00019B40): no row holds"),
    ("a target named in an included header",
     {"guest/core/hooks.h": "constexpr uint32_t kHook = 0x00019B40;\n", "guest/core/code.cpp": INCLUDED}, "", 1,
     "code.cpp:2: f vavodo_icall(0x00019B40): no row holds"),
    ("a jump to an unreached trap", {"guest/core/code.cpp": "void f() { vavodo_ijump(0x00019820); }\n"}, "", 1,
     "vavodo_ijump(0x00019820): sub_00019820 (unreached trap"),
    ("a call of an unreached trap", {"guest/core/code.cpp": "void f() { vavodo_call(sub_00019820, 0x1); }\n"}, "", 1,
     "names sub_00019820"),
    ("an indirect call of a continuation",
     {"guest/core/code.cpp": "void f() { vavodo_icall(0x00019A00, 0x00019001); }\n"}, "", 1,
     "not in the dispatch table"),
    ("the allow-list explains a line",
     {"guest/core/code.cpp": "void f() { vavodo_call(sub_00019800, 0x1); }\n"},
     "# address\treason\n0x00019800\tonly the later loader reaches it\n", 0,
     "allowed: 0x00019800 named 1 time(s), first at guest/core/code.cpp:1"),
    ("an allow-list line nothing needs is stale", {"guest/core/code.cpp": PASSING}, "0x00019800\treason\n", 0,
     "stale allow-list line: nothing built names 0x00019800"),
    ("an allow-list line without a reason fails", {"guest/core/code.cpp": PASSING}, "0x00019800\n", 1, "FAILED:"),
]
if "data" in gen_dispatch_table.KINDS:
    CASES += [
        ("a data word as an indirect target",
         {"guest/core/code.cpp": "void f() { vavodo_icall(0x00019C00, 0x1); }\n"}, "", 1, "is a data word"),
        ("a data word read as data", {"guest/core/code.cpp": "void f() { g_eax = rd32(0x00019C00); }\n"}, "", 0,
         "0 unexplained"),
    ]


def run(root):
    return subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)


def main():
    failures = 0
    for name, files, allow, code, wanted in CASES:
        with tempfile.TemporaryDirectory() as tree:
            for path, text in list(ROWS.items()) + list(files.items()) + [("guest/stub_calls_allow.tsv", allow)]:
                os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
                with open(os.path.join(tree, path), "w") as f:
                    f.write(text)
            result = run(tree)
            if result.returncode != code or wanted not in result.stdout:
                failures += 1
                print(f"FAILED: {name}: exit {result.returncode} (expected {code}), wanted {wanted!r}\n"
                      f"{result.stdout}{result.stderr}")
    result = run(ROOT)
    print(result.stdout, end="")
    if result.returncode != 0:
        failures += 1
        print("FAILED: the tree")
    print("stub_calls_test: " + ("ok" if not failures else f"{failures} failure(s)"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
