#!/usr/bin/env python3
"""Draws the generated effect sprites of the docking puzzle: the rotate icon and the two bouncing
wall strips (assets/sprites/effects/). The shockwave, spark, star and glow are written by hand.

Run from the repository root:  python3 tests/puzzle/round_keys/art/make_effect_sprites.py
"""

import math
import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
EFFECTS = os.path.join(ROOT, "assets", "sprites", "effects")


def rotate_icon():
    """Three quarters of a circle ending in an arrow head, white over a dark outline."""
    cx, cy, r = 50, 50, 30
    pts = []
    for i in range(0, 41):
        a = math.radians(-60 + 270 * i / 40)
        pts.append((cx + r * math.cos(a), cy - r * math.sin(a)))
    d = "M" + " L".join(f"{x:.1f} {y:.1f}" for x, y in pts)
    a = math.radians(-60 + 270)
    ex, ey = cx + r * math.cos(a), cy - r * math.sin(a)
    tx, ty = -math.sin(a), -math.cos(a)  # counter-clockwise tangent in SVG coordinates
    nx, ny = math.cos(a), -math.sin(a)
    tip = (ex + tx * 16, ey + ty * 16)
    left = (ex + nx * 13, ey + ny * 13)
    right = (ex - nx * 13, ey - ny * 13)
    head = f"M{tip[0]:.1f} {tip[1]:.1f} L{left[0]:.1f} {left[1]:.1f} L{right[0]:.1f} {right[1]:.1f} Z"
    return f'''<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
  <!-- Rotate icon: a quarter-turn arrow shown above a key when it turns. -->
  <circle cx="50" cy="50" r="46" fill="#1b2440" fill-opacity="0.55"/>
  <path d="{d}" fill="none" stroke="#1b2440" stroke-width="15" stroke-linecap="round"/>
  <path d="{head}" fill="#1b2440" stroke="#1b2440" stroke-width="6" stroke-linejoin="round"/>
  <path d="{d}" fill="none" stroke="#ffffff" stroke-width="8" stroke-linecap="round"/>
  <path d="{head}" fill="#ffffff"/>
</svg>
'''


def membrane(length, thick, vertical):
    """A strip of cell membrane: lipid heads on both faces, their tails between."""
    parts = []
    n = int(length / 16)
    step = length / n
    w, h = (thick, length) if vertical else (length, thick)
    parts.append(f'<svg xmlns="http://www.w3.org/2000/svg" width="{w:.0f}" height="{h:.0f}" viewBox="0 0 {w:.0f} {h:.0f}">')
    parts.append('  <!-- Bouncing wall: a strip of cell membrane, lipid heads on both faces and their tails between. -->')
    parts.append(f'  <rect x="0" y="0" width="{w:.0f}" height="{h:.0f}" rx="8" fill="#24405f"/>')
    for i in range(n):
        c = step * (i + 0.5)
        for side in (0, 1):
            head = 7 if side == 0 else thick - 7
            t0 = 14 if side == 0 else thick - 14
            t1 = thick / 2 - 2 if side == 0 else thick / 2 + 2
            for dx in (-3, 3):
                if vertical:
                    parts.append(f'  <path d="M{t0:.1f} {c + dx:.1f} L{t1:.1f} {c + dx * 0.6:.1f}" stroke="#f3d9a4" '
                                 'stroke-width="2" stroke-linecap="round"/>')
                else:
                    parts.append(f'  <path d="M{c + dx:.1f} {t0:.1f} L{c + dx * 0.6:.1f} {t1:.1f}" stroke="#f3d9a4" '
                                 'stroke-width="2" stroke-linecap="round"/>')
            x, y = (head, c) if vertical else (c, head)
            parts.append(f'  <circle cx="{x:.1f}" cy="{y:.1f}" r="6.5" fill="#7fc8f8" stroke="#1b5e8c" stroke-width="1.5"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    os.makedirs(EFFECTS, exist_ok=True)
    for name, text in (("rotate_icon.svg", rotate_icon()), ("wall_vertical.svg", membrane(640, 40, True)),
                       ("wall_horizontal.svg", membrane(360, 40, False))):
        with open(os.path.join(EFFECTS, name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
