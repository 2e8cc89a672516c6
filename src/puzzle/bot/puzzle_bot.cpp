/*
 * Plays the puzzle game through injected touches, in routines that advance with the engine's
 * frames. runPuzzleBot installs a PuzzleBot and runs frames until it is done, the frame limit is
 * reached or the engine is asked to quit. The routine play looks at what the active scene holds
 * and ends the run, waits, presses a button or hands over to playLevelRound. That one waits for a
 * ready round, carries out the chosen modes through tapObject, turnKey and dragKeyIntoDock, and
 * reports the outcome. Game objects are held as Ref across a co_await, because a scene change may
 * destroy them meanwhile; m_roundSpawner and m_roundsHandled keep a round from being played twice.
 */
#include "puzzle/bot/puzzle_bot.h"

#include "platform/core/log.h"
#include "platform/input/finger_manager.h"
#include "platform/input/input_service.h"
#include "platform/input/selectable.h"
#include "platform/input/tap_gesture.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_rect.h"
#include "puzzle/hud/count_down.h"
#include "puzzle/quiz/question_manager_puzzle.h"
#include "puzzle/round/check_point.h"
#include "puzzle/round/check_to_point.h"
#include "puzzle/round/dock_fit.h"
#include "puzzle/round/dock_to_start_position.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/hints_display.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/spawn_manager.h"
#include "puzzle/session/game_manager_puzzle.h"
#include "puzzle/session/in_between_scene_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace qv::puzzle {

namespace {

/// Longest finger step per frame while dragging, world units: quick, yet short enough that the
/// physics sweep sees every site the charges pass.
constexpr float kDragStep = 0.3f;
/// The scene-change and round waits give up after this long, seconds of game time.
constexpr float kPatience = 240.0f;
/// Buttons the bot presses outside level scenes, the first one found: the title menu's start, the
/// quiz's "next question" (shown once an answer is given); else the quiz's first answer button (by
/// name prefix).
constexpr std::string_view kStartButtons[] = {"Play", "PlayButton", "Continue"};
constexpr std::string_view kAnswerPrefix = "Answer";
constexpr std::string_view kHintButton = "HintButton";
constexpr std::string_view kCloseHintButton = "CloseHintButton";

// std::fmod keeps the sign, so -90 stays -90 and is lifted to 270, while 450 gives 90.
float wrap360(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    return d < 0.0f ? d + 360.0f : d;
}

/// Nearest quarter turn, 0..270.
int quarterOf(float degrees) { return static_cast<int>(std::lround(wrap360(degrees) / 90.0f)) % 4 * 90; }

// The ancestor counts as under itself, so a collider on the key's root object passes too.
bool isUnder(const GameObject& object, const GameObject& ancestor) {
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        if (&t->gameObject() == &ancestor) {
            return true;
        }
    }
    return false;
}

InputService* input(Engine& engine) { return engine.service<InputService>(); }

/// A point on `key` where a finger lands on the key itself: the first query hit there is one of
/// its own colliders.
std::optional<Vec2> grabPoint(ProteinPuzzle& key) {
    GameObject& root = key.gameObject();
    const Vec2 centre = root.transform().position().xy();
    // Candidates are tried in this order, so the key's own centre is preferred, then each solid
    // collider's centre and a grid over its bounds.
    std::vector<Vec2> candidates{centre};
    for (const Collider2D* collider : root.getComponentsInChildren<Collider2D>()) {
        if (collider->isTrigger()) {
            continue;
        }
        const Bounds2D b = collider->bounds();
        candidates.push_back(b.center);
        // Seven steps per axis, the outermost at 3 * 0.28 = 0.84 of the extents, so each point
        // stays inside the collider's bounds. A ring or a hooked shape can be empty at its centre
        // yet solid at one of these.
        for (int i = -3; i <= 3; ++i) {
            for (int j = -3; j <= 3; ++j) {
                candidates.push_back(b.center + Vec2{b.extents.x * 0.28f * static_cast<float>(i),
                                                     b.extents.y * 0.28f * static_cast<float>(j)});
            }
        }
    }
    for (Vec2 p : candidates) {
        const Collider2D* hit = Physics2D::overlapPoint(p);
        // A point covered by another object is refused, since a finger there would take hold of
        // that object instead.
        if (hit && !hit->isTrigger() && isUnder(hit->gameObject(), root)) {
            return p;
        }
    }
    return std::nullopt;
}

std::string formatSeconds(float seconds) {
    char buffer[32];
    // Two decimals, so 240 prints as 240.00; the size argument makes a longer text get cut instead
    // of running over the buffer.
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(seconds));
    return buffer;
}

/// The centre of a UI object on screen (pixels, y up), when it is laid out under a canvas.
std::optional<Vec2> screenCentreOfUi(GameObject& object, PixelSize screen) {
    auto placement = ui::placementOf(object, screen);
    if (!placement) {
        return std::nullopt;
    }
    const ui::Canvas* canvas = nullptr;
    // Stops at the nearest canvas, which may be a nested one; the conversion below therefore goes
    // through its root canvas.
    for (Transform* t = &object.transform(); t && !canvas; t = t->parent()) {
        canvas = t->gameObject().getComponent<ui::Canvas>();
    }
    if (!canvas) {
        return std::nullopt;
    }
    const Rect r = placement->canvasRect();
    return canvas->rootCanvas()->canvasToScreen(Vec2{r.x + r.w * 0.5f, r.y + r.h * 0.5f});
}

ui::Button* buttonNamed(Engine& engine, std::string_view name, bool prefix = false) {
    for (ui::Button* button : engine.findObjectsOfType<ui::Button>()) {
        const std::string& n = button->gameObject().name();
        // rfind with start position 0 can match at the very beginning only, which makes it a
        // prefix test. Among several matches, the first in the engine's order is returned.
        if (prefix ? n.rfind(name, 0) == 0 : n == name) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

// --- Modes and results ---------------------------------------------------------------------------

Result<PuzzleBotModes> PuzzleBotModes::parse(std::string_view text) {
    PuzzleBotModes modes;
    std::string word;
    std::istringstream in{std::string(text)};
    bool any = false;
    // Words are split at commas and not trimmed: "bump,hint" gives two modes, while "bump, hint"
    // fails on " hint" and "bump,,hint" on the empty word.
    while (std::getline(in, word, ',')) {
        any = true;
        // Accepted without setting a flag, as solving is what happens when no flag says otherwise;
        // "solve,bump" therefore equals "bump".
        if (word == "solve") {
        } else if (word == "bump") {
            modes.bump = true;
        } else if (word == "hint") {
            modes.hint = true;
        } else if (word == "timeout") {
            modes.timeOut = true;
        } else {
            return makeError("BOT: [--mode] unknown mode '" + word + "'; known: solve, bump, hint, timeout");
        }
    }
    // An empty text yields no word at all, so it ends here and not in the unknown-mode error.
    if (!any) {
        return makeError("BOT: [--mode] no mode given; known: solve, bump, hint, timeout");
    }
    return modes;
}

// Flags are written in a fixed order, so modes parsed from "hint,bump" read "bump,hint"; with no
// flag set the name is "solve".
std::string PuzzleBotModes::name() const {
    std::string out;
    auto add = [&out](const char* word) { out += (out.empty() ? "" : ",") + std::string(word); };
    if (bump) {
        add("bump");
    }
    if (hint) {
        add("hint");
    }
    if (timeOut) {
        add("timeout");
    }
    return out.empty() ? "solve" : out;
}

std::string PuzzleBotResult::summaryLine() const {
    return "rounds=" + std::to_string(rounds) + " docked=" + std::to_string(docked) +
           " timed_out=" + std::to_string(timedOut) + " scene=" + scene;
}

// --- The bot -------------------------------------------------------------------------------------

PuzzleBot& PuzzleBot::install(Engine& engine, PuzzleBotOptions options,
                              std::function<void(const std::string&)> line) {
    GameObject* object = engine.createObject("PuzzleBot");
    // The routine runs through many scene loads, so its object must outlive them.
    engine.keepAcrossScenes(*object);
    auto* bot = object->addComponent<PuzzleBot>();
    // The routine reads both of these, so they have to be set before onStart starts it.
    bot->m_options = options;
    bot->m_line = std::move(line);
    return *bot;
}

void PuzzleBot::onStart() { startRoutine(play()); }

void PuzzleBot::emit(const std::string& text) {
    if (m_line) {
        m_line(text);
    }
}

void PuzzleBot::reportAnswer() {
    // The quiz marks the pressed answer's label "CORRECT !" or "NOT CORRECT" at once.
    const QuestionManagerPuzzle* quiz = engine().findObjectOfType<QuestionManagerPuzzle>();
    // A tap the quiz did not take leaves PressedOnce false, and then nothing is counted: a missed
    // tap is not a wrong answer.
    if (!quiz || !quiz->PressedOnce) {
        return;
    }
    bool right = false;
    // Whichever of the three labels carries the mark decides; a label already destroyed is
    // skipped, and without an exact match the answer counts as wrong.
    for (const Ref<ui::Text>& label : {quiz->a1, quiz->a2, quiz->a3}) {
        if (const ui::Text* text = label.get(); text && text->text() == "CORRECT !") {
            right = true;
        }
    }
    ++m_result.answers;
    m_result.rightAnswers += right ? 1 : 0;
    emit("quiz scene=" + engine().activeSceneName() + " answer=" + (right ? "right" : "wrong"));
}

void PuzzleBot::finish(bool finished) {
    m_result.scene = engine().activeSceneName();
    m_result.finished = finished;
    // Ends both play's loop and the frame loop of runPuzzleBot.
    m_done = true;
}

Routine PuzzleBot::waitFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        co_await nextFrame();
    }
}

Routine PuzzleBot::play() {
    while (!m_done) {
        Engine& e = engine();
        // Read afresh on each pass, since the step awaited before may have changed the scene.
        const std::string scene = e.activeSceneName();
        if (scene == "zEnd") {
            finish(true);
            co_return;
        }
        if (e.findObjectOfType<InBetweenSceneManager>()) {
            ++m_result.levelsCompleted;
            emit("level " + std::to_string(m_result.levelsCompleted) + " completed scene=" + scene);
            if (m_result.levelsCompleted >= m_options.levels) {
                finish(true);
                co_return;
            }
            // Waiting for the scene index to change keeps this same screen from being counted as
            // another level on the next pass.
            const int index = e.activeSceneIndex();
            auto moved = [this, index] { return engine().activeSceneIndex() != index; };
            co_await until(moved);
            continue;
        }
        if (e.findObjectOfType<SpawnManager>()) {
            co_await playLevelRound();
            continue;
        }
        ui::Button* start = nullptr;
        // The order of the list is the order of preference: "Play" is taken before "Continue" when
        // a scene has both.
        for (std::string_view name : kStartButtons) {
            if (!start) {
                start = buttonNamed(e, name);
            }
        }
        bool answering = false;
        // Answers are a last resort, so a quiz already showing its continue button is moved on and
        // not answered again.
        if (!start) {
            start = buttonNamed(e, kAnswerPrefix, true);
            answering = start != nullptr;
        }
        if (start) {
            const int index = e.activeSceneIndex();
            co_await tapObject(Ref<GameObject>(&start->gameObject()));
            // tapObject lets a frame pass after the release, so the quiz has had the click before
            // its labels are read.
            if (answering) {
                reportAnswer();
            }
            // A button that starts a scene change (or a quiz answer that moves on) is pressed once;
            // one that does not is pressed again after a pause.
            const double pauseEnd = engine().clock().unscaledTimePrecise() + 2.0;
            auto moved = [this, index, pauseEnd] {
                return engine().activeSceneIndex() != index ||
                       engine().clock().unscaledTimePrecise() > pauseEnd;
            };
            co_await until(moved);
            continue;
        }
        // Tutorials and other self-advancing screens move on by themselves.
        co_await nextFrame();
    }
}

Routine PuzzleBot::playLevelRound() {
    const int sceneIndex = engine().activeSceneIndex();
    // Measured in unscaled time, so the limit is reached even while game time stands still.
    const double giveUp = engine().clock().unscaledTimePrecise() + kPatience;
    // A round is ready when its pieces are in place, touch is on and the countdown runs. Rounds
    // are told apart by the spawner (a new one with every scene load) and its round count.
    Ref<SpawnManager> spawner(engine().findObjectOfType<SpawnManager>());
    // If two rounds of this spawner were handled, the wait goes on until it has spawned a third. A
    // new spawner starts from 0, so its first round counts.
    const int handled = spawner == m_roundSpawner ? m_roundsHandled : 0;
    auto ready = [this, spawner, handled, sceneIndex, giveUp] {
        Engine& e = engine();
        // Also ends the wait when there is nothing left to wait for; the checks after the co_await
        // sort out which case it was.
        if (e.activeSceneIndex() != sceneIndex || !spawner || e.clock().unscaledTimePrecise() > giveUp) {
            return true;
        }
        const SpawnManager* s = spawner.get();
        if (s->roundsSpawned() <= handled) {
            return false;
        }
        const CountDown* clock = s->countDown.get();
        const DockToStartPosition* rise = s->dockToStartPosition.get();
        const FingerManager* touch = e.findObjectOfType<FingerManager>();
        // The rise of the dock is optional and is skipped when the spawner has none, but a missing
        // countdown or finger manager means the round is not ready.
        if (!clock || clock->state() != CountDown::State::Counting || (rise && !rise->positioned) || !touch ||
            !touch->enabled()) {
            return false;
        }
        for (const Ref<ProteinPuzzle>& key : s->proteinPuzzleScriptComponentsListSpawned) {
            if (key && !key->positioned) {
                return false;
            }
        }
        return true;
    };
    co_await until(ready);
    // The scene moved on before a round began: nothing is counted, and play looks at the new
    // scene.
    if (engine().activeSceneIndex() != sceneIndex || !spawner) {
        co_return;
    }
    if (engine().clock().unscaledTimePrecise() > giveUp) {
        emit("BOT: no round began in " + formatSeconds(kPatience) + " s in scene " +
             engine().activeSceneName());
        finish(false);
        co_return;
    }
    // Noted before the round is played, so the next call waits for a later one instead of playing
    // this one again.
    m_roundSpawner = spawner;
    m_roundsHandled = spawner->roundsSpawned();
    ++m_result.rounds;
    const int round = m_result.rounds;
    // Copied now, along with the key count, because the scene and the spawner may be gone when the
    // report is written.
    const std::string scene = engine().activeSceneName();
    const int keys = static_cast<int>(spawner->proteinPuzzleScriptComponentsListSpawned.size());
    Ref<CountDown> clock = spawner->countDown;

    // The hint comes first, then the wrong key, then the solution. With timeout set, the last two
    // are skipped and the countdown is left to run out, so "bump,timeout" bumps nothing.
    if (m_options.modes.hint) {
        co_await readHint();
    }
    if (m_options.modes.bump && !m_options.modes.timeOut) {
        co_await bumpWrongKey();
    }
    if (!m_options.modes.timeOut) {
        co_await solveRound();
    }
    // The round ends with a dock (the countdown stops) or a time-out (the countdown times out and
    // the scene is loaded again, or the end scene).
    auto over = [clock, sceneIndex, this] {
        // A countdown that was destroyed ends the wait too, since there is no state left to read.
        const CountDown* c = clock.get();
        return !c || engine().activeSceneIndex() != sceneIndex || c->state() == CountDown::State::Stopped ||
               c->state() == CountDown::State::TimedOut;
    };
    co_await until(over);
    GameManagerPuzzle* session = GameManagerPuzzle::Instance();
    const CountDown* c = clock.get();
    std::string line = "round " + std::to_string(round) + " scene=" + scene +
                       " keys=" + std::to_string(keys) + " mode=" + m_options.modes.name();
    // The countdown is asked again after the wait. Only Stopped counts as a dock; a countdown that
    // is gone is reported as timed out, like one that ran out.
    if (c && c->state() == CountDown::State::Stopped) {
        // No further wait is needed after a dock: the next call waits until the spawner's count
        // passes m_roundsHandled.
        ++m_result.docked;
        line += " result=docked time_left=" + formatSeconds(c->timer);
        if (session) {
            line += " attempts=" + std::to_string(session->Attempts) +
                    " score=" + std::to_string(session->ScorePlayerTotal);
        }
        emit(line);
    } else {
        ++m_result.timedOut;
        line += " result=timed_out";
        if (session) {
            line += " lives=" + std::to_string(session->Lives);
        }
        emit(line);
        // Holds until the old countdown is destroyed with its scene, so that play does not meet
        // the expired round again.
        auto reloaded = [clock] { return !clock; };
        co_await until(reloaded);
    }
}

Routine PuzzleBot::readHint() {
    Engine& e = engine();
    ui::Button* button = buttonNamed(e, kHintButton);
    // A scene without the button costs just the hint; the caller goes on with the round.
    if (!button) {
        emit("BOT: no " + std::string(kHintButton) + " in scene " + e.activeSceneName() + "; hint skipped");
        co_return;
    }
    co_await tapObject(Ref<GameObject>(&button->gameObject()));
    // Read it for a second of real time: game time stands still while it is open.
    co_await waitRealtime(1.0f);
    // Looked up again after the wait, since the tap may have changed which buttons exist.
    if (ui::Button* close = buttonNamed(engine(), kCloseHintButton)) {
        co_await tapObject(Ref<GameObject>(&close->gameObject()));
    } else {
        emit("BOT: the hint panel has no " + std::string(kCloseHintButton) + "; it stays open");
    }
    co_await waitFrames(2);
}

Routine PuzzleBot::bumpWrongKey() {
    Engine& e = engine();
    DockingLogicPuzzle* dock = e.findObjectOfType<DockingLogicPuzzle>();
    SpawnManager* spawner = e.findObjectOfType<SpawnManager>();
    // The sensor under the dock carries the id that this round's right key must match; without it
    // no key can be called wrong.
    const CheckPoint* sensor = dock ? dock->gameObject().getComponentInChildren<CheckPoint>() : nullptr;
    if (!dock || !spawner || !sensor) {
        co_return;
    }
    Ref<ProteinPuzzle> wrong;
    for (const Ref<ProteinPuzzle>& key : spawner->proteinPuzzleScriptComponentsListSpawned) {
        const CheckToPoint* marker = key ? key->gameObject().getComponentInChildren<CheckToPoint>() : nullptr;
        // The first key with a differing id will do. A key without a marker is passed over, as it
        // cannot be told right from wrong.
        if (marker && marker->proteinKeyMatchingID != sensor->proteinDockMatchingID) {
            wrong = key;
            break;
        }
    }
    // When no key differs, for example in a round with a single matching key, the bump is left out
    // silently.
    if (!wrong) {
        co_return;
    }
    // Carry the wrong key onto the dock's body and let go there: the released key touches the
    // dock's solid collider and is pushed away.
    co_await dragKeyIntoDock(wrong, false);
    // Gives the released key time to be pushed away before solveRound begins.
    co_await wait(1.0f);
}

Routine PuzzleBot::solveRound() {
    Engine& e = engine();
    DockingLogicPuzzle* dock = e.findObjectOfType<DockingLogicPuzzle>();
    SpawnManager* spawner = e.findObjectOfType<SpawnManager>();
    const CheckPoint* sensor = dock ? dock->gameObject().getComponentInChildren<CheckPoint>() : nullptr;
    if (!dock || !spawner || !sensor) {
        emit("BOT: no dock with a matching sensor in this round");
        co_return;
    }
    Ref<ProteinPuzzle> right;
    // There is no break, so if several keys match, the last one in the list is used.
    for (const Ref<ProteinPuzzle>& key : spawner->proteinPuzzleScriptComponentsListSpawned) {
        const CheckToPoint* marker = key ? key->gameObject().getComponentInChildren<CheckToPoint>() : nullptr;
        if (marker && marker->proteinKeyMatchingID == sensor->proteinDockMatchingID) {
            right = key;
        }
    }
    if (!right) {
        emit("BOT: none of this round's keys matches the dock");
        co_return;
    }
    // The fit tells how many quarter turns the key still needs; none means that no rotation lines
    // it up with the dock.
    auto fit = findKeyFit(*right, *dock);
    if (!fit) {
        emit("BOT: no quarter turn of the right key meets all of the dock's sites");
        co_return;
    }
    // Turning has to come before dragging, because dragKeyIntoDock gives up on a key whose fit
    // still asks for a turn.
    co_await turnKey(right, fit->quarterTurns);
    co_await dragKeyIntoDock(right, true);
}

Routine PuzzleBot::tapObject(Ref<GameObject> object) {
    Engine& e = engine();
    InputService* in = input(e);
    GameObject* target = object.get();
    if (!in || !target) {
        co_return;
    }
    std::optional<Vec2> screen;
    // A UI object is found through its layout, because its Transform position says nothing about
    // where it is drawn. A key needs a point on its own collider, and anything else is tapped at
    // its position.
    if (target->getComponent<ui::UIRect>() || target->getComponent<ui::Button>()) {
        screen = screenCentreOfUi(*target, in->screenSize());
    } else if (auto* key = target->getComponent<ProteinPuzzle>()) {
        if (auto grab = grabPoint(*key)) {
            screen = in->worldToScreen(*grab);
        }
    } else {
        screen = in->worldToScreen(target->transform().position().xy());
    }
    if (!screen) {
        emit("BOT: cannot find " + target->name() + " on screen");
        co_return;
    }
    // Each press gets a new id, so its down and up belong together and cannot be mixed with an
    // earlier touch.
    const int64_t id = ++m_touchId;
    in->injectTouchDown(id, *screen);
    // Down and up are injected a frame apart, so the game sees a press before it sees the release.
    co_await nextFrame();
    if (InputService* again = input(engine())) {
        again->injectTouchUp(id, *screen);
    }
    // One more frame lets the release take effect before the caller looks at the result.
    co_await nextFrame();
}

Routine PuzzleBot::turnKey(Ref<ProteinPuzzle> key, int turns) {
    for (int turn = 0; turn < turns; ++turn) {
        ProteinPuzzle* k = key.get();
        if (!k) {
            co_return;
        }
        // Rounding to the nearest quarter first keeps small errors from adding up: from 89.7 the
        // target is 90 + 90 = 180, and from 270 it wraps to 0.
        const int target = (quarterOf(k->transform().rotation()) + 90) % 360;
        int taps = 1;
        if (const auto* gesture = k->getComponent<TapGesture>()) {
            // Even a configured count of 0 leads to one tap.
            taps = std::max(1, gesture->requiredTapCount);
        }
        for (int tap = 0; tap < taps; ++tap) {
            co_await tapObject(Ref<GameObject>(&key->gameObject()));
        }
        // The quarter turn is an animation; wait until the key stands at its new angle.
        const double giveUp = engine().clock().unscaledTimePrecise() + 2.0;
        // Adding 180 before the wrap and taking it off afterwards gives the signed difference,
        // which stays small across the 0/360 seam: for target 0 and angle 359.8 it is 179.8 - 180
        // = -0.2, within the half degree allowed. After two seconds the wait ends whatever the
        // angle is.
        auto turned = [key, target, giveUp, this] {
            const ProteinPuzzle* p = key.get();
            return !p || engine().clock().unscaledTimePrecise() > giveUp ||
                   std::fabs(wrap360(p->transform().rotation() - static_cast<float>(target) + 180.0f) -
                             180.0f) < 0.5f;
        };
        co_await until(turned);
        co_await waitFrames(2);
    }
}

Routine PuzzleBot::dragKeyIntoDock(Ref<ProteinPuzzle> key, bool intoPocket) {
    ProteinPuzzle* k = key.get();
    InputService* in = input(engine());
    if (!k || !in) {
        co_return;
    }
    auto grab = grabPoint(*k);
    if (!grab) {
        emit("BOT: found no point to take hold of key " + k->gameObject().name());
        co_return;
    }
    // The finger holds the key away from its root, and this keeps that gap: with the root at (1,
    // 2) and the grab at (1.5, 2), a root wanted at (4, 5) needs the finger at (4.5, 5).
    const Vec2 offset = *grab - k->transform().position().xy();
    Vec2 finger = *grab;
    const int64_t id = ++m_touchId;
    in->injectTouchDown(id, in->worldToScreen(finger));
    co_await nextFrame();
    const double giveUp = engine().clock().unscaledTimePrecise() + 15.0;
    int settled = 0;
    bool withdrawing = false;
    // The time limit frees the routine if the key never docks; the touch is still lifted below.
    while (engine().clock().unscaledTimePrecise() < giveUp) {
        ProteinPuzzle* held = key.get();
        DockingLogicPuzzle* dock = engine().findObjectOfType<DockingLogicPuzzle>();
        // Docking is the normal end of a pocket drag. A key or dock that vanished, or a key
        // switched off, leaves nothing to steer.
        if (!held || held->docked || !dock || !held->isActiveAndEnabled()) {
            break;
        }
        Vec2 target;
        if (intoPocket) {
            // Worked out anew each frame from the key and dock as they are now. A key that needs a
            // turn again cannot fit, so it is let go.
            auto fit = findKeyFit(*held, *dock);
            if (!fit || fit->quarterTurns != 0) {
                break;
            }
            target = fit->rootPosition + offset;
            const GameManagerPuzzle* session = GameManagerPuzzle::Instance();
            if (withdrawing) {
                // Backs off to 2.5 units above the fitting place. The new approach starts once the
                // percentage has dropped to 0 and the finger has arrived there, so neither alone
                // is enough.
                target = target + Vec2{0.0f, 2.5f};
                if (session && session->ScoreDockingPlayerPercentage == 0.0f &&
                    Vec2::distance(finger, target) < 0.05f) {
                    withdrawing = false;
                }
            }
        } else {
            // Onto the lower part of the dock's body, away from its charge sites.
            Vec2 body = dock->transform().position().xy();
            if (const auto* solid = dock->getComponent<Collider2D>()) {
                const Bounds2D b = solid->bounds();
                // Half the extent below the centre: for a body centred at y = 4 with a vertical
                // extent of 2, the aim is y = 3.
                body = b.center - Vec2{0.0f, b.extents.y * 0.5f};
            }
            target = body + offset;
        }
        const Vec2 delta = target - finger;
        const float length = delta.length();
        // With 1.2 units to go, the finger covers 0.3 of them. A rest of 0.3 or less is taken in
        // one step, landing exactly on the target, and a length of 0 never reaches the division.
        finger = length > kDragStep ? finger + delta * (kDragStep / length) : target;
        if (InputService* i = input(engine())) {
            i->injectTouchMove(id, i->worldToScreen(finger));
        }
        co_await nextFrame();
        // Counts consecutive frames on the target; one frame away from it starts the count again.
        settled = Vec2::distance(finger, target) < 0.02f ? settled + 1 : 0;
        // A wrong key is let go after four frames in place, since it is not expected to dock and
        // would otherwise be held until the time limit.
        if (!intoPocket && settled > 3) {
            break;
        }
        // All charges met before the key's marker reached the sensor: the dock shows 90 and waits
        // for a fresh approach. Back off until the percentage is 0, then come again.
        if (intoPocket && settled > 20 && !withdrawing) {
            withdrawing = true;
            settled = 0;
        }
    }
    // Each way out of the loop comes through here, so the touch does not stay down after the drag.
    if (InputService* i = input(engine())) {
        i->injectTouchUp(id, i->worldToScreen(finger));
    }
    co_await nextFrame();
}

// --- Running --------------------------------------------------------------------------------------

PuzzleBotResult runPuzzleBot(Engine& engine, const PuzzleBotOptions& options,
                             const std::function<void(const std::string&)>& line) {
    PuzzleBot& bot = PuzzleBot::install(engine, options, line);
    // The bot may be destroyed while frames run, so it is asked through this handle and not
    // through the reference.
    Ref<PuzzleBot> handle(&bot);
    const double startTime = engine.clock().timePrecise();
    int64_t frames = 0;
    // The frame limit bounds the run even when one of the bot's waits never comes true.
    while (handle && !handle->isDone() && frames < options.maxFrames && !engine.quitRequested()) {
        engine.frame(static_cast<float>(options.dt));
        ++frames;
    }
    PuzzleBotResult result = handle ? handle->result() : PuzzleBotResult{};
    // The run was cut short, so finish has not filled in the scene and it is taken from the
    // engine. If the bot itself is gone, its counts are lost and the result starts from defaults.
    if (!handle || !handle->isDone()) {
        result.scene = engine.activeSceneName();
        result.finished = false;
        if (line) {
            line("BOT: stopped after " + std::to_string(frames) + " frames without finishing");
        }
    }
    result.frames = frames;
    result.gameSeconds = engine.clock().timePrecise() - startTime;
    if (line) {
        line(result.summaryLine());
    }
    // The object was kept across scenes, so no scene load would remove it; the result was copied
    // out above, before it goes.
    if (GameObject* object = handle ? &handle->gameObject() : nullptr) {
        engine.destroy(object);
    }
    return result;
}

} // namespace qv::puzzle
