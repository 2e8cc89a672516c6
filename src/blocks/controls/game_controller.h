#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/singleton.h"

namespace qv::blocks {

/// The screen scale of the falling-block game: a game of `GameHeight` units high laid over the
/// main camera's view. One live instance outlives scene loads (`GC`); a later copy destroys its
/// own object. All figures are computed from the main camera when asked (none: a 5-unit
/// half-height, portrait 9:16).
class GameController : public SingletonComponent<GameController> {
public:
    static void reflect(ComponentBuilder<GameController>& b);

    /// The live instance, or nullptr.
    [[nodiscard]] static GameController* GC() { return instance(); }

    int GameHeight = 35;

    void onCreate() override;

    /// aspect x `GameHeight`, truncated.
    [[nodiscard]] int Width() const;
    [[nodiscard]] int Height() const { return GameHeight; }
    /// World units per game unit.
    [[nodiscard]] float ScreenScaleX() const;
    [[nodiscard]] float ScreenScaleY() const;
    /// World position of the centre of the bottom-left game unit.
    [[nodiscard]] float ScreenOffsetX() const;
    [[nodiscard]] float ScreenOffsetY() const;

private:
    [[nodiscard]] float halfHeight() const;
    [[nodiscard]] float aspect() const;
};

} // namespace qv::blocks
