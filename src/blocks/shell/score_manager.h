#pragma once

#include "platform/scene/singleton.h"

namespace qv::blocks {

/// Holds the score carried from one level scene of the falling-block game to the next. One live
/// instance outlives scene loads; a later copy (a level scene loaded again) reloads `PlayerScore`
/// from "temp_score" and then destroys its own object.
class ScoreManager : public SingletonComponent<ScoreManager> {
public:
    /// The carried score (class-level).
    static inline int PlayerScore = 0;
    /// The one live instance, or nullptr.
    [[nodiscard]] static ScoreManager* mScoreManager() { return instance(); }

    /// Sets `PlayerScore` to "temp_score" truncated, then claims the instance or leaves.
    void onCreate() override;
};

} // namespace qv::blocks
