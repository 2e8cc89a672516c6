#pragma once

#include "platform/core/event.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <string_view>

namespace qv::telemetry {

/// Preference key of the player's anonymous number (shared with the puzzle's player record).
inline constexpr std::string_view kRandomIdKey = "randomId";

/// Gives the player an anonymous number, drawn once per installation and reused after: put it in a
/// scene that runs before the first level (the boot scene). The number names no one; it only lets
/// the researchers tell one installation's rounds from another's.
class RandomId : public Component {
public:
    /// The number drawn when this component started (kept only when none was stored before).
    int RandomID = 0;
    /// The draw's range, set when it starts: min <= RandomID < max.
    int min = 0;
    int max = 0;

    static void reflect(ComponentBuilder<RandomId>& b);

    /// min = 10000, max = 99999, RandomID = a uniform draw from [min, max) of the engine's random
    /// source, then `UpdateDatabase`.
    void onStart() override;
    /// A stored number other than 0 becomes the player's number; otherwise `RandomID` does and is
    /// stored (committed before the call returns).
    void UpdateDatabase();

    /// The player's number: the one in the engine's preference store, else the one the last
    /// `UpdateDatabase` of this run chose (a store that could not be written), else 0.
    [[nodiscard]] static int currentPlayerNumber();
    /// Raised by `UpdateDatabase` with the chosen number (the session mirrors it as RandomIDplayer).
    static Event<int>& OnPlayerNumberChosen();
};

} // namespace qv::telemetry
