#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/result.h"
#include "platform/scene/component.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
class Engine;
class GameObject;
} // namespace qv

namespace qv::puzzle {

class ProteinPuzzle;
class SpawnManager;

/// What the puzzle bot does in a round besides solving it.
struct PuzzleBotModes {
    /// Throw a wrong key at the dock first, so that it is repelled (and counted as an attempt).
    bool bump = false;
    /// Open the level's hint first, read it for a second, close it.
    bool hint = false;
    /// Touch nothing: the round times out.
    bool timeOut = false;

    /// "solve", "bump", "hint", "timeout", or several joined by commas ("bump,hint"). An unknown
    /// word is refused with an error naming it and the words known.
    [[nodiscard]] static Result<PuzzleBotModes> parse(std::string_view text);
    [[nodiscard]] std::string name() const;
};

/// How a bot run goes.
struct PuzzleBotOptions {
    PuzzleBotModes modes;
    /// Level-completed screens to reach before stopping (the run also stops in "zEnd").
    int levels = 1;
    /// Frame time of the run, seconds.
    double dt = 1.0 / 60.0;
    /// Safety stop: frames at most (about an hour of play at the default frame time).
    int64_t maxFrames = 216000;
};

/// What a bot run did.
struct PuzzleBotResult {
    int rounds = 0;
    int docked = 0;
    int timedOut = 0;
    /// Level-completed screens reached.
    int levelsCompleted = 0;
    /// Quiz answers given, and how many of them were right.
    int answers = 0;
    int rightAnswers = 0;
    /// The scene the run finished in.
    std::string scene;
    int64_t frames = 0;
    /// Seconds of game time played.
    double gameSeconds = 0.0;
    /// False when the run hit `maxFrames` or could not play (an error line says why).
    bool finished = false;

    /// "rounds=R docked=D timed_out=T scene=NAME".
    [[nodiscard]] std::string summaryLine() const;
};

/// A player that plays the docking puzzle through the same input path a finger uses: it injects
/// touches into the input service and reads the scene to decide where to put them, exactly what a
/// pupil sees (which key is the dock's, which quarter turn makes its charges meet the dock's
/// sites of the same charge, where the dock is now: `findKeyFit`).
///
/// In a level scene it waits for each round to be spawned (keys arrived, dock risen, touch on),
/// then, by its modes, opens and closes the hint, throws a wrong key at the dock, or lets the time
/// run out; otherwise it double-taps the right key until it is turned right and drags it into the
/// dock, following a moving dock. Outside level scenes it taps the title menu's "Play" button and
/// waits through tutorials and level-completed screens; on a quiz it taps the first answer
/// ("Answer1"), then "Continue", and writes "quiz scene=NAME answer=right|wrong" for each answer.
/// It writes one line per round and stops in "zEnd", after
/// `levels` level-completed screens, or at `maxFrames`.
///
/// It lives on an object kept across scene loads, so one bot plays the whole run.
class PuzzleBot : public Component {
public:
    /// Adds a bot to the engine's persistent scene. `line` receives each round's line.
    static PuzzleBot& install(Engine& engine, PuzzleBotOptions options,
                              std::function<void(const std::string&)> line);

    void onStart() override;

    [[nodiscard]] bool isDone() const { return m_done; }
    [[nodiscard]] const PuzzleBotResult& result() const { return m_result; }
    [[nodiscard]] const PuzzleBotOptions& options() const { return m_options; }

private:
    Routine play();
    Routine playLevelRound();
    Routine solveRound();
    Routine bumpWrongKey();
    Routine readHint();
    Routine turnKey(Ref<ProteinPuzzle> key, int turns);
    /// Drags `key` into the dock's pocket where its charges meet the sites (`intoPocket`), or onto
    /// the dock's body and lets go there.
    Routine dragKeyIntoDock(Ref<ProteinPuzzle> key, bool intoPocket);
    Routine tapObject(Ref<GameObject> object);
    Routine waitFrames(int frames);

    void emit(const std::string& text);
    /// After an answer was pressed: "quiz scene=NAME answer=right|wrong".
    void reportAnswer();
    void finish(bool finished);

    PuzzleBotOptions m_options;
    std::function<void(const std::string&)> m_line;
    PuzzleBotResult m_result;
    bool m_done = false;
    int64_t m_touchId = 9000;
    /// The spawner of the last round played and its round count then.
    Ref<SpawnManager> m_roundSpawner;
    int m_roundsHandled = 0;
};

/// Runs `engine` frame by frame with a bot until the bot is done, printing each round's line and
/// the summary line through `line`. The engine must have its services installed and a first scene
/// loaded (the title menu, for a run like a player's).
PuzzleBotResult runPuzzleBot(Engine& engine, const PuzzleBotOptions& options,
                             const std::function<void(const std::string&)>& line);

} // namespace qv::puzzle
