#!/usr/bin/env python3
"""Writes the falling-block game's level scene "02 Level_01" and its end scene "03a EndGame" into
assets/scenes/.

The level scene holds the board (camera with the 9:16 screen fitting, the board's controller, score
line, bin, rating graphics), the HUD (level, score, target, quarks with the shop's +, lives), the
bonus bar (the four bonuses) and the bonus shop, and every panel of
the level flow: start panel, the three tutorial pages, the riddle, the 16 drug cards (templates
Prefabs/DrugCards/Drug_NN, written by tools/drugs/make_drug_cards.py), the quiz's question and
answer screens, the between-levels and game-over panels, the bonus notice and the partner-demo
screens. Run it after editing: python3 tools/scenes/make_blocks_scenes.py
"""
import json
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCENES = ROOT / "assets" / "scenes"

INK = "#2b3a55"
BLUE = "#4f8ef7"
GREEN = "#3cc47c"
CORAL = "#ef476f"
GOLD = "#ffd166"
SOFT = "#f1f4f9"
NIGHT = "#0d1730"

LEVEL = "02 Level_01"
END = "03a EndGame"
START = "01a Start"
LOGBOOK = "01c LogBook"

BONUSES = [  # name, price code, lock index, caption, icon, unlocked after level, what it does
    ("slow", 10, 0, "Slow down", "blocks_hud/bonus_slow", 1, "The keys of one drop fall slowly."),
    ("noLine", 20, 1, "No line", "blocks_hud/bonus_noline", 2,
     "The score line goes for one drop: sinking keys keep their points."),
    ("easier", 30, 2, "Easier", "blocks_hud/bonus_easier", 3,
     "One protein and its key leave the round: one fewer to dock."),
    ("autodock", 40, 3, "Autodock", "blocks_hud/bonus_autodock", 4,
     "Every key of the drop turns upright, finds its lane and docks."),
]
BONUS_OPS = {"slow": "SlowDown", "noLine": "GetRidOfLine", "easier": "ReduceComplexity", "autodock": "Autodock"}


def rect(anchor_min, anchor_max, pivot=(0.5, 0.5), pos=(0, 0), size=(0, 0)):
    return {"type": "UIRect", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def centred(y, w, h, x=0):
    return rect((0.5, 0.5), (0.5, 0.5), pos=(x, y), size=(w, h))


def fill():
    return rect((0, 0), (1, 1))


def text(name, value, size, color=INK, bold=False, r=None, obj_id=None, active=True, **extra):
    comp = {"type": "Text", "text": value, "fontSize": size, "color": color, "bold": bold, "hAlign": 1, "vAlign": 1}
    comp.update(extra)
    obj = {"name": name, "components": [r or fill(), comp]}
    if obj_id:
        obj["id"] = obj_id
    if not active:
        obj["active"] = False
    return obj


def call(target, component, op, arg=None):
    c = {"target": target, "component": component, "op": op}
    if arg is not None:
        c["arg"] = arg
    return c


def ui_call(op, arg=None):
    return call("ui", "UIController", op, arg)


def hide(target):
    return call(target, "ActiveSwitch", "Hide")


def button(name, label, r, calls, color=BLUE, label_color="#ffffff", size=54, obj_id=None, active=True, extra=None):
    obj = {"name": name,
           "components": [r, {"type": "Image", "sprite": "ui/button", "sliceBorder": 34, "color": color},
                          {"type": "Button", "onClick": calls}] + (extra or []),
           "children": [text(name + " Label", label, size, label_color, True, rect((0, 0), (1, 1), pos=(0, 4)))]}
    if obj_id:
        obj["id"] = obj_id
    if not active:
        obj["active"] = False
    return obj


def panel(name, r, children, obj_id=None, active=False, color="#ffffffee", extra=None):
    obj = {"name": name, "components": [r, {"type": "Panel", "sprite": "ui/panel", "sliceBorder": 34, "color": color}]
           + (extra or []), "children": children}
    if obj_id:
        obj["id"] = obj_id
    if not active:
        obj["active"] = False
    return obj


def image(name, sprite, r, obj_id=None, active=True, **extra):
    comp = {"type": "Image", "sprite": sprite, "preserveAspect": True, "raycastTarget": False}
    comp.update(extra)
    obj = {"name": name, "components": [r, comp]}
    if obj_id:
        obj["id"] = obj_id
    if not active:
        obj["active"] = False
    return obj


def with_animator(obj, controller):
    obj["components"].append({"type": "Animator", "controller": controller})
    return obj


def camera():
    return {"name": "Main Camera", "tag": "MainCamera", "position": [9.5, 15, -10],
            "components": [{"type": "Camera", "orthographicSize": 20, "backgroundColor": NIGHT}]}


def fitting():
    """Screen fitting: the board camera keeps a 9:16 picture, letterboxed on taller phones and
    pillarboxed on tablets and landscape windows; the background camera fills the bars with the
    night colour. The canvases scale with the expand rule (scaleMode 2), so the 1080 x 1920
    layout of the HUD and the bonus bar stays around the board whatever the screen's shape."""
    return [
        {"name": "Background Camera", "tag": "BackgroundCamera", "position": [0, 0, -10],
         "components": [{"type": "Camera", "orthographicSize": 8, "backgroundColor": NIGHT, "depth": -1,
                         "cullingMask": 0}]},
        {"name": "ScreenFitting", "components": [{"type": "ScreenManager", "width": 9, "height": 16},
                                                 {"type": "ViewController"}]},
    ]


def bonus_call(op, arg=None):
    return call("board", "BonusManager", op, arg)


# --- The board ---------------------------------------------------------------------------------

def board():
    return [
        {"name": "Board Backdrop", "position": [9.5, 15, 1], "components": [
            {"type": "SpriteRenderer", "sprite": "blocks_hud/board", "size": [20, 31], "sortingLayer": -5}]},
        {"id": "scoreLine", "template": "Prefabs/Blocks/ScoreLine", "name": "ScoreLine", "position": [9.5, 12, 0]},
        {"id": "bin", "template": "Prefabs/Blocks/Bin", "name": "Bin", "tag": "Bin", "position": [23, 30, 0]},
        {"id": "ok", "template": "Prefabs/Blocks/Ok", "name": "Ok", "position": [-15.5, 20, 0], "active": False},
        {"id": "good", "template": "Prefabs/Blocks/Good", "name": "Good", "position": [-15.5, 20, 0], "active": False},
        {"id": "great", "template": "Prefabs/Blocks/Great", "name": "Great", "position": [-15.5, 20, 0], "active": False},
        {"id": "spark", "template": "Prefabs/Blocks/Spark", "name": "Spark", "position": [9.5, 5, 0], "active": False},
        {"id": "quarkGlow", "template": "Prefabs/Blocks/QuarkGlow", "name": "QuarkGlow", "position": [17, 33, 0]},
        {"id": "correctShape", "name": "CorrectShape", "position": [40, 2, 0]},
        {"id": "board", "name": "GameController", "tag": "GameController", "components": [
            {"type": "Game", "enabled": False, "ScoreLineAnimation": True, "sparkEffect": "spark",
             "uiController": "ui", "PlusMinus": True, "ChangeColor": False, "Ok": "ok", "Good": "good",
             "Great": "great", "CorrectShape": "correctShape", "livesImage": "lives",
             "oneLife": "blocks_hud/lives_1", "twoLives": "blocks_hud/lives_2", "threeLives": "blocks_hud/lives_3",
             "score_text": "scoreText", "quarksText": "quarksValue", "highScore_text": "highScoreText",
             "targetScoreText": "targetText", "scoreLine": "scoreLine", "au_bad": "LiveLostSound",
             "au_good": "WinningSound", "au_change": "BounceProteinSound", "bonusManager": "board",
             "QuarkGlowEffect": "quarkGlow", "extraPiece": False},
            {"type": "SoundPlayer"},
            {"type": "BonusManager", "uiController": "ui", "shopPanel": "bonusShop", "shopMessage": "shopMessage",
             "shopQuarksText": "shopQuarks", "shopBuyButtons": [b[0] + "Buy" for b in BONUSES],
             "shopLockedNotes": [b[0] + "LockedNote" for b in BONUSES]},
            {"type": "InputHandler", "MOVE_DOWN": "Down", "ROTATE": "Up", "MOVE_LEFT": "Left", "MOVE_RIGHT": "Right"}]},
        {"name": "ScreenScale", "components": [{"type": "GameController", "GameHeight": 35}]},
        {"name": "SwipeController", "tag": "SwipeController", "components": [{"type": "SwipeGestures", "Control": 1}]},
        {"name": "ScoreKeeper", "id": "scoreKeeper", "components": [{"type": "ScoreManager"}]},
        {"name": "InputController", "components": [{"type": "InputController", "Control": 0}]},
        {"name": "DebugOverlay", "components": [
            {"type": "Canvas", "referenceResolution": [1080, 1920], "scaleMode": 2, "sortOrder": 50},
            {"type": "UI"}], "children": [
            text("Debug1", "", 28, "#ffffffb0", False, rect((0, 0), (1, 0), (0.5, 0), (0, 260), (-40, 40)), hAlign=0),
            text("Debug2", "", 28, "#ffffffb0", False, rect((0, 0), (1, 0), (0.5, 0), (0, 300), (-40, 160)), hAlign=0,
                 vAlign=2)]},
    ]


# --- HUD ---------------------------------------------------------------------------------------

def bonus_buttons():
    """The bonus bar under the board: one tile per bonus, cheapest first. A tile shows its bonus's
    name on a plate; over it the bonus's button in colour with its stock in a gold badge (tap: use
    it on the current drop), or the same picture faded with "Buy" when the stock is used up (tap:
    the shop), or a lock while the bonus is still locked."""
    group = []
    for i, (name, code, lock, caption, icon, level, what) in enumerate(BONUSES):
        x = -393 + i * 262
        r = rect((0.5, 0), (0.5, 0), (0.5, 0), (x, 10), (240, 200))
        icon_rect = rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -8), (128, 128))
        group.append({"name": name + "Bonus", "components": [r], "children": [
            {"id": name + "Fade", "name": name + "ButtonFade", "components": [
                fill(), {"type": "Image", "sprite": "ui/button", "sliceBorder": 34, "color": "#ffffff1f"},
                {"type": "Button", "onClick": []}],
             "children": [text(name + "Caption", caption, 34, "#dce7ff", True,
                               rect((0, 0), (1, 0), (0.5, 0), (0, 8), (-12, 48)))]},
            {"id": name + "Inactive", "name": name + "ButtonInactive", "active": False,
             "components": [icon_rect, {"type": "Image", "sprite": icon, "preserveAspect": True, "color": "#ffffff50"},
                            {"type": "Button", "onClick": [bonus_call("OpenShop")]}],
             "children": [
                 {"name": name + "BuyPill", "components": [
                     rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 8), (124, 54)),
                     {"type": "Image", "sprite": "ui/button", "sliceBorder": 26, "color": GOLD, "raycastTarget": False}]},
                 text(name + "ButtonInactiveText", "Buy", 34, INK, True,
                      rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 10), (124, 54)), obj_id=name + "InactiveText")]},
            {"id": name + "Button", "name": name + "Button",
             "components": [icon_rect, {"type": "Image", "sprite": icon, "preserveAspect": True},
                            {"type": "Button", "onClick": [bonus_call(BONUS_OPS[name])]}],
             "children": [
                 {"name": name + "Badge", "components": [
                     rect((1, 1), (1, 1), (0.5, 0.5), (6, -10), (66, 66)),
                     {"type": "Image", "sprite": "ui/circle", "color": GOLD, "raycastTarget": False}]},
                 text(name + "Stock", "0", 38, INK, True, rect((1, 1), (1, 1), (0.5, 0.5), (6, -8), (66, 66)))]},
            image(name + "Lock", "blocks_hud/lock", rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -16), (92, 110)),
                  obj_id=name + "Lock", active=False),
        ]})
    return {"name": "BonusBar", "components": [rect((0, 0), (1, 0), (0.5, 0), (0, 0), (0, 216))], "children": group}


def shop_row(i, name, code, caption, icon, level, what):
    """One bonus in the shop: its picture, name, what it does, how many uses the player has, and
    the buy button with the price (or, while the bonus is locked, when it unlocks)."""
    y = 425 - i * 262
    return panel(name + "ShopRow", centred(y, 900, 250), [
        image(name + "ShopIcon", icon, rect((0, 0.5), (0, 0.5), (0, 0.5), (24, 0), (150, 150))),
        text(name + "ShopName", caption, 48, INK, True, rect((0, 1), (0, 1), (0, 1), (196, -14), (420, 60)), hAlign=0),
        text(name + "ShopWhat", what, 34, "#5b6b82", False, rect((0, 1), (0, 1), (0, 1), (196, -72), (440, 124)),
             hAlign=0, vAlign=0, wrap=True, bestFit=True, minSize=33, maxSize=34),
        text(name + "ShopHave", "You have", 34, INK, False, rect((0, 0), (0, 0), (0, 0), (196, 10), (200, 44)), hAlign=0),
        text(name + "ButtonText", "0", 38, BLUE, True, rect((0, 0), (0, 0), (0, 0), (400, 10), (90, 44)),
             obj_id=name + "Text", hAlign=0),
        {"id": name + "Buy", "name": name + "Buy", "components": [
            rect((1, 0.5), (1, 0.5), (1, 0.5), (-22, 0), (226, 170)),
            {"type": "Image", "sprite": "ui/button", "sliceBorder": 34, "color": GREEN},
            {"type": "Button", "onClick": [bonus_call("DepleteQuarks", code)]}],
         "children": [
             text(name + "BuyLabel", "Buy", 46, "#ffffff", True, rect((0, 1), (1, 1), (0.5, 1), (0, -14), (0, 64))),
             image(name + "BuyQuark", "blocks_hud/quark", rect((0.5, 0), (0.5, 0), (0.5, 0), (-44, 22), (58, 58))),
             text(name + "BuyPrice", str(code), 44, "#ffffff", True,
                  rect((0.5, 0), (0.5, 0), (0.5, 0), (34, 20), (90, 62)), hAlign=0)]},
        text(name + "LockedNote", f"Unlocks after level {level}", 34, CORAL, True,
             rect((1, 0.5), (1, 0.5), (1, 0.5), (-22, 0), (226, 170)), obj_id=name + "LockedNote", wrap=True,
             active=False),
    ], active=True, color=SOFT)


def bonus_shop():
    """The shop, opened from the quark counter or a used-up bonus: the game stands still while it
    is open. A purchase says what it did (or why it bought nothing) on the line above Back."""
    rows = [shop_row(i, name, code, caption, icon, level, what)
            for i, (name, code, lock, caption, icon, level, what) in enumerate(BONUSES)]
    card = panel("ShopCard", centred(0, 980, 1560), [
        text("ShopTitle", "Bonus shop", 76, INK, True, rect((0, 1), (1, 1), (0.5, 1), (0, -36), (0, 100))),
        image("ShopQuarkIcon", "blocks_hud/quark", rect((0.5, 1), (0.5, 1), (0.5, 1), (-150, -142), (84, 84))),
        text("ShopQuarks", "0", 70, BLUE, True, rect((0.5, 1), (0.5, 1), (0, 1), (-96, -134), (200, 96)),
             obj_id="shopQuarks", hAlign=0),
        text("ShopQuarksCaption", "quarks to spend", 36, "#5b6b82", False,
             rect((0.5, 1), (0.5, 1), (0, 1), (40, -158), (400, 56)), hAlign=0),
    ] + rows + [
        text("ShopMessage", "", 36, INK, False, rect((0, 0), (1, 0), (0.5, 0), (0, 190), (-100, 120)),
             obj_id="shopMessage", wrap=True, bestFit=True, minSize=24, maxSize=36),
        button("ShopClose", "Back to the game", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 40), (620, 130)),
               [bonus_call("CloseShop")], GREEN),
    ], active=True)
    return {"id": "bonusShop", "name": "BonusShop", "active": False,
            "components": [fill(), {"type": "Panel", "color": "#0d1730d8"}], "children": [card]}


def hud():
    top = rect((0, 1), (1, 1), (0.5, 1), (0, 0), (0, 230))
    return {"name": "HUD", "components": [top, {"type": "Image", "color": "#0d1730d0", "raycastTarget": False}],
            "children": [
                text("TargetCaption", "target", 34, "#cfe1ff", False, rect((0, 1), (0.5, 1), (0, 1), (40, -30), (-40, 44)),
                     hAlign=0),
                text("ScoreText", "0", 64, "#ffffff", True, rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -20), (300, 90)),
                     obj_id="scoreText"),
                text("ScoreCaption", "score", 34, "#cfe1ff", False, rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -104), (300, 42))),
                text("HighScoreText", "0", 34, "#cfe1ff", False, rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -150), (300, 44)),
                     obj_id="highScoreText"),
                with_animator(text("TargetText", "0", 60, GOLD, True, rect((0, 1), (0.5, 1), (0, 1), (40, -80), (-40, 80)),
                                   obj_id="targetText", hAlign=0), "BlocksLevelStart"),
                {"name": "QuarkShop", "components": [
                    rect((1, 1), (1, 1), (1, 1), (-24, -14), (300, 96)),
                    {"type": "Image", "sprite": "ui/button", "sliceBorder": 34, "color": "#ffffff24"},
                    {"type": "Button", "onClick": [bonus_call("OpenShop")]}],
                 "children": [
                     image("QuarkIcon", "blocks_hud/quark", rect((0, 0.5), (0, 0.5), (0, 0.5), (14, 0), (70, 70))),
                     text("QuarksValue", "0", 52, "#ffffff", True, rect((0, 0.5), (0, 0.5), (0, 0.5), (90, 0), (120, 70)),
                          obj_id="quarksValue", hAlign=2),
                     {"name": "QuarkShopPlus", "components": [
                         rect((1, 0.5), (1, 0.5), (1, 0.5), (-14, 0), (64, 64)),
                         {"type": "Image", "sprite": "ui/circle", "color": GREEN, "raycastTarget": False}]},
                     text("QuarkShopPlusLabel", "+", 52, "#ffffff", True,
                          rect((1, 0.5), (1, 0.5), (1, 0.5), (-14, 4), (64, 64)))]},
                image("Lives", "blocks_hud/lives_3", rect((1, 1), (1, 1), (1, 1), (-40, -128), (250, 76)), obj_id="lives"),
            ]}


# --- Panels ------------------------------------------------------------------------------------

def start_panel():
    return panel("StartPanel", centred(0, 880, 900), [
        text("StartTitle", "Falling Blocks", 90, INK, True, rect((0, 1), (1, 1), (0.5, 1), (0, -70), (0, 120))),
        text("StartLevel", "Level 1", 70, BLUE, True, rect((0, 1), (1, 1), (0.5, 1), (0, -200), (0, 100)),
             obj_id="levelDescription"),
        text("StartHint", "Guide each falling key onto its protein. Fill the bottom rows completely to dock!",
             44, INK, False, rect((0, 0.5), (1, 0.5), pos=(0, 20), size=(-120, 220)), wrap=True),
        button("StartButton", "Start", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 70), (560, 140)),
               [ui_call("StartLevel")], GREEN),
    ], obj_id="startGame", active=True)


def tutorial_page(name, obj_id, title, sprite, body):
    return panel(name, centred(0, 940, 1400), [
        text(name + "Title", title, 70, INK, True, rect((0, 1), (1, 1), (0.5, 1), (0, -60), (0, 100))),
        image(name + "Picture", sprite, rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -170), (760, 570))),
        text(name + "Text", body, 42, INK, False, rect((0, 0), (1, 0), (0.5, 0), (0, 220), (-110, 440)),
             wrap=True, bestFit=True, minSize=26, maxSize=42, vAlign=0),
        button(name + "Close", "Got it!", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 60), (520, 130)),
               [hide(obj_id), ui_call("ActivateRiddle")], GREEN),
    ], obj_id=obj_id, extra=[{"type": "ActiveSwitch"}])


def tutorials():
    return {"id": "tutorialSystem", "name": "TutorialSystem", "active": False,
            "components": [fill()],
            "children": [
                tutorial_page("BasicTutorial", "basicTutorial", "How to play", "blocks_tutorial/basic",
                              "Keys fall from the top, one for each protein at the bottom. Press a key and slide "
                              "onto the piece in the next lane to swap them. Tap a key to turn it. Swipe down "
                              "quickly (or press the Down key) to drop the whole set at once. When every key fits "
                              "its protein, the bottom five rows are completely filled and you dock! A gap costs "
                              "a life."),
                tutorial_page("TwoFingersTutorial", "twoFingersTutorial", "Move keys together",
                              "blocks_tutorial/two_fingers",
                              "When two or three proteins stand side by side, move their keys as one block: hold "
                              "two fingers on the screen (or the right mouse button) and slide sideways. The "
                              "block moves one lane for every two cells you slide, and the empty piece jumps to "
                              "the other side."),
                tutorial_page("ChargesTutorial", "chargesTutorial", "Charges",
                              "blocks_tutorial/charges",
                              "Now proteins and keys carry electric charges, drawn as + and \u2212. Opposite "
                              "charges attract, so each key belongs to the protein whose charges are opposite to "
                              "its own. These keys only fit the right way up: a key that has been turned does not "
                              "dock."),
            ]}


def riddle():
    return panel("RiddleSystem", centred(0, 900, 1000), [
        text("RiddleTitle", "Riddle", 80, INK, True, rect((0, 1), (1, 1), (0.5, 1), (0, -60), (0, 110))),
        image("RiddleIcon", "effects/hint_bulb", rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -180), (160, 160))),
        text("RiddleText", "", 56, BLUE, True, rect((0, 0.5), (1, 0.5), pos=(0, -20), size=(-120, 360)),
             obj_id="riddleText", wrap=True, bestFit=True, minSize=30, maxSize=56),
        text("RiddleHint", "Solve the level to find out which molecule it is!", 38, INK, False,
             rect((0, 0), (1, 0), (0.5, 0), (0, 230), (-120, 110)), wrap=True),
        button("RiddleClose", "Let's play!", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 70), (560, 140)),
               [ui_call("ActivateGame")], GREEN),
    ], obj_id="riddleSystem")


def drug_cards():
    return [{"id": f"drug{n:02d}", "template": f"Prefabs/DrugCards/Drug_{n:02d}"} for n in range(1, 17)]


def checkbox(i, y):
    return {"id": f"answer{i}", "name": f"Answer{i}", "components": [
        rect((0, 0.5), (1, 0.5), pos=(0, y), size=(-80, 160)),
        {"type": "Image", "sprite": "ui/button", "sliceBorder": 34, "color": SOFT},
        {"type": "Checkbox", "tick": f"tick{i}",
         "onValueChanged": [call("quiz", "QuizManager", "ToggleCheck", i)]}],
        "children": [
            image(f"Box{i}", "ui/checkbox", rect((0, 0.5), (0, 0.5), (0, 0.5), (24, 0), (90, 90))),
            {"id": f"tick{i}", "name": f"Tick{i}", "components": [
                rect((0, 0.5), (0, 0.5), (0, 0.5), (24, 0), (90, 90)),
                {"type": "Image", "sprite": "ui/checkbox_tick", "raycastTarget": False}]},
            text(f"Option{i}", "", 40, INK, False, rect((0, 0.5), (1, 0.5), (0, 0.5), (140, 0), (-170, 120)),
                 obj_id=f"option{i}", hAlign=0, wrap=True, bestFit=True, minSize=22, maxSize=138),
        ]}


def question_menu():
    quiz = {"type": "QuizManager", "Answer1": "answer1", "Answer2": "answer2", "Answer3": "answer3",
            "Answer4": "answer4", "quesionText": "questionText", "option1Text": "option1",
            "option2Text": "option2", "option3Text": "option3", "answerText": "answerText",
            "answerTextImage": "answerTextImage", "answerCorrectOptionText": "answerCorrect",
            "pageNumText": "pageNum", "answerMenuWithImage": "withImage",
            "answerMenuWithoutImage": "withoutImage", "answerImage": "answerImage", "rightImage": "rightMark",
            "wrongImage": "wrongMark", "rightAnimator": "rightMark", "wrongAnimator": "wrongMark",
            "rightSound": "WinningSound", "wrongSound": "RepulsionSound", "uiManager": "ui", "maxFontSize": 138.4}
    return panel("QuestionMenu", centred(20, 940, 1440), [
        text("QuizTitle", "Quiz time! Earn 5 quarks", 54, BLUE, True, rect((0, 1), (1, 1), (0.5, 1), (0, -40), (0, 80))),
        text("QuestionText", "", 46, INK, True, rect((0, 1), (1, 1), (0.5, 1), (0, -130), (-90, 260)),
             obj_id="questionText", wrap=True, bestFit=True, minSize=26, maxSize=48),
        checkbox(1, 220), checkbox(2, 50), checkbox(3, -120),
        checkbox(4, -290),
        text("PageNum", "", 36, "#5b6b82", False, rect((0, 0), (0.5, 0), (0, 0), (50, 190), (-50, 110)),
             obj_id="pageNum", hAlign=0, wrap=True),
        button("Submit", "Submit", rect((1, 0), (1, 0), (1, 0), (-50, 190), (380, 130)),
               [call("quiz", "QuizManager", "SubmitAnswer")], GREEN),
        {"id": "rightMark", "name": "RightMark", "active": False, "components": [
            rect((0.5, 0.5), (0.5, 0.5), pos=(0, -300), size=(160, 160)),
            {"type": "Image", "sprite": "ui/checkbox_tick", "preserveAspect": True, "color": GREEN, "raycastTarget": False},
            {"type": "Animator", "controller": "BlocksQuizMark"}]},
        {"id": "wrongMark", "name": "WrongMark", "active": False, "components": [
            rect((0.5, 0.5), (0.5, 0.5), pos=(0, -300), size=(150, 150)),
            {"type": "Image", "sprite": "effects/close_cross", "preserveAspect": True, "color": CORAL, "raycastTarget": False},
            {"type": "Animator", "controller": "BlocksQuizMark"}]},
    ], obj_id="quiz", extra=[quiz, {"type": "SoundPlayer"}])


def answer_menu():
    return panel("AnswerMenu", centred(20, 940, 1440), [
        text("AnswerTitle", "The answer", 64, INK, True, rect((0, 1), (1, 1), (0.5, 1), (0, -50), (0, 90))),
        text("AnswerCorrect", "", 50, GREEN, True, rect((0, 1), (1, 1), (0.5, 1), (0, -150), (-100, 170)),
             obj_id="answerCorrect", wrap=True, bestFit=True, minSize=28, maxSize=50),
        {"id": "withoutImage", "name": "AnswerWithoutImage", "components": [
            rect((0, 0), (1, 1), pos=(0, -20), size=(-90, -620))],
         "children": [text("AnswerText", "", 42, INK, False, fill(), obj_id="answerText", wrap=True,
                           bestFit=True, minSize=24, maxSize=44)]},
        {"id": "withImage", "name": "AnswerWithImage", "active": False, "components": [
            rect((0, 0), (1, 1), pos=(0, -20), size=(-90, -620))],
         "children": [
             {"id": "answerImage", "name": "AnswerImage", "components": [
                 rect((0, 1), (1, 1), (0.5, 1), (0, 0), (0, 500)),
                 {"type": "Image", "sprite": "", "preserveAspect": True, "raycastTarget": False}]},
             text("AnswerTextImage", "", 38, INK, False, rect((0, 0), (1, 1), (0.5, 0), (0, 0), (0, -520)),
                  obj_id="answerTextImage", wrap=True, bestFit=True, minSize=22, maxSize=40)]},
        button("AnotherQuestion", "Another question", rect((0, 0), (0.5, 0), (0, 0), (40, 60), (-60, 140)),
               [ui_call("AnswerAnotherQuestion")], BLUE, size=44),
        button("BackToGame", "Back to the game", rect((0.5, 0), (1, 0), (1, 0), (-40, 60), (-60, 140)),
               [ui_call("BackToGame")], GREEN, size=44),
    ], obj_id="answers")


def between_levels():
    return panel("ContinuePanel", centred(0, 880, 900), [
        text("ContinueTitle", "Level complete!", 84, INK, True, rect((0, 1), (1, 1), (0.5, 1), (0, -80), (0, 120))),
        text("ContinueCaption", "Your score", 44, "#5b6b82", False, rect((0, 1), (1, 1), (0.5, 1), (0, -250), (0, 60))),
        text("ContinueScore", "0", 110, BLUE, True, rect((0, 1), (1, 1), (0.5, 1), (0, -320), (0, 140)),
             obj_id="continueScore"),
        button("NextLevel", "Next level", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 80), (560, 140)),
               [ui_call("ContinueGame", LEVEL)], GREEN),
    ], obj_id="continueGame")


def game_over():
    return panel("GameOverPanel", centred(0, 880, 900), [
        text("GameOverTitle", "Game over", 96, CORAL, True, rect((0, 1), (1, 1), (0.5, 1), (0, -80), (0, 130))),
        text("GameOverCaption", "Your score", 44, "#5b6b82", False, rect((0, 1), (1, 1), (0.5, 1), (0, -250), (0, 60))),
        text("GameOverScore", "0", 110, BLUE, True, rect((0, 1), (1, 1), (0.5, 1), (0, -320), (0, 140)),
             obj_id="endScore"),
        button("PlayAgain", "Play again", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 80), (560, 140)),
               [ui_call("RestartGame")], GREEN),
    ], obj_id="endGame")


def bonus_notice():
    variants = []
    for name, code, lock, caption, icon, level, what in BONUSES:
        variants.append({"id": name + "Notice", "name": name + "Notice", "active": False,
                         "components": [rect((0, 0), (1, 1), pos=(0, 40), size=(-80, -300))],
                         "children": [
                             image(name + "NoticeIcon", icon, rect((0.5, 1), (0.5, 1), (0.5, 1), (0, 0), (200, 200))),
                             text(name + "NoticeText", f"{caption}: {what[0].lower() + what[1:]} Tap it during a "
                                  f"drop to use it; buy more uses for {code} quarks with the + beside your quarks.",
                                  42, INK, False, rect((0, 0), (1, 1), (0.5, 0), (0, 0), (0, -220)), wrap=True,
                                  bestFit=True, minSize=28, maxSize=42)]})
    return panel("BonusUnlock", centred(0, 860, 860), [
        text("BonusTitle", "New bonus unlocked!", 64, BLUE, True, rect((0, 1), (1, 1), (0.5, 1), (0, -50), (0, 90))),
    ] + variants + [
        button("BonusOk", "OK", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 50), (400, 130)),
               [ui_call("DeactivateUnlockedBonusInfo")], GREEN),
    ], obj_id="bonusUnlock", color="#ffffff")


def demo_screen(name, obj_id, title, body, calls, label="Continue"):
    return panel(name, centred(0, 900, 1000), [
        text(name + "Title", title, 70, INK, True, rect((0, 1), (1, 1), (0.5, 1), (0, -60), (0, 100))),
        text(name + "Text", body, 44, INK, False, rect((0, 0), (1, 1), (0.5, 0.5), (0, 20), (-120, -420)), wrap=True),
        button(name + "Button", label, rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 70), (560, 140)),
               [hide(obj_id)] + calls, GREEN),
    ], obj_id=obj_id, extra=[{"type": "ActiveSwitch"}])


def demo_screens():
    return [
        demo_screen("DemoIntroScreen", "demoIntro", "Welcome!",
                    "Proteins are the machines of your body, and every one has molecules that fit it like a key "
                    "fits a lock. Guide the falling keys onto their proteins to dock them.",
                    [ui_call("StartLevel")], "Start"),
        demo_screen("Demo3Screen", "demo3", "Charges",
                    "These proteins carry electric charges. Opposite charges attract, so look at the + and \u2212 "
                    "signs to find the key that fits.", [ui_call("StartLevel")], "Start"),
        demo_screen("DemosScreenExplanation2", "demoExplanation2", "Move them together",
                    "Hold two fingers on the screen and slide sideways to move neighbouring keys as one block.",
                    [ui_call("StartLevel")], "Start"),
        demo_screen("DemoPowerUps", "demoPowerUps", "Bonuses",
                    "You have 100 quarks and two uses of every bonus. Tap a bonus during a drop to use it: slow "
                    "keys, no score line, one protein fewer, or an automatic dock. Tap + beside your quarks to "
                    "buy more.",
                    [bonus_call("giveDemoPowerUps"), ui_call("activateBDemoBonusButtons"), ui_call("StartLevel")],
                    "Start"),
        demo_screen("DemoScreenQuestion", "demoQuestion", "A question",
                    "Answer a science question to earn 5 quarks.",
                    [call("quizOpener", "ActiveSwitch", "Show")], "Show me"),
        demo_screen("EndDemoScreen", "endDemo", "Thank you for playing!",
                    "Tell us what you thought of the game: your answers help us make it better.",
                    [ui_call("goToFeedbackForm"), ui_call("RestartGame")], "Give feedback"),
        {"id": "quizOpener", "name": "QuizOpener", "components": [{"type": "ActiveSwitch", "target": "quiz"}]},
    ]


def ui_controller():
    fields = {
        "type": "UIController", "GameManager": "board", "scoreManager": "scoreKeeper", "bonusManager": "board",
        "quizManager": "quiz", "levelManager": "levels", "DemoDrugOffset": 2,
        "start_game": "startGame", "start_level": "targetText", "FadePanel": "fade",
        "TutorialSystem": "tutorialSystem", "basicTutorial": "basicTutorial",
        "twoFingersTutorial": "twoFingersTutorial", "chargesTutorial": "chargesTutorial",
        "RiddleSystem": "riddleSystem", "riddleText": "riddleText", "end_game": "endGame",
        "end_level_score": "endScore", "continue_game": "continueGame", "continue_level_score": "continueScore",
        "QuestionMenu": "quiz", "AnswerMenu": "answers",
        "UnlockedLigands": [f"drug{n:02d}" for n in range(1, 17)],
        "buttonOkNormal": "okNormal", "buttonOkDemo": "okDemo", "bonusUnlock": "bonusUnlock",
        "bonusUnlockTypes": [b[0] + "Notice" for b in BONUSES],
        "DemoIntroScreen": "demoIntro", "demo3Screen": "demo3", "DemosScreenExplanation2": "demoExplanation2",
        "demoPowerUps": "demoPowerUps", "endDemoScreen": "endDemo", "demoScreenQuestion": "demoQuestion",
        "current_score": "scoreText", "level_description": "levelDescription", "quarksText": "quarksValue",
        "LockIcons": [b[0] + "Lock" for b in BONUSES],
    }
    for name, code, lock, caption, icon, level, what in BONUSES:
        fields[name + "Button"] = name + "Button"
        fields[name + "ButtonInactive"] = name + "Inactive"
        fields[name + "ButtonInactiveText"] = name + "InactiveText"
        fields[name + "ButtonText"] = name + "Text"
        fields[name + "ButtonFade"] = name + "Fade"
    return {"id": "ui", "name": "UIController", "tag": "UIController", "components": [fields]}


def level_scene():
    overlay = [
        {"id": "fade", "name": "FadePanel", "active": False,
         "components": [fill(), {"type": "Panel", "color": "#0d1730c8"}]},
        start_panel(), tutorials(), riddle(),
    ] + drug_cards() + [
        button("DrugOk", "OK", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 40), (420, 130)),
               [ui_call("AcceptAndContinue")], GREEN, obj_id="okNormal", active=False),
        button("DrugOkDemo", "OK", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 40), (420, 130)),
               [ui_call("ButtonDrugs")], GREEN, obj_id="okDemo", active=False),
        question_menu(), answer_menu(), between_levels(), game_over(), bonus_notice(),
    ] + demo_screens() + [bonus_shop()]
    canvas = {"name": "Canvas", "components": [
        {"type": "Canvas", "referenceResolution": [1080, 1920], "scaleMode": 2, "sortOrder": 10}],
        "children": [hud(), bonus_buttons()] + overlay}
    # Scene changes, and Back (Escape, the Android back key): the start menu, where Continue resumes
    # the level; while the bonus shop is open Back closes it first (and the game runs again).
    levels = {"id": "levels", "name": "LevelManager", "components": [
        {"type": "LevelManager"},
        {"type": "BlocksBackKey", "onBack": [call("levels", "LevelManager", "LoadLevel", START)],
         "closeFirst": ["bonusShop"], "onClose": [bonus_call("CloseShop")]}]}
    # When the app leaves (a call, another app, the screen locked) the board stands still behind the
    # pause panel until a tap; Back stays the level's own (it opens the start menu).
    pause = {"template": "Prefabs/PausePanel", "overrides": {"GamePause": {"pauseOnBack": False}}}
    objects = [camera()] + fitting() + board() + [ui_controller(), levels, canvas, pause]
    return {"comment": "The falling-block game's level scene (written by tools/scenes/make_blocks_scenes.py): the "
                       "board, its HUD and bonus buttons, and every panel of the level flow. The board starts "
                       "switched off; the start panel's button begins the level.", "objects": objects}


def end_scene():
    canvas = {"name": "Canvas", "components": [
        {"type": "Canvas", "referenceResolution": [1080, 1920], "scaleMode": 2}], "children": [
        text("Title", "You did it!", 130, "#ffffff", True, rect((0, 1), (1, 1), (0.5, 1), (0, -260), (0, 180))),
        text("Line", "All 16 levels solved and all 16 molecules found.", 50, "#cfe1ff", False,
             rect((0, 1), (1, 1), (0.5, 1), (0, -470), (-160, 150)), wrap=True),
        panel("ScorePanel", centred(40, 820, 600), [
            text("ScoreCaption", "Final score", 50, "#5b6b82", False, rect((0, 1), (1, 1), (0.5, 1), (0, -60), (0, 70))),
            text("FinalScore", "0", 130, BLUE, True, rect((0, 1), (1, 1), (0.5, 1), (0, -150), (0, 170)),
                 obj_id="finalScore"),
            text("ScoreLine", "Well done, molecule detective!", 40, "#5b6b82", False,
                 rect((0, 0), (1, 0), (0.5, 0), (0, 80), (-100, 150)), wrap=True),
        ], active=True),
        button("PlayAgain", "Play again", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 560), (640, 140)),
               [call("end", "MenuSystem", "PlayAgain")], GREEN),
        button("LogBook", "Log book", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 400), (640, 140)),
               [call("end", "LevelManager", "LoadLevel", LOGBOOK)], GOLD, INK),
        button("Menu", "Start menu", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 240), (640, 140)),
               [call("end", "LevelManager", "LoadLevel", START)], SOFT, INK),
    ]}
    return {"comment": "The end of the falling-block game (written by tools/scenes/make_blocks_scenes.py): the final "
                       "score as stored, play again (through \"Level\"), the log book, or back to the start menu.",
            "objects": [
                {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
                 "components": [{"type": "Camera", "orthographicSize": 8, "backgroundColor": "#16254a"}]},
                # A 9:16 picture on every screen; the bars take the scene's colour (as the menus).
                {"name": "Background Camera", "tag": "BackgroundCamera", "position": [0, 0, -10],
                 "components": [{"type": "Camera", "orthographicSize": 8, "backgroundColor": "#16254a",
                                 "depth": -1, "cullingMask": 0}]},
                {"name": "ScreenFitting", "components": [{"type": "ScreenManager", "width": 9, "height": 16},
                                                         {"type": "ViewController"}]},
                {"id": "end", "name": "EndGame", "components": [
                    {"type": "LevelManager"}, {"type": "MenuSystem"},
                    {"type": "EndGameScore", "ScoreText": "finalScore"},
                    {"type": "BlocksBackKey", "onBack": [call("end", "LevelManager", "LoadLevel", START)]}]},
                canvas]}


def write(name, scene):
    path = SCENES / f"{name}.json"
    path.write_text(json.dumps(scene, indent=2, ensure_ascii=False) + "\n")
    print("wrote", path.relative_to(ROOT))


if __name__ == "__main__":
    write(LEVEL, level_scene())
    write(END, end_scene())
