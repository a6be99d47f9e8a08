#!/usr/bin/env python3
"""Measures a row of the recognised prompt pictures (mods/hud/prompt_cells.inc)
from the game's own picture.

Run the game with VAVODO_TEX_DUMP naming a folder and the Xbox prompts (the
overlay's "Button prompts" set to Xbox, so no picture is changed), show the
picture, and pass its dump ("%08X_%ux%u_f%02X.bmp", 32-bit, rows from the
top) with the row's name:

    scripts/prompt_cells.py DUMP.bmp NAME            prints the measured row
    scripts/prompt_cells.py DUMP.bmp NAME --write    puts it into the table

A cell holds the means of alpha, red, green and blue over its pixels, in this
order, each rounded to the nearest whole number (the rule the recognition
compares with); cells in rows from the top, cells from the left.
"""
import argparse
import os
import re
import struct
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
TABLE = os.path.join(ROOT, "mods", "hud", "prompt_cells.inc")
ROW = re.compile(r'^\{"(?P<name>[a-z0-9_]+)", (?P<w>\d+), (?P<h>\d+), (?P<g>\d+), (?P<m>[01]), \{.*\}\},$')


class Refused(Exception):
    pass


def read_bmp(data):
    """The pixels (a list of 0xAARRGGBB, rows from the top) and the size of a
    32-bit BMP."""
    if len(data) < 54 or data[0:2] != b"BM":
        raise Refused("not a BMP")
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    if bits != 32:
        raise Refused("%d bits per pixel, not 32" % bits)
    rows = abs(height)
    if width < 1 or rows < 1 or offset + width * rows * 4 > len(data):
        raise Refused("a size of %d x %d that the file does not hold" % (width, height))
    pixels = []
    for r in range(rows):
        file_row = r if height < 0 else rows - 1 - r
        at = offset + file_row * width * 4
        pixels.extend(struct.unpack_from("<%dI" % width, data, at))
    return pixels, width, rows


def table_rows(text):
    """{name: (width, height, grid)} of the table's rows."""
    rows = {}
    for line in text.splitlines():
        m = ROW.match(line)
        if m:
            rows[m.group("name")] = (int(m.group("w")), int(m.group("h")), int(m.group("g")))
    return rows


def measure(pixels, width, height, grid):
    """The cells' bytes: alpha, red, green, blue per cell."""
    cw, ch = width // grid, height // grid
    n = cw * ch
    cells = []
    for cy in range(grid):
        for cx in range(grid):
            sums = [0, 0, 0, 0]
            for y in range(cy * ch, (cy + 1) * ch):
                for v in pixels[y * width + cx * cw:y * width + (cx + 1) * cw]:
                    sums[0] += v >> 24
                    sums[1] += (v >> 16) & 0xFF
                    sums[2] += (v >> 8) & 0xFF
                    sums[3] += v & 0xFF
            cells.extend((s * 2 + n) // (2 * n) for s in sums)
    return cells


def row_text(name, width, height, grid, cells):
    return '{"%s", %d, %d, %d, 1, {%s}},' % (name, width, height, grid, ", ".join(str(c) for c in cells))


def measured_row(bmp_bytes, name, table_text):
    rows = table_rows(table_text)
    if name not in rows:
        raise Refused("no row %s in the table (rows: %s)" % (name, ", ".join(sorted(rows))))
    width, height, grid = rows[name]
    pixels, w, h = read_bmp(bmp_bytes)
    if (w, h) != (width, height):
        raise Refused("the picture is %d x %d, the row %s wants %d x %d" % (w, h, name, width, height))
    return row_text(name, width, height, grid, measure(pixels, width, height, grid))


def replace_row(table_text, name, row):
    out = []
    for line in table_text.splitlines(keepends=True):
        m = ROW.match(line.rstrip("\n"))
        out.append(row + "\n" if m and m.group("name") == name else line)
    return "".join(out)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("dump", help="the texture dump of the game's picture (32-bit BMP)")
    parser.add_argument("name", help="the row: loadl2, loadl3, loadl4, lit_square, lit_cross, lit_triangle, l2_pressed")
    parser.add_argument("--write", action="store_true", help="replace the row in the table")
    parser.add_argument("--table", default=TABLE, help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    with open(args.table, encoding="utf-8") as f:
        table = f.read()
    with open(args.dump, "rb") as f:
        data = f.read()
    try:
        row = measured_row(data, args.name, table)
    except Refused as e:
        print("prompt_cells: %s: %s" % (args.dump, e), file=sys.stderr)
        return 1
    if args.write:
        with open(args.table + ".tmp", "w", encoding="utf-8") as f:
            f.write(replace_row(table, args.name, row))
        os.replace(args.table + ".tmp", args.table)
    else:
        print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
