#!/usr/bin/env python3
"""Draws the agent's tray and menu icons as PNG files (no libraries beyond the standard one).

    titleIcon.png  the program icon: a dark-blue device key with a white "V" and a keyhole
    exitIcon.png   the exit entry: a red disc with a white power symbol

and the same program icon for the desktop's icon theme, in packaging/icons/hicolor/: an SVG
of the same shapes and PNG files in the usual sizes, so that the menu, the title bars and
the about box show one picture.

Run it after changing a shape; the files are kept in the repository.
"""
import math
import os
import struct
import sys
import zlib

SIZE = 64  # the shapes are drawn on a 64 x 64 grid and scaled to the output size
SAMPLES = 4  # supersampling per axis, for smooth edges
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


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


def render(layers, size=SIZE):
    """layers: list of (colour, inside(x, y)) painted in order, later ones on top."""
    scale = SIZE / size
    pixels = []
    for j in range(size):
        row = []
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sj in range(SAMPLES):
                for si in range(SAMPLES):
                    x = (i + (si + 0.5) / SAMPLES) * scale
                    y = (j + (sj + 0.5) / SAMPLES) * scale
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


TITLE_BLUE = (32, 78, 140)
TITLE_RIM = (18, 44, 82)
TITLE_WHITE = (245, 247, 250)
TITLE_CONNECTOR = (170, 178, 190)


def title_icon(size=SIZE):
    blue, rim, white, connector = TITLE_BLUE, TITLE_RIM, TITLE_WHITE, TITLE_CONNECTOR
    return render([
        # USB connector on top, then the key body with a darker rim
        (connector, lambda x, y: 22 <= x <= 42 and 3 <= y <= 14),
        (rim, lambda x, y: 27 <= x <= 30 and 6 <= y <= 9 or 34 <= x <= 37 and 6 <= y <= 9),
        (rim, lambda x, y: in_round_rect(x, y, 8, 12, 56, 62, 10)),
        (blue, lambda x, y: in_round_rect(x, y, 10.5, 14.5, 53.5, 59.5, 8)),
        # the "V"
        (white, lambda x, y: seg_dist(x, y, 20, 22, 32, 48) <= 3.6 or seg_dist(x, y, 44, 22, 32, 48) <= 3.6),
    ], size)


def title_icon_svg():
    """The shapes of title_icon() as SVG, on the same 64 x 64 grid."""
    def rgb(c):
        return "#%02x%02x%02x" % c
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <rect x="22" y="3" width="20" height="11" fill="{rgb(TITLE_CONNECTOR)}"/>
  <rect x="27" y="6" width="3" height="3" fill="{rgb(TITLE_RIM)}"/>
  <rect x="34" y="6" width="3" height="3" fill="{rgb(TITLE_RIM)}"/>
  <rect x="8" y="12" width="48" height="50" rx="10" fill="{rgb(TITLE_RIM)}"/>
  <rect x="10.5" y="14.5" width="43" height="45" rx="8" fill="{rgb(TITLE_BLUE)}"/>
  <path d="M20 22 L32 48 L44 22" fill="none" stroke="{rgb(TITLE_WHITE)}" stroke-width="7.2"
        stroke-linecap="round" stroke-linejoin="round"/>
</svg>
"""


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
    here = os.path.dirname(os.path.abspath(__file__))
    out = here if len(sys.argv) < 2 else sys.argv[1]
    write_png(os.path.join(out, "titleIcon.png"), title_icon())
    write_png(os.path.join(out, "exitIcon.png"), exit_icon())

    theme = os.path.join(here, "..", "..", "..", "packaging", "icons", "hicolor") if len(sys.argv) < 3 else sys.argv[2]
    for size in THEME_SIZES:
        folder = os.path.join(theme, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, "vorlen-agent.png"), title_icon(size))
    folder = os.path.join(theme, "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "vorlen-agent.svg"), "w") as f:
        f.write(title_icon_svg())


if __name__ == "__main__":
    main()
