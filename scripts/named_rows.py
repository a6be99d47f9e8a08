#!/usr/bin/env python3
"""Lists the routine names that a text gives and no ABI manifest row holds.

Every guest address a routine description names as code has a row: a built
routine, an entry inside one (`mid`, a `continuation`, an `unreached` trap
when nothing reaches it), a `data` word, an override. This check reads text
files and takes every `sub_XXXXXXXX` name in them (a `_gen` suffix names the
same address). A name is held when its address is

- a row of any kind of a dispatch.inc list (guest/, mods/, runtime/, ...),
- an entry of the derived-constant table (guest/xapi/derived_constants.tbl),
  whose rows the build generates, or an entry of the manual table;
- or the start of a static initialiser (16-byte aligned, inside the
  initialiser stretch) that no row translates: the start-up builds its stores
  from the image's bytes (guest/xapi/derived_from_image.h). An entry inside an
  initialiser (not aligned) needs its row.

Every other name is printed with the first place that gives it and how often
it is named, and the check exits 1; a malformed list exits 2. Without FILE
arguments it reads the hand-written sources of guest/, mods/ and runtime/,
comments included; a folder argument is read whole.

Usage: named_rows.py [--root ROOT] [FILE_OR_FOLDER ...]
"""
import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cmake"))
sys.path.insert(0, HERE)
import gen_dispatch_table  # noqa: E402
from static_initialisers import FIRST, LAST  # noqa: E402
from stub_calls import Manifest, source_files  # noqa: E402

NAME = re.compile(r"(?<![0-9A-Za-z_])sub_([0-9A-Fa-f]{8})(?![0-9A-Fa-f])")


def left_to_the_image(address):
    """Whether the start-up derives what `address` does from the image when
    no row translates it: an initialiser's start in the stretch."""
    return FIRST <= address <= LAST and address % 16 == 0


def text_files(arguments):
    files = []
    for path in arguments:
        if os.path.isdir(path):
            for folder, _, names in sorted(os.walk(path)):
                files += [os.path.join(folder, n) for n in sorted(names)]
        else:
            files.append(path)
    return files


def names_in(paths, root):
    """{address: [first place, count]} over the files, in file order."""
    found = {}
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                for m in NAME.finditer(line):
                    entry = found.setdefault(int(m.group(1), 16), [f"{os.path.relpath(path, root)}:{number}", 0])
                    entry[1] += 1
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(HERE, ".."))
    parser.add_argument("texts", nargs="*")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    try:
        manifest = Manifest(root)
    except (gen_dispatch_table.ListError, gen_dispatch_table.derived_constants.TableError) as e:
        print(f"FAILED: {e}")
        return 2
    held = set(manifest.by_address) | manifest.manual
    paths = text_files(args.texts) if args.texts else source_files(root)
    names = names_in(paths, root)
    missing, image = [], 0
    for address in sorted(names):
        if address in held:
            continue
        if left_to_the_image(address):
            image += 1
            continue
        missing.append(address)
        place, count = names[address]
        print(f"{place}: sub_{address:08X} has no row (named {count} time(s))")
    print(f"named rows: {len(names)} name(s) in {len(paths)} file(s), {len(names) - image - len(missing)} with a "
          f"row, {image} initialiser(s) left to the image, {len(missing)} without a row")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
