#pragma once

#include "synth.h"

#include <functional>
#include <string_view>
#include <vector>

namespace sfx {

/// How one named clip is made. The names are those of the sound manifest; the manifest decides
/// which clips are written, the recipe how each one sounds.
struct Recipe {
    std::string_view name;
    /// A seamless loop (music) rather than a one-shot.
    bool loop = false;
    std::function<Track(int rate)> make;
};

/// Short effects: the docking puzzle's catalogue, the options screen, the interface clicks.
[[nodiscard]] const std::vector<Recipe>& effectRecipes();
/// The drift docking mode's and the transcription game's effects.
[[nodiscard]] const std::vector<Recipe>& modeEffectRecipes();
/// Looping music beds.
[[nodiscard]] const std::vector<Recipe>& musicRecipes();

} // namespace sfx
