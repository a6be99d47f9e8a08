#!/usr/bin/env python3
"""The prompt pictures' cell tool: a row measured from a planted texture dump
(the committed row that prompt_pictures_test.cpp recognises the picture by),
the row put into the table, and the dumps it refuses."""
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
TOOL = os.path.join(ROOT, "scripts", "prompt_cells.py")
TABLE = os.path.join(ROOT, "mods", "hud", "prompt_cells.inc")
PLANTED = os.path.join(ROOT, "tests", "data", "hud", "prompt_cells_planted.inc")


def planted(w=32, h=32):
    px = []
    for y in range(h):
        for x in range(w):
            a, r, g, b = (x * 7 + y * 3) & 0xFF, (x * x + y) & 0xFF, (255 - x * y) & 0xFF, ((x ^ y) * 5) & 0xFF
            px.append(a << 24 | r << 16 | g << 8 | b)
    return px


def bmp(px, w, h, top_down=True, bits=32):
    """A texture dump: 54-byte header, 32-bit pixels, rows from the top."""
    rows = [px[r * w:(r + 1) * w] for r in range(h)]
    if not top_down:
        rows.reverse()
    data = b"".join(struct.pack("<%dI" % w, *row) for row in rows)
    head = bytearray(54)
    head[0:2] = b"BM"
    struct.pack_into("<IIIIiiHHI", head, 2, 54 + len(data), 0, 54, 40, w, -h if top_down else h, 1, bits, 0)
    return bytes(head) + data


def run(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)


def main():
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with open(PLANTED, encoding="utf-8") as f:
        want = [l for l in f.read().splitlines() if l.startswith("{")]
    with tempfile.TemporaryDirectory() as d:
        dump = os.path.join(d, "5A5A5A5A_32x32_f12.bmp")
        with open(dump, "wb") as f:
            f.write(bmp(planted(), 32, 32))
        got = run(dump, "lit_cross")
        check(got.returncode == 0 and got.stdout.splitlines() == want,
              "the planted dump's row is the committed one: %s" % got.stderr)
        # Rows from the bottom give the same row.
        up = os.path.join(d, "up.bmp")
        with open(up, "wb") as f:
            f.write(bmp(planted(), 32, 32, top_down=False))
        check(run(up, "lit_cross").stdout.splitlines() == want, "a bottom-up file")
        # The first cell by hand: the means over columns and rows 0 to 3, rounded.
        cells = [int(v) for v in want[0].split("{")[2].rstrip("},").split(", ")]
        block = [(x, y) for y in range(4) for x in range(4)]
        means = [round(sum(f(x, y) for x, y in block) / 16 + 1e-9) for f in (
            lambda x, y: (x * 7 + y * 3) & 0xFF, lambda x, y: (x * x + y) & 0xFF,
            lambda x, y: (255 - x * y) & 0xFF, lambda x, y: ((x ^ y) * 5) & 0xFF)]
        check(cells[:4] == means, "the first cell %s, by hand %s" % (cells[:4], means))
        check(len(cells) == 8 * 8 * 4, "64 cells of 4 bytes")

        # --write changes only the named row, marked measured.
        table = os.path.join(d, "cells.inc")
        with open(TABLE, encoding="utf-8") as f:
            before = f.read()
        with open(table, "w", encoding="utf-8") as f:
            f.write(before)
        got = run(dump, "lit_cross", "--write", "--table", table)
        with open(table, encoding="utf-8") as f:
            after = f.read()
        changed = [(a, b) for a, b in zip(before.splitlines(), after.splitlines()) if a != b]
        check(got.returncode == 0 and len(changed) == 1 and changed[0][1] == want[0],
              "--write puts the row in: %s" % changed)
        check(len(before.splitlines()) == len(after.splitlines()), "no line added or lost")

        # Refusals: another size than the row's, 24 bits, a row the table lacks.
        for what, data, name in [
            ("a 64 x 64 dump for a 32 x 32 row", bmp(planted(64, 64), 64, 64), "lit_cross"),
            ("24 bits", bmp(planted(), 32, 32, bits=24), "lit_cross"),
            ("no such row", bmp(planted(), 32, 32), "lit_circle"),
            ("not a BMP", b"XM" + bmp(planted(), 32, 32)[2:], "lit_cross"),
            ("a short file", bmp(planted(), 32, 32)[:-4], "lit_cross"),
        ]:
            bad = os.path.join(d, "bad.bmp")
            with open(bad, "wb") as f:
                f.write(data)
            got = run(bad, name)
            check(got.returncode == 1 and got.stdout == "" and "prompt_cells:" in got.stderr, "refused: " + what)
    for f in failures:
        print("FAIL:", f)
    print("prompt_cells: %d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
