#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/result.h"
#include "platform/scene/component.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv {
class Engine;
class GameObject;
} // namespace qv

namespace qv::blocks {

class Game;
class Tetromino;
class UIController;

/// How the falling-block bot plays a drop.
enum class BlocksBotMode {
    /// Every key swapped into its protein's lane and turned upright, then a swipe commits the drop.
    Solve,
    /// One key left in a wrong lane, then the commit: every drop fails, the game is lost and
    /// restarted.
    Fail,
    /// As solve, but the commit waits until the drop has sunk below the score line.
    Sink,
    /// As solve, and each bonus once: as soon as a bonus is unlocked, fits the drop and the quarks
    /// pay for it, the bot buys a use in the shop (the + beside the quarks) and taps the bonus in
    /// the bonus bar at the start of a drop (an autodocked drop docks by itself).
    Bonus,
};

/// "solve", "fail", "sink" or "bonus"; anything else is refused with an error naming the words known.
[[nodiscard]] Result<BlocksBotMode> parseBlocksBotMode(std::string_view text);
[[nodiscard]] std::string_view blocksBotModeName(BlocksBotMode mode);

struct BlocksBotOptions {
    BlocksBotMode mode = BlocksBotMode::Solve;
    /// Levels to complete before stopping (the run also stops in "03a EndGame"; in fail mode it
    /// stops once the lost game has been restarted).
    int levels = 1;
    /// Before the first game: open the options from the start menu, switch developer mode on, put
    /// the speed slider to its fastest and save (every bonus then has a use, and drops fall fast).
    bool developer = false;
    double dt = 1.0 / 60.0;
    /// Safety stop: frames at most (about an hour of play at the default frame time).
    int64_t maxFrames = 216000;
};

struct BlocksBotResult {
    int rounds = 0;
    int docked = 0;
    int failed = 0;
    int levelsCompleted = 0;
    /// Bonus mode: uses bought in the shop and bonuses used on a drop.
    int bonusesBought = 0;
    int bonusesUsed = 0;
    /// The level being played at the end (0 outside the level scene).
    int level = 0;
    std::string scene;
    int64_t frames = 0;
    double gameSeconds = 0.0;
    /// False when the run hit `maxFrames` or could not play (an error line says why).
    bool finished = false;

    /// "rounds=R docked=D failed=F level=L scene=NAME".
    [[nodiscard]] std::string summaryLine() const;
};

/// A player of the falling-block game that plays through the input path a finger uses: it taps
/// the title menu's "Falling blocks", then the start menu's "Continue" (a game in progress) or "New game",
/// the start panel, closes tutorial and riddle, presses on a key and slides onto the piece in the next lane
/// to swap them, taps a key to turn it, commits the drop with a quick downward swipe, ticks the quiz's right
/// answer (what a pupil who knows it would tick), submits, goes back to the game and on to the next level. It
/// reads the scene to decide, as a pupil looks at the screen: the board's proteins and the drop's keys.
///
/// One line per drop: "round N level=L sub=S keys=K mode=M result=docked|failed score=X lives=Y".
/// It lives on an object kept across scene loads.
class BlocksBot : public Component {
public:
    static BlocksBot& install(Engine& engine, BlocksBotOptions options,
                              std::function<void(const std::string&)> line);

    void onStart() override;

    [[nodiscard]] bool isDone() const { return m_done; }
    [[nodiscard]] const BlocksBotResult& result() const { return m_result; }

private:
    Routine play();
    Routine playDrop(Ref<Game> board, Ref<UIController> flow);
    Routine answerQuiz();
    Routine tapUi(Ref<GameObject> object);
    /// Taps a UI object at a fraction of its width (0 left edge, 1 right edge), at mid height.
    Routine tapUiAt(Ref<GameObject> object, float fractionX);
    /// Waits until the scene of build index `index` has been replaced (2 s at most).
    Routine sceneChange(int index);
    /// The options screen: developer mode on, fastest speed, saved; or cancelled.
    Routine setOptions();
    Routine swapInto(Ref<Tetromino> key, Vec2 to);
    Routine turnUpright(Ref<Tetromino> key);
    Routine swipeDown(Ref<Game> board);
    Routine waitQuiet(Ref<Game> board);
    /// Bonus mode: buys (when the stock is empty) and uses the next bonus not used yet that the
    /// drop and the quarks allow; `used` names it, or stays empty.
    Routine useBonus(Ref<Game> board, std::string* used);

    void emit(const std::string& text);
    void finish(bool finished);
    /// The first shown flow button in the order the bot presses them, or none.
    [[nodiscard]] GameObject* nextButton() const;

    BlocksBotOptions m_options;
    std::function<void(const std::string&)> m_line;
    BlocksBotResult m_result;
    bool m_done = false;
    int64_t m_touchId = 7000;
    /// The first piece of the last drop played, so each drop is played once.
    Ref<GameObject> m_lastDrop;
    bool m_restarted = false;
    bool m_optionsSet = false;
    /// Bonus mode: the bonuses used so far (by their row: slow, noLine, easier, autodock).
    std::array<bool, 4> m_bonusUsed{};
};

/// Runs `engine` frame by frame with a bot until it is done, printing each drop's line and the
/// summary line through `line`. The engine must have its services and a first scene.
BlocksBotResult runBlocksBot(Engine& engine, const BlocksBotOptions& options,
                             const std::function<void(const std::string&)>& line);

} // namespace qv::blocks
