/*
 * Builds the sound effects as code: each function makes a Track of fixed length at the given rate,
 * layers tones, noise and bells on it at chosen start times, and returns it through finish.
 * Filters and echoes act on the whole mix so far, so they come after the last layer and before
 * finish. pluck and blip add small reusable voices to a track, while slide and interval are whole
 * effects with their pitches left open. effectRecipes ties the functions to clip names for the
 * caller to run.
 */
#include "recipes.h"

#include <array>
#include <cstddef>

namespace sfx {
namespace {

/// Every effect ends the same way: brought to its loudness, then faded a hair at both ends so that
/// neither the first nor the last sample can click.
Track finish(Track track, double peak) {
    // Limiting comes first, on the raw sum of the layers, so an effect's gains set the balance
    // between layers and how hard the limiter is driven, while `peak` sets the final level.
    // Limiting after normalise could change that level again.
    softLimit(track, 0.9);
    normalise(track, peak);
    // The opening fade is the shorter one, 0.002 against 0.012, because a long one would blunt the
    // attacks that make clicks and ticks sound crisp.
    fadeEdges(track, 0.002, 0.012);
    return track;
}

/// A plucked note: triangle with a sine an octave up, quick attack, ringing decay.
void pluck(Track& t, double start, double hz, double hold, double gain) {
    // Both layers share start and hold, but the upper one dies away faster, so the note opens
    // bright and mellows. For hz 440 and gain 0.5 the second tone is 880 at gain 0.15.
    addTone(
        t, start,
        Tone{.wave = Wave::Triangle, .hz = hz, .env = {0.004, 0.25, 0.0, 0.08}, .hold = hold, .gain = gain});
    addTone(t, start,
            Tone{.hz = 2.0 * hz, .env = {0.002, 0.12, 0.0, 0.05}, .hold = hold, .gain = 0.3 * gain});
}

/// A short clean blip.
void blip(Track& t, double start, double hz, double hold, double gain, double endHz = 0.0) {
    // `hold` also serves as the envelope's second value, so a longer blip falls away more slowly.
    // Callers that leave out endHz pass 0.0 on to the tone; slide is the one that sets it.
    addTone(t, start,
            Tone{.hz = hz, .endHz = endHz, .env = {0.003, hold, 0.2, 0.03}, .hold = hold, .gain = gain});
}

Track countDown(int rate) {
    // A soft bell-like beep at B5: clearly a count, never shrill.
    Track t(rate, 0.3, false);
    addTone(t, 0.0, Tone{.hz = noteHz("B5"), .env = {0.004, 0.12, 0.35, 0.12}, .hold = 0.1, .gain = 0.6});
    // The same note an octave lower at a third of the gain adds body, and its shorter hold lets
    // the upper tone finish alone.
    addTone(t, 0.0,
            Tone{.wave = Wave::Triangle,
                 .hz = noteHz("B4"),
                 .env = {0.004, 0.08, 0.2, 0.1},
                 .hold = 0.08,
                 .gain = 0.2});
    return finish(std::move(t), 0.7);
}

Track gameOver(int rate) {
    // A falling minor arpeggio landing on a low C that droops and fades: sorry, not harsh.
    Track t(rate, 1.8, false);
    const std::array<const char*, 3> notes = {"G4", "Eb4", "C4"};
    // Notes start at 0.0, 0.2 and 0.4, and the low C follows at 0.6 on the same beat. Each is held
    // for 0.18, just under the step, so only its tail runs into the next note.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        addTone(t, 0.2 * i,
                Tone{.wave = Wave::Triangle,
                     .hz = noteHz(notes[i]),
                     .env = {0.01, 0.2, 0.5, 0.15},
                     .hold = 0.18,
                     .gain = 0.5});
    }
    addTone(t, 0.6,
            Tone{.wave = Wave::Triangle,
                 .hz = noteHz("C3"),
                 .endHz = noteHz("B2"),
                 .glide = 0.9,
                 .vibratoHz = 5.0,
                 .vibratoCents = 12.0,
                 .env = {0.02, 0.4, 0.6, 0.6},
                 .hold = 0.5,
                 .gain = 0.5});
    // This voice falls a semitone over the same 0.9 as the C below it, so the two stay a fifth
    // apart while they droop. The glide outlasts the hold of 0.5, so the pitch goes on sinking
    // through the fade.
    addTone(t, 0.6,
            Tone{.hz = noteHz("G3"),
                 .endHz = noteHz("F#3"),
                 .glide = 0.9,
                 .env = {0.03, 0.4, 0.5, 0.6},
                 .hold = 0.5,
                 .gain = 0.3});
    // Run on the finished mix and before finish, so the level is set on what the filter leaves.
    filter(t, FilterKind::LowPass, 2500.0);
    return finish(std::move(t), 0.7);
}

Track liveLost(int rate) {
    // A quick downward slide with a puff of air: something was lost.
    Track t(rate, 0.5, false);
    // 660 to 220 is a fall to a third of the pitch, an octave and a fifth, spread over slightly
    // more than the hold.
    addTone(t, 0.0,
            Tone{.wave = Wave::Triangle,
                 .hz = 660.0,
                 .endHz = 220.0,
                 .glide = 0.35,
                 .env = {0.005, 0.3, 0.3, 0.1},
                 .hold = 0.32,
                 .gain = 0.6});
    // The cutoff falls along with the tone, so the puff darkens as the pitch drops. The noise
    // layers in these effects each carry a different fixed seed.
    addNoise(t, 0.0,
             Noise{.filter = FilterKind::LowPass,
                   .cutoffHz = 1800.0,
                   .endCutoffHz = 400.0,
                   .env = {0.005, 0.06, 0.0, 0.04},
                   .hold = 0.07,
                   .gain = 0.4,
                   .seed = 11});
    return finish(std::move(t), 0.65);
}

Track newBest(int rate) {
    // Glassy bells climbing a major chord, with a sparkle on top.
    Track t(rate, 1.4, false);
    const std::array<const char*, 4> notes = {"C6", "E6", "G6", "C7"};
    // Bells start at 0.0, 0.08, 0.16 and 0.24; the E7 sparkle and the C5 underneath enter together
    // on the next step, 0.32.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        addBell(t, 0.08 * i,
                Bell{.hz = noteHz(notes[i]), .ratio = 3.5, .index = 1.2, .ring = 0.8, .gain = 0.35});
    }
    addBell(t, 0.32, Bell{.hz = noteHz("E7"), .ratio = 2.0, .index = 0.6, .ring = 0.6, .gain = 0.12});
    addTone(t, 0.32,
            Tone{.wave = Wave::Triangle,
                 .hz = noteHz("C5"),
                 .env = {0.01, 0.3, 0.4, 0.4},
                 .hold = 0.4,
                 .gain = 0.25});
    // Glassy, not piercing on a phone speaker.
    filter(t, FilterKind::LowPass, 6000.0);
    // Echoing after the filter builds the repeats from the softened sound. The C5 layer's hold and
    // last envelope value end at 1.12, leaving room for repeats in the 1.4 track.
    echo(t, 0.11, 0.3, 0.3);
    return finish(std::move(t), 0.7);
}

Track scoringBar(int rate) {
    // The bar filling: a rising, shimmering sweep with a soft whoosh, ending on a small ding.
    Track t(rate, 1.5, false);
    // 300 to 1200 is two octaves in a glide of 1.0. The closing bell starts at 1.0, just as the
    // sweep arrives, so a change to the glide should move the bell too.
    addTone(t, 0.0,
            Tone{.hz = 300.0,
                 .endHz = 1200.0,
                 .glide = 1.0,
                 .tremoloHz = 14.0,
                 .tremoloDepth = 0.5,
                 .env = {0.08, 0.5, 0.8, 0.1},
                 .hold = 0.95,
                 .gain = 0.4});
    addNoise(t, 0.0,
             Noise{.cutoffHz = 700.0,
                   .endCutoffHz = 4000.0,
                   .q = 1.2,
                   .env = {0.3, 0.5, 0.6, 0.15},
                   .hold = 0.9,
                   .gain = 0.25,
                   .seed = 21});
    addBell(t, 1.0, Bell{.hz = noteHz("G6"), .ratio = 2.0, .index = 0.8, .ring = 0.5, .gain = 0.35});
    return finish(std::move(t), 0.65);
}

Track scoreText(int rate) {
    // Coins being counted: quick blips stepping up in pitch.
    Track t(rate, 1.1, false);
    constexpr int kBlips = 14;
    // The octave is split into 14 equal steps of 12 / 14 semitone. The last blip, i = 13, sits
    // about 11.14 semitones up, and the bell after the loop takes the fifteenth place, at 0.91,
    // with the full octave, G6. Changing kBlips keeps that landing but moves the bell, so the
    // track's length must follow.
    for (int i = 0; i < kBlips; ++i) {
        const double hz = transpose(noteHz("G5"), i * 12.0 / kBlips);
        blip(t, 0.065 * i, hz, 0.03, 0.45);
        // A fainter tone a fifth above each blip (1.5 times its pitch) gives it a metallic edge.
        addTone(t, 0.065 * i,
                Tone{.hz = 1.5 * hz, .env = {0.002, 0.02, 0.0, 0.02}, .hold = 0.02, .gain = 0.12});
    }
    addBell(t, 0.065 * kBlips,
            Bell{.hz = noteHz("G6"), .ratio = 2.0, .index = 0.7, .ring = 0.2, .gain = 0.4});
    return finish(std::move(t), 0.6);
}

Track winning(int rate) {
    // A small fanfare: an arpeggio up C major, then the chord held and let ring.
    Track t(rate, 1.6, false);
    const std::array<const char*, 3> notes = {"C5", "E5", "G5"};
    // The plucks start at 0.0, 0.09 and 0.18, and are still ringing when the chord comes in at
    // 0.3.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        pluck(t, 0.09 * i, noteHz(notes[i]), 0.12, 0.45);
    }
    // Four notes sound at once, so each has a low gain: 4 * 0.22 = 0.88 before the bell and the
    // pluck tails are added.
    for (const char* note : {"C5", "E5", "G5", "C6"}) {
        addTone(t, 0.3,
                Tone{.wave = Wave::Triangle,
                     .hz = noteHz(note),
                     .vibratoHz = 5.5,
                     .vibratoCents = 6.0,
                     .env = {0.02, 0.3, 0.55, 0.5},
                     .hold = 0.6,
                     .gain = 0.22});
    }
    addBell(t, 0.3, Bell{.hz = noteHz("C7"), .ratio = 3.5, .index = 0.8, .ring = 0.7, .gain = 0.1});
    filter(t, FilterKind::LowPass, 5000.0);
    echo(t, 0.12, 0.25, 0.25);
    return finish(std::move(t), 0.75);
}

Track anim3d(int rate) {
    // The molecule turning to 3D: a swelling, rising pad with bells scattered over a pentatonic
    // scale, in a wash of echo.
    Track t(rate, 2.0, false);
    addTone(t, 0.0,
            Tone{.hz = noteHz("G4"),
                 .endHz = noteHz("G5"),
                 .glide = 1.2,
                 .vibratoHz = 4.0,
                 .vibratoCents = 10.0,
                 .env = {0.5, 0.5, 0.7, 0.4},
                 .hold = 1.1,
                 .gain = 0.3});
    // Starts a fourth below the G and climbs an octave over the same 1.2, so the interval between
    // the two voices holds all the way up.
    addTone(t, 0.0,
            Tone{.wave = Wave::Triangle,
                 .hz = noteHz("D4"),
                 .endHz = noteHz("D5"),
                 .glide = 1.2,
                 .detuneCents = 5.0,
                 .env = {0.5, 0.5, 0.6, 0.4},
                 .hold = 1.1,
                 .gain = 0.2});
    const std::array<const char*, 7> sparkles = {"D6", "G6", "A6", "B6", "D7", "E7", "G7"};
    // The seven bells start from 0.15 to 0.93, 0.13 apart, all while the pad is still rising.
    for (std::size_t i = 0; i < sparkles.size(); ++i) {
        addBell(t, 0.15 + 0.13 * i,
                Bell{.hz = noteHz(sparkles[i]), .ratio = 3.5, .index = 1.0, .ring = 0.5, .gain = 0.16});
    }
    echo(t, 0.17, 0.4, 0.35);
    return finish(std::move(t), 0.65);
}

Track chargesDock(int rate) {
    // Charges snapping together: a crisp click, then a bright rising fifth.
    Track t(rate, 0.45, false);
    addNoise(t, 0.0,
             Noise{.cutoffHz = 3000.0,
                   .q = 2.0,
                   .env = {0.001, 0.015, 0.0, 0.01},
                   .hold = 0.015,
                   .gain = 0.6,
                   .seed = 31});
    addBell(t, 0.01, Bell{.hz = noteHz("E6"), .ratio = 2.0, .index = 1.5, .ring = 0.25, .gain = 0.4});
    // A fifth above the E6 bell, entering 0.07 later while that one still rings, so the two are
    // heard as a rise and then as a chord.
    addBell(t, 0.08, Bell{.hz = noteHz("B6"), .ratio = 2.0, .index = 1.2, .ring = 0.3, .gain = 0.4});
    filter(t, FilterKind::LowPass, 6500.0);
    return finish(std::move(t), 0.7);
}

Track repulsion(int rate) {
    // A buzzy, wobbling "bwong" that sinks: pushed away.
    Track t(rate, 0.55, false);
    // The vibrato is fast and wide (17.0 and 45.0, against 5.0 and 12.0 in gameOver), so it is
    // heard as a wobble and not as a singing tone.
    addTone(t, 0.0,
            Tone{.wave = Wave::SoftSquare,
                 .hz = 190.0,
                 .endHz = 105.0,
                 .glide = 0.35,
                 .vibratoHz = 17.0,
                 .vibratoCents = 45.0,
                 .env = {0.005, 0.25, 0.3, 0.15},
                 .hold = 0.3,
                 .gain = 0.5});
    addNoise(t, 0.0,
             Noise{.filter = FilterKind::LowPass,
                   .cutoffHz = 1200.0,
                   .env = {0.002, 0.05, 0.0, 0.03},
                   .hold = 0.05,
                   .gain = 0.35,
                   .seed = 41});
    // A square wave is rich in overtones. At the opening 190 Hz this cutoff keeps roughly the
    // first eight multiples (8 * 190 = 1520), enough for the buzz without the rasp.
    filter(t, FilterKind::LowPass, 1600.0, 0.9);
    return finish(std::move(t), 0.7);
}

Track bounceProtein(int rate) {
    // A rubbery bounce off a wall.
    Track t(rate, 0.28, false);
    addTone(t, 0.0,
            Tone{.hz = 330.0,
                 .endHz = 140.0,
                 .glide = 0.12,
                 .env = {0.002, 0.15, 0.0, 0.06},
                 .hold = 0.14,
                 .gain = 0.7});
    // Starts and ends an octave above the main tone, but its hold of 0.06 is under half as long,
    // so it colours only the moment of impact.
    addTone(t, 0.0,
            Tone{.wave = Wave::Triangle,
                 .hz = 660.0,
                 .endHz = 280.0,
                 .glide = 0.1,
                 .env = {0.002, 0.06, 0.0, 0.03},
                 .hold = 0.06,
                 .gain = 0.15});
    return finish(std::move(t), 0.65);
}

Track tapRotate(int rate) {
    // A light wooden tick for each quarter turn.
    Track t(rate, 0.12, false);
    addTone(t, 0.0, Tone{.hz = 1250.0, .env = {0.001, 0.045, 0.0, 0.03}, .hold = 0.04, .gain = 0.6});
    // 2600 is not a whole multiple of 1250, and that slight mismatch makes the tick sound like
    // struck wood more than a musical note.
    addTone(t, 0.0, Tone{.hz = 2600.0, .env = {0.001, 0.02, 0.0, 0.015}, .hold = 0.02, .gain = 0.15});
    addNoise(t, 0.0,
             Noise{.cutoffHz = 2500.0,
                   .q = 1.5,
                   .env = {0.001, 0.012, 0.0, 0.008},
                   .hold = 0.012,
                   .gain = 0.4,
                   .seed = 51});
    return finish(std::move(t), 0.55);
}

Track onSwipe(int rate) {
    // Air moving past: band-passed noise sweeping up and fading.
    Track t(rate, 0.42, false);
    addNoise(t, 0.0,
             Noise{.cutoffHz = 600.0,
                   .endCutoffHz = 3500.0,
                   .q = 1.4,
                   .env = {0.12, 0.2, 0.3, 0.15},
                   .hold = 0.22,
                   .gain = 0.8,
                   .seed = 61});
    return finish(std::move(t), 0.55);
}

Track menuBack(int rate) {
    // Two plucked notes stepping down: going back.
    Track t(rate, 0.3, false);
    // E5 then A4 is a fifth down. The second note enters at 0.07, while the first is still fading.
    pluck(t, 0.0, noteHz("E5"), 0.06, 0.5);
    pluck(t, 0.07, noteHz("A4"), 0.08, 0.5);
    return finish(std::move(t), 0.55);
}

// Shared by volumeUp and volumeDown, which pass the same two pitches in opposite order, so a
// change here alters both.
Track slide(int rate, double fromHz, double toHz) {
    Track t(rate, 0.16, false);
    blip(t, 0.0, fromHz, 0.1, 0.6, toHz);
    return finish(std::move(t), 0.5);
}

// Shared by difficultyUp and difficultyDown: C5 to G5 for up, the reverse for down. The second
// note is held longer, 0.12 against 0.08, so the ear settles on it.
Track interval(int rate, const char* first, const char* second) {
    Track t(rate, 0.34, false);
    pluck(t, 0.0, noteHz(first), 0.08, 0.5);
    pluck(t, 0.09, noteHz(second), 0.12, 0.5);
    return finish(std::move(t), 0.55);
}

Track speedChange(int rate) {
    // Three quick ticks running upward: faster.
    Track t(rate, 0.25, false);
    // Gives 1000, 1250 and 1500 Hz at 0.0, 0.055 and 0.11.
    for (int i = 0; i < 3; ++i) {
        blip(t, 0.055 * i, 1000.0 * (1.0 + 0.25 * i), 0.025, 0.5);
    }
    return finish(std::move(t), 0.5);
}

// The shortest clip here. Its tone's hold and last envelope value end at 0.045, well before the
// closing fade begins at 0.068, so the fade does not cut into the click.
Track buttonClick(int rate) {
    Track t(rate, 0.08, false);
    addTone(t, 0.0, Tone{.hz = 1500.0, .env = {0.001, 0.03, 0.0, 0.02}, .hold = 0.025, .gain = 0.6});
    addNoise(t, 0.0,
             Noise{.cutoffHz = 3200.0,
                   .q = 1.0,
                   .env = {0.001, 0.008, 0.0, 0.006},
                   .hold = 0.008,
                   .gain = 0.3,
                   .seed = 71});
    return finish(std::move(t), 0.45);
}

Track toggleClick(int rate) {
    // Tick and tock: a switch flipping.
    Track t(rate, 0.12, false);
    addTone(t, 0.0, Tone{.hz = 1800.0, .env = {0.001, 0.02, 0.0, 0.015}, .hold = 0.018, .gain = 0.5});
    // Starts after the first tick's hold and last envelope value have run out (0.033), so two
    // separate ticks are heard, the second a fifth lower.
    addTone(t, 0.045, Tone{.hz = 1200.0, .env = {0.001, 0.03, 0.0, 0.02}, .hold = 0.025, .gain = 0.55});
    return finish(std::move(t), 0.45);
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<Recipe>& effectRecipes() {
    // Lambdas that capture nothing fix the pitches of slide and interval, so these entries take
    // just a rate like the plain functions. The flag in each entry is false, as is the last
    // argument each effect gives its Track.
    static const std::vector<Recipe> recipes = {
        {"CountDownSound", false, countDown},
        {"GameOverSound", false, gameOver},
        {"LiveLostSound", false, liveLost},
        {"newBest", false, newBest},
        {"ScoringBarSound", false, scoringBar},
        {"ScoreTextSound", false, scoreText},
        {"WinningSound", false, winning},
        {"anim3dSound", false, anim3d},
        {"ChargesDockSound", false, chargesDock},
        {"RepulsionSound", false, repulsion},
        {"BounceProteinSound", false, bounceProtein},
        {"TapRotateSound", false, tapRotate},
        {"OnSwipeSound", false, onSwipe},
        {"menuBack", false, menuBack},
        {"volumeUp", false, [](int rate) { return slide(rate, 600.0, 900.0); }},
        {"volumeDown", false, [](int rate) { return slide(rate, 900.0, 600.0); }},
        {"difficultyUp", false, [](int rate) { return interval(rate, "C5", "G5"); }},
        {"difficultyDown", false, [](int rate) { return interval(rate, "G5", "C5"); }},
        {"speedChange", false, speedChange},
        {"ButtonClick", false, buttonClick},
        {"ToggleClick", false, toggleClick},
    };
    return recipes;
}

} // namespace sfx
