#!/usr/bin/env python3
"""Draws the agent's tray and menu icons as PNG files (no libraries beyond the standard one).

    titleIcon.png  the program icon: a dark-blue device key with a white "V" and a keyhole
    exitIcon.png   the exit entry: a red disc with a white power symbol

Run it after changing a shape; the PNG files are kept in the repository beside it.
"""
import math
import os
import struct
import sys
import zlib

SIZE = 64
SAMPLES = 4  # supersampling per axis, for smooth edges


def write_png(path, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter type none
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def in_round_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return math.hypot(x - cx, y - cy) <= r


def render(layers):
    """layers: list of (colour, inside(x, y)) painted in order, later ones on top."""
    pixels = []
    for j in range(SIZE):
        row = []
        for i in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sj in range(SAMPLES):
                for si in range(SAMPLES):
                    x = i + (si + 0.5) / SAMPLES
                    y = j + (sj + 0.5) / SAMPLES
                    colour = None
                    for c, inside in layers:
                        if inside(x, y):
                            colour = c
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1.0
            n = SAMPLES * SAMPLES
            a = acc[3] / n
            if acc[3] > 0:
                rgb = tuple(int(round(acc[k] / acc[3])) for k in range(3))
            else:
                rgb = (0, 0, 0)
            row.append(rgb + (int(round(a * 255)),))
        pixels.append(row)
    return pixels


def title_icon():
    blue = (32, 78, 140)
    rim = (18, 44, 82)
    white = (245, 247, 250)
    connector = (170, 178, 190)
    return render([
        # USB connector on top, then the key body with a darker rim
        (connector, lambda x, y: 22 <= x <= 42 and 3 <= y <= 14),
        (rim, lambda x, y: 27 <= x <= 30 and 6 <= y <= 9 or 34 <= x <= 37 and 6 <= y <= 9),
        (rim, lambda x, y: in_round_rect(x, y, 8, 12, 56, 62, 10)),
        (blue, lambda x, y: in_round_rect(x, y, 10.5, 14.5, 53.5, 59.5, 8)),
        # the "V"
        (white, lambda x, y: seg_dist(x, y, 20, 22, 32, 48) <= 3.6 or seg_dist(x, y, 44, 22, 32, 48) <= 3.6),
    ])


def exit_icon():
    red = (196, 43, 43)
    rim = (130, 24, 24)
    white = (250, 250, 250)
    cx = cy = 32.0

    def ring(x, y):
        d = math.hypot(x - cx, y - cy)
        if not (12.5 <= d <= 17.5):
            return False
        angle = math.degrees(math.atan2(x - cx, cy - y))  # 0 = straight up
        return abs(angle) >= 38

    return render([
        (rim, lambda x, y: math.hypot(x - cx, y - cy) <= 30),
        (red, lambda x, y: math.hypot(x - cx, y - cy) <= 27.5),
        (white, ring),
        (white, lambda x, y: seg_dist(x, y, cx, 12, cx, 30) <= 2.8),
    ])


def main():
    out = os.path.dirname(os.path.abspath(__file__)) if len(sys.argv) < 2 else sys.argv[1]
    write_png(os.path.join(out, "titleIcon.png"), title_icon())
    write_png(os.path.join(out, "exitIcon.png"), exit_icon())


if __name__ == "__main__":
    main()
