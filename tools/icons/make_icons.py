#!/usr/bin/env python3
"""Draws the application icon: a diamond trellis of light lines on the page's dark ground, one
of its cells lit in the accent colour. Writes the bundle icons into config/icons/.

Needs ImageMagick's convert (Debian package imagemagick). The icons are committed; run this only
when the artwork changes: tools/icons/make_icons.py
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "config", "icons")
CONVERT = "/usr/bin/convert"

GROUND = "#17140f"
INK = "#f0e7d7"
ACCENT = "#fd5a46"


def lattice(size):
    """ImageMagick draw primitives for a diamond lattice centred in a square of `size`: 3 x 3
    cells, or 2 x 2 where the icon is too small for nine cells to stay apart."""
    cells = 3 if size > 48 else 2
    s = size / 1024
    left, top, span = 208 * s, 208 * s, 304 * s
    cx = cy = 512 * s
    prims = []
    # The lit cell: the top cell of the lattice, a small diamond.
    step = span / cells
    lit = [(cx, top), (cx + step, top + step), (cx, top + 2 * step), (cx - step, top + step)]
    prims.append(f"fill {ACCENT} stroke none polygon " + " ".join(f"{x:.1f},{y:.1f}" for x, y in lit))
    lines = []
    for i in range(cells + 1):
        t = i / cells
        # From the upper-left edge towards the lower right, and from the lower-left edge up.
        ax, ay = left + span * t, cy - span * t
        lines.append((ax, ay, ax + span, ay + span))
        bx, by = left + span * t, cy + span * t
        lines.append((bx, by, bx + span, by - span))
    for x1, y1, x2, y2 in lines:
        prims.append(f"line {x1:.1f},{y1:.1f} {x2:.1f},{y2:.1f}")
    return prims


def draw(path, size):
    s = size / 1024
    radius = 200 * s
    inset = 64 * s
    args = [CONVERT, "-size", f"{size}x{size}", "xc:none",
            "-fill", GROUND, "-stroke", "none",
            "-draw", f"roundrectangle {inset:.1f},{inset:.1f} {size - inset:.1f},{size - inset:.1f} {radius:.1f},{radius:.1f}"]
    prims = lattice(size)
    args += ["-draw", prims[0]]
    args += ["-fill", "none", "-stroke", INK, "-strokewidth", f"{max(2.0, 34 * s):.1f}",
             "-draw", "stroke-linecap round " + " ".join(prims[1:])]
    args += ["-strip", "-define", "png:exclude-chunks=date,time", f"PNG32:{path}"]
    subprocess.run(args, check=True)


def icns(path, pngs):
    """An .icns file: the 'icns' header and one PNG entry per type code."""
    body = b""
    for code, png in pngs:
        data = open(png, "rb").read()
        body += code + struct.pack(">I", 8 + len(data)) + data
    with open(path, "wb") as out:
        out.write(b"icns" + struct.pack(">I", 8 + len(body)) + body)


def main():
    if not os.path.exists(CONVERT):
        sys.exit("make_icons: ImageMagick's convert is missing (apt-get install imagemagick)")
    os.makedirs(OUT, exist_ok=True)
    draw(os.path.join(OUT, "32x32.png"), 32)
    draw(os.path.join(OUT, "128x128.png"), 128)
    draw(os.path.join(OUT, "128x128@2x.png"), 256)
    with tempfile.TemporaryDirectory() as tmp:
        big = os.path.join(tmp, "512.png")
        draw(big, 512)
        icns(os.path.join(OUT, "icon.icns"), [
            (b"ic07", os.path.join(OUT, "128x128.png")),
            (b"ic08", os.path.join(OUT, "128x128@2x.png")),
            (b"ic09", big),
        ])
        sizes = []
        for n in (16, 32, 48, 256):
            p = os.path.join(tmp, f"{n}.png")
            draw(p, n)
            sizes.append(p)
        subprocess.run([CONVERT, *sizes, os.path.join(OUT, "icon.ico")], check=True)


if __name__ == "__main__":
    main()
