#!/usr/bin/env python3
"""Draws the program's icon (resource 2000) and its logo (PNG resource 2001):
two overlapping photographs, the front one with a sun over green hills.
The drawing and file writing are the installer's icon helpers.

usage: make_icons.py ICON.ico LOGO.png
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "installer"))
from make_icons import icon, png, render, rounded_rect  # noqa: E402

FRAME = (245, 245, 245)
BACK = (64, 120, 190)
SKY = (140, 200, 250)
HILL = (70, 160, 80)
SUN = (255, 200, 40)
LOGO_SIZE = 128


def circle(cx, cy, r):
    return lambda u, v: (u - cx) ** 2 + (v - cy) ** 2 <= r * r


def layers():
    photo_back = rounded_rect(0.06, 0.08, 0.66, 0.62, 0.05)
    frame = rounded_rect(0.30, 0.34, 0.94, 0.92, 0.05)
    sky = rounded_rect(0.35, 0.39, 0.89, 0.87, 0.02)
    hill = circle(0.55, 1.20, 0.45)
    hill2 = circle(0.90, 1.15, 0.35)
    return [
        (photo_back, BACK),
        (frame, FRAME),
        (sky, SKY),
        (circle(0.76, 0.52, 0.07), SUN),
        (lambda u, v: sky(u, v) and (hill(u, v) or hill2(u, v)), HILL),
    ]


if __name__ == "__main__":
    icon(sys.argv[1], layers())
    with open(sys.argv[2], "wb") as f:
        f.write(png(render(LOGO_SIZE, layers())))
