#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/result.h"
#include "platform/render/render_types.h"
#include "platform/scene/component.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv {
class Engine;
class GameObject;
} // namespace qv

namespace qv::modes {

/// How a mode bot's run goes. These modes have no end of their own: the run lasts `frames` frames.
struct ModesBotOptions {
    /// "solve": every move is the right one; "bump": some moves are wrong on purpose (a protein of
    /// the wrong kind thrown at the dock, an RNA block of the wrong base brought to the strand and
    /// left to die).
    bool bump = false;
    int64_t frames = 600;
    /// Frame time of the run, seconds.
    double dt = 1.0 / 60.0;
    /// Called just before the last frame runs (a headless run's screenshot request); may be empty.
    std::function<void()> beforeLastFrame;

    /// "solve" or "bump"; another word is refused with an error naming the words known.
    [[nodiscard]] static Result<bool> parseBump(std::string_view text);
};

/// What the bots share: a component kept across scene loads that plays through the same input path
/// a finger uses (touches injected into the input service), starting from the title menu.
class ModesBot : public Component {
public:
    void setup(ModesBotOptions options, std::function<void(const std::string&)> line);
    void onStart() override;

    /// The closing line of the run.
    [[nodiscard]] virtual std::string summaryLine() const = 0;

protected:
    virtual Routine play() = 0;
    /// Taps the title menu's `button` until the scene `scene` is active.
    Routine enterScene(std::string button, std::string scene);
    /// Presses and lifts a UI button by object name (one frame down).
    Routine tapButton(std::string name);
    Routine tapWorld(Vec2 world);
    Routine waitFrames(int frames);
    /// Puts a finger down at `world`; its touch id.
    int64_t fingerDown(Vec2 world);
    void fingerMove(int64_t touch, Vec2 world);
    void fingerUp(int64_t touch, Vec2 world);
    void emit(const std::string& text);

    ModesBotOptions m_options;
    std::function<void(const std::string&)> m_line;
    int64_t m_nextTouch = 7000;
};

/// Runs `engine` with the bot `kind` ("physics" or "rna") for the frames asked, printing a line per
/// set or dock and the summary line through `line`. The engine must have its services installed
/// and the first scene loaded. Returns the exit status: 0, or 2 for an unknown bot.
int runModesBot(Engine& engine, std::string_view kind, const ModesBotOptions& options,
                const std::function<void(const std::string&)>& line);

/// True for the bots `runModesBot` knows.
[[nodiscard]] bool isModesBot(std::string_view kind);

/// The centre of a UI object on screen (pixels, y up), when it is laid out under a canvas.
[[nodiscard]] std::optional<Vec2> modesScreenCentreOfUi(GameObject& object, PixelSize screen);

} // namespace qv::modes
