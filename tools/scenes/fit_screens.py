#!/usr/bin/env python3
"""Puts the screen-fitting pieces into the puzzle's hand-authored scenes and UI templates.

Run from the repository root after adding a level or tutorial scene, or a template with a canvas:
    python3 tools/scenes/fit_screens.py

What it does, and nothing else (every file keeps its own indentation; running it twice changes
nothing):
  * each scene listed in SCENES gets an object "ScreenFitting" with ScreenManager (9:16: the play
    area is letterboxed on taller phones and pillarboxed on tablets and landscape windows) and
    ViewController, right after its cameras; a scene without a camera tagged "BackgroundCamera"
    gets one that fills the bars with the main camera's background colour;
  * every Canvas of those scenes and of the templates in TEMPLATES scales with the "expand" rule
    (scaleMode 2): the whole 1080 x 1920 reference layout stays on screen whatever its shape.

The menus, settings, end, level-completed and quiz scenes are written by make_menus.py, which
has the same pieces built in.
"""
import json
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCENES_DIR = ROOT / "assets" / "scenes"
PREFABS = ROOT / "assets" / "resources" / "Prefabs"

SCENES = ["TutorialDrag", "TutorialRotate", "TutorialCharges",
          "Level01", "Level02", "Level03", "Level04", "Level05"]
TEMPLATES = ["Hud/PuzzleHud", "Round/RoundHud", "Round/TimeOver", "LevelCompleted/LevelCompletedScreen",
             "Quiz/QuizScreen", "Hints/Level01", "Hints/Level02", "Hints/Level03", "Hints/Level04",
             "Hints/Level05"]

EXPAND = 2


def indent_of(text):
    m = re.search(r"\n( +)\"", text)
    return len(m.group(1)) if m else 4


def save(path, data, indent):
    path.write_text(json.dumps(data, indent=indent, ensure_ascii=False) + "\n")


def walk(obj):
    yield obj
    for child in obj.get("children", []):
        yield from walk(child)


def expand_canvases(objects):
    changed = False
    for root in objects:
        for obj in walk(root):
            for comp in obj.get("components", []):
                if comp.get("type") == "Canvas" and comp.get("scaleMode") != EXPAND:
                    comp["scaleMode"] = EXPAND
                    comp.pop("matchWidthOrHeight", None)
                    changed = True
    return changed


def camera_of(objects, tag):
    for obj in objects:
        if obj.get("tag") == tag:
            return obj
    return None


def fit_scene(name):
    path = SCENES_DIR / f"{name}.json"
    text = path.read_text()
    scene = json.loads(text)
    objects = scene["objects"]
    changed = expand_canvases(objects)
    main = camera_of(objects, "MainCamera")
    if main is None:
        raise SystemExit(f"{path}: no camera tagged MainCamera")
    if camera_of(objects, "BackgroundCamera") is None:
        cam = next(c for c in main["components"] if c.get("type") == "Camera")
        background = {"name": "Background Camera", "tag": "BackgroundCamera",
                      "position": main.get("position", [0, 0, -10]),
                      "components": [{"type": "Camera", "orthographicSize": cam.get("orthographicSize", 8),
                                      "backgroundColor": cam.get("backgroundColor", "#16254a"), "depth": -1,
                                      "cullingMask": 0}]}
        objects.insert(objects.index(main), background)
        changed = True
    if not any(o.get("name") == "ScreenFitting" for o in objects):
        last_camera = max(objects.index(main), objects.index(camera_of(objects, "BackgroundCamera")))
        objects.insert(last_camera + 1, {"name": "ScreenFitting", "components": [
            {"type": "ScreenManager", "width": 9, "height": 16}, {"type": "ViewController"}]})
        changed = True
    if changed:
        save(path, scene, indent_of(text))
        print("fitted", path.relative_to(ROOT))


def fit_template(name):
    path = PREFABS / f"{name}.json"
    text = path.read_text()
    data = json.loads(text)
    if expand_canvases([data]):
        save(path, data, indent_of(text))
        print("fitted", path.relative_to(ROOT))


if __name__ == "__main__":
    for scene_name in SCENES:
        fit_scene(scene_name)
    for template_name in TEMPLATES:
        fit_template(template_name)
