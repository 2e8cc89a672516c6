#!/usr/bin/python3
"""Writes the falling-block game's 16 drug cards from tools/drugs/drug_cards.json:

- assets/sprites/drugs/<id>.svg: the molecule's skeletal formula, laid out and drawn by RDKit with
  every atom letter as a filled path (the game's SVG loader draws paths, not <text>);
- assets/resources/Prefabs/DrugCards/Drug_<NN>.json: the card as a UI template (name, formula,
  structure, the riddle it answers, what it is and what it binds to), which the level scene shows
  when level NN is solved and the log book shows again.

Needs RDKit (Debian: apt-get install python3-rdkit; run with /usr/bin/python3). Run it after
editing the table: /usr/bin/python3 tools/drugs/make_drug_cards.py
"""
import json
import pathlib

from rdkit import Chem
from rdkit.Chem import rdDepictor
from rdkit.Chem.Draw import rdMolDraw2D

ROOT = pathlib.Path(__file__).resolve().parents[2]
TABLE = ROOT / "tools" / "drugs" / "drug_cards.json"
SPRITES = ROOT / "assets" / "sprites" / "drugs"
CARDS = ROOT / "assets" / "resources" / "Prefabs" / "DrugCards"

# Structure pictures: 4:3, drawn on a transparent ground (the card gives the white).
WIDTH, HEIGHT = 800, 600

INK = "#2b3a55"
BLUE = "#4f8ef7"
GREY = "#5b6b82"


def draw(smiles, explicit_h):
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        raise SystemExit(f"cannot read SMILES {smiles}")
    if explicit_h:
        mol = Chem.AddHs(mol)
    rdDepictor.SetPreferCoordGen(True)
    rdDepictor.Compute2DCoords(mol)
    drawer = rdMolDraw2D.MolDraw2DSVG(WIDTH, HEIGHT)
    options = drawer.drawOptions()
    options.clearBackground = False
    options.bondLineWidth = 3
    options.padding = 0.08
    options.minFontSize = 22
    options.maxFontSize = 44
    options.fixedBondLength = 60
    drawer.DrawMolecule(mol)
    drawer.FinishDrawing()
    svg = drawer.GetDrawingText()
    if "<text" in svg:
        raise SystemExit("RDKit wrote <text>: it must be built with FreeType to draw letters as paths")
    return svg


def rect(anchor_min, anchor_max, pivot=(0.5, 0.5), pos=(0, 0), size=(0, 0)):
    return {"type": "UIRect", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def text(name, value, size, color, y, height, bold=False, **extra):
    comp = {"type": "Text", "text": value, "fontSize": size, "color": color, "bold": bold,
            "hAlign": 1, "vAlign": 1, "wrap": True}
    comp.update(extra)
    return {"name": name, "components": [rect((0, 1), (1, 1), (0.5, 1), (0, y), (-90, height)), comp]}


def card(entry):
    n = entry["level"]
    return {
        "_": f"Drug card {n} of 16 (written by tools/drugs/make_drug_cards.py): {entry['name']}, the answer "
             f"to the riddle of level {n}. Shown by the level screen when level {n} is solved; the log book "
             "shows the same card.",
        "name": f"DrugCard{n:02d}",
        "active": False,
        "components": [
            rect((0.5, 0.5), (0.5, 0.5), pos=(0, 70), size=(940, 1400)),
            {"type": "Panel", "sprite": "ui/panel", "sliceBorder": 34, "color": "#ffffffff"},
        ],
        "children": [
            text("Caption", f"Drug {n} of 16 unlocked!", 46, BLUE, -40, 70, True),
            text("Name", entry["name"], 78, INK, -115, 110, True, bestFit=True, minSize=40, maxSize=78),
            text("Formula", entry["formula"], 50, GREY, -225, 70),
            {"name": "Structure", "components": [
                rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -300), (840, 560)),
                {"type": "Image", "sprite": f"drugs/{entry['id']}", "preserveAspect": True,
                 "raycastTarget": False}]},
            text("Riddle", "\u201c" + entry["riddle"].strip() + "\u201d", 36, BLUE, -870, 100),
            text("Description", entry["text"], 40, INK, -975, 400, bestFit=True, minSize=26, maxSize=40,
                 vAlign=0),
        ],
    }


def main():
    table = json.loads(TABLE.read_text())
    cards = table["cards"]
    levels = sorted(c["level"] for c in cards)
    if levels != list(range(1, 17)):
        raise SystemExit(f"the table must hold the levels 1 to 16 once each, not {levels}")
    SPRITES.mkdir(parents=True, exist_ok=True)
    CARDS.mkdir(parents=True, exist_ok=True)
    for entry in cards:
        svg = draw(entry["smiles"], entry["id"] == "water")
        (SPRITES / f"{entry['id']}.svg").write_text(svg)
        path = CARDS / f"Drug_{entry['level']:02d}.json"
        path.write_text(json.dumps(card(entry), indent=2, ensure_ascii=False) + "\n")
        print("wrote", path.relative_to(ROOT), "and", f"assets/sprites/drugs/{entry['id']}.svg")


if __name__ == "__main__":
    main()
