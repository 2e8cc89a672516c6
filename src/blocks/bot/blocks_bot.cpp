/*
 * Plays the falling-block game by itself, pressing and dragging through injected touches and
 * watching the game's objects for the effect. runBlocksBot installs the bot, steps the engine
 * frame by frame until the bot is done or a limit is reached, and returns the tally. Inside those
 * frames the play() routine looks at the current scene over and over and hands over to the
 * options, quiz or drop routines. Waits let frames pass in which scenes reload and pieces vanish,
 * so objects are carried as Ref handles and checked again afterwards. The routines share m_result,
 * m_lastDrop and m_touchId.
 */
#include "blocks/bot/blocks_bot.h"

#include "blocks/board/game.h"
#include "blocks/piece/tetromino.h"
#include "blocks/shell/bonus_manager.h"
#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/quiz_manager.h"
#include "blocks/shell/ui_controller.h"
#include "platform/input/input_service.h"
#include "platform/physics/collider2d.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_rect.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace qv::blocks {

namespace {

/// Flow buttons of the level scene, in the order the bot presses the first one shown: a notice
/// over the quiz first, then the screens of the flow.
constexpr std::array<std::string_view, 15> kBotFlowButtons = {"BonusOk",
                                                              "StartButton",
                                                              "BasicTutorialClose",
                                                              "TwoFingersTutorialClose",
                                                              "ChargesTutorialClose",
                                                              "RiddleClose",
                                                              "DrugOk",
                                                              "DrugOkDemo",
                                                              "BackToGame",
                                                              "NextLevel",
                                                              "PlayAgain",
                                                              "DemoIntroScreenButton",
                                                              "Demo3ScreenButton",
                                                              "DemosScreenExplanation2Button",
                                                              "DemoPowerUpsButton"};
constexpr std::string_view kBotMenuButton = "FallingBlocks";
/// The game's start menu: the bot continues a game in progress, else starts a new one.
constexpr std::string_view kBotStartScene = "01a Start";
// The order is the preference: play() takes the first name it finds, so a shown Continue wins over
// NewGame.
constexpr std::array<std::string_view, 2> kBotStartButtons = {"Continue", "NewGame"};
constexpr std::string_view kBotOptionsScene = "01b Options";
/// Waits for the game give up after this long, seconds of game time.
constexpr double kBotPatience = 60.0;

// May return null, and callers check for it. The touch routines ask again after each wait instead
// of holding the pointer over frames.
InputService* botInput(Engine& engine) { return engine.service<InputService>(); }

/// The centre of a UI object on screen (pixels, y up).
std::optional<Vec2> botScreenCentreOfUi(GameObject& object, PixelSize screen) {
    // Gives nullopt when the object has no placement or no canvas above it; tapUi then reports the
    // object and injects no touch.
    auto placement = ui::placementOf(object, screen);
    if (!placement) {
        return std::nullopt;
    }
    const ui::Canvas* canvas = nullptr;
    // The walk starts at the object itself and stops at the nearest canvas, so an object that
    // carries its own canvas is handled too.
    for (Transform* t = &object.transform(); t && !canvas; t = t->parent()) {
        canvas = t->gameObject().getComponent<ui::Canvas>();
    }
    if (!canvas) {
        return std::nullopt;
    }
    const Rect r = placement->canvasRect();
    // The centre is taken in canvas units and only then turned into pixels by the root canvas: x
    // 100 with width 40 gives 120 before the conversion.
    return canvas->rootCanvas()->canvasToScreen(Vec2{r.x + r.w * 0.5f, r.y + r.h * 0.5f});
}

/// Where a finger lands on a piece: the centre of its collider (its 5 x 5 box), world units.
Vec2 botPieceCentre(const Tetromino& piece) {
    // The collider's centre can lie away from the transform's position, which serves only when no
    // collider is found.
    if (const auto* collider = piece.gameObject().getComponentInChildren<Collider2D>()) {
        return collider->bounds().center;
    }
    return piece.transform().position().xy();
}

float botPieceBottom(const Tetromino& piece) {
    if (const auto* collider = piece.gameObject().getComponentInChildren<Collider2D>()) {
        const Bounds2D b = collider->bounds();
        return b.center.y - b.extents.y;
    }
    return piece.transform().position().y;
}

// Lanes are compared as whole numbers, so the position is rounded to the nearest one: 6.98 counts
// as 7. A piece halfway through a swap therefore matches no lane, which is why callers wait for
// the swap to settle first.
int botLaneOf(const Tetromino& piece) {
    return static_cast<int>(std::lround(piece.transform().position().x));
}

// fmod keeps the sign, so -90 is first brought to 270. Half a degree of slack on both sides of
// zero lets 359.7 pass as upright despite rounding in the rotation.
bool botIsUpright(const Tetromino& piece) {
    float a = std::fmod(piece.transform().rotation(), 360.0f);
    if (a < 0.0f) {
        a += 360.0f;
    }
    return a < 0.5f || a > 359.5f;
}

/// The drop's piece standing in `lane`, or nullptr.
Tetromino* botPieceInLane(const Game& board, int lane) {
    // The four numbered pieces are tried first, then the WrongKinos, whose handles may be dead and
    // are then skipped. Nullptr means that no piece's rounded x equals the lane.
    for (int i = 0; i < 4; ++i) {
        Tetromino* p = board.kinoAt(i);
        if (p && botLaneOf(*p) == lane) {
            return p;
        }
    }
    for (const Ref<GameObject>& slot : board.WrongKinos) {
        if (GameObject* o = slot.get()) {
            if (Tetromino* p = o->getComponent<Tetromino>(); p && botLaneOf(*p) == lane) {
                return p;
            }
        }
    }
    return nullptr;
}

std::string botFormatScore(int score) { return std::to_string(score); }

} // namespace

// The match is exact and case-sensitive; any other text, the empty one included, yields an error
// that lists the known modes. A new mode needs an entry here, in that message and in
// blocksBotModeName.
Result<BlocksBotMode> parseBlocksBotMode(std::string_view text) {
    if (text == "solve") {
        return BlocksBotMode::Solve;
    }
    if (text == "fail") {
        return BlocksBotMode::Fail;
    }
    if (text == "sink") {
        return BlocksBotMode::Sink;
    }
    if (text == "bonus") {
        return BlocksBotMode::Bonus;
    }
    return makeError("BOT: [--mode] unknown mode '" + std::string(text) +
                     "' for the blocks bot; known: solve, fail, sink, bonus");
}

// Gives back the same words that parseBlocksBotMode accepts. A value outside the enum falls into
// the default and reads as solve.
std::string_view blocksBotModeName(BlocksBotMode mode) {
    switch (mode) {
    case BlocksBotMode::Fail:
        return "fail";
    case BlocksBotMode::Sink:
        return "sink";
    case BlocksBotMode::Bonus:
        return "bonus";
    case BlocksBotMode::Solve:
    default:
        return "solve";
    }
}

std::string BlocksBotResult::summaryLine() const {
    return "rounds=" + std::to_string(rounds) + " docked=" + std::to_string(docked) +
           " failed=" + std::to_string(failed) + " level=" + std::to_string(level) + " scene=" + scene;
}

// Creates the bot on an object of its own and returns a reference the engine's object owns.
// Options and line sink are filled in after addComponent, and have to be there before play() reads
// them.
BlocksBot& BlocksBot::install(Engine& engine, BlocksBotOptions options,
                              std::function<void(const std::string&)> line) {
    GameObject* object = engine.createObject("BlocksBot");
    // The bot's own taps load new scenes; the object has to outlive them, or play() would end with
    // the first scene.
    engine.keepAcrossScenes(*object);
    auto* bot = object->addComponent<BlocksBot>();
    bot->m_options = options;
    bot->m_line = std::move(line);
    return *bot;
}

void BlocksBot::onStart() { startRoutine(play()); }

// Without a line sink the text is dropped, so the routines can report without checking.
void BlocksBot::emit(const std::string& text) {
    if (m_line) {
        m_line(text);
    }
}

// Takes the scene name and level at the moment of ending, then raises m_done, which stops both
// play() and the frame loop in runBlocksBot. The level is 0 when no UIController is found.
void BlocksBot::finish(bool finished) {
    m_result.scene = engine().activeSceneName();
    if (const UIController* flow = engine().findObjectOfType<UIController>(true)) {
        m_result.level = flow->LevelNumber;
    } else {
        m_result.level = 0;
    }
    m_result.finished = finished;
    m_done = true;
}

// Returns the first button found in the order of kBotFlowButtons, so that order settles which one
// is pressed when several are up. Nullptr means the flow shows none of them.
GameObject* BlocksBot::nextButton() const {
    for (std::string_view name : kBotFlowButtons) {
        if (GameObject* o = engine().find(name)) {
            return o;
        }
    }
    return nullptr;
}

// Each turn of the loop judges the scene from scratch and handles the first case that fits, so a
// tap without effect is simply tried again on a later turn. The order of the cases matters: menus
// first, then quiz, flow buttons and finally the board.
Routine BlocksBot::play() {
    while (!m_done) {
        Engine& e = engine();
        if (e.activeSceneName() == UIController::kEndScene) {
            finish(true);
            co_return;
        }
        if (GameObject* menu = e.find(kBotMenuButton)) {
            const int index = e.activeSceneIndex();
            co_await tapUi(Ref<GameObject>(menu));
            // The scene may change only some frames after the tap. Waiting for a new scene index
            // keeps the bot from pressing the same button again meanwhile; after two seconds it
            // gives up and the loop starts over.
            const double deadline = engine().clock().timePrecise() + 2.0;
            auto ready1 = [this, index, deadline] {
                return engine().activeSceneIndex() != index || engine().clock().timePrecise() > deadline;
            };
            co_await until(ready1);
            continue;
        }
        if (e.activeSceneName() == kBotOptionsScene) {
            co_await setOptions();
            continue;
        }
        // In developer mode the options are visited once before the game starts. m_optionsSet
        // closes this branch afterwards, and if no Options button is found the bot goes on to
        // start the game.
        if (e.activeSceneName() == kBotStartScene && m_options.developer && !m_optionsSet) {
            if (GameObject* options = e.find("Options")) {
                const int index = e.activeSceneIndex();
                co_await tapUi(Ref<GameObject>(options));
                co_await sceneChange(index);
                continue;
            }
        }
        if (e.activeSceneName() == kBotStartScene) {
            GameObject* start = nullptr;
            for (std::string_view name : kBotStartButtons) {
                // Keeps the first hit, so later names are looked up only while nothing has been
                // found.
                start = start ? start : e.find(name);
            }
            if (start) {
                char volume[16];
                // Fixes the volume at two decimals for the report: 0.8 is written as 0.80, where
                // std::to_string would give six.
                std::snprintf(volume, sizeof volume, "%.2f",
                              static_cast<double>(PlayerPrefsManager::GetMasterVolume()));
                emit(std::string("start menu continue=") + (e.find("Continue") ? "shown" : "hidden") +
                     " volume=" + volume);
                const int index = e.activeSceneIndex();
                co_await tapUi(Ref<GameObject>(start));
                const double deadline = engine().clock().timePrecise() + 2.0;
                auto ready3 = [this, index, deadline] {
                    return engine().activeSceneIndex() != index || engine().clock().timePrecise() > deadline;
                };
                co_await until(ready3);
                continue;
            }
        }
        // Without an active flow controller there is no level to play yet, so the bot lets a frame
        // pass and looks again.
        UIController* flowNow = e.findObjectOfType<UIController>();
        if (!flowNow) {
            co_await nextFrame();
            continue;
        }
        Ref<UIController> flow(flowNow);
        // Checked only after a UIController has been found, so a run in fail mode ends with the
        // restarted level in place and finish() can read its number.
        if (m_restarted) {
            finish(true);
            co_return;
        }
        // While BonusOk is up, the question is left alone and the case below presses that notice
        // away first.
        if (GameObject* question = flow->QuestionMenu.get();
            question && question->activeInHierarchy() && !e.find("BonusOk")) {
            co_await answerQuiz();
            continue;
        }
        if (GameObject* button = nextButton()) {
            // The name is copied before the tap, because the button can be gone by the time it is
            // compared below.
            const std::string name = button->name();
            if (name == "NextLevel") {
                ++m_result.levelsCompleted;
                emit("level " + std::to_string(flow->LevelNumber) + " completed score=" +
                     (flow->current_score ? flow->current_score->text() : std::string("?")));
            }
            co_await tapUi(Ref<GameObject>(button));
            if (name == "NextLevel" || name == "PlayAgain") {
                // The scene loads again: wait for the new level screen.
                auto ready2 = [flow] { return !flow; };
                // The handle to the old UIController goes dead when its scene is unloaded, which
                // tells the reload apart from a button that merely stays on screen.
                co_await until(ready2);
                co_await nextFrame();
                if (name == "PlayAgain" && m_options.mode == BlocksBotMode::Fail) {
                    m_restarted = true;
                }
                // Tested after the reload, so the run ends on the following level. With levels at
                // 2, the first NextLevel gives 1 and play goes on, the second gives 2 and
                // finishes.
                if (name == "NextLevel" && m_result.levelsCompleted >= m_options.levels) {
                    finish(true);
                    co_return;
                }
                continue;
            }
            co_await nextFrame();
            continue;
        }
        Game* board = flow->GameManager.get();
        Tetromino* first = board ? board->kinoAt(0) : nullptr;
        // A drop is taken up only when its first piece is undecided, movable and more than 6 units
        // above the decision line, which leaves height for the swaps. Comparing with m_lastDrop
        // keeps a drop that was already played from being played twice.
        if (board && board->isActiveAndEnabled() && first && !first->playerHasDecided && first->CanMove &&
            &first->gameObject() != m_lastDrop.get() && board->isSwapActive &&
            first->transform().position().y > Game::kDecisionLine + 6.0f) {
            co_await playDrop(Ref<Game>(board), flow);
            continue;
        }
        co_await nextFrame();
    }
}

// Waits until the board accepts swaps and more than 0.22 s have passed since the last one: after a
// swap at 10.00 it returns once the clock is beyond 10.22. It also returns when the board is gone
// or after two seconds, so callers must check the board again.
Routine BlocksBot::waitQuiet(Ref<Game> board) {
    const double giveUp = engine().clock().timePrecise() + 2.0;
    auto ready3 = [this, board, giveUp] {
        const Game* b = board.get();
        return !b || engine().clock().timePrecise() > giveUp ||
               (b->isSwapActive && engine().clock().time() > b->timeSinceSwapped + 0.22f);
    };
    co_await until(ready3);
}

// Plays one drop from start to judgement: optional bonus, sorting into lanes, turning upright,
// swipe down, then a report line. The board can vanish during any wait, so it is fetched from its
// handle again after each step.
Routine BlocksBot::playDrop(Ref<Game> board, Ref<UIController> flow) {
    // Lives in this routine's frame, so the pointer given to useBonus stays valid while that
    // routine is awaited. It stays empty when no bonus took effect.
    std::string bonus;
    if (m_options.mode == BlocksBotMode::Bonus) {
        co_await useBonus(board, &bonus);
    }
    const Game* b = board.get();
    if (!b || !b->kinoAt(0)) {
        co_return;
    }
    // The keys are the first entries of kinoAt, indices 0 to keys - 1, and proteinPositions uses
    // the same indices.
    const int keys = b->difficultyLevel;
    // The first piece's object stands for the whole drop: play() skips a drop with this mark, and
    // dropMark going dead ends the sorting below.
    m_lastDrop = Ref<GameObject>(&b->kinoAt(0)->gameObject());
    Ref<GameObject> dropMark = m_lastDrop;
    ++m_result.rounds;
    const int round = m_result.rounds;
    const int level = flow->LevelNumber;
    const int subLevel = flow->subLevelNumber;
    // Lives and dockings are noted before any move, since the judgement is recognised by a change
    // against these two values.
    const int livesBefore = b->lives;
    const int dockedBefore = flow->proteinsDocked;

    // Each key into its protein's lane, by swaps of neighbours as a bubble sort: every piece of the
    // drop has a lane it should end in (a key its protein's, the empty pieces the lanes left over,
    // in the order they stand), and a neighbouring pair standing the wrong way round is swapped by
    // pressing its key. Each swap removes one inversion, so the drop is sorted in a few swaps.
    for (int move = 0; move < 12; ++move) {
        // Pieces and positions are read anew for each move. Four lanes hold at most 6 inversions,
        // so the limit of 12 leaves room for swaps that did not take, yet ends the loop if none
        // ever does.
        Game* g = board.get();
        if (!g || !dropMark || !g->kinoAt(0) || g->kinoAt(0)->playerHasDecided) {
            break;
        }
        // Indexed by lane from left to right; an entry is null when no piece stands at that lane's
        // x.
        std::array<Tetromino*, 4> inLane{};
        for (int lane = 0; lane < 4; ++lane) {
            inLane[static_cast<size_t>(lane)] = botPieceInLane(*g, Game::kLanes[static_cast<size_t>(lane)]);
        }
        std::array<int, 4> wanted{};
        std::array<bool, 4> taken{};
        for (int lane = 0; lane < 4; ++lane) {
            // -1 marks a lane whose piece has no target yet; the pass over the spare lanes below
            // fills these in.
            wanted[static_cast<size_t>(lane)] = -1;
        }
        for (int i = 0; i < keys; ++i) {
            Tetromino* key = g->kinoAt(i);
            if (!key || !key->isCorrect) {
                continue; // a protein the easier bonus took: its empty piece goes with the others
            }
            int target = g->proteinPositions[static_cast<size_t>(i)];
            // Lanes are 5 units apart and the leftmost is at 2, so 12 becomes 7, while 2 has no
            // lane to its left and becomes 7 as well.
            if (m_options.mode == BlocksBotMode::Fail && i == 0) {
                // Wrong on purpose: the first key one lane away from its protein.
                target += target > 2 ? -5 : 5;
            }
            for (int lane = 0; lane < 4; ++lane) {
                if (inLane[static_cast<size_t>(lane)] == key) {
                    // Turns the lane's x into its index: 2, 7, 12 and 17 give 0, 1, 2 and 3.
                    wanted[static_cast<size_t>(lane)] = (target - 2) / 5;
                    taken[static_cast<size_t>((target - 2) / 5)] = true;
                }
            }
        }
        // Hands the lanes no key wants to the other pieces, from left to right. With one key
        // standing in lane 0 and wanting lane 2, wanted becomes 2, 0, 1, 3; swapping lanes 0 and
        // 1, then 1 and 2, sorts the drop.
        int spare = 0;
        for (int lane = 0; lane < 4; ++lane) {
            if (wanted[static_cast<size_t>(lane)] >= 0) {
                continue;
            }
            while (spare < 4 && taken[static_cast<size_t>(spare)]) {
                ++spare;
            }
            wanted[static_cast<size_t>(lane)] = spare;
            taken[static_cast<size_t>(std::min(spare, 3))] = true;
        }
        // Only the leftmost inverted pair is swapped per move, because the swap changes inLane and
        // everything derived from it.
        int swapAt = -1;
        for (int lane = 0; lane + 1 < 4 && swapAt < 0; ++lane) {
            // The comparison is strict on purpose of ending: in fail mode the shifted key can want
            // the same lane as another key, and equal wishes must not be swapped back and forth.
            if (wanted[static_cast<size_t>(lane)] > wanted[static_cast<size_t>(lane + 1)]) {
                swapAt = lane;
            }
        }
        if (swapAt < 0) {
            break;
        }
        // Targets are handed out to empty lanes too, so a pair can be inverted although one of its
        // pieces is absent.
        Tetromino* left = inLane[static_cast<size_t>(swapAt)];
        Tetromino* right = inLane[static_cast<size_t>(swapAt + 1)];
        if (!left || !right) {
            emit("BOT: a lane of the drop holds no piece");
            break;
        }
        // The pressed piece must be a key.
        const bool leftIsKey = left->gameObject().compareTag("CorrectKino");
        // Pieces without a key's target receive rising lanes from the left, so two of them are
        // never inverted against each other; at least one of this pair is a key.
        Tetromino* pressed = leftIsKey ? left : right;
        Tetromino* onto = leftIsKey ? right : left;
        co_await swapInto(Ref<Tetromino>(pressed), botPieceCentre(*onto));
        // The next move finds pieces by their x, so the swap has to settle before the lanes are
        // read again.
        co_await waitQuiet(board);
    }
    // In fail mode the keys keep the rotation they fell with. Otherwise they are turned one by
    // one, and the board is checked before each since a turn takes several frames.
    if (m_options.mode != BlocksBotMode::Fail) {
        for (int i = 0; i < keys; ++i) {
            const Game* g = board.get();
            if (!g) {
                break;
            }
            if (Tetromino* key = g->kinoAt(i); key && !key->playerHasDecided && !botIsUpright(*key)) {
                co_await turnUpright(Ref<Tetromino>(key));
            }
        }
    }
    // In sink mode the drop is left to fall until isMinoBelowLine is set or the first key is
    // decided, and is swiped only then. The time limit keeps a stuck drop from holding up the bot.
    if (m_options.mode == BlocksBotMode::Sink) {
        const double giveUp = engine().clock().timePrecise() + kBotPatience;
        auto ready4 = [this, board, giveUp] {
            const Game* g = board.get();
            const Tetromino* key = g ? g->kinoAt(0) : nullptr;
            return !key || key->playerHasDecided || g->isMinoBelowLine ||
                   engine().clock().timePrecise() > giveUp;
        };
        co_await until(ready4);
    }
    // The drop may have been decided during the steps above, in which case no swipe is made. A
    // swap still under way is given time to end first.
    if (const Game* g = board.get(); g && g->kinoAt(0) && !g->kinoAt(0)->playerHasDecided) {
        co_await waitQuiet(board);
        co_await swipeDown(board);
    }

    // The judgement: a docking counts on the level screen, a failed drop costs a life.
    const double giveUp = engine().clock().timePrecise() + kBotPatience;
    // Any one of these ends the wait: board or flow gone, a life lost, a docking counted, or the
    // time limit. The lines after it find out which one it was.
    auto ready5 = [this, board, flow, livesBefore, dockedBefore, giveUp] {
        const Game* g = board.get();
        const UIController* f = flow.get();
        return !g || !f || g->lives < livesBefore || f->proteinsDocked > dockedBefore ||
               engine().clock().timePrecise() > giveUp;
    };
    co_await until(ready5);
    const Game* g = board.get();
    const UIController* f = flow.get();
    std::string line = "round " + std::to_string(round) + " level=" + std::to_string(level) +
                       " sub=" + std::to_string(subLevel) + " keys=" + std::to_string(keys) +
                       " mode=" + std::string(blocksBotModeName(m_options.mode));
    if (!bonus.empty()) {
        line += " bonus=" + bonus;
    }
    // Docking is tested first, so a drop that changed both counters is counted as docked only.
    if (g && f && f->proteinsDocked > dockedBefore) {
        ++m_result.docked;
        line +=
            " result=docked score=" + botFormatScore(g->protein_score) + " lives=" + std::to_string(g->lives);
    } else if (g && g->lives < livesBefore) {
        ++m_result.failed;
        line +=
            " result=failed score=" + botFormatScore(g->protein_score) + " lives=" + std::to_string(g->lives);
    } else {
        line += " result=none (the drop was not judged within " +
                std::to_string(static_cast<int>(kBotPatience)) + " s)";
    }
    emit(line);
}

// Picks one bonus, buys it if none is in stock, taps its tile and checks that it works. The name
// is written to used only on success; every early return leaves it untouched.
Routine BlocksBot::useBonus(Ref<Game> board, std::string* used) {
    using Kind = PlayerPrefsManager::bonusTypes;
    constexpr std::array<Kind, 4> kinds = {Kind::slow, Kind::noLine, Kind::easier, Kind::autodock};
    const Game* g = board.get();
    BonusManager* bonuses = g ? g->bonusManager.get() : nullptr;
    if (!g || !bonuses) {
        co_return;
    }
    Ref<BonusManager> manager(bonuses);
    // The first bonus not used yet that is unlocked, fits this drop and is in stock or affordable.
    int pick = -1;
    // A row number is also the index into m_bonusUsed, so reordering kinds changes both the
    // preference and the meaning of those flags.
    for (size_t row = 0; row < kinds.size() && pick < 0; ++row) {
        const Kind kind = kinds[row];
        // The easier bonus takes proteins away, so it is chosen only for a drop with at least two
        // keys.
        const bool fits = kind != Kind::easier || g->difficultyLevel >= 2;
        const bool paid = PlayerPrefsManager::GetBonusAmount(kind) > 0 ||
                          PlayerPrefsManager::GetQuarks() >= BonusManager::codeOf(kind);
        if (!m_bonusUsed[row] && fits && paid && PlayerPrefsManager::IsBonusUnlocked(kind)) {
            pick = static_cast<int>(row);
        }
    }
    if (pick < 0) {
        co_return;
    }
    const Kind kind = kinds[static_cast<size_t>(pick)];
    const std::string name = PlayerPrefsManager::bonusName(kind);
    // Reached with nothing in stock, so the bonus passed the test above on quarks alone and must
    // be bought before its tile is tapped.
    if (PlayerPrefsManager::GetBonusAmount(kind) <= 0) {
        GameObject* shop = engine().find("QuarkShop");
        if (!shop) {
            emit("BOT: no shop button on screen");
            co_return;
        }
        co_await tapUi(Ref<GameObject>(shop));
        const int before = PlayerPrefsManager::GetQuarks();
        if (GameObject* buy = engine().find(name + "Buy")) {
            co_await tapUi(Ref<GameObject>(buy));
        } else {
            emit("BOT: no buy button for " + name + " in the shop");
        }
        // Read after the tap: the stock was zero or less before, so a positive number here shows
        // that the purchase went through.
        const int stock = PlayerPrefsManager::GetBonusAmount(kind);
        const BonusManager* m = manager.get();
        const std::string said = m && m->shopMessage ? m->shopMessage->text() : std::string();
        emit("bonus bought " + name + " quarks=" + std::to_string(before) + "->" +
             std::to_string(PlayerPrefsManager::GetQuarks()) + " stock=" + std::to_string(stock) +
             " shop says: " + said);
        if (stock > 0) {
            ++m_result.bonusesBought;
        }
        // The shop is closed again before the bot looks for the bonus tile and returns to the
        // drop.
        if (GameObject* close = engine().find("ShopClose")) {
            co_await tapUi(Ref<GameObject>(close));
        }
    }
    // Frames have passed if the shop was visited, so the drop may be decided or gone by now; the
    // board is looked at again before the bonus is spent.
    const Game* now = board.get();
    const Tetromino* first = now ? now->kinoAt(0) : nullptr;
    GameObject* tile = engine().find(name + "Button");
    if (!first || first->playerHasDecided || !tile) {
        emit("BOT: the " + name + " bonus could not be used on this drop");
        co_return;
    }
    const int stockBefore = PlayerPrefsManager::GetBonusAmount(kind);
    co_await tapUi(Ref<GameObject>(tile));
    const BonusManager* m = manager.get();
    bool applied = false;
    if (m) {
        // Success is read from the manager's own state for each kind, not from the stock, so a tap
        // that had no effect is noticed.
        switch (kind) {
        case Kind::slow:
            applied = m->isSlowedDown;
            break;
        case Kind::noLine:
            applied = m->isDeletedLine;
            break;
        case Kind::easier:
            applied = m->numProteinsDeleted > 0;
            break;
        case Kind::autodock:
        default:
            applied = m->autoDockInProgress;
            break;
        }
    }
    if (!applied) {
        emit("BOT: the " + name + " bonus did not take effect");
        co_return;
    }
    // Set only after the effect was seen. A bonus that failed stays open for a later drop, while
    // one that worked is not chosen again by this bot.
    m_bonusUsed[static_cast<size_t>(pick)] = true;
    ++m_result.bonusesUsed;
    *used = name;
    emit("bonus used " + name + " stock=" + std::to_string(stockBefore) + "->" +
         std::to_string(PlayerPrefsManager::GetBonusAmount(kind)));
}

// Selects an answer, submits it and waits for the quiz to close. If it is still open after five
// seconds, play() comes back here and tries again.
Routine BlocksBot::answerQuiz() {
    QuizManager* quiz = engine().findObjectOfType<QuizManager>();
    if (!quiz) {
        co_await nextFrame();
        co_return;
    }
    Ref<QuizManager> handle(quiz);
    if (quiz->currentQuestion) {
        int r = quiz->currentQuestion->rightAnswer;
        if (m_options.mode == BlocksBotMode::Fail) {
            // Answers are numbered from 1 to 3, and this steps to the next one in a circle: 1
            // gives 2, 2 gives 3, 3 gives 1, so the result differs from the right answer.
            r = r % 3 + 1;
        }
        if (GameObject* answer = engine().find("Answer" + std::to_string(r))) {
            co_await tapUi(Ref<GameObject>(answer));
        }
    }
    if (GameObject* submit = engine().find("Submit")) {
        co_await tapUi(Ref<GameObject>(submit));
    }
    const double giveUp = engine().clock().timePrecise() + 5.0;
    auto ready6 = [this, handle, giveUp] {
        const QuizManager* q = handle.get();
        return !q || !q->gameObject().activeInHierarchy() || engine().clock().timePrecise() > giveUp;
    };
    co_await until(ready6);
}

// Presses the centre of a UI object: touch down, one frame, touch up at the same point, then two
// frames for the game to react. A dead handle or missing input service makes it return without a
// touch.
Routine BlocksBot::tapUi(Ref<GameObject> object) {
    InputService* in = botInput(engine());
    GameObject* target = object.get();
    if (!in || !target) {
        co_return;
    }
    auto screen = botScreenCentreOfUi(*target, in->screenSize());
    if (!screen) {
        emit("BOT: cannot find " + target->name() + " on screen");
        co_return;
    }
    // A fresh id for each gesture keeps its touches apart from those of earlier ones.
    const int64_t id = ++m_touchId;
    in->injectTouchDown(id, *screen);
    co_await nextFrame();
    // The release uses the saved point, not the object, which the press itself may have removed.
    if (InputService* again = botInput(engine())) {
        again->injectTouchUp(id, *screen);
    }
    co_await nextFrame();
    co_await nextFrame();
}

// Like tapUi, but at a chosen share of the width, 0 being the left edge and 1 the right, and at
// half the height. setOptions uses it to set a slider by pressing on its track.
Routine BlocksBot::tapUiAt(Ref<GameObject> object, float fractionX) {
    InputService* in = botInput(engine());
    GameObject* target = object.get();
    if (!in || !target) {
        co_return;
    }
    auto placement = ui::placementOf(*target, in->screenSize());
    const ui::Canvas* canvas = nullptr;
    for (Transform* t = &target->transform(); t && !canvas; t = t->parent()) {
        canvas = t->gameObject().getComponent<ui::Canvas>();
    }
    if (!placement || !canvas) {
        emit("BOT: cannot find " + target->name() + " on screen");
        co_return;
    }
    // With x 50, width 200 and a fraction of 0.99, the press lands at 248 in canvas units.
    const Rect r = placement->canvasRect();
    const Vec2 screen = canvas->rootCanvas()->canvasToScreen(Vec2{r.x + r.w * fractionX, r.y + r.h * 0.5f});
    const int64_t id = ++m_touchId;
    in->injectTouchDown(id, screen);
    co_await nextFrame();
    if (InputService* again = botInput(engine())) {
        again->injectTouchUp(id, screen);
    }
    co_await nextFrame();
    co_await nextFrame();
}

// Takes the scene index from before the tap. Read after it, the index could already be the new one
// and the wait would run to its two-second limit.
Routine BlocksBot::sceneChange(int index) {
    const double deadline = engine().clock().timePrecise() + 2.0;
    auto changed = [this, index, deadline] {
        return engine().activeSceneIndex() != index || engine().clock().timePrecise() > deadline;
    };
    co_await until(changed);
}

Routine BlocksBot::setOptions() {
    Engine& e = engine();
    const int index = e.activeSceneIndex();
    // With nothing to set, or after the settings were made, the bot leaves through Cancel; this
    // also gets it out if it finds itself in the options again.
    if (!m_options.developer || m_optionsSet) {
        if (GameObject* cancel = e.find("Cancel")) {
            co_await tapUi(Ref<GameObject>(cancel));
        }
        co_await sceneChange(index);
        co_return;
    }
    // Developer mode first: it unlocks the speed slider.
    if (GameObject* toggle = engine().find("Developer Toggle")) {
        // A tap flips the toggle, so it is pressed only while it is off.
        if (const ui::Toggle* t = toggle->getComponent<ui::Toggle>(); t && !t->isOn()) {
            co_await tapUi(Ref<GameObject>(toggle));
        }
    }
    if (GameObject* speed = engine().find("Speed Slider")) {
        // Aims just inside the right end of the slider, close to its highest value; the value
        // actually reached is read back for the report.
        co_await tapUiAt(Ref<GameObject>(speed), 0.99f);
        if (const ui::Slider* s = speed->getComponent<ui::Slider>()) {
            emit("options developer=on speed=" + std::to_string(static_cast<int>(s->value())));
        }
    }
    // Set before Save is pressed, so if the scene does not change, the next visit takes the Cancel
    // way out and does not repeat the settings.
    m_optionsSet = true;
    if (GameObject* save = engine().find("Save")) {
        co_await tapUi(Ref<GameObject>(save));
    }
    co_await sceneChange(index);
}

// Drags a key onto a neighbour over several frames. The target point is where the neighbour stood
// at the press; both fall alike meanwhile, so the key's own fall is added to the finger's path.
Routine BlocksBot::swapInto(Ref<Tetromino> key, Vec2 to) {
    InputService* in = botInput(engine());
    Tetromino* k = key.get();
    if (!in || !k) {
        co_return;
    }
    // Press on the key, slide onto the piece in the next lane, let go there. The drop falls on
    // meanwhile, so the finger follows it down.
    const Vec2 start = botPieceCentre(*k);
    // Used only for the difference in height, so it does not matter that the finger starts from
    // the collider's centre and not from this position.
    const float startY = k->transform().position().y;
    const int64_t id = ++m_touchId;
    in->injectTouchDown(id, in->worldToScreen(start));
    co_await nextFrame();
    Vec2 finger = start;
    for (int stepIndex = 1; stepIndex <= 4; ++stepIndex) {
        const Tetromino* held = key.get();
        InputService* i = botInput(engine());
        if (!held || !i) {
            break;
        }
        const float fallen = held->transform().position().y - startY;
        // The fall is negative. From (2, 20) to (7, 20), step 2 of 4 with the key 0.5 lower puts
        // the finger at (4.5, 19.5).
        finger = start + (to - start) * (static_cast<float>(stepIndex) / 4.0f) + Vec2{0, fallen};
        i->injectTouchMove(id, i->worldToScreen(finger));
        co_await nextFrame();
    }
    co_await nextFrame();
    // Reached after a break as well, so the finger is lifted at its last point even when the key
    // vanished during the drag.
    if (InputService* i = botInput(engine())) {
        i->injectTouchUp(id, i->worldToScreen(finger));
    }
    co_await nextFrame();
}

// Taps the key until its angle reads upright, at most four times. The check comes before each tap,
// so a key that already stands upright is not touched.
Routine BlocksBot::turnUpright(Ref<Tetromino> key) {
    for (int tap = 0; tap < 4; ++tap) {
        Tetromino* k = key.get();
        InputService* in = botInput(engine());
        if (!k || !in || k->playerHasDecided || botIsUpright(*k)) {
            co_return;
        }
        const int64_t id = ++m_touchId;
        const Vec2 at = botPieceCentre(*k);
        in->injectTouchDown(id, in->worldToScreen(at));
        co_await nextFrame();
        if (InputService* i = botInput(engine())) {
            const Tetromino* still = key.get();
            // The key falls between press and release, so the release follows it; otherwise the
            // finger would drift off it. If the key is gone, the point of the press is used.
            i->injectTouchUp(id, i->worldToScreen(still ? botPieceCentre(*still) : at));
        }
        co_await nextFrame();
        const double giveUp = engine().clock().timePrecise() + 2.0;
        // The angle is meaningful only once the turn has ended; reading it midway would lead to a
        // tap too many. Two seconds is the limit.
        auto ready7 = [this, key, giveUp] {
            const Tetromino* p = key.get();
            return !p || !p->Rotating || engine().clock().timePrecise() > giveUp;
        };
        co_await until(ready7);
        co_await nextFrame();
        co_await nextFrame();
    }
}

// Swipes below the drop with a finger that touches none of its numbered pieces. The path is fixed
// in screen pixels at the start and, unlike in swapInto, does not follow the fall.
Routine BlocksBot::swipeDown(Ref<Game> board) {
    InputService* in = botInput(engine());
    const Game* g = board.get();
    if (!in || !g) {
        co_return;
    }
    // From just below the drop, a quarter of the screen down in a few frames.
    float bottom = 1.0e9f;
    for (int i = 0; i < 4; ++i) {
        if (const Tetromino* p = g->kinoAt(i)) {
            // The starting value is far above the board, so the first piece found replaces it and
            // the lowest edge remains.
            bottom = std::min(bottom, botPieceBottom(*p));
        }
    }
    // 9.5 is the middle between the outer lanes at 2 and 17, and one unit below the lowest edge
    // keeps the press clear of the pieces.
    const Vec2 start = in->worldToScreen(Vec2{9.5f, bottom - 1.0f});
    const float distance = static_cast<float>(in->screenHeight()) / 4.0f;
    const int64_t id = ++m_touchId;
    in->injectTouchDown(id, start);
    co_await nextFrame();
    for (int stepIndex = 1; stepIndex <= 4; ++stepIndex) {
        if (InputService* i = botInput(engine())) {
            // Screen y points up, so moving down subtracts. On a screen 1920 pixels high the
            // distance is 480, covered in steps of 120; the last step ends where the finger is
            // then lifted.
            i->injectTouchMove(id, start - Vec2{0, distance * static_cast<float>(stepIndex) / 4.0f});
        }
        co_await nextFrame();
    }
    if (InputService* i = botInput(engine())) {
        i->injectTouchUp(id, start - Vec2{0, distance});
    }
    co_await nextFrame();
}

// Runs the bot to its end and blocks until then, calling engine.frame itself, so the caller must
// not be inside a frame. The summary is the last line sent to the sink.
BlocksBotResult runBlocksBot(Engine& engine, const BlocksBotOptions& options,
                             const std::function<void(const std::string&)>& line) {
    BlocksBot& bot = BlocksBot::install(engine, options, line);
    Ref<BlocksBot> handle(&bot);
    const double startTime = engine.clock().timePrecise();
    int64_t frames = 0;
    // Ends when the bot is done or destroyed, when maxFrames is used up, or when the engine is
    // asked to quit. The frame limit also bounds waits in play() that have no deadline of their
    // own.
    while (handle && !handle->isDone() && frames < options.maxFrames && !engine.quitRequested()) {
        engine.frame(static_cast<float>(options.dt));
        ++frames;
    }
    BlocksBotResult result = handle ? handle->result() : BlocksBotResult{};
    // finish() has not run in this case, so scene and level are filled in here from the engine's
    // present state, and the run is marked as unfinished.
    if (!handle || !handle->isDone()) {
        result.scene = engine.activeSceneName();
        if (const UIController* flow = engine.findObjectOfType<UIController>(true)) {
            result.level = flow->LevelNumber;
        }
        result.finished = false;
        if (line) {
            line("BOT: stopped after " + std::to_string(frames) + " frames without finishing");
        }
    }
    result.frames = frames;
    // Measured on the engine's clock, which advances with the frames stepped here, and so not the
    // time the run took for the user.
    result.gameSeconds = engine.clock().timePrecise() - startTime;
    if (line) {
        if (options.mode == BlocksBotMode::Bonus) {
            line("bonuses bought=" + std::to_string(result.bonusesBought) +
                 " used=" + std::to_string(result.bonusesUsed));
        }
        line(result.summaryLine());
    }
    // The object was kept across scenes and would outlive the run, so it is destroyed here. The
    // result was copied before, so it stays valid.
    if (GameObject* object = handle ? &handle->gameObject() : nullptr) {
        engine.destroy(object);
    }
    return result;
}

} // namespace qv::blocks
