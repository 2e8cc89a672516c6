#!/usr/bin/env python3
"""Writes the falling-block game's menu scenes into assets/scenes/: the start menu "01a Start"
(with the game's music player), the options "01b Options", the log book "01c LogBook", the
play-again screen "Level" and the game-over screen "GameOver".

They share the title menu's look (tools/scenes/make_menus.py: backdrop colours, panels, buttons,
9:16 screen fitting) with the falling-block game's night blue. Run it after editing:
python3 tools/scenes/make_blocks_menus.py
"""
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import make_menus as mm  # noqa: E402  (the shared look)

ROOT = mm.ROOT
INK, BLUE, GREEN, CORAL, SOFT, GOLD = mm.INK, mm.BLUE, mm.GREEN, mm.CORAL, mm.SOFT, mm.GOLD
NIGHT = "#0d1730"
MUTED = "#5b6b82"

START = "01a Start"
OPTIONS = "01b Options"
LOGBOOK = "01c LogBook"
LEVEL = "02 Level_01"
END = "03a EndGame"
PLAY_AGAIN = "Level"
GAME_OVER = "GameOver"
TITLE_MENU = "Menu"

# Every scene of the falling-block game: the music player lives while one of them is loaded.
GAME_SCENES = [START, OPTIONS, LOGBOOK, LEVEL, END, PLAY_AGAIN, GAME_OVER]
# Level tracks by difficulty step 0..4 (0 only on a store no level has written yet).
LEVEL_TRACKS = ["LevelMusic1", "LevelMusic1", "LevelMusic2", "LevelMusic3", "LevelMusic4"]
MENU_TRACK = "BlocksMenuMusic"

# The drugs of the log book, in level order (tools/drugs/drug_cards.json).
CARDS = json.loads((ROOT / "tools" / "drugs" / "drug_cards.json").read_text())["cards"]


def levels(op, arg=None):
    return mm.call("levels", op, arg, "LevelManager")


def back_key(calls):
    return {"type": "BlocksBackKey", "onBack": calls}


def blocks_backdrop(y=1.6, size=0.5):
    """A key falling onto its protein and docking there, drawn from the board's own minos (world
    units: the camera shows 9 x 16), with bubbles rising. `y` is the protein's bottom row."""
    heights = [2, 1, 3, 1, 2]  # the protein's profile; the key fills the rest of four rows

    def mino(name, col, row, sprite, color):
        return {"name": f"{name}{col}{row}", "position": [(col - 2) * size, row * size], "components": [
            {"type": "SpriteRenderer", "sprite": sprite, "size": [size * 0.96, size * 0.96], "color": color,
             "sortingLayer": -1}]}

    protein = {"name": "Protein", "position": [0, y], "children": [
        mino("P", c, r, "blocks/mino_8fa8c8", "#ffffffc0") for c, h in enumerate(heights) for r in range(h)]}
    key = {"name": "Key", "position": [0, y], "components": [
        {"type": "DemoTweenIn", "offset": [0, 2.2, 0], "seconds": 1.4, "ease": "easeOutBounce", "delay": 0.3}],
        "children": [mino("K", c, r, "blocks/mino_f2b134", "#ffffffff") for c, h in enumerate(heights)
                     for r in range(h, 4)]}
    return {"name": "Backdrop", "children": [
        {"name": "Glow", "position": [0, y + 0.8], "components": [
            {"type": "SpriteRenderer", "sprite": "media/glow", "size": [6, 6], "color": "#4f8ef750",
             "sortingLayer": -2}]},
        protein, key,
        {"name": "Bubbles", "position": [0, -8.5], "components": [
            {"type": "ParticleSystem", "texture": "media/bubble", "rateOverTime": 3, "lifetimeMin": 5,
             "lifetimeMax": 7, "speedMin": 0.6, "speedMax": 1.1, "direction": 90, "coneAngle": 12,
             "spawnRadius": 4.5, "sizeMin": 0.12, "sizeMax": 0.32, "startColor": "#ffffff40",
             "endColor": "#ffffff00", "maxParticles": 50, "looping": True}]},
    ]}


NAME_LABEL = "Prefabs/Blocks/NameLabel"


def name_label_template():
    """The label `NamesDisplay` shows for a moment: a pill with the protein's name."""
    label = {"_": "Name label of a protein, shown for 1.5 s by NamesDisplay (written by "
                  "tools/scenes/make_blocks_menus.py).",
             "name": "NameLabel", "components": [
                 mm.rect((0.5, 0), (0.5, 0), (0.5, 1), (0, -20), (640, 90)),
                 {"type": "Image", "sprite": "ui/button", "sliceBorder": 34, "color": "#ffffffe6",
                  "raycastTarget": False}],
             "children": [mm.text("Name", "", 40, INK, True, mm.rect((0, 0), (1, 1), pos=(0, 3), size=(-40, 0)),
                                  wrap=False, bestFit=True, minSize=24, maxSize=40)]}
    path = ROOT / "assets" / "resources" / (NAME_LABEL + ".json")
    path.write_text(json.dumps(label, indent=2, ensure_ascii=False) + "\n")
    print("wrote", path.relative_to(ROOT))


def title(value, y=-130, size=120):
    return mm.text("Title", value, size, "#ffffff", True, mm.rect((0, 1), (1, 1), (0.5, 1), (0, y), (0, 170)))


def subtitle(value, y=-300):
    return mm.text("Subtitle", value, 46, "#cfe1ff", False, mm.rect((0, 1), (1, 1), (0.5, 1), (0, y), (-140, 120)),
                   wrap=True)


def write(name, objects, comment):
    path = mm.SCENES / f"{name}.json"
    path.write_text(json.dumps({"comment": comment, "objects": objects}, indent=2, ensure_ascii=False) + "\n")
    print("wrote", path.relative_to(ROOT))


# --- Start menu ----------------------------------------------------------------------------------

def start_menu():
    # No panel behind the buttons: the two that may be hidden (continue, the demo's reset) sit at the
    # ends of the column, so hiding them leaves no hole.
    buttons = {"name": "Buttons", "components": [mm.fill()], "children": [
        mm.button("Continue", "Continue", 10, [levels("LoadLevelFromContinue", LEVEL)], BLUE,
                  obj_id="continueButton"),
        mm.button("NewGame", "New game", -150, [levels("LoadFirstLevel", LEVEL)], GREEN),
        mm.button("LogBook", "Log book", -300, [levels("LoadLevel", LOGBOOK)], GOLD, INK),
        mm.button("Options", "Options", -450, [levels("LoadLevel", OPTIONS)], SOFT, INK),
        mm.button("TitleMenu", "Title menu", -600, [levels("LoadLevel", TITLE_MENU)], SOFT, INK),
        mm.button("ResetDemo", "Reset demo", -770, [levels("ResetProgress"), levels("LoadLevel", START)], SOFT,
                  CORAL, 480, 110, obj_id="demoResetButton", label_size=44),
    ]}
    # A tap on the protein and its key (drawn by the backdrop) names them for a moment.
    names = {"name": "ProteinNames", "components": [
        mm.rect((0.5, 0.5), (0.5, 0.5), pos=(0, 330), size=(420, 330)),
        {"type": "Image", "color": "#ffffff00"},
        {"type": "Button", "onClick": [mm.call("names", "DisplayNamesOfProtein", component="NamesDisplay")]},
        {"type": "NamesDisplay", "ProteinName": "A protein and the key that fits it",
         "labelNameProteinTemplate": NAME_LABEL, "DisplayNames": True}], "id": "names"}
    ui = mm.canvas([
        title("Falling Blocks"),
        subtitle("Guide the keys onto their proteins and find 16 molecules"),
        names,
        buttons,
    ])
    music = {"name": "PersistentMusic", "components": [
        {"type": "SoundPlayer", "volume": 0.8},
        {"type": "MusicManager", "introMusic": MENU_TRACK, "levelMusicChangeArray": LEVEL_TRACKS,
         "gameScenes": GAME_SCENES}]}
    write(START, [
        mm.camera(NIGHT),
        *mm.fitting(NIGHT),
        music,
        blocks_backdrop(),
        {"id": "levels", "name": "StartMenu", "components": [
            {"type": "LevelManager"},
            {"type": "IntroScreenController", "continueButton": "continueButton",
             "demoResetButton": "demoResetButton"},
            {"type": "SetStartVolume", "restartsLevelMusic": False},
            back_key([levels("LoadLevel", TITLE_MENU)])]},
        ui,
    ], "The falling-block game's start menu (written by tools/scenes/make_blocks_menus.py): a new game from "
       "level 1, continue the game in progress (shown only when there is one), the log book of molecules found, "
       "the options, the demo's reset (shown only in demo mode) and back to the title menu. Its music player "
       "plays the menu track and lives while the player stays in the falling-block game.")


# --- Options -------------------------------------------------------------------------------------

def slider(name, label, y, obj_id, lo, hi, whole, ticks=None, obj_active=True, outer_id=None):
    row = mm.slider_row(name, label, y, obj_id, [])
    s = row["children"][1]["components"][1]
    s.update({"minValue": lo, "maxValue": hi, "wholeNumbers": whole, "value": lo})
    del s["onValueChanged"]
    if ticks:
        row["children"].append({"name": name + " Ticks", "components": [
            mm.rect((1, 0), (1, 0), (1, 1), (0, 6), (500, 40))], "children": [
            mm.text(f"{name} Tick {t}", str(t), 34, MUTED, False,
                    mm.rect(((i / (len(ticks) - 1)) * 0.848 + 0.076, 0), ((i / (len(ticks) - 1)) * 0.848 + 0.076, 1),
                            size=(60, 0)))
            for i, t in enumerate(ticks)]})
    if outer_id:
        row["id"] = outer_id
    if not obj_active:
        row["active"] = False
    return row


def toggle(name, label, y, obj_id, handler):
    return {"name": name, "components": [mm.rect((0.5, 0.5), (0.5, 0.5), pos=(0, y), size=(760, 100))],
            "children": [
                mm.text(name + " Label", label, 42, INK, False, mm.rect((0, 0), (1, 1), (0, 0.5), (0, 0), (-180, 0)),
                        hAlign=0),
                {"id": obj_id, "name": name + " Toggle", "components": [
                    mm.rect((1, 0.5), (1, 0.5), (1, 0.5), (0, 0), (144, 80)),
                    {"type": "Image", "sprite": "ui/toggle_off"},
                    {"type": "Toggle", "isOn": False, "graphic": obj_id + "On",
                     "onValueChanged": [mm.call("options", handler, component="OptionsController")]}],
                 "children": [{"id": obj_id + "On", "name": "On", "components": [
                     mm.fill(), {"type": "Image", "sprite": "ui/toggle_on", "raycastTarget": False}]}]}]}


def options_call(op, arg=None):
    return mm.call("options", op, arg, "OptionsController")


def options():
    speed = slider("Speed", "Speed", 470, "speedSlider", 1, 3, True, [1, 2, 3])
    speed["children"].append({"id": "speedLock", "name": "Speed Lock", "components": [
        mm.rect((1, 0.5), (1, 0.5), (1, 0.5), (0, 0), (500, 96)),
        {"type": "Image", "sprite": "ui/button", "sliceBorder": 34, "color": "#dfe5eef2"}], "children": [
        {"name": "Lock Picture", "components": [
            mm.rect((0, 0.5), (0, 0.5), (0, 0.5), (20, 0), (60, 72)),
            {"type": "Image", "sprite": "blocks_hud/lock", "preserveAspect": True, "raycastTarget": False}]},
        mm.text("Speed Lock Text", "Finish all 16 levels to unlock", 34, MUTED, False,
                mm.rect((0, 0), (1, 1), (0, 0.5), (90, 0), (-100, 0)), hAlign=0, wrap=True)]})
    panel = mm.panel("Options Panel", -40, 1500, [
        slider("Volume", "Music", 610, "volumeSlider", 0, 1, False),
        speed,
        mm.button("Defaults", "Defaults", 335, [options_call("SetDefaults")], SOFT, INK, 700, 100, label_size=44),
        mm.text("Teachers", "For teachers and researchers", 38, MUTED, True,
                mm.rect((0.5, 0.5), (0.5, 0.5), pos=(0, 225), size=(760, 60)), hAlign=0),
        toggle("Demo", "Demo mode", 140, "demoToggle", "DemoTamrix"),
        toggle("NoScience", "No science questions", 35, "scienceToggle", "NoScienceMode"),
        toggle("Developer", "Developer mode", -70, "debugToggle", "DebugMode"),
        # Shown in developer mode only, right under its switch.
        slider("Proteins", "Proteins", -185, "nBloxSlider", 1, 4, True, [1, 2, 3, 4], obj_active=False,
               outer_id="nBloxObject"),
        slider("PieceTypes", "Pieces", -320, "bloxTypeSlider", 1, 4, True, [1, 2, 3, 4], obj_active=False,
               outer_id="bloxTypeObject"),
        mm.button("ResetProgress", "Reset progress", -490, [options_call("ActivateDeactivatePanel", 1)], SOFT,
                  CORAL, 700, 100, label_size=44),
        mm.button("Save", "Save", -640, [options_call("SaveAndExit")], GREEN, "#ffffff", 390, 120, x=-185,
                  obj_id="saveButton"),
        mm.button("Cancel", "Cancel", -640, [options_call("Cancel")], SOFT, INK, 300, 120, x=235,
                  obj_id="cancelButton", label_size=48),
    ], width=920)
    confirm = {"id": "areYouSure", "name": "AreYouSure", "active": False,
               "components": [mm.fill(), {"type": "Image", "color": "#0b1430e6"}],
               "children": [mm.panel("Confirm Card", 0, 760, [
                   mm.text("Confirm Title", "Reset all progress?", 70, INK, True,
                           mm.rect((0, 1), (1, 1), (0.5, 1), (0, -60), (-80, 100))),
                   mm.text("Confirm Text", "Your molecules, scores, quarks and bonuses are cleared, the tutorials "
                           "show again and every mode is switched off. The music volume stays.", 42, INK, False,
                           mm.rect((0, 0.5), (1, 0.5), pos=(0, 40), size=(-110, 300)), wrap=True),
                   mm.button("ConfirmReset", "Yes, reset", -220, [options_call("ResetProgress")], CORAL, "#ffffff",
                             390, 120, x=-200, label_size=46),
                   mm.button("ConfirmKeep", "No", -220, [options_call("ActivateDeactivatePanel", 0)], SOFT, INK, 300,
                             120, x=230, label_size=46),
               ], width=900)]}
    ui = mm.canvas([title("Options", -90, 100), panel])
    confirm_layer = {"name": "Confirm Canvas", "components": [
        {"type": "Canvas", "referenceResolution": [1080, 1920], "scaleMode": 2, "sortOrder": 10}],
        "children": [confirm]}
    write(OPTIONS, [
        mm.camera(NIGHT),
        *mm.fitting(NIGHT),
        {"id": "options", "name": "Options", "components": [
            {"type": "OptionsController", "volumeSlider": "volumeSlider", "nBloxSlider": "nBloxSlider",
             "bloxTypeSlider": "bloxTypeSlider", "difficultySlider": "speedSlider", "nBloxObject": "nBloxObject",
             "bloxTypeObject": "bloxTypeObject", "lockImage": "speedLock", "debugToggle": "debugToggle",
             "demoToggle": "demoToggle", "scienceToggle": "scienceToggle", "areYouSurePanel": "areYouSure",
             "levelManager": "options"},
            {"type": "LevelManager"},
            {"type": "SoundPlayer"},
            {"type": "SoundEffectsManager", "menuBack": "menuBack", "volumeUp": "volumeUp",
             "volumeDown": "volumeDown", "difficultyUp": "difficultyUp", "difficultyDown": "difficultyDown",
             "speedChange": "speedChange", "ligandsSlider": "nBloxSlider", "difficultySlider": "bloxTypeSlider",
             "speedSlider": "speedSlider", "backButton": "saveButton"},
            back_key([options_call("SaveAndExit")])]},
        ui,
        confirm_layer,
    ], "The falling-block game's options (written by tools/scenes/make_blocks_menus.py): music volume, falling "
       "speed (locked until the game has been completed once), and for teachers the developer, demo and "
       "no-science switches (developer mode shows the proteins-per-round and piece-type sliders); defaults, a "
       "progress reset behind a confirmation, save or cancel. Back saves, as the Save button does.")


# --- Log book ------------------------------------------------------------------------------------

def log_book():
    tiles = []
    cols, w, h, gap_x, gap_y = 4, 250, 250, 258, 268
    for i, card in enumerate(CARDS):
        n = card["level"]
        col, row = i % cols, i // cols
        x = (col - (cols - 1) / 2) * gap_x
        y = 330 - row * gap_y
        r = mm.rect((0.5, 0.5), (0.5, 0.5), pos=(x, y), size=(w, h))
        locked = {"name": f"Locked{n:02d}", "components": [
            r, {"type": "Image", "sprite": "ui/button", "sliceBorder": 34, "color": "#ffffff26",
                "raycastTarget": False}],
            "children": [
                mm.text(f"Locked{n:02d} Mark", "?", 96, "#cfe1ff80", True, mm.rect((0, 0), (1, 1), pos=(0, 20))),
                mm.text(f"Locked{n:02d} Level", f"Level {n}", 34, "#cfe1ffa0", False,
                        mm.rect((0, 0), (1, 0), (0.5, 0), (0, 12), (0, 44)))]}
        thumb = {"id": f"thumb{n:02d}", "name": f"Thumbnail{n:02d}", "active": False, "components": [
            r, {"type": "Image", "sprite": "ui/button", "sliceBorder": 34, "color": "#ffffff"},
            {"type": "Button", "onClick": [mm.call("logbook", "DisplayInfo", n, "LogBookController")]}],
            "children": [
                {"name": f"Thumbnail{n:02d} Picture", "components": [
                    mm.rect((0, 0), (1, 1), pos=(0, 22), size=(-30, -80)),
                    {"type": "Image", "sprite": f"drugs/{card['id']}", "preserveAspect": True,
                     "raycastTarget": False}]},
                # Regular weight: the longest name ("Acetylcholine") fits the tile at the readable
                # minimum (12 sp on a 5-inch phone), which the bold one does not.
                mm.text(f"Thumbnail{n:02d} Name", card["name"].split(" (")[0], 34, INK, False,
                        mm.rect((0, 0), (1, 0), (0.5, 0), (0, 10), (-8, 50)), wrap=False, bestFit=True,
                        minSize=33, maxSize=34)]}
        tiles += [locked, thumb]
    descriptions = []
    for card in CARDS:
        n = card["level"]
        descriptions.append({"id": f"desc{n:02d}", "name": f"Description{n:02d}", "active": False,
                             "components": [mm.fill()],
                             "children": [
                                 {"template": f"Prefabs/DrugCards/Drug_{n:02d}", "active": True},
                                 mm.button(f"Close{n:02d}", "Close", -790,
                                           [mm.call("logbook", "HideInfo", n, "LogBookController")], BLUE,
                                           "#ffffff", 520, 120)]})
    cards_layer = {"name": "Cards Canvas", "components": [
        {"type": "Canvas", "referenceResolution": [1080, 1920], "scaleMode": 2, "sortOrder": 10}],
        "children": [{"id": "drugsPanel", "name": "DrugsUnlockedPanel", "active": False,
                      "components": [mm.fill(), {"type": "Image", "color": "#0b1430ee"}]}] + descriptions}
    ui = mm.canvas([
        title("Log book", -110, 110),
        subtitle("The molecules you have found. Tap one to read about it.", -280),
        {"name": "Grid", "components": [mm.fill()], "children": tiles},
        mm.button("BackButton", "Back", -790, [mm.call("logbook", "GoBack", component="LogBookController")], BLUE,
                  "#ffffff", 520, 120, obj_id="mainBackButton"),
    ])
    write(LOGBOOK, [
        mm.camera(NIGHT),
        *mm.fitting(NIGHT),
        {"id": "logbook", "name": "LogBook", "components": [
            {"type": "LogBookController", "thumnailsArray": [f"thumb{c['level']:02d}" for c in CARDS],
             "drugsDescriptionArray": [f"desc{c['level']:02d}" for c in CARDS], "DrugsUnlockedPanel": "drugsPanel",
             "mainBackButton": "mainBackButton", "levelManager": "logbook", "backScene": START},
            {"type": "LevelManager"},
            back_key([mm.call("logbook", "GoBack", component="LogBookController")])]},
        ui,
        cards_layer,
    ], "The falling-block game's log book (written by tools/scenes/make_blocks_menus.py): one tile per drug, "
       "the drug's picture once its level's riddle is solved (all of them in developer mode), its card (the "
       "level screen's drug card) on a tap. Back closes an open card, else returns to the start menu.")


# --- Play again and game over --------------------------------------------------------------------

def small_screen(name, heading, line, buttons, comment, obj_components=()):
    ui = mm.canvas([
        title(heading, -380, 120),
        mm.text("Line", line, 50, "#cfe1ff", False, mm.rect((0, 1), (1, 1), (0.5, 1), (0, -580), (-160, 220)),
                wrap=True),
        mm.panel("Buttons", -470, 440, buttons),
    ])
    write(name, [
        mm.camera(NIGHT),
        *mm.fitting(NIGHT),
        blocks_backdrop(y=-0.6),
        {"id": "levels", "name": name, "components": [{"type": "LevelManager"}, *obj_components,
                                                      back_key([levels("LoadLevel", START)])]},
        ui,
    ], comment)


def play_again():
    small_screen(PLAY_AGAIN, "Play again?",
                 "A new game starts at level 1 with a score of 0. The molecules in your log book stay found.",
                 [mm.button("NewGame", "New game", 85, [levels("LoadFirstLevel", LEVEL)], GREEN),
                  mm.button("StartMenu", "Start menu", -85, [levels("LoadLevel", START)], SOFT, INK)],
                 "Play again (written by tools/scenes/make_blocks_menus.py): reached from the end and game-over "
                 "screens; a new game from level 1, or the start menu.")


def game_over():
    small_screen(GAME_OVER, "Game over",
                 "Every docking teaches us something. Have another go!",
                 [mm.button("PlayAgain", "Play again", 85, [mm.call("levels", "PlayAgain", component="MenuSystem")],
                            GREEN),
                  mm.button("StartMenu", "Start menu", -85, [levels("LoadLevel", START)], SOFT, INK)],
                 "Game over (written by tools/scenes/make_blocks_menus.py): play again (through \"Level\") or "
                 "the start menu.", obj_components=[{"type": "MenuSystem"}])


if __name__ == "__main__":
    name_label_template()
    start_menu()
    options()
    log_book()
    play_again()
    game_over()
