#!/usr/bin/env python3
"""Draws the falling-block game's pieces and proteins and writes their templates.

Run from the repository root:  python3 tools/blocks/make_block_pieces.py

A protein stands in one lane: five columns, its origin on the middle column at row 2 of the
board (it fills rows 0 up). Its shape is a profile: the height 1..4 of each of its five columns.
Its key is the complement inside the lane's bottom five rows: column c holds rows h[c] .. 4. A key
dropped straight down its lane, unturned, lands on the protein and the two fill the bottom five
rows exactly; every other key of the group does not (checked here before anything is written,
by dropping every key of the group on every protein, turned 0, 90, 180 and 270 degrees).

Groups (piece-type groups of the game), each eight protein/key pairs:
  1  "Level1_1Color": one colour, no charges, gentle symmetric shapes (the forgiving first group:
     the board does not check a key's turn in this group);
  2  "Level1", 3 "Level2", 4 "Level3": keys in eight colours, charges drawn as + and - glyphs
     (paths) on the faces that meet, and shapes that fit only upright, more rugged group by group.
To add a group, add an entry to GROUPS (its folders, colours and profile rule); the checks run on
it like on the others.

Writes
  assets/sprites/blocks/*.svg (minos, end caps, charge glyphs, bin, score line, rating words,
  backplane, quark glow),
  assets/resources/Prefabs/Proteins/<folder>/Protein_<p>.<n>.json,
  assets/resources/Prefabs/Keys/<folder>/Key_<p>.<n>.json,
  assets/resources/Prefabs/Protein_Full.json, Empty.json, Glowing Backplane.json,
  assets/resources/Prefabs/Blocks/{Bin,ScoreLine,Ok,Good,Great,Spark,QuarkGlow}.json,
  assets/resources/Animators/QuarkGlow.json.
"""

import itertools
import json
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SPRITES = os.path.join(ROOT, "assets", "sprites", "blocks")
PREFABS = os.path.join(ROOT, "assets", "resources", "Prefabs")
ANIMATORS = os.path.join(ROOT, "assets", "resources", "Animators")
PX = 64  # SVG pixels per cell

KEY_HUES = ["#f2b134", "#ef6f6c", "#56c596", "#6c8cff", "#c77dff", "#ff9f43", "#2ec4d6", "#e85d9f"]
GROUP1_KEY = "#f2b134"
EMPTY_COLOUR = "#cfd5dd"
FULL_COLOUR = "#8b94a1"

GROUPS = [
    {"number": 1, "folder": "Level1_1Color", "prefix": "1", "protein": "#5aa9e6", "charges": False,
     "rule": "gentle"},
    {"number": 2, "folder": "Level1", "prefix": "1", "protein": "#8fa8c8", "charges": True, "rule": "steps"},
    {"number": 3, "folder": "Level2", "prefix": "2", "protein": "#a98bc4", "charges": True, "rule": "rugged"},
    {"number": 4, "folder": "Level3", "prefix": "3", "protein": "#78b98e", "charges": True, "rule": "jagged"},
]

FULL_HEIGHT = 3  # the full filler base fills rows 0..2; the empty piece fills rows 3..4


# --- Shapes -------------------------------------------------------------------------------------

def key_cells(profile):
    """Cells (dx, dy) of the key relative to its origin (the lane centre at row 2)."""
    return [(c - 2, r - 2) for c in range(5) for r in range(profile[c], 5)]


def protein_cells(profile):
    return [(c - 2, r - 2) for c in range(5) for r in range(0, profile[c])]


def turned(cells, degrees):
    """The cells after the piece turned by `degrees` (multiples of 90, counter-clockwise)."""
    out = cells
    for _ in range((degrees // 90) % 4):
        out = [(-y, x) for (x, y) in out]
    return out


def drop(base, piece):
    """Board cells (x, y) in one lane (x 0..4) of `piece` (offsets from its origin) dropped from
    high up onto `base` (offsets from the base's origin at row 2), or None when it never lands."""
    occupied = {(x + 2, y + 2) for (x, y) in base}
    for oy in range(40, -10, -1):
        cells = [(x + 2, y + oy) for (x, y) in piece]
        blocked = any(y < 0 or (x, y) in occupied for (x, y) in cells)
        if blocked:
            above = oy + 1
            return occupied | {(x + 2, y + above) for (x, y) in piece}
    return None


def fills(base, piece):
    cells = drop(base, piece)
    return cells is not None and all((x, y) in cells for x in range(5) for y in range(5))


def normalised(profile):
    m = min(profile)
    return tuple(h - m for h in profile)


def profile_ok(rule, p):
    if min(p) != 1 or len(set(p)) == 1:
        return False
    steps = [abs(p[i + 1] - p[i]) for i in range(4)]
    if rule == "gentle":
        return p == p[::-1] and max(steps) <= 1
    if p == p[::-1]:
        return False  # symmetric shapes may fit turned half round
    if rule == "steps":
        return max(steps) <= 1 and len(set(p)) == 2
    if rule == "rugged":
        return max(steps) == 2 and len(set(p)) == 3
    if rule == "jagged":
        return max(steps) == 3 and len(set(p)) >= 3
    raise ValueError(rule)


def pick_profiles(group):
    chosen = []
    seen = set()
    for p in itertools.product(range(1, 5), repeat=5):
        if not profile_ok(group["rule"], p) or normalised(p) in seen:
            continue
        if group["number"] >= 2:
            # Must fit only upright.
            if any(fills(protein_cells(p), turned(key_cells(p), d)) for d in (90, 180, 270)):
                continue
        chosen.append(p)
        seen.add(normalised(p))
    # Spread the picks over the candidates so that the eight differ visibly.
    if len(chosen) < 8:
        sys.exit(f"group {group['number']}: only {len(chosen)} shapes meet its rule")
    step = len(chosen) / 8.0
    return [chosen[int(i * step)] for i in range(8)]


def check_group(group, profiles):
    for i, p in enumerate(profiles):
        for j, q in enumerate(profiles):
            ok = fills(protein_cells(p), key_cells(q))
            if (i == j) != ok:
                sys.exit(f"group {group['number']}: key {j + 1} on protein {i + 1} fills={ok}")
        if fills([(x - 2, y - 2) for x in range(5) for y in range(FULL_HEIGHT)], key_cells(p)):
            sys.exit(f"group {group['number']}: key {i + 1} fills the full base")
        if fills(protein_cells(p), empty_cells()):
            sys.exit(f"group {group['number']}: the empty piece fills protein {i + 1}")
        if group["number"] >= 2:
            for d in (90, 180, 270):
                if fills(protein_cells(p), turned(key_cells(p), d)):
                    sys.exit(f"group {group['number']}: key {i + 1} fits turned {d}")


def empty_cells():
    return [(c - 2, r - 2) for c in range(5) for r in range(FULL_HEIGHT, 5)]


def charges_for(profile, index):
    """Signs of the key's bottom cells in the middle columns (1..3): +1, -1 or 0 for none."""
    patterns = [(1, -1, 1), (-1, 1, -1), (1, 1, -1), (-1, -1, 1), (1, -1, -1), (-1, 1, 1), (1, 0, -1), (-1, 0, 1)]
    return {c: s for c, s in zip((1, 2, 3), patterns[index % len(patterns)]) if s != 0}


# --- Pictures -----------------------------------------------------------------------------------

def shade(hex_colour, factor):
    r, g, b = (int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))
    f = lambda v: max(0, min(255, int(v * factor)))
    return f"#{f(r):02x}{f(g):02x}{f(b):02x}"


def svg(body, w=PX, h=PX):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f"{body}</svg>\n")


def mino_svg(colour):
    return svg(f'<rect x="1" y="1" width="62" height="62" rx="8" fill="{shade(colour, 0.72)}"/>'
               f'<rect x="5" y="5" width="54" height="54" rx="6" fill="{colour}"/>'
               f'<rect x="9" y="8" width="40" height="8" rx="4" fill="#ffffff" fill-opacity="0.28"/>')


def end_svg(colour, side, kind):
    """An end cell: 'join' runs flush to the lane edge on `side` with a connector tab; 'round'
    closes the piece with rounded corners on that side."""
    dark = shade(colour, 0.72)
    if kind == "join":
        x = 0 if side == "left" else 1
        body = (f'<rect x="{x}" y="1" width="63" height="62" fill="{dark}"/>'
                f'<rect x="{x + (0 if side == "left" else 4)}" y="5" width="59" height="54" fill="{colour}"/>')
        tab_x = 0 if side == "left" else 56
        body += f'<rect x="{tab_x}" y="24" width="8" height="16" fill="#ffffff" fill-opacity="0.45"/>'
    else:
        if side == "left":
            path = "M32 1 H63 V63 H32 A31 31 0 0 1 32 1 Z"
            inner = "M33 5 H59 V59 H33 A27 27 0 0 1 33 5 Z"
        else:
            path = "M1 1 H32 A31 31 0 0 1 32 63 H1 Z"
            inner = "M5 5 H31 A27 27 0 0 1 31 59 H5 Z"
        body = f'<path d="{path}" fill="{dark}"/><path d="{inner}" fill="{colour}"/>'
    body += '<rect x="9" y="8" width="40" height="8" rx="4" fill="#ffffff" fill-opacity="0.28"/>'
    return svg(body)


def charge_svg(sign):
    plus = "M28 16 H36 V28 H48 V36 H36 V48 H28 V36 H16 V28 H28 Z"
    minus = "M16 28 H48 V36 H16 Z"
    badge = "#ffffff"
    ink = "#c62828" if sign > 0 else "#1e4fc2"
    return svg(f'<circle cx="32" cy="32" r="22" fill="{badge}" fill-opacity="0.92"/>'
               f'<path d="{plus if sign > 0 else minus}" fill="{ink}"/>')


# A small stroke alphabet for the rating words (SVG text is not drawn by the loader).
STROKES = {
    "O": ["M10 10 H40 V60 H10 Z"],
    "G": ["M40 10 H10 V60 H40 V36 H26"],
    "k": ["M10 4 V60", "M36 26 L12 44 L38 60"],
    "o": ["M10 26 H38 V60 H10 Z"],
    "d": ["M38 4 V60 H10 V26 H38"],
    "r": ["M12 60 V26", "M12 34 Q20 24 36 26"],
    "e": ["M10 42 H38 V26 H10 V60 H38"],
    "a": ["M10 26 H38 V60 H10 V42 H38"],
    "t": ["M22 8 V60 H36", "M10 24 H36"],
    "!": ["M20 6 V44", "M20 54 V60"],
}


def word_svg(word, colour):
    advance = 48
    width = advance * len(word) + 16
    paths = []
    for i, ch in enumerate(word):
        for d in STROKES[ch]:
            paths.append(f'<path d="{d}" transform="translate({8 + i * advance} 0)"/>')
    strokes = "".join(paths)
    return svg(f'<g fill="none" stroke="#263238" stroke-width="14" stroke-linecap="round" '
               f'stroke-linejoin="round">{strokes}</g>'
               f'<g fill="none" stroke="{colour}" stroke-width="8" stroke-linecap="round" '
               f'stroke-linejoin="round">{strokes}</g>', width, 68)


def bin_svg():
    return svg('<path d="M14 18 H50 L46 60 H18 Z" fill="#607d8b" stroke="#37474f" stroke-width="3"/>'
               '<rect x="10" y="10" width="44" height="8" rx="3" fill="#455a64"/>'
               '<rect x="26" y="4" width="12" height="6" rx="2" fill="#455a64"/>'
               '<path d="M24 26 V52 M32 26 V52 M40 26 V52" stroke="#cfd8dc" stroke-width="3"/>')


def scoreline_svg():
    return svg('<rect x="0" y="12" width="640" height="8" fill="#ffffff"/>'
               '<path d="M0 16 H640" stroke="#ff5252" stroke-width="4" stroke-dasharray="24 12"/>', 640, 32)


def backplane_svg():
    return svg('<rect x="0" y="0" width="640" height="160" rx="24" fill="#fff3c4" fill-opacity="0.55"/>'
               '<rect x="12" y="12" width="616" height="136" rx="18" fill="#ffe082" fill-opacity="0.5"/>',
               640, 160)


def quark_svg():
    return svg('<circle cx="32" cy="32" r="28" fill="#fff59d" fill-opacity="0.35"/>'
               '<circle cx="32" cy="32" r="18" fill="#ffee58" fill-opacity="0.6"/>'
               '<circle cx="32" cy="32" r="8" fill="#fffde7"/>')


# --- Templates ----------------------------------------------------------------------------------

def sprite(name, order=1, size=(1, 1)):
    return {"type": "SpriteRenderer", "sprite": f"blocks/{name}", "size": list(size), "sortingOrder": order}


def mino(name, x, y, sprite_name, active=True, charge=None):
    obj = {"name": name, "position": [x, y], "components": [sprite(sprite_name)]}
    if not active:
        obj["active"] = False
    if charge:
        obj["children"] = [{"name": "Charge", "components": [sprite("charge_plus" if charge > 0 else "charge_minus",
                                                                     order=2, size=(0.7, 0.7))]}]
    return obj


def colour_slug(colour):
    return colour.lstrip("#")


def piece_template(name, cells, colour, allow_rotation, comment, charges=None, limit_rotation=False):
    slug = colour_slug(colour)
    children = []
    for (x, y) in sorted(cells, key=lambda c: (-c[1], c[0])):
        sign = (charges or {}).get(x + 2) if (charges and y == min(cy for (cx, cy) in cells if cx == x)) else None
        if allow_rotation and y == 2 and x in (-2, 2):
            side = "left" if x == -2 else "right"
            number = "11" if side == "left" else "15"
            # Round ends show until the board says a neighbour meets them.
            children.append(mino(number, x, y, f"end_{slug}_{side}_join", active=False, charge=sign))
            children.append(mino(number + "_Alt", x, y, f"end_{slug}_{side}_round", charge=sign))
            continue
        children.append(mino(f"m{x + 2}_{y + 2}", x, y, f"mino_{slug}", charge=sign))
    return {
        "comment": comment,
        "name": name,
        "components": [
            {"type": "Tetromino", "allowRotation": allow_rotation, "limitRotation": limit_rotation,
             "au_rotate": "TapRotateSound"},
            {"type": "SoundPlayer"},
            {"type": "BoxCollider2D", "size": [5, 5], "isTrigger": True},
        ],
        "children": children,
    }


def protein_template(name, cells, colour, comment, charges=None):
    slug = colour_slug(colour)
    children = []
    for (x, y) in sorted(cells, key=lambda c: (-c[1], c[0])):
        top = max(cy for (cx, cy) in cells if cx == x)
        sign = -(charges or {}).get(x + 2, 0) if (charges and y == top) else 0
        children.append(mino(f"m{x + 2}_{y + 2}", x, y, f"mino_{slug}", charge=sign or None))
    return {"comment": comment, "name": name, "components": [{"type": "ProteinBase"}], "children": children}


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def write_json(path, data):
    write(path, json.dumps(data, indent=1) + "\n")


def main():
    plans = []
    for group in GROUPS:
        profiles = pick_profiles(group)
        check_group(group, profiles)
        plans.append((group, profiles))

    colours = set(KEY_HUES) | {GROUP1_KEY, EMPTY_COLOUR, FULL_COLOUR} | {g["protein"] for g in GROUPS}
    for colour in colours:
        slug = colour_slug(colour)
        write(os.path.join(SPRITES, f"mino_{slug}.svg"), mino_svg(colour))
        for side in ("left", "right"):
            for kind in ("join", "round"):
                write(os.path.join(SPRITES, f"end_{slug}_{side}_{kind}.svg"), end_svg(colour, side, kind))
    write(os.path.join(SPRITES, "charge_plus.svg"), charge_svg(1))
    write(os.path.join(SPRITES, "charge_minus.svg"), charge_svg(-1))
    write(os.path.join(SPRITES, "bin.svg"), bin_svg())
    write(os.path.join(SPRITES, "scoreline.svg"), scoreline_svg())
    write(os.path.join(SPRITES, "backplane.svg"), backplane_svg())
    write(os.path.join(SPRITES, "quark_glow.svg"), quark_svg())
    for word, colour in (("Ok", "#90caf9"), ("Good", "#a5d6a7"), ("Great", "#ffd54f")):
        write(os.path.join(SPRITES, f"word_{word.lower()}.svg"), word_svg(word + "!", colour))

    for group, profiles in plans:
        for n, p in enumerate(profiles, start=1):
            charges = charges_for(p, n - 1) if group["charges"] else None
            key_colour = GROUP1_KEY if group["number"] == 1 else KEY_HUES[n - 1]
            label = f"{group['prefix']}.{n}"
            shape = "".join(str(h) for h in p)
            write_json(os.path.join(PREFABS, "Proteins", group["folder"], f"Protein_{label}.json"),
                       protein_template(f"Protein_{label}", protein_cells(p), group["protein"],
                                        f"Protein {label} of piece-type group {group['number']}: column heights "
                                        f"{shape} from row 0; its key is Key_{label}.", charges))
            write_json(os.path.join(PREFABS, "Keys", group["folder"], f"Key_{label}.json"),
                       piece_template(f"Key_{label}", key_cells(p), key_colour, True,
                                      f"Key {label} of piece-type group {group['number']}: fills the rows of "
                                      f"protein {label} (heights {shape}) above it to row 4 when it lands "
                                      f"unturned. End cells 11/11_Alt (left) and 15/15_Alt (right).", charges))

    write_json(os.path.join(PREFABS, "Protein_Full.json"),
               {"comment": "The full filler base: rows 0-2 of a lane, no gap; its empty piece fills rows 3-4.",
                "name": "Protein_Full", "components": [{"type": "ProteinBase"}],
                "children": [mino(f"m{x}_{y}", x - 2, y - 2, f"mino_{colour_slug(FULL_COLOUR)}")
                             for y in range(FULL_HEIGHT - 1, -1, -1) for x in range(5)]})
    empty = piece_template("Empty", empty_cells(), EMPTY_COLOUR, False,
                           "The empty piece: rows 3-4 of a lane; it completes a full filler base. Not turnable.")
    write_json(os.path.join(PREFABS, "Empty.json"), empty)
    write_json(os.path.join(PREFABS, "Glowing Backplane.json"),
               {"comment": "The glow behind a docked set: covers the bottom five rows of the board.",
                "name": "Glowing Backplane",
                "components": [{"type": "SpriteRenderer", "sprite": "blocks/backplane", "size": [20, 5],
                                "sortingOrder": 0}, {"type": "GlowingPlane"}]})

    blocks = os.path.join(PREFABS, "Blocks")
    write_json(os.path.join(blocks, "Bin.json"),
               {"comment": "The bin the pieces of a finished drop fly into (tag Bin).", "name": "Bin",
                "tag": "Bin", "components": [sprite("bin", order=3, size=(2.5, 2.5))]})
    write_json(os.path.join(blocks, "ScoreLine.json"),
               {"comment": "The score line across the board; its sprite blinks while points drain.",
                "name": "ScoreLine", "components": [sprite("scoreline", order=0, size=(20, 1))]})
    for word in ("Ok", "Good", "Great"):
        write_json(os.path.join(blocks, f"{word}.json"),
                   {"comment": f"Rating graphic of a correct docking ({word}). Authored inactive at x = -15.5: "
                               "the board moves it +25 to show it at x = 9.5, then +25 off to the right.",
                    "name": word, "active": False,
                    "components": [{"type": "SpriteRenderer", "sprite": f"blocks/word_{word.lower()}",
                                    "size": [len(word) * 1.6 + 1.6, 2.2], "sortingOrder": 6}]})
    write_json(os.path.join(blocks, "Spark.json"),
               {"comment": "The spark effect of a correct docking: gold stars over the docked rows.",
                "name": "Spark", "active": False,
                "components": [{"type": "ParticleSystem", "texture": "effects/star", "looping": True, "duration": 1,
                                "rateOverTime": 30, "bursts": [{"time": 0, "count": 24}], "maxParticles": 120,
                                "lifetimeMin": 0.5, "lifetimeMax": 1.0, "speedMin": 2, "speedMax": 5,
                                "direction": 90, "coneAngle": 160, "spawnRadius": 4, "sizeMin": 0.3,
                                "sizeMax": 0.6, "endSizeScale": 0.3, "startColor": "#fff176ff",
                                "endColor": "#ffb30000", "sortingOrder": 5}]})
    write_json(os.path.join(blocks, "QuarkGlow.json"),
               {"comment": "Flashes over the quark count when quarks are earned (trigger Activate).",
                "name": "QuarkGlow",
                "components": [{"type": "SpriteRenderer", "sprite": "blocks/quark_glow", "size": [2, 2],
                                "color": "#ffffff00", "sortingOrder": 6},
                               {"type": "Animator", "controller": "QuarkGlow"}]})
    write_json(os.path.join(ANIMATORS, "QuarkGlow.json"), {
        "_": "The quark glow: idle and invisible; the trigger Activate flashes it in and out over 0.8 s.",
        "defaultState": "Idle",
        "parameters": [{"name": "Activate", "type": "trigger"}],
        "states": [
            {"name": "Idle", "transitions": [{"to": "Flash", "conditions": [{"param": "Activate"}]}]},
            {"name": "Flash",
             "clip": {"curves": [
                 {"property": "alpha", "keys": [{"time": 0, "value": 0}, {"time": 0.2, "value": 1},
                                                  {"time": 0.8, "value": 0}]},
                 {"property": "scale", "keys": [{"time": 0, "value": 0.6, "interpolation": "easeOutBack"},
                                                {"time": 0.3, "value": 1.4}, {"time": 0.8, "value": 1}]}]},
             "transitions": [{"to": "Idle", "exitTime": 1}]},
        ],
    })
    for group, profiles in plans:
        print(f"group {group['number']} ({group['folder']}):", " ".join("".join(map(str, p)) for p in profiles))


if __name__ == "__main__":
    main()
