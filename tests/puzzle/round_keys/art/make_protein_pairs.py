#!/usr/bin/env python3
"""Draws the docking puzzle's eight key/dock pairs and writes their templates.

Run from the repository root:  python3 tests/puzzle/round_keys/art/make_protein_pairs.py

Writes
  assets/sprites/proteins/key_<slug>.svg, dock_<slug>.svg, dock_<slug>_outline.svg,
  assets/sprites/proteins/charge_plus.svg, charge_minus.svg, site_plus.svg, site_minus.svg,
  assets/resources/Prefabs/Keys/<Name>.json (+ Keys/Gravity/<Name>.json),
  assets/resources/Prefabs/Docks/<Name>.json,
and checks, before writing anything, that each dock's charge sites are fully met by exactly one
quarter turn of its own key and by no turn of any other key (searching every placement). A site is
a box, narrow along the dock's face and tall across it, so a right key resting a little above its
place still docks while the layouts and turns stay apart.

Geometry, in world units, of a key drawn with its binding face down ("canonical"):
  * the binding face runs from x = -0.7 to 0.7 at y = -0.7 + g(x), g the pair's profile (a lobe,
    a notch, a step...); the rest of the outline is a rounded, lumpy blob;
  * three binding charge points sit on that face at x = -0.55, 0, 0.55; the other faces carry
    decoy points (two on the top, one on each side), so no other face can meet three sites;
  * the dock's top follows the same profile at y = T + g(x), so the key's lobe drops into the
    dock's notch, and its three sites sit where the binding points land when the key is docked;
    the snap point is the key's centre then, (0, T + 0.7).
The template's root is turned by nothing; its "Shape" child is turned by -r, r the pair's fitting
turn, so the key fits when the root has turned r (the spawner's random quarter turns and the
player's taps turn the root).

Charge display: every sign is drawn upright, so a turned key's "-" never reads as "|". A key point shows its own charge; a dock site shows the dock's own charge, the
opposite of the key charge it accepts (dockCharges holds the accepted key charge), so a key's "+"
lands on a dock's "-": opposite charges attract.
"""

import json
import math
import os
import random
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
SPRITES = os.path.join(ROOT, "assets", "sprites", "proteins")
PREFABS = os.path.join(ROOT, "assets", "resources", "Prefabs")

HALF_FACE = 0.84         # the binding face runs over |x| <= HALF_FACE
# Site layouts along the face. The gaps differ by more than twice the contact reach, so a key
# turned half round (its points in mirrored order) cannot meet all three sites at once.
LAYOUT_A = (-0.8, -0.3, 0.8)
LAYOUT_B = (-0.8, 0.3, 0.8)
SITE_RADIUS = 0.16       # dock site trigger: half its width along the face
# ...and half its height. A site reaches well above the dock's surface, so a right key that comes
# to rest on the rim a little above its place (its lobe on a shoulder) still meets its sites; along
# the face the reach stays tight, which is what tells the layouts and the half turns apart.
SITE_HALF_HEIGHT = 0.44
POINT_RADIUS = 0.08      # key charge point trigger
CONTACT = SITE_RADIUS + POINT_RADIUS   # reach along the face (x in the dock's frame)
REACH_Y = SITE_HALF_HEIGHT + POINT_RADIUS  # reach across it
GLYPH_INSET = 0.16       # glyph centres sit this far inside their piece
GLYPH_SIZE = 0.28
DOCK_TOP = 0.66          # T: the dock's top at the face ends, in the dock's frame
SNAP_Y = DOCK_TOP + HALF_FACE
KEY_SPRITE = 2.4         # sprite size, world units (square)
# The dock's picture: 3.6 wide, from 1.6 above its origin to 3.6 below (a rising dock reaches the
# bottom of a portrait screen 16 units tall), so its pivot sits off the picture's centre.
DOCK_SPRITE_W, DOCK_SPRITE_TOP, DOCK_SPRITE_BOTTOM = 3.6, 1.6, -3.6
DOCK_SPRITE_SIZE = [DOCK_SPRITE_W, DOCK_SPRITE_TOP - DOCK_SPRITE_BOTTOM]
DOCK_PIVOT = [0.5, round(-DOCK_SPRITE_BOTTOM / (DOCK_SPRITE_TOP - DOCK_SPRITE_BOTTOM), 4)]
SVG_SCALE = 80.0         # SVG pixels per world unit (key sprites 192 px, dock sprites 288 px)

PLUS, MINUS = 1, -1


def bump(x, c, w):
    d = (x - c) / w
    return math.cos(d * math.pi / 2) ** 2 if abs(d) < 1 else 0.0


def window(x, a, b, edge=0.12):
    """1 inside [a, b], easing to 0 over `edge` outside."""
    if x < a - edge or x > b + edge:
        return 0.0
    if x < a:
        return math.sin((x - (a - edge)) / edge * math.pi / 2) ** 2
    if x > b:
        return math.cos((x - b) / edge * math.pi / 2) ** 2
    return 1.0


PROFILES = {
    "lobe": lambda x: -0.26 * bump(x, 0.0, 0.36),
    "twin lobes": lambda x: -0.24 * (bump(x, -0.5, 0.26) + bump(x, 0.5, 0.26)),
    "notch": lambda x: 0.24 * bump(x, 0.0, 0.36),
    "step": lambda x: -0.22 * window(x, -0.7, -0.12, 0.14),
    "belly": lambda x: -0.19 * max(0.0, 1 - (x / HALF_FACE) ** 2),
    "lobe left": lambda x: -0.26 * bump(x, -0.45, 0.31),
    "lobe right": lambda x: -0.26 * bump(x, 0.45, 0.31),
    "twin notches": lambda x: 0.22 * (bump(x, -0.43, 0.24) + bump(x, 0.43, 0.24)),
}

# name, matching id, fitting turn (degrees), site layout, accepted key charges at the layout's x,
# profile, colours (light, mid, dark). Patterns differ within a layout, and a key turned half round
# shows its pattern reversed on the other layout, so no B dock has the reverse of an A dock's
# pattern (and the other way round).
PAIRS = [
    ("Amylase", 1, 0, LAYOUT_A, (PLUS, MINUS, PLUS), "lobe", ("#ffd36e", "#e89a1c", "#8a5200")),
    ("Trypsin", 2, 90, LAYOUT_B, (PLUS, PLUS, MINUS), "twin lobes", ("#9fe59a", "#3fae4a", "#1d5e24")),
    ("Lysozyme", 3, 180, LAYOUT_A, (PLUS, PLUS, MINUS), "notch", ("#ffadc8", "#e0557f", "#7d1c3e")),
    ("Kinase", 4, 270, LAYOUT_B, (MINUS, MINUS, PLUS), "step", ("#b9c6ff", "#5d72e6", "#25307a")),
    ("Insulin", 5, 0, LAYOUT_B, (PLUS, PLUS, PLUS), "belly", ("#8ff0e4", "#1fb5a3", "#0b5a52")),
    ("Ferritin", 6, 90, LAYOUT_A, (MINUS, PLUS, MINUS), "lobe left", ("#ffc09a", "#ee7a3a", "#7a3410")),
    ("Collagen", 7, 180, LAYOUT_B, (MINUS, MINUS, MINUS), "lobe right", ("#e3b8ff", "#a35ee0", "#4d1f7a")),
    ("Actin", 8, 270, LAYOUT_A, (MINUS, MINUS, PLUS), "twin notches", ("#f3f59a", "#bfc234", "#5d5f0e")),
]

DOCK_COLOURS = ("#c9d6ea", "#7f93b5", "#34445f")


def rot(p, deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return (p[0] * c - p[1] * s, p[0] * s + p[1] * c)


def r4(v):
    return round(v, 4)


# --- Key outline ---------------------------------------------------------------------------------

def superellipse(theta, a=1.0, n=4.0):
    c, s = abs(math.cos(theta)), abs(math.sin(theta))
    return a / ((c ** n + s ** n) ** (1.0 / n))


def key_outline(profile, seed, samples=160):
    """Closed outline, counter-clockwise, canonical frame: the binding face from the bottom-left
    corner to the bottom-right one, then a lumpy rounded square back round the top. Each key has
    its own roundness, ripples and two or three lumps or dents."""
    rng = random.Random(seed)
    n = rng.uniform(2.6, 5.0)
    a = HALF_FACE * 2 ** (1.0 / n)  # the corners of the face lie on the curve
    harmonics = [(k, rng.uniform(0.01, 0.04), rng.uniform(0, 2 * math.pi)) for k in (3, 4, 5, 7)]
    lumps = [(rng.uniform(0.12, 0.88), rng.choice((1, 1, -0.6)) * rng.uniform(0.07, 0.17), rng.uniform(0.05, 0.11))
             for _ in range(rng.choice((2, 3)))]
    start, end = -math.pi / 4, math.pi * 5 / 4
    pts = []
    face = int(samples * 0.3)
    for i in range(face):
        x = -HALF_FACE + 2 * HALF_FACE * i / face
        pts.append((x, -HALF_FACE + profile(x)))
    arc = samples - face
    for i in range(arc + 1):
        u = i / arc
        theta = start + (end - start) * u
        w = math.sin(u * math.pi) ** 2
        r = superellipse(theta, a, n)
        wobble = sum(amp * math.sin(k * theta + ph) for k, amp, ph in harmonics)
        lump = sum(h * math.exp(-((u - c) / width) ** 2) for c, h, width in lumps)
        r = min(r * (1 + w * (wobble + lump)), 1.16)
        pts.append((r * math.cos(theta), r * math.sin(theta)))
    pts.pop()  # the arc ends on the face's first point
    return pts


def ray_hit(outline, origin, direction):
    """The farthest crossing of the outline by the ray from `origin` along `direction`."""
    ox, oy = origin
    dx, dy = direction
    best = None
    n = len(outline)
    for i in range(n):
        ax, ay = outline[i]
        bx, by = outline[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        den = dx * ey - dy * ex
        if abs(den) < 1e-12:
            continue
        t = ((ax - ox) * ey - (ay - oy) * ex) / den
        u = ((ax - ox) * dy - (ay - oy) * dx) / den
        if 0 <= u <= 1 and t > 0 and (best is None or t > best):
            best = t
    return (ox + dx * best, oy + dy * best)


FACES = {"top": ((0, 1), (1, 0)), "left": ((-1, 0), (0, 1)), "right": ((1, 0), (0, 1))}


def surface_point(outline, face, along):
    (nx, ny), (tx, ty) = FACES[face]
    return ray_hit(outline, (tx * along, ty * along), (nx, ny)), (-nx, -ny)


def binding_points(outline, layout, binding):
    """(surface point, inward normal, charge, face) of the three binding charge points."""
    return [(ray_hit(outline, (x, 0.0), (0, -1)), (0.0, 1.0), q, "binding") for x, q in zip(layout, binding)]


def decoy_options(outline, binding_pts, seed):
    """Candidate decoy sets, at most one point on each of the other three faces, in a seeded
    order. A decoy keeps clear of every other point by more than a site's reach for two."""
    rng = random.Random(seed * 7919 + 17)
    offsets = (None, -0.45, 0.0, 0.45)
    options = []
    for top in offsets:
        for left in offsets:
            for right in offsets:
                points = []
                for face, along in (("top", top), ("left", left), ("right", right)):
                    if along is None:
                        continue
                    surface, normal = surface_point(outline, face, along)
                    points.append((surface, normal, rng.choice((PLUS, MINUS)), face))
                fixed = [p for p, _, _, _ in binding_pts]
                decoys = [p for p, _, _, _ in points]
                clear = all(math.dist(d, o) > 2 * CONTACT + 0.02 for i, d in enumerate(decoys)
                            for o in fixed + decoys[i + 1:])
                if clear:
                    options.append(points)
    rng.shuffle(options)
    # Prefer the richest sets: a decoy on every face, then two, then one.
    options.sort(key=lambda points: -len(points))
    return options


# --- Dock outline --------------------------------------------------------------------------------

WALL_IN, WALL_OUT, BASE = 1.22, 1.74, -3.45


def dock_outline(profile, seed, samples=60):
    """Counter-clockwise outline of the dock in its own frame: a cup whose floor is the binding
    profile, between two shoulders, over a tall base whose sides ripple like a protein's."""
    rng = random.Random(seed * 13 + 3)
    ripples = [(rng.uniform(0.03, 0.07), rng.uniform(2.0, 3.2), rng.uniform(0, 2 * math.pi)) for _ in range(2)]

    def side(y):
        return WALL_OUT + sum(a * math.sin(k * y + ph) for a, k, ph in ripples)

    pts = []
    wall_top = DOCK_TOP + 0.46
    for i in range(9):
        x = -side(BASE) + 2 * side(BASE) * i / 8
        pts.append((x, BASE - 0.07 * math.cos(x / WALL_OUT * math.pi / 2)))
    wall = [BASE + (wall_top - 0.24 - BASE) * i / 10 for i in range(1, 10)]
    for y in wall:
        pts.append((side(y), y))
    cx, rx = (WALL_OUT + WALL_IN) / 2, (WALL_OUT - WALL_IN) / 2
    pts.append((WALL_OUT, wall_top - 0.24))
    for i in range(1, 6):
        a = math.pi * i / 6
        pts.append((cx + rx * math.cos(a), wall_top - 0.24 + 0.24 * math.sin(a)))
    pts.append((WALL_IN, wall_top - 0.24))
    pts.append((WALL_IN - 0.07, DOCK_TOP + 0.07))
    pts.append((HALF_FACE + 0.17, DOCK_TOP))
    for i in range(samples + 1):
        x = HALF_FACE - 2 * HALF_FACE * i / samples
        pts.append((x, DOCK_TOP + profile(x)))
    pts.append((-HALF_FACE - 0.17, DOCK_TOP))
    pts.append((-WALL_IN + 0.07, DOCK_TOP + 0.07))
    pts.append((-WALL_IN, wall_top - 0.24))
    for i in range(1, 6):
        a = math.pi * i / 6
        pts.append((-cx + rx * math.cos(a), wall_top - 0.24 + 0.24 * math.sin(a)))
    pts.append((-WALL_OUT, wall_top - 0.24))
    for y in reversed(wall):
        pts.append((-side(y), y))
    return pts


def dock_sites(profile, layout):
    return [((x, DOCK_TOP + profile(x)), (0.0, -1.0)) for x in layout]


# --- The fit check -------------------------------------------------------------------------------

def contacts_at(points, sites, shift):
    """Charge contacts that count for a key placed with `shift`: every (point, site) pair in
    reach whose charge is the one the site accepts (two points in one site both count)."""
    n = 0
    for (px, py), q in points:
        for (sx, sy), want in sites:
            if abs(px + shift[0] - sx) < CONTACT and abs(py + shift[1] - sy) < REACH_Y and q == want:
                n += 1
    return n


def best_contacts(points, sites):
    """Most counting contacts over every placement (the held key passes through the dock, so
    every placement counts): searched around each alignment of a point with a site, on a grid
    finer than the contact reach."""
    best, where = 0, None
    steps = [i * CONTACT / 4 for i in range(-4, 5)]
    ysteps = [i * REACH_Y / 4 for i in range(-4, 5)]
    for (px, py), _ in points:
        for (sx, sy), _ in sites:
            for ox in steps:
                for oy in ysteps:
                    shift = (sx - px + ox, sy - py + oy)
                    n = contacts_at(points, sites, shift)
                    if n > best:
                        best, where = n, shift
    return best, where


def fit_failures(name, turn, points, docks, own):
    """What is wrong with one key against every dock: it must meet all sites of its own dock at
    its own turn, and never all sites otherwise. `points` are in the template root's frame."""
    failures = []
    for di, (dname, sites) in enumerate(docks):
        for r in (0, 90, 180, 270):
            turned = [(rot(p, r), q) for p, q in points]
            n, _ = best_contacts(turned, sites)
            fits = n >= len(sites)
            should = di == own and r == turn
            if fits != should:
                failures.append(f"{name} turned {r} on dock {dname}: {n} contacts")
    return failures


# --- SVG -----------------------------------------------------------------------------------------

def path_d(pts, scale=SVG_SCALE):
    out = []
    for i, (x, y) in enumerate(pts):
        out.append(("M" if i == 0 else "L") + f"{x * scale:.1f} {-y * scale:.1f}")
    return " ".join(out) + " Z"


def key_svg(name, outline, colours, seed):
    light, mid, dark = colours
    rng = random.Random(seed * 31 + 5)
    half = KEY_SPRITE * SVG_SCALE / 2
    inner = [(x * 0.82, y * 0.82) for x, y in outline]
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{2 * half:.0f}" height="{2 * half:.0f}" '
        f'viewBox="{-half:.0f} {-half:.0f} {2 * half:.0f} {2 * half:.0f}">',
        f"  <!-- {name}: a protein key drawn with its binding face down. -->",
        "  <defs>",
        '    <radialGradient id="body" gradientUnits="userSpaceOnUse" cx="-18" cy="-22" r="92" fx="-26" fy="-32">',
        f'      <stop offset="0" stop-color="{light}"/>',
        f'      <stop offset="0.62" stop-color="{mid}"/>',
        f'      <stop offset="1" stop-color="{dark}"/>',
        "    </radialGradient>",
        "  </defs>",
        f'  <path d="{path_d(outline)}" fill="url(#body)" stroke="{dark}" stroke-width="4" stroke-linejoin="round"/>',
        f'  <path d="{path_d(inner)}" fill="none" stroke="{light}" stroke-opacity="0.35" stroke-width="3"/>',
    ]
    # Secondary structure: two helices (coils) and a sheet arrow, kept well inside the outline.
    for _ in range(2):
        cx, cy = rng.uniform(-26, 26), rng.uniform(-20, 30)
        ang = rng.uniform(0, 180)
        coil = []
        for i in range(25):
            t = i / 24
            xr, yr = rot((-24 + 48 * t, 6 * math.sin(t * math.pi * 6)), ang)
            coil.append(f"{'M' if i == 0 else 'L'}{cx + xr:.1f} {cy + yr:.1f}")
        parts.append(f'  <path d="{" ".join(coil)}" fill="none" stroke="{dark}" stroke-opacity="0.55" '
                     'stroke-width="4.5" stroke-linecap="round" stroke-linejoin="round"/>')
    ax, ay, aang = rng.uniform(-22, 22), rng.uniform(-30, -5), rng.uniform(-30, 30)
    arrow = [rot(p, aang) for p in [(-21, -4.5), (8, -4.5), (8, -11), (22, 0), (8, 11), (8, 4.5), (-21, 4.5)]]
    parts.append('  <path d="' + " ".join(f"{'M' if i == 0 else 'L'}{ax + x:.1f} {ay + y:.1f}"
                                          for i, (x, y) in enumerate(arrow)) +
                 f' Z" fill="{light}" fill-opacity="0.55" stroke="{dark}" stroke-opacity="0.4" stroke-width="2"/>')
    parts.append('  <ellipse cx="-28" cy="-34" rx="20" ry="11" fill="#ffffff" fill-opacity="0.35" '
                 'transform="rotate(-25 -28 -34)"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def dock_svg(name, outline, outline_only=False):
    light, mid, dark = DOCK_COLOURS
    w, h = DOCK_SPRITE_W * SVG_SCALE, (DOCK_SPRITE_TOP - DOCK_SPRITE_BOTTOM) * SVG_SCALE
    head = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w:.0f}" height="{h:.0f}" '
            f'viewBox="{-w / 2:.0f} {-DOCK_SPRITE_TOP * SVG_SCALE:.0f} {w:.0f} {h:.0f}">')
    d = path_d(outline)
    if outline_only:
        return "\n".join([
            head,
            f"  <!-- {name} dock outline: the glow the repulsion animation fades in and out. -->",
            f'  <path d="{d}" fill="none" stroke="#ff6b4a" stroke-width="10" stroke-linejoin="round" stroke-opacity="0.9"/>',
            f'  <path d="{d}" fill="none" stroke="#ffd0b0" stroke-width="3" stroke-linejoin="round"/>',
            "</svg>",
        ]) + "\n"
    top = -(DOCK_TOP + 0.3) * SVG_SCALE
    parts = [
        head,
        f"  <!-- {name} dock: a receptor whose pocket floor fits the key's binding face. -->",
        "  <defs>",
        f'    <linearGradient id="body" gradientUnits="userSpaceOnUse" x1="0" y1="{top:.0f}" x2="0" y2="{-BASE * SVG_SCALE:.0f}">',
        f'      <stop offset="0" stop-color="{light}"/>',
        f'      <stop offset="0.5" stop-color="{mid}"/>',
        f'      <stop offset="1" stop-color="{dark}"/>',
        "    </linearGradient>",
        f'    <linearGradient id="pocket" gradientUnits="userSpaceOnUse" x1="0" y1="{top:.0f}" x2="0" y2="{top + 50:.0f}">',
        '      <stop offset="0" stop-color="#fff4c2" stop-opacity="0.9"/>',
        '      <stop offset="1" stop-color="#fff4c2" stop-opacity="0"/>',
        "    </linearGradient>",
        "  </defs>",
        f'  <path d="{d}" fill="url(#body)" stroke="{dark}" stroke-width="5" stroke-linejoin="round"/>',
    ]
    # A glowing band just under the pocket floor shows where the key goes.
    floor = [(x, y) for x, y in outline if abs(x) <= HALF_FACE + 1e-6 and y <= DOCK_TOP + 0.3]
    band = floor + [(x, y - 0.34) for x, y in reversed(floor)]
    parts.append(f'  <path d="{path_d(band)}" fill="url(#pocket)"/>')
    # Membrane-like stripes in the base.
    for k in range(8):
        y = 30 + k * 26
        w = 0.9 * WALL_OUT * SVG_SCALE
        parts.append(f'  <path d="M{-w:.0f} {y} C {-w / 2:.0f} {y - 9} {w / 2:.0f} {y + 9} {w:.0f} {y}" fill="none" '
                     f'stroke="{dark}" stroke-opacity="0.35" stroke-width="5" stroke-linecap="round"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def cross_path(cx, cy, arm, width):
    a, w = arm, width / 2
    pts = [(-w, -a), (w, -a), (w, -w), (a, -w), (a, w), (w, w), (w, a), (-w, a), (-w, w), (-a, w), (-a, -w),
           (-w, -w)]
    return "M" + " L".join(f"{cx + x:.1f} {cy + y:.1f}" for x, y in pts) + " Z"


def bar_path(cx, cy, arm, width):
    a, w = arm, width / 2
    return f"M{cx - a:.1f} {cy - w:.1f} L{cx + a:.1f} {cy - w:.1f} L{cx + a:.1f} {cy + w:.1f} L{cx - a:.1f} {cy + w:.1f} Z"


def glyph_svg(charge, site):
    red, blue = ("#e53935", "#8e1212"), ("#1e88e5", "#0b3d80")
    fill, edge = red if charge > 0 else blue
    glyph = cross_path(50, 50, 26, 13) if charge > 0 else bar_path(50, 50, 26, 13)
    what = ("dock site, the dock's own " if site else "key charge point, ") + ("positive" if charge > 0 else "negative")
    if site:
        body = (f'  <circle cx="50" cy="50" r="42" fill="#ffffff" fill-opacity="0.85" stroke="{fill}" stroke-width="9"/>\n'
                f'  <path d="{glyph}" fill="{fill}"/>')
    else:
        body = (f'  <circle cx="50" cy="50" r="44" fill="{fill}" stroke="{edge}" stroke-width="6"/>\n'
                f'  <path d="{glyph}" fill="#ffffff"/>')
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">\n'
            f"  <!-- {what} charge: the glyph is a path, so it reads without colour. -->\n{body}\n</svg>\n")


# --- Collider outlines ---------------------------------------------------------------------------
# Box2D's broad phase pays for every convex piece, so the solid colliders are coarse: a key is its
# outline's convex hull cut down to eight corners (one piece); a dock keeps its cup shape in a
# handful of corners.

def triangle_area(a, b, c):
    return abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2


def simplify(points, count):
    """Drops the corner that spans the least area until `count` remain (closed outline)."""
    pts = list(points)
    while len(pts) > count:
        areas = [triangle_area(pts[i - 1], pts[i], pts[(i + 1) % len(pts)]) for i in range(len(pts))]
        del pts[areas.index(min(areas))]
    return pts


def convex_hull(points):
    pts = sorted(set(points))

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


# --- Templates -----------------------------------------------------------------------------------

def fmt(value, indent=0):
    """JSON with objects broken over lines and short lists kept on one line."""
    pad = "    " * indent
    if isinstance(value, dict):
        if not value:
            return "{}"
        inner = [f'{pad}    {json.dumps(k)}: {fmt(v, indent + 1)}' for k, v in value.items()]
        return "{\n" + ",\n".join(inner) + "\n" + pad + "}"
    if isinstance(value, list):
        if all(not isinstance(v, (dict, list)) for v in value) or all(
                isinstance(v, list) and all(not isinstance(x, (dict, list)) for x in v) for v in value):
            return json.dumps(value)
        inner = [pad + "    " + fmt(v, indent + 1) for v in value]
        return "[\n" + ",\n".join(inner) + "\n" + pad + "]"
    return json.dumps(value)


def key_template(name, ident, turn, outline, points, slug):
    hull = simplify(convex_hull(outline), 8)
    collider = [[r4(x), r4(y)] for x, y in (rot(p, -turn) for p in hull)]
    charges = []
    for i, ((sx, sy), (nx, ny), q, face) in enumerate(points):
        gx, gy = sx + nx * GLYPH_INSET, sy + ny * GLYPH_INSET
        charges.append({
            "name": f"Charge{i + 1}",
            "comment": f"{face} face, {'+' if q > 0 else '-'}",
            "position": [r4(gx), r4(gy)],
            "components": [
                {"type": "CircleCollider2D", "isTrigger": True, "radius": POINT_RADIUS,
                 "offset": [r4(sx - gx), r4(sy - gy)]},
                {"type": "ProteinTrigger", "charge": q},
                # Upright: the sign stays "+" or "-" to read whatever the key's turn.
                {"type": "SpriteRenderer", "sprite": "proteins/charge_" + ("plus" if q > 0 else "minus"),
                 "size": [GLYPH_SIZE, GLYPH_SIZE], "upright": True, "sortingLayer": 1, "sortingOrder": 12},
            ],
        })
    return {
        "comment": (f"Key {name} (matching id {ident}). It fits its dock turned {turn} degrees: the Shape child "
                    f"is turned by {-turn} so that the root's turn brings the binding face down. Charge points are "
                    "great-grandchildren of the root (Shape / Charges / ChargeN)."),
        "name": f"Key {name}",
        "tag": "CurrentProtein",
        "components": [
            {"type": "ProteinPuzzle", "speed": 20},
            {"type": "Rigidbody2D", "gravityScale": 0, "freezeRotation": True, "linearDrag": 1.5,
             "angularDrag": 5},
            {"type": "PolygonCollider2D", "points": collider, "bounciness": 0.3, "friction": 0.2},
            {"type": "Selectable", "onSelected": [{"target": "info", "op": "SendSelectedKey"}]},
            {"type": "Draggable"},
            {"type": "RBodySwitcher"},
            {"type": "Animator", "controller": "KeyQuarterTurn"},
            {"type": "RotateSnap", "id": "rotate"},
            {"type": "TapGesture", "requiredTapCount": 2, "maximumDuration": 0.3,
             "onTap": [{"target": "rotate", "op": "RotateThis90Degree"},
                       {"target": "info", "op": "SendRotatedKey"}]},
            # Reports this key's selections and quarter turns to the round's research record.
            {"type": "InfoTouchDB", "id": "info"},
            {"type": "ShowRotateIcon", "rotateGraphicIcon": "Prefabs/Effects/RotateIcon", "offset": 1.15,
             "DelayToDestroy": 0.6},
            {"type": "MakeDarkerSprite", "spriteRenderer": "sprite", "startColor": "#ffffff",
             "endColor": "#3a3a3a", "duration": 1},
        ],
        "children": [
            {"name": "Marker", "components": [
                {"type": "CircleCollider2D", "isTrigger": True, "radius": 0.25},
                {"type": "CheckToPoint", "proteinKeyMatchingID": ident}]},
            {"name": "Shape", "rotation": -turn, "components": [
                {"type": "SpriteRenderer", "id": "sprite", "sprite": f"proteins/key_{slug}",
                 "size": [KEY_SPRITE, KEY_SPRITE], "sortingLayer": 1, "sortingOrder": 10}],
             "children": [{"name": "Charges", "children": charges}]},
        ],
    }


def gravity_key_template(name):
    return {
        "comment": f"Key {name} for gravity levels: the same key, falling when let go.",
        "template": f"Prefabs/Keys/{name}",
        "overrides": {"Rigidbody2D": {"gravityScale": 1}},
    }


def dock_template(name, ident, outline, sites, binding, slug):
    site_objects = []
    for i, (((sx, sy), (nx, ny)), q) in enumerate(zip(sites, binding)):
        gx, gy = sx + nx * GLYPH_INSET, sy + ny * GLYPH_INSET
        own = -q
        site_objects.append({
            "name": f"Site{i + 1}",
            "comment": f"accepts a key {'+' if q > 0 else '-'}; shows the dock's own {'+' if own > 0 else '-'}",
            "position": [r4(gx), r4(gy)],
            "components": [
                {"type": "BoxCollider2D", "isTrigger": True, "size": [2 * SITE_RADIUS, 2 * SITE_HALF_HEIGHT],
                 "offset": [r4(sx - gx), r4(sy - gy)]},
                {"type": "DockTrigger", "siteId": i, "parent": "dock"},
                {"type": "SpriteRenderer", "sprite": "proteins/site_" + ("plus" if own > 0 else "minus"),
                 "size": [GLYPH_SIZE, GLYPH_SIZE], "upright": True, "sortingLayer": 1, "sortingOrder": 3},
            ],
        })
    collider = [[r4(x), r4(y)] for x, y in simplify(outline, 18)]
    # The 3D reveal's model of the docked pair, when the reveal's templates have one.
    model = f"Prefabs/Models3D/{name}"
    reveal = ([{"type": "HintOnDock3Danimation", "model3dDocked": model}]
              if os.path.exists(os.path.join(PREFABS, "Models3D", f"{name}.json")) else [])
    return {
        "comment": (f"Dock {name} (matching id {ident}): its first child carries the dock. dockCharges holds the "
                    "key charge each site accepts; the site glyphs show the dock's own, opposite charge."),
        "name": f"Dock {name}",
        "children": [{
            "name": "Dock",
            "components": [
                {"type": "DockingLogicPuzzle", "id": "dock", "CheckPointSnap": "snap", "dockCharges": list(binding),
                 "Play3Danimation": True, "SpeedPerfectDockAnim": 5},
                {"type": "SpriteRenderer", "sprite": f"proteins/dock_{slug}", "size": DOCK_SPRITE_SIZE,
                 "pivot": DOCK_PIVOT,
                 "sortingLayer": 1, "sortingOrder": 0},
                {"type": "PolygonCollider2D", "points": collider, "friction": 0.3},
                {"type": "CircleCollider2D", "isTrigger": True, "usedByEffector": True, "radius": 2.1,
                 "offset": [0, DOCK_TOP]},
                {"type": "PointEffector2D", "forceMagnitude": 3, "forceMode": 2, "distanceScale": 1},
                {"type": "RepulsionController", "DisableTouchOnCollision": False, "RepulsionForceCustom": True,
                 "UsePointEffector": True},
                {"type": "RepulsionPush", "stopDelayRepulsion": False},
                {"type": "ShockwaveParticle", "ShockwaveEffectTemplate": "Prefabs/Effects/Shockwave"},
                {"type": "BadScoreLogic", "BADDockingScorePercentage": 10},
                {"type": "RepulsionEffect", "Outline": "outline"},
                {"type": "WinControllerEffect", "winningShockwaveParticle": "Prefabs/Effects/WinBurst",
                 "PointToParentEffect": "snap"},
            ] + reveal,
            "children": [
                {"id": "outline", "name": "Outline", "components": [
                    {"type": "SpriteRenderer", "sprite": f"proteins/dock_{slug}_outline",
                     "size": DOCK_SPRITE_SIZE, "pivot": DOCK_PIVOT, "color": "#ffffff00", "sortingLayer": 1,
                     "sortingOrder": 1},
                    {"type": "Animator", "controller": "DockOutline"}]},
                {"name": "Sites", "children": site_objects},
                {"name": "Sensor", "position": [0, r4(SNAP_Y)], "components": [
                    {"type": "BoxCollider2D", "isTrigger": True, "size": [1.4, 1.6]},
                    {"type": "CheckPoint", "proteinDockMatchingID": ident}]},
                {"id": "snap", "name": "Snap", "position": [0, r4(SNAP_Y)]},
            ],
        }],
    }


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    docks = []
    for name, ident, turn, layout, binding, profile_name, colours in PAIRS:
        sites = dock_sites(PROFILES[profile_name], layout)
        docks.append((name, [(site, q) for (site, _), q in zip(sites, binding)]))

    art = []
    for index, (name, ident, turn, layout, binding, profile_name, colours) in enumerate(PAIRS):
        profile = PROFILES[profile_name]
        seed = 1000 + index
        outline = key_outline(profile, seed)
        binding_pts = binding_points(outline, layout, binding)
        chosen, last = None, None
        for decoys in decoy_options(outline, binding_pts, seed):
            points = binding_pts + decoys
            root = [(rot(p, -turn), q) for p, _, q, _ in points]
            last = fit_failures(name, turn, root, docks, index)
            if not last:
                chosen = points
                break
        if chosen is None:
            print(f"no decoy placement lets {name} fit only its own dock at its own turn:\n  " + "\n  ".join(last))
            return 1
        art.append((name, ident, turn, layout, binding, outline, chosen, dock_sites(profile, layout),
                    dock_outline(profile, seed), colours, seed))

    for name, ident, turn, layout, binding, outline, points, sites, dout, colours, seed in art:
        slug = name.lower()
        write(os.path.join(SPRITES, f"key_{slug}.svg"), key_svg(name, outline, colours, seed))
        write(os.path.join(SPRITES, f"dock_{slug}.svg"), dock_svg(name, dout))
        write(os.path.join(SPRITES, f"dock_{slug}_outline.svg"), dock_svg(name, dout, outline_only=True))
        write(os.path.join(PREFABS, "Keys", f"{name}.json"),
              fmt(key_template(name, ident, turn, outline, points, slug)) + "\n")
        write(os.path.join(PREFABS, "Keys", "Gravity", f"{name}.json"), fmt(gravity_key_template(name)) + "\n")
        write(os.path.join(PREFABS, "Docks", f"{name}.json"),
              fmt(dock_template(name, ident, dout, sites, binding, slug)) + "\n")
    for charge, label in ((PLUS, "plus"), (MINUS, "minus")):
        write(os.path.join(SPRITES, f"charge_{label}.svg"), glyph_svg(charge, site=False))
        write(os.path.join(SPRITES, f"site_{label}.svg"), glyph_svg(charge, site=True))
    print(f"{len(art)} pairs written; each dock is met by its own key at one quarter turn only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
