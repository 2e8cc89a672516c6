#!/usr/bin/env python3
"""Writes the two small modes: the drift docking scene and the transcription mini-game.

Run from anywhere after editing:  python3 tools/scenes/make_modes.py

Writes
  assets/sprites/modes/*.svg                     glows with their charge glyphs, DNA and RNA blocks,
                                                 the creator buttons, the docking spot
  assets/resources/Animators/Drift*.json         the drifting proteins' and docks' animations
  assets/resources/Prefabs/Drift/*.json          protein and dock templates, the docking burst
  assets/resources/Prefabs/RNA/*.json            DNA and RNA block templates, death bursts
  assets/scenes/DriftDocking.json, Transcription.json

The drifting proteins reuse the docking puzzle's key and dock pictures (assets/sprites/proteins,
drawn by tests/puzzle/round_keys/art/make_protein_pairs.py); their charge shows as a soft glow
with a "+" or "-" drawn as a path (SVG text is not drawn by the game's picture loader), red for
+ and blue for -, as in the puzzle.

Base pairing of the transcription game: the type number is the pairing. DNA A, T, G, C are types
0, 1, 2, 3, and the RNA block of the same type is the base transcribed from it: U, A, C, G. Every
block shows its letter, drawn as strokes, so the pairing never rests on colour alone.
"""
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import make_menus as menus  # noqa: E402  (the menus' shared look: buttons, texts, panels)

ROOT = pathlib.Path(__file__).resolve().parents[2]
ASSETS = ROOT / "assets"
SPRITES = ASSETS / "sprites" / "modes"
PREFABS = ASSETS / "resources" / "Prefabs"
ANIMATORS = ASSETS / "resources" / "Animators"
SCENES = ASSETS / "scenes"

RED, BLUE = "#e53935", "#1e88e5"


def write_json(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(data, indent=4) + "\n")
    print("wrote", path.relative_to(ROOT))


def write_svg(name, body, size=128, comment=""):
    SPRITES.mkdir(parents=True, exist_ok=True)
    text = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}">\n')
    if comment:
        text += f"  <!-- {comment} -->\n"
    text += body + "</svg>\n"
    (SPRITES / f"{name}.svg").write_text(text)
    print("wrote", (SPRITES / f"{name}.svg").relative_to(ROOT))


# --- Glyphs drawn as paths ---------------------------------------------------------------------

def plus_path(cx, cy, arm, bar, fill="#ffffff"):
    a, b = arm, bar / 2
    pts = [(-b, -a), (b, -a), (b, -b), (a, -b), (a, b), (b, b), (b, a), (-b, a), (-b, b), (-a, b), (-a, -b),
           (-b, -b)]
    d = "M" + " L".join(f"{cx + x:.1f} {cy + y:.1f}" for x, y in pts) + " Z"
    return f'  <path d="{d}" fill="{fill}"/>\n'


def minus_path(cx, cy, arm, bar, fill="#ffffff"):
    b = bar / 2
    d = f"M{cx - arm:.1f} {cy - b:.1f} L{cx + arm:.1f} {cy - b:.1f} L{cx + arm:.1f} {cy + b:.1f} L{cx - arm:.1f} {cy + b:.1f} Z"
    return f'  <path d="{d}" fill="{fill}"/>\n'


# Letters as strokes on a 100 x 100 cell (y down), drawn round-capped.
LETTERS = {
    "A": "M28 80 L50 20 L72 80 M36 60 L64 60",
    "T": "M26 22 L74 22 M50 22 L50 80",
    "U": "M30 20 L30 58 Q30 80 50 80 Q70 80 70 58 L70 20",
    "C": "M72 30 Q64 20 50 20 Q26 20 26 50 Q26 80 50 80 Q64 80 72 70",
    "G": "M72 30 Q64 20 50 20 Q26 20 26 50 Q26 80 50 80 Q72 80 72 58 L72 52 L52 52",
}


def letter(ch, x, y, size, width, color="#ffffff", outline=None):
    """The letter in the square (x, y, size) of the picture."""
    s = size / 100.0
    out = ""
    if outline:
        out += (f'  <path d="{LETTERS[ch]}" transform="translate({x} {y}) scale({s})" fill="none" '
                f'stroke="{outline}" stroke-width="{(width + 5) / s:.1f}" stroke-linecap="round" '
                f'stroke-linejoin="round"/>\n')
    out += (f'  <path d="{LETTERS[ch]}" transform="translate({x} {y}) scale({s})" fill="none" stroke="{color}" '
            f'stroke-width="{width / s:.1f}" stroke-linecap="round" stroke-linejoin="round"/>\n')
    return out


# --- Art: drift docking ---------------------------------------------------------------------------

def glow_svg(name, color, sign):
    body = (f'  <defs><radialGradient id="g" gradientUnits="userSpaceOnUse" cx="64" cy="64" r="64">\n'
            f'    <stop offset="0" stop-color="{color}" stop-opacity="0.95"/>\n'
            f'    <stop offset="0.45" stop-color="{color}" stop-opacity="0.55"/>\n'
            f'    <stop offset="1" stop-color="{color}" stop-opacity="0"/>\n'
            f'  </radialGradient></defs>\n'
            f'  <circle cx="64" cy="64" r="64" fill="url(#g)"/>\n'
            f'  <circle cx="64" cy="64" r="25" fill="{color}" stroke="#ffffff" stroke-width="5"/>\n')
    body += plus_path(64, 64, 15, 7) if sign > 0 else minus_path(64, 64, 15, 7)
    write_svg(name, body, comment=f"A charge glow, {'positive' if sign > 0 else 'negative'}: the glyph is a "
                                  "path, so it reads without colour.")


def drift_art():
    glow_svg("glow_plus", RED, +1)
    glow_svg("glow_minus", BLUE, -1)
    write_svg("knock", '  <circle cx="16" cy="16" r="14" fill="#ffffff"/>\n', 32, "A round puff for bursts.")


# --- Art: transcription ---------------------------------------------------------------------------

# Base colours, one per letter; every block shows its letter as well.
BASE_COLOURS = {"A": "#e76f51", "T": "#2a9d8f", "G": "#e9b949", "C": "#4d7fd1", "U": "#9b5de5"}
DARKER = {"A": "#8f3a22", "T": "#145d55", "G": "#8a6a14", "C": "#244b8a", "U": "#5a2c91"}
DNA_BASES = ["A", "T", "G", "C"]           # type numbers 0..3
RNA_BASES = ["U", "A", "C", "G"]           # the transcribed partner of each DNA type
BLOCK = 1.3                                # world size of a block picture (square)


def dna_block_svg(base):
    c, d = BASE_COLOURS[base], DARKER[base]
    body = (f'  <rect x="6" y="86" width="116" height="30" rx="10" fill="#cfd8e3" stroke="#5b6b82" stroke-width="5"/>\n'
            f'  <path d="M22 88 L22 24 Q22 12 34 12 L94 12 Q106 12 106 24 L106 88 Z" fill="{c}" stroke="{d}" '
            f'stroke-width="6" stroke-linejoin="round"/>\n'
            f'  <path d="M46 12 L64 30 L82 12" fill="none" stroke="{d}" stroke-width="5" stroke-linejoin="round"/>\n')
    body += letter(base, 34, 30, 60, 11, "#ffffff", d)
    write_svg(f"dna_{base}", body, comment=f"DNA block {base}: the strand's backbone below, the base above with "
                                           "its letter.")


def rna_block_svg(base):
    c, d = BASE_COLOURS[base], DARKER[base]
    body = (f'  <path d="M20 14 L108 14 Q116 14 116 22 L116 100 Q116 110 106 110 L82 110 L64 92 L46 110 L22 110 '
            f'Q12 110 12 100 L12 22 Q12 14 20 14 Z" fill="{c}" stroke="{d}" stroke-width="6" '
            f'stroke-linejoin="round"/>\n'
            f'  <rect x="12" y="14" width="104" height="14" rx="6" fill="#ffffff" fill-opacity="0.35"/>\n')
    body += letter(base, 32, 28, 64, 11, "#ffffff", d)
    write_svg(f"rna_{base}", body, comment=f"RNA block {base}: rounded, with its letter; the point below fits a "
                                           "DNA base.")


def creator_svg(base):
    c, d = BASE_COLOURS[base], DARKER[base]
    body = (f'  <circle cx="64" cy="64" r="58" fill="#ffffff" stroke="{c}" stroke-width="8"/>\n'
            f'  <circle cx="64" cy="64" r="46" fill="{c}"/>\n')
    body += letter(base, 36, 34, 56, 11, "#ffffff", d)
    body += (f'  <circle cx="104" cy="24" r="18" fill="#2b3a55" stroke="#ffffff" stroke-width="4"/>\n')
    body += plus_path(104, 24, 10, 5)
    write_svg(f"make_{base}", body, comment=f"Creator button: makes an RNA block {base}.")


def transcription_art():
    for b in DNA_BASES:
        dna_block_svg(b)
    for b in RNA_BASES:
        rna_block_svg(b)
        creator_svg(b)
    write_svg("dock_spot", '  <rect x="6" y="6" width="116" height="116" rx="18" fill="#ffffff" fill-opacity="0.12" '
                           'stroke="#ffd166" stroke-width="8" stroke-dasharray="18 10"/>\n',
              comment="The docking spot's frame.")
    write_svg("arrow_down", '  <path d="M44 8 L84 8 L84 64 L112 64 L64 120 L16 64 L44 64 Z" fill="#ffd166"/>\n',
              comment="Points at the docking spot.")


# --- Animators ----------------------------------------------------------------------------------

def animators():
    write_json(ANIMATORS / "DriftProtein.json", {
        "_": "A drifting protein: a correct dock pops and fades it; a discarded one slides off to its side; a "
             "wrong orientation shakes it.",
        "defaultState": "Idle",
        "states": [
            {"name": "Idle"},
            {"name": "CorrectDock", "clip": {"curves": [
                {"property": "scale", "keys": [[0, 1], [0.2, 1.25], [0.6, 1.0], [1.4, 0.05]]}]}},
            {"name": "MoveRight", "clip": {"curves": [
                {"property": "position.x", "relative": True, "keys": [[0, 0], [1.5, 7]]}]}},
            {"name": "MovelLeft", "clip": {"curves": [
                {"property": "position.x", "relative": True, "keys": [[0, 0], [1.5, -7]]}]}},
            {"name": "WrongDock", "clip": {"curves": [
                {"property": "rotation", "relative": True, "keys": [[0, 0], [0.1, 12], [0.2, -12], [0.3, 0]]}]}},
        ],
    })
    write_json(ANIMATORS / "DriftDock.json", {
        "_": "A dock of the drift docking mode: it grows in when its set starts and fades away when the set ends.",
        "defaultState": "Idle",
        "states": [
            {"name": "Idle"},
            {"name": "CreateProteinDock", "clip": {"curves": [
                {"property": "scale", "keys": [{"time": 0, "value": 0.3, "interpolation": "easeOutBack"},
                                               {"time": 0.5, "value": 1}]},
                {"property": "alpha", "keys": [[0, 0], [0.3, 1]]}]}},
            {"name": "DeleteProteinDock", "clip": {"curves": [
                {"property": "scale", "keys": [[0, 1], [0.6, 0.85]]},
                {"property": "alpha", "keys": [[0, 1], [0.6, 0]]}]}},
        ],
    })


# --- Drift docking templates ------------------------------------------------------------------------

# (name, picture slug, start rotation in quarter turns). Sets draw from all but the last.
PROTEINS = [("Actin", "actin", 1), ("Amylase", "amylase", 2), ("Collagen", "collagen", 3), ("Insulin", "insulin", 1),
            ("Kinase", "kinase", 0)]
KEY_SIZE = 2.2
DOCK_W, DOCK_TOP, DOCK_BOTTOM = 3.3, 1.47, -3.3   # the puzzle's dock picture, scaled to the key size


def drift_templates():
    for name, slug, start in PROTEINS:
        write_json(PREFABS / "Drift" / "Proteins" / f"{name}.json", {
            "comment": f"Drifting protein {name}. It starts {start} quarter turn(s) from the orientation that fits "
                       "its dock (binding face down); its glow child marks the binding face and shows the charge.",
            "id": "root",
            "name": f"Protein {name}",
            "components": [
                {"type": "Protein", "speed": 0.9, "repulsionForce": 260, "rotation": start, "name": name,
                 "glow": "glow", "redGlow": "modes/glow_plus", "blueGlow": "modes/glow_minus", "anim": "root",
                 "SpriteChild": "picture", "audioS": "root", "rightDockMusic": "DriftDockRight",
                 "wrongDockMusic": "DriftDockWrong"},
                {"type": "Animator", "controller": "DriftProtein"},
                {"type": "SoundPlayer", "clip": "DriftDockKnock", "volume": 0.8},
                {"type": "Rigidbody2D", "gravityScale": 0, "freezeRotation": True, "linearDrag": 0.5},
                {"type": "CircleCollider2D", "radius": 0.95, "bounciness": 0.2, "friction": 0.2},
            ],
            "children": [
                {"id": "picture", "name": "Picture", "rotation": 90 * start, "components": [
                    {"type": "SpriteRenderer", "sprite": f"proteins/key_{slug}", "size": [KEY_SIZE, KEY_SIZE],
                     "sortingLayer": 1, "sortingOrder": 10}],
                 "children": [
                     {"id": "glow", "name": "Glow", "position": [0, -0.62], "components": [
                         {"type": "SpriteRenderer", "sprite": "modes/glow_minus", "size": [0.8, 0.8],
                          "sortingLayer": 1, "sortingOrder": 12}]}]},
            ],
        })
        pivot_y = round(-DOCK_BOTTOM / (DOCK_TOP - DOCK_BOTTOM), 4)
        write_json(PREFABS / "Drift" / "Docks" / f"{name}.json", {
            "comment": f"Dock {name}. The root's trigger (tagged ProteinDock) covers the pocket; the first child "
                       "carries the dock logic, its picture, glow and lightning. A protein is drawn in to 2.9 and then "
                       "1.45 above the root, where it sits in the pocket.",
            "name": f"Dock {name}",
            "tag": "ProteinDock",
            "components": [
                {"type": "BoxCollider2D", "isTrigger": True, "size": [2.4, 0.9], "offset": [0, 1.9]},
            ],
            "children": [
                {"name": "Dock", "components": [
                    {"type": "ProteinDock", "rotation": 0, "name": name, "glow": "glow",
                     "redGlow": "modes/glow_plus", "blueGlow": "modes/glow_minus", "target1Height": 2.9,
                     "target2Height": 1.45, "LightningEffect": "lightning"},
                    {"type": "Animator", "controller": "DriftDock"},
                    {"type": "SpriteRenderer", "sprite": f"proteins/dock_{slug}",
                     "size": [DOCK_W, DOCK_TOP - DOCK_BOTTOM], "pivot": [0.5, pivot_y], "sortingLayer": 1,
                     "sortingOrder": 5}],
                 "children": [
                     {"id": "glow", "name": "Glow", "position": [0, 0.15], "components": [
                         {"type": "SpriteRenderer", "sprite": "modes/glow_plus", "size": [0.9, 0.9],
                          "sortingLayer": 1, "sortingOrder": 7}]},
                     {"id": "lightning", "name": "Lightning", "position": [0, 1.2], "components": [
                         {"type": "ParticleSystem", "texture": "effects/spark", "playOnStart": False,
                          "looping": False, "duration": 0.5, "rateOverTime": 0,
                          "bursts": [{"time": 0, "count": 26}, {"time": 0.15, "count": 18}], "maxParticles": 60,
                          "lifetimeMin": 0.25, "lifetimeMax": 0.6, "speedMin": 3, "speedMax": 8, "direction": 90,
                          "coneAngle": 70, "spawnRadius": 0.6, "sizeMin": 0.35, "sizeMax": 0.8,
                          "endSizeScale": 0.4, "startColor": "#fff59dff", "endColor": "#80d8ff00",
                          "sortingLayer": 2, "sortingOrder": 4}]}]},
            ],
        })
    write_json(PREFABS / "Drift" / "DockingBurst.json", {
        "comment": "The drift scene's docking burst, tagged ParticleSystem: a correct dock moves it to the protein's "
                   "glow and plays it.",
        "name": "DockingBurst",
        "tag": "ParticleSystem",
        "components": [
            {"type": "ParticleSystem", "texture": "effects/star", "playOnStart": False, "looping": False,
             "duration": 0.6, "rateOverTime": 0, "bursts": [{"time": 0, "count": 36}], "maxParticles": 50,
             "lifetimeMin": 0.5, "lifetimeMax": 1.1, "speedMin": 2, "speedMax": 5.5, "direction": 90,
             "coneAngle": 180, "spawnRadius": 0.4, "sizeMin": 0.25, "sizeMax": 0.5, "endSizeScale": 0.2,
             "startColor": "#fff3b0ff", "endColor": "#7ee8a200", "sortingLayer": 2, "sortingOrder": 3}],
    })


# --- Transcription templates -------------------------------------------------------------------------

def transcription_templates():
    for t, base in enumerate(DNA_BASES):
        write_json(PREFABS / "RNA" / "DNA" / f"{base}.json", {
            "comment": f"DNA block {base}, type {t}: it takes the RNA block {RNA_BASES[t]} (same type number).",
            "name": f"DNA {base}",
            "tag": "DNA",
            "components": [
                {"type": "DNABlock", "baseType": t, "rBody": "body"},
                {"id": "body", "type": "Rigidbody2D", "bodyType": 1},
                {"type": "BoxCollider2D", "isTrigger": True, "size": [1.0, 0.9], "offset": [0, 0.15]},
                {"type": "SpriteRenderer", "sprite": f"modes/dna_{base}", "size": [BLOCK, BLOCK], "sortingLayer": 1,
                 "sortingOrder": 4},
            ],
        })
    for t, base in enumerate(RNA_BASES):
        write_json(PREFABS / "RNA" / "RNA" / f"{base}.json", {
            "comment": f"RNA block {base}, type {t}: it docks on DNA {DNA_BASES[t]} (same type number).",
            "name": f"RNA {base}",
            "components": [
                {"type": "RNABlock", "baseType": t, "repulsionForce": 60, "dockHeight": 1.2, "collider": "shape",
                 "rBody": "body"},
                {"id": "body", "type": "Rigidbody2D", "gravityScale": 0, "linearDrag": 2.0, "angularDrag": 4.0,
                 "useAutoMass": False, "mass": 0.3},
                {"id": "shape", "type": "BoxCollider2D", "size": [1.1, 1.1], "bounciness": 0.3, "friction": 0.3},
                {"type": "SpriteRenderer", "sprite": f"modes/rna_{base}", "size": [1.2, 1.2], "sortingLayer": 1,
                 "sortingOrder": 8},
            ],
        })
        write_json(PREFABS / "RNA" / "Death" / f"{base}.json", {
            "comment": f"The burst of an RNA block {base} left alone too long.",
            "name": f"Death {base}",
            "components": [
                {"type": "ParticleSystem", "texture": "modes/knock", "playOnStart": False, "looping": False,
                 "duration": 0.4, "rateOverTime": 0, "bursts": [{"time": 0, "count": 28}], "maxParticles": 40,
                 "lifetimeMin": 0.4, "lifetimeMax": 0.9, "speedMin": 1.5, "speedMax": 4, "direction": 90,
                 "coneAngle": 180, "spawnRadius": 0.35, "sizeMin": 0.12, "sizeMax": 0.3, "endSizeScale": 0.2,
                 "startColor": BASE_COLOURS[base] + "ff", "endColor": "#ffffff00", "sortingLayer": 2,
                 "sortingOrder": 2}],
        })


# --- Scenes ---------------------------------------------------------------------------------------------

def fitting(background):
    """The menus' screen fitting, when the menu generator has it (letterbox to 9:16)."""
    return menus.fitting(background) if hasattr(menus, "fitting") else []


def header(title, line):
    return [
        menus.text("Title", title, 84, "#ffffff", True, menus.rect((0, 1), (1, 1), (0.5, 1), (0, -40), (-300, 110))),
        menus.text("Line", line, 38, "#cfe1ff", False, menus.rect((0, 1), (1, 1), (0.5, 1), (0, -150), (-80, 110)),
                   wrap=True),
    ]


def back_button(target):
    return {"name": "BackButton", "components": [
        menus.rect((0, 1), (0, 1), (0, 1), (30, -34), (210, 104)),
        {"type": "Image", "sprite": "ui/button", "sliceBorder": 34, "color": menus.SOFT},
        {"type": "Button", "onClick": [menus.call(target, "GoBack", component="BackToMenu")]}],
        "children": [menus.text("BackButton Label", "Back", 44, menus.INK, True, menus.rect((0, 0), (1, 1), pos=(0, 3)))]}


def with_id(obj_id, obj):
    obj["id"] = obj_id
    return obj


def wall(name, x, y, w, h, obj_id=None):
    obj = {"name": name, "position": [x, y], "components": [{"type": "BoxCollider2D", "size": [w, h]}]}
    if obj_id:
        obj["id"] = obj_id
    return obj


def drift_scene():
    names = [n for n, _, _ in PROTEINS]
    ui = menus.canvas([
        *header("Drift docking", "Drag the protein that fits the dock into it. Tap a protein to turn it."),
        with_id("dockName", menus.text("DockName", "", 46, "#ffd166", True,
                                       menus.rect((0, 1), (1, 1), (0.5, 1), (0, -268), (-80, 70)))),
        with_id("proteinName", menus.text("ProteinName", "", 40, "#ffffff", False,
                                          menus.rect((0, 1), (1, 1), (0.5, 1), (0, -336), (-80, 64)))),
        back_button("drift"),
    ])
    write_json(SCENES / "DriftDocking.json", {
        "comment": "The drift docking mode: sets of three proteins drift down to a dock; drag the one that fits into "
                   "it, turned the right way (a tap turns it). Reached from the title menu; Back (or Escape, or the "
                   "phone's back key) returns there.",
        "objects": [
            menus.camera("#14213d"),
            *fitting("#14213d"),
            {"name": "Backdrop", "components": [
                {"type": "SpriteRenderer", "sprite": "media/backdrop", "size": [12, 21.4], "color": "#ffffff30",
                 "sortingLayer": -2}]},
            {"id": "drift", "name": "Drift", "tag": "GameManager", "components": [
                {"type": "GameManager",
                 "proteins": [f"Prefabs/Drift/Proteins/{n}" for n in names],
                 "proteinDocks": [f"Prefabs/Drift/Docks/{n}" for n in names],
                 "proteinPositions": [[-2.75, 4.2, 0], [0, 4.6, 0], [2.75, 4.2, 0]],
                 "dockPosition": [0, -5.3, 1],
                 "InvisibleBarrier1": "barrierLeft", "InvisibleBarrier2": "barrierRight",
                 "UImanag": "names"},
                {"type": "BackToMenu"}]},
            {"id": "names", "name": "Names", "tag": "UIManager", "components": [
                {"type": "UIManager", "ProteinName": "proteinName", "ProteinDockName": "dockName"}]},
            {"template": "Prefabs/Drift/DockingBurst"},
            wall("BarrierLeft", -4.85, 0, 0.5, 30, "barrierLeft"),
            wall("BarrierRight", 4.85, 0, 0.5, 30, "barrierRight"),
            ui,
            PAUSE,
        ]})


# The pause when the app goes to the background or the window loses its focus, behind a panel
# that resumes on a tap. The back key leaves for the title menu here (BackToMenu), so it does not
# pause; while the panel is open it resumes.
PAUSE = {"template": "Prefabs/PausePanel", "overrides": {"GamePause": {"pauseOnBack": False}}}


def transcription_scene():
    spot_x, strand_y, sep = -2.4, -0.6, 1.5
    creators = []
    xs = [-3.15, -1.05, 1.05, 3.15]
    for t, base in enumerate(RNA_BASES):
        creators.append({"name": f"Make {base}", "position": [xs[t], -5.0, 0.5], "components": [
            {"id": f"make{base}", "type": "CircleCollider2D", "isTrigger": True, "radius": 0.8},
            {"type": "RNACreator", "baseType": t, "collider": f"make{base}", "createSound": f"makeSound{base}",
             "RNATemplates": [f"Prefabs/RNA/RNA/{b}" for b in RNA_BASES]},
            {"id": f"makeSound{base}", "type": "SoundPlayer", "clip": "RnaCreate", "volume": 0.6},
            {"type": "SpriteRenderer", "sprite": f"modes/make_{base}", "size": [1.6, 1.6], "sortingLayer": 0,
             "sortingOrder": 2}]})
    completed = {"id": "completed", "name": "Completed", "components": [
        menus.rect((0.5, 0.5), (0.5, 0.5), pos=(0, 60), size=(920, 700)),
        {"type": "Panel", "sprite": "ui/panel", "sliceBorder": 34, "color": "#ffffffee"}],
        "children": [
            menus.text("Completed Title", "Strand complete!", 72, menus.INK, True,
                       menus.rect((0, 1), (1, 1), (0.5, 1), (0, -40), (0, 110))),
            menus.text("Completed Line", "Your mRNA copy of the DNA template:", 38, menus.INK, False,
                       menus.rect((0, 1), (1, 1), (0.5, 1), (0, -150), (-60, 60))),
            {"name": "Completed Strand", "components": [
                menus.rect((0, 1), (1, 1), (0.5, 1), (0, -215), (-60, 270)),
                {"id": "completedText", "type": "Text", "text": "", "fontSize": 44, "color": "#2b3a55", "bold": False,
                 "hAlign": 1, "vAlign": 1}]},
            menus.button("NewStrand", "New strand", -250, [menus.call("rna", "NewStrand", component="RNAGameManager")],
                         menus.GREEN, width=560, height=124),
        ]}
    ui = menus.canvas([
        *header("Transcription", "Build an mRNA copy of the DNA template: give each DNA base its RNA partner."),
        {"name": "Progress", "components": [
            menus.rect((0, 1), (1, 1), (0.5, 1), (0, -270), (-80, 80)),
            {"id": "progress", "type": "Text", "text": "", "fontSize": 46, "color": "#ffd166", "bold": False,
             "hAlign": 1, "vAlign": 1}]},
        menus.text("Pairs", "DNA A takes U    T takes A    G takes C    C takes G", 34, "#cfe1ff", False,
                   menus.rect((0, 0), (1, 0), (0.5, 0), (0, 60), (-60, 70))),
        back_button("rna"),
        completed,
    ])
    write_json(SCENES / "Transcription.json", {
        "comment": "The transcription mini-game: a strand of ten DNA blocks; make RNA blocks with the buttons, drag or "
                   "flick each onto the DNA block at the docking spot. Reached from the title menu; Back (or Escape, "
                   "or the phone's back key) returns there.",
        "objects": [
            menus.camera("#14213d"),
            *fitting("#14213d"),
            {"name": "Backdrop", "components": [
                {"type": "SpriteRenderer", "sprite": "media/backdrop", "size": [12, 21.4], "color": "#ffffff24",
                 "sortingLayer": -2}]},
            {"id": "rna", "name": "Transcription", "tag": "GameManager", "components": [
                {"type": "RNAGameManager", "moveSpeed": 6.0, "FirstDNAIndex": 0, "DNASeparation": sep,
                 "correctDockParticles": ["burstPair", "burstStar"],
                 "deathParticles": [f"Prefabs/RNA/Death/{b}" for b in RNA_BASES],
                 "DNAContainer": "strand", "DNATypes": [f"Prefabs/RNA/DNA/{b}" for b in DNA_BASES],
                 "InitialDNAPosition": [spot_x, strand_y, 0], "strandLength": 10,
                 "DNALetters": DNA_BASES, "RNALetters": RNA_BASES,
                 "progressText": "progress", "completedPanel": "completed", "completedText": "completedText",
                 "dockSound": "dockSound", "pushSound": "pushSound", "deathSound": "deathSound",
                 "completeSound": "completeSound"},
                {"type": "BackToMenu"},
                {"id": "dockSound", "type": "SoundPlayer", "clip": "RnaDock"},
                {"id": "pushSound", "type": "SoundPlayer", "clip": "RnaPush"},
                {"id": "deathSound", "type": "SoundPlayer", "clip": "RnaFizzle", "volume": 0.7},
                {"id": "completeSound", "type": "SoundPlayer", "clip": "RnaStrandDone"}]},
            {"id": "strand", "name": "Strand", "position": [0, 0, 0]},
            {"name": "DockingSpot", "position": [spot_x, strand_y + 0.55, 0.8], "components": [
                {"type": "SpriteRenderer", "sprite": "modes/dock_spot", "size": [1.5, 2.6], "sortingLayer": 0,
                 "sortingOrder": 1}],
             "children": [{"name": "Arrow", "position": [0, 1.85], "components": [
                 {"type": "SpriteRenderer", "sprite": "modes/arrow_down", "size": [0.6, 0.6], "sortingLayer": 0,
                  "sortingOrder": 2},
                 {"type": "Animator", "controller": "DriftArrow"}]}]},
            {"id": "burstPair", "name": "Burst Pair", "position": [spot_x, strand_y + 0.8], "components": [
                {"type": "ParticleSystem", "texture": "effects/glow", "playOnStart": False, "looping": False,
                 "duration": 0.5, "rateOverTime": 0, "bursts": [{"time": 0, "count": 30}], "maxParticles": 40,
                 "lifetimeMin": 0.4, "lifetimeMax": 0.9, "speedMin": 2, "speedMax": 5, "direction": 90,
                 "coneAngle": 180, "spawnRadius": 0.3, "sizeMin": 0.2, "sizeMax": 0.45, "endSizeScale": 0.2,
                 "startColor": "#b9fbc0ff", "endColor": "#4cc9f000", "sortingLayer": 2, "sortingOrder": 3}]},
            {"id": "burstStar", "name": "Burst Star", "position": [spot_x, strand_y + 0.8], "components": [
                {"type": "ParticleSystem", "texture": "effects/star", "playOnStart": False, "looping": False,
                 "duration": 0.5, "rateOverTime": 0, "bursts": [{"time": 0, "count": 30}], "maxParticles": 40,
                 "lifetimeMin": 0.5, "lifetimeMax": 1.0, "speedMin": 2, "speedMax": 5, "direction": 90,
                 "coneAngle": 180, "spawnRadius": 0.3, "sizeMin": 0.25, "sizeMax": 0.5, "endSizeScale": 0.2,
                 "startColor": "#ffe066ff", "endColor": "#ff9f1c00", "sortingLayer": 2, "sortingOrder": 3}]},
            *creators,
            wall("Wall Left", -4.85, 0, 0.5, 20),
            wall("Wall Right", 4.85, 0, 0.5, 20),
            wall("Wall Top", 0, 5.0, 12, 0.5),
            wall("Wall Bottom", 0, -6.9, 12, 0.5),
            ui,
            PAUSE,
        ]})


def arrow_animator():
    write_json(ANIMATORS / "DriftArrow.json", {
        "_": "A pointer bobbing gently over the docking spot.",
        "defaultState": "Bob",
        "states": [{"name": "Bob", "clip": {"loop": True, "curves": [
            {"property": "position.y", "relative": True, "keys": [[0, 0], [0.5, -0.18], [1.0, 0]]}]}}],
    })


if __name__ == "__main__":
    drift_art()
    transcription_art()
    animators()
    arrow_animator()
    drift_templates()
    transcription_templates()
    drift_scene()
    transcription_scene()
