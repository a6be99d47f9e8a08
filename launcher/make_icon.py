#!/usr/bin/env python3
"""Writes the launcher's icon: 16, 32 and 48 pixel pictures of a gate."""
import struct
import sys


def picture(n):
    rows = []
    for y in range(n):
        row = []
        for x in range(n):
            u, v = (x + 0.5) / n, (y + 0.5) / n
            # A dark disc with a light arch (the gate) inside.
            dx, dy = u - 0.5, v - 0.5
            inside = dx * dx + dy * dy <= 0.23
            arch = 0.28 <= u <= 0.72 and v >= 0.3 and ((u - 0.5) ** 2 + (v - 0.45) ** 2 >= 0.012 or v < 0.45)
            door = 0.4 <= u <= 0.6 and v >= 0.5
            if not inside:
                row.append((0, 0, 0, 0))
            elif arch and not door:
                row.append((0xE8, 0xD8, 0xB0, 0xFF))  # B, G, R, A
            else:
                row.append((0x40, 0x20, 0x18, 0xFF))
        rows.append(row)
    return rows


def bmp_entry(n):
    px = picture(n)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    data = b"".join(bytes(c) for row in reversed(px) for c in row)
    mask_row = (n + 31) // 32 * 4
    mask = bytes(mask_row * n)
    return header + data + mask


def main(out):
    sizes = [16, 32, 48]
    images = [bmp_entry(n) for n in sizes]
    head = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    entries = b""
    for n, img in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(out, "wb") as f:
        f.write(head + entries + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
