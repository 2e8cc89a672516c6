#include "recipes.h"

#include <array>
#include <cstddef>

// The two small modes' effects: the drift docking mode's dock sounds and the transcription game's.

namespace sfx {
namespace {

Track modeFinish(Track track, double peak) {
    softLimit(track, 0.9);
    normalise(track, peak);
    fadeEdges(track, 0.002, 0.012);
    return track;
}

Track driftDockRight(int rate) {
    // A warm rising third into a ringing bell: the protein sits in its dock the right way round.
    Track t(rate, 1.2, false);
    addTone(t, 0.0,
            Tone{.wave = Wave::Triangle,
                 .hz = noteHz("E5"),
                 .env = {0.005, 0.15, 0.3, 0.1},
                 .hold = 0.1,
                 .gain = 0.45});
    addTone(t, 0.1,
            Tone{.wave = Wave::Triangle,
                 .hz = noteHz("G5"),
                 .env = {0.005, 0.15, 0.3, 0.1},
                 .hold = 0.1,
                 .gain = 0.45});
    addBell(t, 0.2, Bell{.hz = noteHz("C6"), .ratio = 2.0, .index = 1.2, .ring = 0.9, .gain = 0.45});
    return modeFinish(std::move(t), 0.7);
}

Track driftDockWrong(int rate) {
    // A crackle of static with a sinking buzz: the dock throws a protein of the wrong kind away.
    Track t(rate, 0.7, false);
    addNoise(t, 0.0,
             Noise{.filter = FilterKind::HighPass,
                   .cutoffHz = 2500.0,
                   .q = 1.2,
                   .env = {0.001, 0.08, 0.2, 0.12},
                   .hold = 0.15,
                   .gain = 0.45,
                   .seed = 77});
    addTone(t, 0.02,
            Tone{.wave = Wave::SoftSaw,
                 .hz = 240.0,
                 .endHz = 90.0,
                 .glide = 0.45,
                 .vibratoHz = 23.0,
                 .vibratoCents = 60.0,
                 .env = {0.004, 0.3, 0.2, 0.15},
                 .hold = 0.35,
                 .gain = 0.45});
    filter(t, FilterKind::LowPass, 3200.0, 0.8);
    return modeFinish(std::move(t), 0.7);
}

Track driftDockKnock(int rate) {
    // A dull wooden knock: the right protein reached the dock turned the wrong way.
    Track t(rate, 0.35, false);
    addTone(t, 0.0,
            Tone{.wave = Wave::Sine,
                 .hz = 180.0,
                 .endHz = 120.0,
                 .glide = 0.1,
                 .env = {0.002, 0.1, 0.0, 0.08},
                 .hold = 0.05,
                 .gain = 0.6});
    addNoise(t, 0.0,
             Noise{.filter = FilterKind::BandPass,
                   .cutoffHz = 700.0,
                   .q = 2.0,
                   .env = {0.001, 0.04, 0.0, 0.03},
                   .hold = 0.02,
                   .gain = 0.4,
                   .seed = 5});
    return modeFinish(std::move(t), 0.6);
}

Track rnaCreate(int rate) {
    // A soft bubble pop: a new RNA block.
    Track t(rate, 0.25, false);
    addTone(t, 0.0,
            Tone{.hz = 420.0,
                 .endHz = 900.0,
                 .glide = 0.08,
                 .env = {0.003, 0.08, 0.0, 0.05},
                 .hold = 0.06,
                 .gain = 0.5});
    return modeFinish(std::move(t), 0.55);
}

Track rnaDock(int rate) {
    // A bright click and a rising fifth: a base pair made.
    Track t(rate, 0.6, false);
    addNoise(t, 0.0,
             Noise{.filter = FilterKind::HighPass,
                   .cutoffHz = 4000.0,
                   .env = {0.001, 0.01, 0.0, 0.01},
                   .hold = 0.005,
                   .gain = 0.3,
                   .seed = 9});
    addBell(t, 0.01, Bell{.hz = noteHz("A5"), .ratio = 3.0, .index = 1.0, .ring = 0.35, .gain = 0.35});
    addBell(t, 0.09, Bell{.hz = noteHz("E6"), .ratio = 3.0, .index = 1.0, .ring = 0.45, .gain = 0.35});
    return modeFinish(std::move(t), 0.65);
}

Track rnaPush(int rate) {
    // A short springy "boing" falling away: that base does not pair here.
    Track t(rate, 0.45, false);
    addTone(t, 0.0,
            Tone{.wave = Wave::Triangle,
                 .hz = 520.0,
                 .endHz = 200.0,
                 .glide = 0.3,
                 .vibratoHz = 14.0,
                 .vibratoCents = 40.0,
                 .env = {0.003, 0.2, 0.2, 0.1},
                 .hold = 0.25,
                 .gain = 0.5});
    return modeFinish(std::move(t), 0.6);
}

Track rnaFizzle(int rate) {
    // A soft fizz fading out: a block left alone too long breaks up.
    Track t(rate, 0.7, false);
    addNoise(t, 0.0,
             Noise{.filter = FilterKind::BandPass,
                   .cutoffHz = 3000.0,
                   .endCutoffHz = 600.0,
                   .q = 1.0,
                   .env = {0.01, 0.3, 0.3, 0.25},
                   .hold = 0.35,
                   .gain = 0.45,
                   .seed = 31});
    return modeFinish(std::move(t), 0.5);
}

Track rnaStrandDone(int rate) {
    // A rising major arpeggio and a held chord: the whole strand is copied.
    Track t(rate, 1.8, false);
    const std::array<const char*, 4> notes = {"C5", "E5", "G5", "C6"};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        addBell(t, 0.11 * static_cast<double>(i),
                Bell{.hz = noteHz(notes[i]), .ratio = 2.0, .index = 1.3, .ring = 1.2, .gain = 0.32});
    }
    for (const char* n : {"C4", "E4", "G4"}) {
        addTone(t, 0.45,
                Tone{.wave = Wave::Triangle,
                     .hz = noteHz(n),
                     .env = {0.02, 0.3, 0.5, 0.6},
                     .hold = 0.6,
                     .gain = 0.2});
    }
    echo(t, 0.18, 0.3, 0.25);
    return modeFinish(std::move(t), 0.7);
}

} // namespace

const std::vector<Recipe>& modeEffectRecipes() {
    static const std::vector<Recipe> recipes = {
        {"DriftDockRight", false, driftDockRight},
        {"DriftDockWrong", false, driftDockWrong},
        {"DriftDockKnock", false, driftDockKnock},
        {"RnaCreate", false, rnaCreate},
        {"RnaDock", false, rnaDock},
        {"RnaPush", false, rnaPush},
        {"RnaFizzle", false, rnaFizzle},
        {"RnaStrandDone", false, rnaStrandDone},
    };
    return recipes;
}

} // namespace sfx
