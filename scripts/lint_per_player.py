#!/usr/bin/env python3
"""Per-player lint of the co-op and versus code.

In mods/coop, mods/versus, mods/coop_combat and mods/coop_hud:
  - every non-const `static` variable (file-level or function-local) is
    declared through COOP_PP, or carries the comment `// not per player` on
    its line;
  - COOP_PP and COOP_PP_GLOBAL appear only in .cpp files, outside inline
    functions and templates (one definition, one place in the section).

Usage: lint_per_player.py [ROOT]   (ROOT: the source tree, default: this
script's parent folder). Exit 0 when clean, 1 with one line per finding.
"""
import os
import re
import sys

AREAS = ("mods/coop", "mods/versus", "mods/coop_combat", "mods/coop_hud")
EXEMPT = "// not per player"
MACRO_USE = re.compile(r"\bCOOP_PP(_GLOBAL)?\s*\(")
STATIC = re.compile(r"\bstatic\b(?!_)")
STRING = re.compile(r'"(\\.|[^"\\])*"' + r"|'(\\.|[^'\\])*'")


def code_of(line):
    """The line without string literals and // comments."""
    line = STRING.sub('""', line)
    at = line.find("//")
    return line if at < 0 else line[:at]


def static_variable(code):
    """True when `code` declares a non-const static variable."""
    m = STATIC.search(code)
    if not m:
        return False
    rest = code[m.end():]
    head = re.split(r"[=;{]", rest, maxsplit=1)[0]
    if "(" in head:  # a function (or a function pointer: flagged below)
        if not re.search(r"\(\s*\*", head):
            return False
    words = re.findall(r"[A-Za-z_]\w*", head)
    if "constexpr" in words or "inline" in words or "operator" in words:
        return False
    if "const" in words:
        # A const object is exempt; a pointer to const is still a variable
        # unless the pointer itself is const (`const` after the last `*`).
        star = head.rfind("*")
        if star < 0 or re.search(r"\bconst\b", head[star:]):
            return False
    return True


def lint_file(path, rel, findings):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    header = rel.endswith((".h", ".hpp", ".inc"))
    stack = []  # per open brace: True inside an inline function or a template
    pending = ""  # text since the last statement end at this level
    continued = False
    for number, raw in enumerate(lines, 1):
        in_define = continued or raw.lstrip().startswith("#")
        continued = raw.rstrip().endswith("\\")
        if in_define:
            continue
        code = code_of(raw)
        inside_bad = any(stack)
        if MACRO_USE.search(code):
            if header:
                findings.append(f"{rel}:{number}: COOP_PP in a header")
            elif inside_bad or re.search(r"\b(inline|template)\b", pending):
                findings.append(f"{rel}:{number}: COOP_PP in an inline function or template")
        elif static_variable(code) and EXEMPT not in raw:
            findings.append(f"{rel}:{number}: static variable not declared through COOP_PP "
                            f"(or marked '{EXEMPT}')")
        for ch in code:
            if ch == "{":
                stack.append(bool(re.search(r"\b(inline|template)\b", pending)) or any(stack))
                pending = ""
            elif ch == "}":
                if stack:
                    stack.pop()
                pending = ""
            elif ch == ";":
                pending = ""
            else:
                pending += ch
        pending += " "


def lint(root):
    findings = []
    for area in AREAS:
        top = os.path.join(root, area)
        for folder, _, files in os.walk(top):
            for name in sorted(files):
                if name.endswith((".cpp", ".h", ".hpp", ".inc")) and name != "coop_pp.h":
                    path = os.path.join(folder, name)
                    lint_file(path, os.path.relpath(path, root).replace(os.sep, "/"), findings)
    return findings


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    findings = lint(root)
    for f in findings:
        print(f)
    print(f"per-player lint: {len(findings)} finding(s)")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
