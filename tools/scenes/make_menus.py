#!/usr/bin/env python3
"""Writes the puzzle's boot, title menu, settings and end scenes into assets/scenes/.

The scenes are data; this script keeps their shared look (backdrop, panels, buttons) in one
place. Run it after editing: python3 tools/scenes/make_menus.py
"""
import json
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCENES = ROOT / "assets" / "scenes"

INK = "#2b3a55"
BLUE = "#4f8ef7"
GREEN = "#3cc47c"
CORAL = "#ef476f"
SOFT = "#f1f4f9"
MUTED = "#5d6a82"  # secondary words on a light card
GREYED = "#8a93a640"  # tint of a button with nothing behind it
GOLD = "#ffd166"


def rect(anchor_min, anchor_max, pivot=(0.5, 0.5), pos=(0, 0), size=(0, 0)):
    return {"type": "UIRect", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def fill():
    return rect((0, 0), (1, 1))


def text(name, value, size, color=INK, bold=False, r=None, **extra):
    comp = {"type": "Text", "text": value, "fontSize": size, "color": color, "bold": bold,
            "hAlign": 1, "vAlign": 1}
    comp.update(extra)
    return {"name": name, "components": [r or fill(), comp]}


def button(name, label, y, calls, color=BLUE, label_color="#ffffff", width=640, height=132, obj_id=None,
           disabled_color=None, x=0, label_size=54):
    press = {"type": "Button", "onClick": calls}
    if disabled_color:
        press["disabledColor"] = disabled_color
    obj = {"name": name,
           "components": [rect((0.5, 0.5), (0.5, 0.5), pos=(x, y), size=(width, height)),
                          {"type": "Image", "sprite": "ui/button", "sliceBorder": 34, "color": color},
                          press],
           "children": [text(name + " Label", label, label_size, label_color, True,
                             rect((0, 0), (1, 1), pos=(0, 4)))]}
    if obj_id:
        obj["id"] = obj_id
    return obj


def camera(background="#16254a"):
    return {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
            "components": [{"type": "Camera", "orthographicSize": 8, "backgroundColor": background}]}


def fitting(background="#16254a"):
    """Screen fitting: the main camera keeps a 9:16 picture, letterboxed on taller phones and
    pillarboxed on tablets and landscape windows; the background camera fills the bars with the
    scene's colour (it draws nothing but its clear colour). See tools/scenes/fit_screens.py."""
    return [
        {"name": "Background Camera", "tag": "BackgroundCamera", "position": [0, 0, -10],
         "components": [{"type": "Camera", "orthographicSize": 8, "backgroundColor": background, "depth": -1,
                         "cullingMask": 0}]},
        {"name": "ScreenFitting", "components": [{"type": "ScreenManager", "width": 9, "height": 16},
                                                 {"type": "ViewController"}]},
    ]


def backdrop():
    """Molecules drifting behind the menus: the game's own pictures, softly lit."""
    return {"name": "Backdrop", "children": [
        {"name": "Pattern", "components": [{"type": "SpriteRenderer", "sprite": "media/backdrop",
                                            "size": [9.2, 16.4], "color": "#ffffff40", "sortingLayer": -2}]},
        {"name": "Glow", "position": [1.5, 2.5], "components": [
            {"type": "SpriteRenderer", "sprite": "media/glow", "size": [9, 9], "color": "#7b2cbf70",
             "sortingLayer": -1}]},
        {"name": "Protein", "position": [1.2, 3.6], "rotation": -8, "components": [
            {"type": "SpriteRenderer", "sprite": "media/protein", "size": [5.2, 3.8], "color": "#ffffffd0"}]},
        {"name": "Ligand", "position": [-2.3, 1.2], "rotation": 25, "components": [
            {"type": "SpriteRenderer", "sprite": "media/ligand", "size": [1.9, 1.5], "color": "#ffd166"},
            {"type": "DemoTweenIn", "offset": [-3, -1, 0], "seconds": 1.1, "ease": "easeOutBack", "delay": 0.1}]},
        {"name": "Bubbles", "position": [0, -8.5], "components": [
            {"type": "ParticleSystem", "texture": "media/bubble", "rateOverTime": 4, "lifetimeMin": 5,
             "lifetimeMax": 7, "speedMin": 0.6, "speedMax": 1.2, "direction": 90, "coneAngle": 12,
             "spawnRadius": 4.5, "sizeMin": 0.15, "sizeMax": 0.4, "startColor": "#ffffff66",
             "endColor": "#ffffff00", "maxParticles": 60, "looping": True}]},
    ]}


def canvas(children, sort=0):
    return {"name": "Canvas", "components": [
        {"type": "Canvas", "referenceResolution": [1080, 1920], "scaleMode": 2, "sortOrder": sort}],
        "children": children}


def panel(name, y, height, children, width=880):
    return {"name": name, "components": [
        rect((0.5, 0.5), (0.5, 0.5), pos=(0, y), size=(width, height)),
        {"type": "Panel", "sprite": "ui/panel", "sliceBorder": 34, "color": "#ffffffee"}],
        "children": children}


def find(type_name, op, arg=None):
    call = {"find": type_name, "op": op}
    if arg is not None:
        call["arg"] = arg
    return call


def call(target, op, arg=None, component=None):
    c = {"target": target, "op": op}
    if component:
        c["component"] = component
    if arg is not None:
        c["arg"] = arg
    return c


def back_key(calls):
    """What the back key (the phone's, or Escape) does on this screen: the calls of its Back or Home
    button. Placed on a panel that is inactive while closed, it answers first while the panel is open."""
    return {"type": "BackKey", "onBack": calls}


def back_to_menu():
    """The back key on a screen the title menu led to: back to the title menu."""
    return {"id": "back", "name": "Back Key", "components": [
        {"type": "SceneLink"}, back_key([call("back", "LoadSceneByName", "Menu", "SceneLink")])]}


def write(name, objects, comment):
    path = SCENES / f"{name}.json"
    path.write_text(json.dumps({"comment": comment, "objects": objects}, indent=4) + "\n")
    print("wrote", path.relative_to(ROOT))


def boot():
    write("Boot", [
        camera("#0d1730"),
        *fitting("#0d1730"),
        {"name": "GameManager", "tag": "GameManager", "components": [
            {"type": "GameManagerPuzzle", "InitialTotalLives": 3}]},
        {"template": "Prefabs/AudioManager"},
        {"name": "DBManager", "components": [{"type": "DBManager"}, {"type": "RandomId"}]},
        {"name": "Volumes", "components": [{"type": "AudioLevel"}, {"type": "StoredVolumes"}]},
        {"name": "Start", "components": [{"type": "SceneLink", "autoLoadScene": "Menu"}]},
    ], "Build index 0: makes the singletons that outlive every scene (session, sound catalogue, the research uploader and the anonymous player number), gives the sounds the stored sound and music levels, then opens the title menu.")


def menu():
    menu_ui = canvas([
        text("Title", "Quarvel", 150, "#ffffff", True, rect((0, 1), (1, 1), (0.5, 1), (0, -120), (0, 200))),
        text("Subtitle", "Find the key that fits the protein", 46, "#cfe1ff", False,
             rect((0, 1), (1, 1), (0.5, 1), (0, -320), (-120, 80))),
        # The other games, between the title and the puzzle's buttons: the falling-block game, and the
        # two small modes side by side.
        panel("Games", 380, 330, [
            button("FallingBlocks", "Falling blocks", 78, [call("menu", "LoadSceneByName", "01a Start",
                                                                "SceneLink")], GOLD, INK, width=800, height=124),
            button("DriftButton", "Drift docking", -78, [call("menu", "LoadSceneByName", "DriftDocking", "SceneLink")],
                   "#7b61ff", width=390, height=124, x=-205, label_size=44),
            button("RNAButton", "Transcription", -78, [call("menu", "LoadSceneByName", "Transcription", "SceneLink")],
                   "#7b61ff", width=390, height=124, x=205, label_size=44),
        ]),
        panel("Buttons", -330, 1060, [
            button("PlayButton", "Play", 400, [call("menu", "ResetScoreAndLevel", component="Play"),
                                         find("GameManagerPuzzle", "LoadScene", 1)], GREEN),
            button("Continue", "Continue", 245, [call("menu", "ContinuePlayingFromLastPlayedLevel",
                                                      component="Continue")], obj_id="continueButton",
                   disabled_color=GREYED),
            button("Resume", "Resume level", 90, [call("menu", "ContinuePlayingFromCurrentPlayedLevel",
                                                       component="Continue")], obj_id="resumeButton",
                   disabled_color=GREYED),
            button("Settings", "Settings", -65, [call("menu", "LoadSceneByName", "Settings", "SceneLink")],
                   SOFT, INK),
            button("Privacy", "Privacy policy", -220, [call("menu", "OpenLinkPrivacy",
                                                            component="OpenPrivacyPolicyLink")], SOFT, INK),
            button("Quit", "Quit", -375, [call("menu", "DoExitGame", component="Quit")], CORAL),
        ]),
    ])
    # The back key on the title menu asks before it closes the game; back again (or Stay) keeps it.
    card = panel("Leave Card", 0, 560, [
        text("Leave Title", "Leave Quarvel?", 80, INK, True, rect((0, 1), (1, 1), (0.5, 1), (0, -60), (-80, 120))),
        text("Leave Line", "Your progress is saved.", 46, INK, False,
             rect((0, 1), (1, 1), (0.5, 1), (0, -190), (-100, 80))),
        button("Stay", "Stay", -120, [call("leaveSwitch", "Hide", component="ActiveSwitch")], GREEN, width=340,
               height=132, x=-190),
        button("Leave", "Quit", -120, [call("menu", "DoExitGame", component="Quit")], CORAL, width=340, height=132,
               x=190),
    ])
    leave = {"id": "leaveDialog", "name": "Leave Dialog", "active": False,
             "components": [fill(), {"type": "Image", "color": "#0b1430d9"},
                            back_key([call("leaveSwitch", "Hide", component="ActiveSwitch")])],
             "children": [card]}
    leave_layer = {"name": "Leave Layer", "children": [
        {"id": "leaveSwitch", "name": "Leave Switch",
         "components": [{"type": "ActiveSwitch", "target": "leaveDialog"}]},
        {"name": "Leave Canvas", "components": [
            {"type": "Canvas", "referenceResolution": [1080, 1920], "scaleMode": 2, "sortOrder": 10}],
         "children": [leave]},
    ]}
    write("Menu", [
        camera(),
        *fitting(),
        backdrop(),
        {"id": "menu", "name": "Menu", "components": [
            {"type": "Play"},
            {"type": "Continue", "ContinueButton": "continueButton", "ResumeButton": "resumeButton"},
            {"type": "SceneLink"}, {"type": "Quit"},
            {"type": "OpenPrivacyPolicyLink"}, {"type": "GameData"},
            back_key([call("leaveSwitch", "Show", component="ActiveSwitch")])]},
        menu_ui,
        leave_layer,
    ], "The title menu: play from the start, continue from the stored record, resume the level left by the home button (each of the two greyed out when there is nothing to go back to), settings, privacy policy, quit. The back key asks before it leaves the game.")


def slider_row(name, label, y, obj_id, calls):
    return {"name": name, "components": [rect((0.5, 0.5), (0.5, 0.5), pos=(0, y), size=(760, 110))],
            "children": [
                text(name + " Label", label, 44, INK, False, rect((0, 0), (0, 1), (0, 0.5), (0, 0), (230, 0)),
                     hAlign=0),
                {"id": obj_id, "name": name + " Slider", "components": [
                    rect((1, 0.5), (1, 0.5), (1, 0.5), (0, 0), (500, 76)),
                    {"type": "Slider", "fillRect": obj_id + "Fill", "handleRect": obj_id + "Handle",
                     "value": 0.5, "onValueChanged": calls}],
                 "children": [
                     {"name": "Track", "components": [rect((0, 0.5), (1, 0.5), size=(0, 34)),
                                                      {"type": "Image", "sprite": "ui/slider_track",
                                                       "sliceBorder": 20, "color": "#e3e8f0"}]},
                     {"name": "Fill Area", "components": [rect((0, 0.5), (1, 0.5), size=(-76, 34))],
                      "children": [{"id": obj_id + "Fill", "name": "Fill", "components": [
                          rect((0, 0), (0.5, 1), size=(76, 0)),
                          {"type": "Image", "sprite": "ui/slider_track", "sliceBorder": 20, "color": BLUE}]}]},
                     {"name": "Handle Area", "components": [rect((0, 0), (1, 1), size=(-76, 0))],
                      "children": [{"id": obj_id + "Handle", "name": "Handle", "components": [
                          rect((0.5, 0.5), (0.5, 0.5), size=(76, 76)),
                          {"type": "Image", "sprite": "ui/slider_handle", "preserveAspect": True}]}]},
                 ]}]}


PRIVACY_NOTICE = (
    "When \"Share anonymous play data for research\" is on, the game sends a short record after "
    "each round: the level, how long you took, how well the key fitted, and how often you picked up "
    "and turned each key. The record has a random number made up on this device, never your name, "
    "e-mail, photo or where you are. It goes only to the research team's server, and only if this "
    "copy of the game has one set up.\n\n"
    "To stop sharing, turn that switch off. Nothing more is saved for sending, and the rounds still "
    "waiting to be sent are deleted at once. This page works without the internet.")


def privacy_notice():
    """The privacy notice of the settings screen: plain words, readable offline, over the settings
    on a canvas of its own; the full policy on the project's web host is one press away."""
    card = panel("Notice Card", 0, 1560, [
        text("Notice Title", "Your privacy", 76, INK, True, rect((0, 1), (1, 1), (0.5, 1), (0, -50), (-80, 110))),
        text("Notice Text", PRIVACY_NOTICE, 40, INK, False, rect((0, 0), (1, 1), (0.5, 0.5), (0, 60), (-110, -500)),
             hAlign=0, wrap=True, bestFit=True, maxSize=40, minSize=26),
        button("Policy Online", "Full policy online", -555, [call("settings", "OpenLinkPrivacy",
                                                                component="OpenPrivacyPolicyLink")],
               SOFT, INK, 700, 110),
        button("Close Notice", "Close", -690, [call("noticeSwitch", "Hide", component="ActiveSwitch")],
               BLUE, "#ffffff", 700, 110),
    ], width=960)
    notice = {"id": "privacyNotice", "name": "Privacy Notice", "active": False,
              "components": [fill(), {"type": "Image", "color": "#0b1430e6"},
                             back_key([call("noticeSwitch", "Hide", component="ActiveSwitch")])],
              "children": [card]}
    return {"name": "Privacy Notice Layer", "children": [
        {"id": "noticeSwitch", "name": "Notice Switch",
         "components": [{"type": "ActiveSwitch", "target": "privacyNotice"}]},
        {"name": "Notice Canvas", "components": [
            {"type": "Canvas", "referenceResolution": [1080, 1920], "scaleMode": 2, "sortOrder": 10}],
         "children": [notice]},
    ]}


SETTINGS_BACK = [call("settings", "SavePlayerPrefs", component="GameData"),
                 call("settings", "LoadSceneByName", "Menu", "SceneLink")]


def settings():
    quiz_toggle = {"name": "Quiz", "components": [rect((0.5, 0.5), (0.5, 0.5), pos=(0, 260), size=(760, 110))],
                   "children": [
                       text("Quiz Label", "Quiz between levels", 44, INK, False,
                            rect((0, 0), (1, 1), (0, 0.5), (0, 0), (-180, 0)), hAlign=0),
                       {"id": "quizToggle", "name": "Quiz Toggle", "components": [
                           rect((1, 0.5), (1, 0.5), (1, 0.5), (0, 0), (144, 80)),
                           {"type": "Image", "sprite": "ui/toggle_off"},
                           {"type": "Toggle", "isOn": False, "graphic": "quizOn",
                            "onValueChanged": [find("GameManagerPuzzle", "SetEducationalBool"),
                                               call("settings", "SavePlayerPrefs", component="GameData")]}],
                        "children": [{"id": "quizOn", "name": "On", "components": [
                            fill(), {"type": "Image", "sprite": "ui/toggle_on", "raycastTarget": False}]}]}]}
    level_drop = {"name": "Questions", "components": [rect((0.5, 0.5), (0.5, 0.5), pos=(0, 130), size=(760, 110))],
                  "children": [
                      text("Questions Label", "Question level", 44, INK, False,
                           rect((0, 0), (0, 1), (0, 0.5), (0, 0), (330, 0)), hAlign=0),
                      {"id": "questionsDropdown", "name": "Questions Dropdown", "components": [
                          rect((1, 0.5), (1, 0.5), (1, 0.5), (0, 0), (330, 100)),
                          {"type": "Image", "sprite": "ui/button", "sliceBorder": 34, "color": SOFT},
                          {"type": "Dropdown", "options": ["A-level", "GCSE"], "value": 0,
                           "captionText": "questionsCaption",
                           "onValueChanged": [find("GameManagerPuzzle", "SetQuestionsType"),
                                              call("settings", "SavePlayerPrefs", component="GameData")]}],
                       "children": [
                           {"id": "questionsCaption", "name": "Caption", "components": [
                               rect((0, 0), (1, 1), pos=(-16, 4), size=(-92, 0)),
                               {"type": "Text", "fontSize": 42, "color": INK, "vAlign": 1, "wrap": False}]},
                           {"name": "Arrow", "components": [
                               rect((1, 0.5), (1, 0.5), (1, 0.5), (-24, 4), (48, 48)),
                               {"type": "Image", "sprite": "ui/dropdown_arrow", "raycastTarget": False}]}]}]}
    sharing = {"name": "Research", "components": [rect((0.5, 0.5), (0.5, 0.5), pos=(0, 0), size=(760, 110))],
               "children": [
                   dict(text("Research Label", "Share anonymous play data for research", 38, INK, False,
                             rect((0, 0), (1, 1), (0, 0.5), (0, 0), (-180, 0)), hAlign=0, wrap=True),
                        id="researchLabel"),
                   dict(text("Research Unavailable", "Sharing is off: this copy of the game has no research server",
                             36, MUTED, False, rect((0, 0), (1, 1), (0, 0.5), (0, 0), (-180, 0)), hAlign=0,
                             wrap=True),
                        id="researchUnavailable", active=False),
                   {"id": "researchToggle", "name": "Research Toggle", "components": [
                       rect((1, 0.5), (1, 0.5), (1, 0.5), (0, 0), (144, 80)),
                       {"type": "Image", "sprite": "ui/toggle_off"},
                       {"type": "Toggle", "isOn": True, "graphic": "researchOn",
                        "onValueChanged": [call("settings", "SetSharing", component="ResearchSharingSwitch")]}],
                    "children": [{"id": "researchOn", "name": "On", "components": [
                        fill(), {"type": "Image", "sprite": "ui/toggle_on", "raycastTarget": False}]}]}]}
    ui = canvas([
        text("Title", "Settings", 110, "#ffffff", True, rect((0, 1), (1, 1), (0.5, 1), (0, -140), (0, 160))),
        panel("Options", -60, 1360, [
            slider_row("Sounds", "Sounds", 520,  "soundsSlider",
                       [find("AudioLevel", "SetVolumeOnSounds"), call("settings", "SavePlayerPrefs", component="GameData")]),
            slider_row("Music", "Music", 390, "musicSlider",
                       [find("AudioLevel", "SetVolumeOnThemeMusic"), call("settings", "SavePlayerPrefs", component="GameData")]),
            quiz_toggle,
            level_drop,
            sharing,
            button("Reset High Score", "Reset high score", -140, [call("settings", "ResetHighScore", component="GameData")],
                   SOFT, INK, 700, 118),
            button("Reset Progress", "Reset progress", -270, [call("settings", "ResetPlayerLastLevel", component="GameData")],
                   SOFT, CORAL, 700, 118),
            button("Privacy", "Privacy", -400, [call("noticeSwitch", "Show", component="ActiveSwitch")],
                   SOFT, INK, 700, 118),
            button("Back", "Back", -580, SETTINGS_BACK, BLUE, "#ffffff", 700, 118),
        ]),
    ])
    write("Settings", [
        camera(),
        *fitting(),
        backdrop(),
        {"id": "settings", "name": "Settings", "components": [
            {"type": "GameData", "ThemeVolume": "musicSlider", "SoundsVolume": "soundsSlider",
             "EducationalToggle": "quizToggle", "QuestionsDropdown": "questionsDropdown"},
            {"type": "AudioLevel"}, {"type": "SceneLink"}, {"type": "OpenPrivacyPolicyLink"},
            {"type": "ResearchSharingSwitch", "toggle": "researchToggle", "label": "researchLabel",
             "unavailableNote": "researchUnavailable"}, back_key(SETTINGS_BACK)]},
        ui,
        privacy_notice(),
    ], "The settings screen: sound and music volumes, the quiz between levels and its question level, sharing anonymous play data for research, resets, and the privacy notice (readable offline; the full policy online from it).")


def end():
    title = text("Title", "Game over", 90, "#ffffff", True, rect((0, 1), (1, 1), (0.5, 1), (0, -320), (-60, 160)))
    title["id"] = "endTitle"
    line = text("Line", "Every docking teaches us something.\nReady for another go?", 48, "#cfe1ff", False,
                rect((0, 1), (1, 1), (0.5, 1), (0, -520), (-140, 160)))
    line["id"] = "endLine"
    score = text("Score", "", 60, "#ffd166", True, rect((0, 1), (1, 1), (0.5, 1), (0, -720), (-140, 100)))
    score["id"] = "endScore"
    ui = canvas([
        title,
        line,
        score,
        panel("Buttons", -420, 420, [
            button("Replay", "Play again", 80, [call("end", "Replay", 1, "LevelManagerPuzzle")], GREEN),
            button("Home", "Home", -80, [call("end", "LoadSceneByName", "Menu", "SceneLink")], BLUE),
        ]),
    ])
    write("zEnd", [
        camera("#1d1633"),
        *fitting("#1d1633"),
        backdrop(),
        {"id": "end", "name": "End", "components": [
            {"type": "LevelManagerPuzzle", "NumberOfRoundsForLevel": 0, "mainTimerOfThisLevel": 1,
             "LevelName": "End"},
            {"type": "SceneLink"},
            {"type": "EndScreen", "Title": "endTitle", "Line": "endLine", "ScoreLine": "endScore"},
            back_key([call("end", "LoadSceneByName", "Menu", "SceneLink")])]},
        ui,
    ], "The end scene: reached when the last life is lost (game over), or after the last level (the game completed); shows the final score and the best; replay from the start or go home.")


LEVELS = ["Level01", "Level02", "Level03", "Level04", "Level05"]
TUTORIALS = ["TutorialDrag", "TutorialRotate", "TutorialCharges"]


def chain():
    """Each level L is followed by its level-completed scene (L + 1) and its quiz (L + 2); the
    next level is L + 3, and after the last level comes the end scene."""
    # Each level is played once (SessionsToNextLevel 0: the first completion moves on). With the
    # quiz switch on, the level's quiz comes between it and the next level; with it off the next
    # level follows at once. GameData stores at once a best raised by the level bonus or by a
    # right answer.
    for level in LEVELS:
        write(level + "Completed", [
            camera(),
            *fitting(),
            backdrop(),
            {"name": "PlayerRecord", "components": [{"type": "GameData"}]},
            {"template": "Prefabs/LevelCompleted/LevelCompletedScreen",
             "overrides": {"InBetweenSceneManager": {"SessionsToNextLevel": 0}}},
            back_to_menu(),
        ], f"{level}'s level-completed screen: the tally, then the quiz (with the quiz switch on) and the next level.")
        write(level + "Quiz", [
            camera(),
            *fitting(),
            backdrop(),
            {"name": "PlayerRecord", "components": [{"type": "GameData"}]},
            {"template": "Prefabs/Quiz/QuizScreen"},
            back_to_menu(),
        ], f"The quiz after {level}: questions from the chosen table, then the next level (or, while the level is still to be played again, back to it, two scenes before).")
    scenes = ["Boot"] + TUTORIALS
    for level in LEVELS:
        scenes += [level, level + "Completed", level + "Quiz"]
    scenes += ["zEnd", "Menu", "Settings"]
    # The falling-block game's scenes come after the puzzle's chain, which counts by build index
    # (tools/scenes/make_blocks_menus.py and make_blocks_scenes.py write them).
    scenes += ["01a Start", "01b Options", "01c LogBook", "02 Level_01", "03a EndGame", "Level", "GameOver"]
    # The two small modes.
    scenes += ["DriftDocking", "Transcription"]
    (SCENES / "build.json").write_text(json.dumps({"scenes": scenes}, indent=4) + "\n")
    print("wrote assets/scenes/build.json:", len(scenes), "scenes")


if __name__ == "__main__":
    boot()
    menu()
    settings()
    end()
    chain()
