#!/usr/bin/env python3
"""Draws packrun's two class icons (large 107, small 108): a closed box with
a blue lid and a white arrow pointing into it. Each icon file holds 256 (PNG),
128, 64, 48, 32, 24 and 16 pixel images at 32 bits per pixel.

usage: make_icons.py LARGE.ico SMALL.ico
"""
import struct
import sys
import zlib

SIZES = (256, 128, 64, 48, 32, 24, 16)
BODY = (37, 49, 63)
LID = (64, 120, 190)
ARROW = (255, 255, 255)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(u, v):
        if u < x0 or u > x1 or v < y0 or v > y1:
            return False
        cx = min(max(u, x0 + r), x1 - r)
        cy = min(max(v, y0 + r), y1 - r)
        return (u - cx) ** 2 + (v - cy) ** 2 <= r * r
    return inside


def triangle(a, b, c):
    def side(p, q, u, v):
        return (q[0] - p[0]) * (v - p[1]) - (q[1] - p[1]) * (u - p[0])

    def inside(u, v):
        s1, s2, s3 = side(a, b, u, v), side(b, c, u, v), side(c, a, u, v)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return inside


def shapes(bold):
    w = 0.08 if bold else 0.06
    shaft = rounded_rect(0.5 - w, 0.36, 0.5 + w, 0.64, 0.01)
    head = triangle((0.5 - 2.6 * w, 0.60), (0.5 + 2.6 * w, 0.60), (0.5, 0.84))
    return [
        (rounded_rect(0.12, 0.28, 0.88, 0.92, 0.08), BODY),
        (rounded_rect(0.06, 0.14, 0.94, 0.34, 0.05), LID),
        (lambda u, v: shaft(u, v) or head(u, v), ARROW),
    ]


def render(size, layers):
    """RGBA rows of `size` pixels drawn from `layers`, a list of (inside, colour)
    with the topmost last; each pixel averages a grid of samples."""
    n = 4 if size >= 128 else 8  # samples per axis; small sizes need more
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    u = (x + (sx + 0.5) / n) / size
                    v = (y + (sy + 0.5) / n) / size
                    for inside, colour in reversed(layers):
                        if inside(u, v):
                            acc[0] += colour[0]
                            acc[1] += colour[1]
                            acc[2] += colour[2]
                            acc[3] += 255
                            break
            k = n * n
            covered = acc[3] // 255
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((acc[0] // covered, acc[1] // covered, acc[2] // covered, acc[3] // k))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def icon(path, layers):
    images = [png(render(s, layers)) if s == 256 else dib(render(s, layers)) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    icon(sys.argv[1], shapes(bold=False))
    icon(sys.argv[2], shapes(bold=True))
