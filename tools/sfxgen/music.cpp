/*
 * Synthesises the looping background music and offers it as a list of recipes. Each piece sets its
 * tempo in a Song, adds notes from per-bar chord and root tables to separate tracks of equal
 * length, then filters and echoes some of those tracks, mixes them and hands the mix to
 * finishLoop. Filters and echoes work on what a track already holds, so they come after its last
 * note and before the mix. The program may run the pieces at the same time on different threads,
 * so each keeps its tracks and tables local and shares only constants and helper functions.
 */
#include "recipes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sfx {
namespace {

// Every event is placed this much after the loop's first sample, so that the loop point falls where
// only ringing tails sound, and the turn to a zero crossing moves no beat.
constexpr double kPreRoll = 0.03;

/// Bars and beats of one loop.
struct Song {
    // Samples per second, passed in from the manifest. Only the track needs it, because notes are
    // placed in seconds.
    int rate;
    // Must be above zero, since beat() divides by it.
    double bpm;
    // The pieces all use 4, and their inner loops of eight eighths or four beats per bar rely on
    // that.
    int beatsPerBar;
    // The pieces index their chord and root tables by bar without a range check, so a higher count
    // needs a new entry in each table and longer melody text.
    int bars;

    // Seconds per beat: 96 BPM gives 60 / 96 = 0.625 s.
    [[nodiscard]] double beat() const { return 60.0 / bpm; }
    [[nodiscard]] double bar() const { return beatsPerBar * beat(); }
    // Start time in seconds of a position in the loop. Bars and beats both count from zero, and
    // beats may be fractional: at 96 BPM, at(1, 1.5) is 0.03 + (4 + 1.5) * 0.625 = 3.4675 s.
    [[nodiscard]] double at(int barIndex, double beatInBar) const {
        return kPreRoll + (barIndex * beatsPerBar + beatInBar) * beat();
    }
    // Tracks of one piece are all made here, so they agree in rate and length when mixed. The
    // length is whole bars only, 8 * 2.5 = 20 s at 96 BPM: the pre-roll shifts the events inside
    // the loop and must not lengthen it, or the beat would stumble at each repeat.
    [[nodiscard]] Track track() const { return Track(rate, bars * bar(), true); }
};

using Chord = std::vector<const char*>;

/// A soft pad: every chord note as a detuned triangle and sine pair, slow in and slow out.
void pad(Track& t, double start, double hold, const Chord& chord, double gain) {
    // The gain applies to each tone, not to the chord: a four-note chord at 0.08 adds eight tones,
    // which can sum to 0.64. Adding notes to a chord therefore makes the pad louder.
    for (const char* note : chord) {
        const double hz = noteHz(note);
        // The two tones of a note lie 12 cents apart, so they drift in and out of phase and the
        // chord moves slowly. At 220 Hz that is a beat of about 1.5 Hz.
        addTone(t, start,
                Tone{.wave = Wave::Triangle,
                     .hz = hz,
                     .detuneCents = -6.0,
                     .env = {0.6, 1.2, 0.75, 0.9},
                     .hold = hold,
                     .gain = gain});
        addTone(t, start,
                Tone{.hz = hz, .detuneCents = 6.0, .env = {0.8, 1.2, 0.8, 1.0}, .hold = hold, .gain = gain});
    }
}

// A sine carries the note, and a quieter triangle with a shorter decay and lower sustain adds
// overtones mainly at the start, so that the note has an audible edge. The two together can reach
// 1.35 times the gain.
void bass(Track& t, double start, double hold, double hz, double gain) {
    addTone(t, start, Tone{.hz = hz, .env = {0.01, 0.3, 0.65, 0.12}, .hold = hold, .gain = gain});
    addTone(t, start,
            Tone{.wave = Wave::Triangle,
                 .hz = hz,
                 .env = {0.01, 0.15, 0.3, 0.1},
                 .hold = hold,
                 .gain = 0.35 * gain});
}

/// A wooden, marimba-like note (FM with the fourth partial).
void mallet(Track& t, double start, double hz, double gain) {
    // The ring time is fixed, so a mallet note takes no hold and sounds equally long whatever the
    // melody text says.
    addBell(t, start, Bell{.hz = hz, .ratio = 4.0, .index = 0.6, .attack = 0.002, .ring = 0.6, .gain = gain});
}

/// A soft electric-piano-like bell.
void keys(Track& t, double start, double hz, double gain, double ring = 1.2) {
    // Like mallet, this is struck and left to ring. The ratio of 1 keeps the overtones on whole
    // multiples of the note, and callers set the ring to suit the tempo.
    addBell(t, start,
            Bell{.hz = hz, .ratio = 1.0, .index = 1.1, .attack = 0.004, .ring = ring, .gain = gain});
}

// Unlike mallet and keys this takes a hold, so fast runs can be cut short enough to keep their
// notes apart.
void musicPluck(Track& t, double start, double hold, double hz, double gain) {
    addTone(
        t, start,
        Tone{.wave = Wave::Triangle, .hz = hz, .env = {0.004, 0.3, 0.1, 0.08}, .hold = hold, .gain = gain});
}

// The thump comes from the pitch falling from 120 to 48 Hz within 0.09 s. The sustain is zero, so
// the drum dies away by itself and needs no hold from the caller.
void kick(Track& t, double start, double gain) {
    addTone(t, start,
            Tone{.hz = 120.0,
                 .endHz = 48.0,
                 .glide = 0.09,
                 .env = {0.002, 0.22, 0.0, 0.06},
                 .hold = 0.16,
                 .gain = gain});
}

// The caller gives a seed for each hit. Equal seeds would repeat the same burst of noise, which
// the ear picks out as a machine-like pattern.
void hat(Track& t, double start, double gain, std::uint32_t seed) {
    addNoise(t, start,
             Noise{.filter = FilterKind::HighPass,
                   .cutoffHz = 7000.0,
                   .q = 0.8,
                   .env = {0.001, 0.03, 0.0, 0.02},
                   .hold = 0.02,
                   .gain = gain,
                   .seed = seed});
}

// The attack of 8 ms, against 1 ms for the hat, and the lower cutoff make this a soft swish
// instead of a tick.
void shaker(Track& t, double start, double gain, std::uint32_t seed) {
    addNoise(t, start,
             Noise{.cutoffHz = 5500.0,
                   .q = 0.9,
                   .env = {0.008, 0.05, 0.0, 0.03},
                   .hold = 0.04,
                   .gain = gain,
                   .seed = seed});
}

// Two layers make one hit: filtered noise for the crack and a short falling tone for the body.
void rim(Track& t, double start, double gain, std::uint32_t seed) {
    addNoise(t, start,
             Noise{.cutoffHz = 1800.0,
                   .q = 1.2,
                   .env = {0.001, 0.05, 0.0, 0.04},
                   .hold = 0.04,
                   .gain = gain,
                   .seed = seed});
    // Scaled from the same gain as the noise, so the balance of the two layers stays the same at
    // any loudness.
    addTone(t, start,
            Tone{.wave = Wave::Triangle,
                 .hz = 210.0,
                 .endHz = 170.0,
                 .env = {0.001, 0.05, 0.0, 0.03},
                 .hold = 0.04,
                 .gain = 0.6 * gain});
}

/// The usual ending of a loop: levels brought together, peaks rounded, loudness set, and the cycle
/// turned to start on a zero crossing.
Track finishLoop(Track track, double peak) {
    // Bringing the peak to 1.0 first makes the limiter at 0.8 act alike on each piece, however
    // many tones were added up. As a result, the gains inside a piece matter only relative to one
    // another: doubling them all gives the same loop.
    normalise(track, 1.0);
    softLimit(track, 0.8);
    // Limiting changes the peak, so the level is set again here, and this is the value that
    // decides how loud the piece ends up.
    normalise(track, peak);
    // The 0.02 s given here stays below kPreRoll, 0.03 s, so the turn does not reach the first
    // beat. Loops get no edge fades as the one-shot effects do, because a fade would be heard as a
    // dip at each repeat.
    startAtZeroCrossing(track, 0.02);
    return track;
}

// Four bars of 4 s give a loop of 16 s. Pad and bass share one track, while arpeggio and melody
// have their own, so that the low-pass dulls only the former and the echoes leave the bass clear.
Track theme(int rate) {
    // Calm and open: Cmaj7 Am7 Fmaj7 G6 at 60 BPM, a pad, a slow bell arpeggio and a few long
    // melody notes; no drums.
    const Song song{rate, 60.0, 4, 4};
    Track padBus = song.track();
    Track keysBus = song.track();
    Track lead = song.track();
    const std::array<Chord, 4> chords = {Chord{"C3", "G3", "B3", "E4"}, Chord{"A2", "E3", "G3", "C4"},
                                         Chord{"F2", "C3", "E3", "A3"}, Chord{"G2", "D3", "G3", "B3"}};
    const std::array<const char*, 4> roots = {"C2", "A1", "F1", "G1"};
    const std::array<std::array<const char*, 8>, 4> arps = {{
        {"C4", "G4", "B4", "E5", "G5", "E5", "B4", "G4"},
        {"A3", "E4", "G4", "C5", "E5", "C5", "G4", "E4"},
        {"F3", "C4", "E4", "A4", "C5", "A4", "E4", "C4"},
        {"G3", "D4", "G4", "B4", "D5", "B4", "G4", "D4"},
    }};
    // Each pass fills one bar. The holds end 0.3 to 0.4 s before the bar does, and the pad's slow
    // release then overlaps the slow attack of the next chord.
    for (int b = 0; b < song.bars; ++b) {
        pad(padBus, song.at(b, 0), song.bar() - 0.4, chords[static_cast<std::size_t>(b)], 0.08);
        bass(padBus, song.at(b, 0), song.bar() - 0.3, noteHz(roots[static_cast<std::size_t>(b)]), 0.25);
        // Eight eighths fill the four beats, and the first is louder to mark the change of chord.
        for (int s = 0; s < 8; ++s) {
            keys(keysBus, song.at(b, 0.5 * s),
                 noteHz(arps[static_cast<std::size_t>(b)][static_cast<std::size_t>(s)]),
                 s == 0 ? 0.16 : 0.11);
        }
    }
    // The text has eight steps to a bar, each half a beat long: 32 steps of 0.5 s cover the 16 s
    // loop exactly. It starts at song.at(0, 0), so the melody gets the same pre-roll as the
    // chords.
    playPattern("E5 - - - D5 - - -  C5 - - - E5 - - -  A4 - - - - - C5 -  B4 - - - D5 - - -", song.at(0, 0),
                song.beat() / 2, [&](double start, double hold, double hz) {
                    addTone(lead, start,
                            Tone{.hz = hz,
                                 .vibratoHz = 4.5,
                                 .vibratoCents = 8.0,
                                 .env = {0.15, 0.6, 0.6, 0.5},
                                 .hold = hold,
                                 .gain = 0.22});
                });
    filter(padBus, FilterKind::LowPass, 1800.0);
    // A delay of 0.75 s is three quarters of a beat at 60 BPM. It is written in seconds here, so
    // it does not follow a change of tempo as the echoes in the other pieces do.
    echo(keysBus, 0.75, 0.35, 0.4);
    echo(lead, 0.75, 0.3, 0.3);
    Track mix = song.track();
    mix.mix(padBus, 1.0);
    mix.mix(keysBus, 0.8);
    mix.mix(lead, 0.7);
    return finishLoop(std::move(mix), 0.5);
}

// A beat lasts 0.625 s and the loop 20 s. The drums have a track without filter or echo, which
// keeps their attacks sharp.
Track level1(int rate) {
    // Bright and easy going: F G Em Am F G C C at 96 BPM, marimba melody, light kit.
    const Song song{rate, 96.0, 4, 8};
    Track padBus = song.track();
    Track drums = song.track();
    Track lead = song.track();
    const std::array<Chord, 8> chords = {
        Chord{"F3", "A3", "C4"}, Chord{"G3", "B3", "D4"}, Chord{"E3", "G3", "B3"}, Chord{"A3", "C4", "E4"},
        Chord{"F3", "A3", "C4"}, Chord{"G3", "B3", "D4"}, Chord{"C4", "E4", "G4"}, Chord{"C4", "E4", "G4"}};
    const std::array<const char*, 8> roots = {"F2", "G2", "E2", "A2", "F2", "G2", "C3", "C3"};
    for (int b = 0; b < song.bars; ++b) {
        const auto i = static_cast<std::size_t>(b);
        pad(padBus, song.at(b, 0), song.bar() - 0.3, chords[i], 0.06);
        const double root = noteHz(roots[i]);
        // The root sounds on beat 0 and again just before beat 2, then the fifth above it on beat
        // 2, and the root on beat 3. In the first bar that is F2, F2, C3, F2.
        bass(padBus, song.at(b, 0), song.beat() * 0.9, root, 0.3);
        bass(padBus, song.at(b, 1.5), song.beat() * 0.4, root, 0.22);
        bass(padBus, song.at(b, 2), song.beat() * 0.9, transpose(root, 7), 0.26);
        bass(padBus, song.at(b, 3), song.beat() * 0.9, root, 0.24);
        kick(drums, song.at(b, 0), 0.55);
        kick(drums, song.at(b, 2), 0.45);
        // Seeds are spaced so that no two noise hits of the piece share one: 100 to 107 and 200 to
        // 207 for the rim, 300 to 363 for the shaker. The other pieces use ranges of their own.
        rim(drums, song.at(b, 1), 0.18, 100 + static_cast<std::uint32_t>(b));
        rim(drums, song.at(b, 3), 0.18, 200 + static_cast<std::uint32_t>(b));
        for (int e = 0; e < 8; ++e) {
            shaker(drums, song.at(b, 0.5 * e), e % 2 == 1 ? 0.12 : 0.07,
                   300 + static_cast<std::uint32_t>(8 * b + e));
        }
    }
    // The text is two literals joined by the compiler, and the space that opens the second keeps
    // its first note apart from the last step before it. Its 64 steps are 8 bars of 8. The hold is
    // ignored because a mallet note rings for a fixed time.
    playPattern("A4 - C5 - D5 - C5 A4  B4 - D5 - G5 - D5 -  E5 - D5 B4 G4 - B4 -  C5 - - A4 E5 - - -"
                " A4 - C5 - F5 - E5 C5  D5 - B4 - G4 - A4 B4  C5 - E5 - G5 - E5 D5  C5 - - - - - . .",
                song.at(0, 0), song.beat() / 2,
                [&](double start, double, double hz) { mallet(lead, start, hz, 0.3); });
    filter(padBus, FilterKind::LowPass, 2000.0);
    echo(lead, song.beat() * 0.75, 0.3, 0.3);
    Track mix = song.track();
    mix.mix(padBus, 1.0);
    mix.mix(drums, 0.8);
    mix.mix(lead, 0.9);
    return finishLoop(std::move(mix), 0.5);
}

// A beat lasts 0.5 s and the loop 16 s. Arpeggio, bass and hat all run in eighths from one inner
// loop, so they stay in step.
Track level2(int rate) {
    // Focused, in A minor: Am F C G Am F G E at 120 BPM, a running arpeggio, steady soft kick.
    const Song song{rate, 120.0, 4, 8};
    Track padBus = song.track();
    Track arp = song.track();
    Track drums = song.track();
    Track lead = song.track();
    const std::array<Chord, 8> chords = {
        Chord{"A3", "C4", "E4"}, Chord{"F3", "A3", "C4"}, Chord{"C4", "E4", "G4"}, Chord{"G3", "B3", "D4"},
        Chord{"A3", "C4", "E4"}, Chord{"F3", "A3", "C4"}, Chord{"G3", "B3", "D4"}, Chord{"E3", "G#3", "B3"}};
    const std::array<const char*, 8> roots = {"A2", "F2", "C3", "G2", "A2", "F2", "G2", "E2"};
    for (int b = 0; b < song.bars; ++b) {
        const auto i = static_cast<std::size_t>(b);
        pad(padBus, song.at(b, 0), song.bar() - 0.3, chords[i], 0.05);
        const double root = noteHz(roots[i]);
        const Chord& chord = chords[i];
        // Up and down the chord an octave higher, in eighths.
        const std::array<double, 8> steps = {0, 1, 2, 3, 2, 1, 0, 1};
        for (int e = 0; e < 8; ++e) {
            const auto s = static_cast<std::size_t>(steps[static_cast<std::size_t>(e)]);
            // These chords are triads, so step 3 has no note of its own and takes the root an
            // octave up; reading chord[3] would run past the end. With the doubling in the next
            // line, the first bar plays A4 C5 E5 A5 E5 C5 A4 C5.
            const double hz = s == 3 ? 2.0 * noteHz(chord[0]) : noteHz(chord[s]);
            musicPluck(arp, song.at(b, 0.5 * e), song.beat() * 0.4, 2.0 * hz, e == 0 ? 0.2 : 0.14);
            // Each bass note is held for 0.175 s of its 0.25 s step, which leaves a pulse instead
            // of a drone. The even eighths, which fall on the beats, are louder.
            bass(padBus, song.at(b, 0.5 * e), song.beat() * 0.35, root, e % 2 == 0 ? 0.22 : 0.14);
            hat(drums, song.at(b, 0.5 * e), e % 2 == 1 ? 0.14 : 0.05,
                400 + static_cast<std::uint32_t>(8 * b + e));
        }
        for (int k = 0; k < 4; ++k) {
            kick(drums, song.at(b, k), k == 0 ? 0.5 : 0.38);
        }
        rim(drums, song.at(b, 1), 0.16, 500 + static_cast<std::uint32_t>(b));
        rim(drums, song.at(b, 3), 0.16, 600 + static_cast<std::uint32_t>(b));
    }
    // The first four bars are rests, 32 steps that must stay in the text so that the melody enters
    // at bar 4, when the chords start their second phrase.
    playPattern(". . . . . . . .  . . . . . . . .  . . . . . . . .  . . . . . . . ."
                " E5 - - - C5 - D5 -  C5 - - - A4 - - -  B4 - - - D5 - G5 -  G#5 - - - - - . .",
                song.at(0, 0), song.beat() / 2,
                [&](double start, double, double hz) { keys(lead, start, hz, 0.25, 1.0); });
    filter(padBus, FilterKind::LowPass, 1600.0);
    filter(arp, FilterKind::LowPass, 3000.0);
    echo(arp, song.beat() * 0.75, 0.25, 0.25);
    echo(lead, song.beat(), 0.3, 0.3);
    Track mix = song.track();
    mix.mix(padBus, 1.0);
    mix.mix(arp, 0.8);
    mix.mix(drums, 0.75);
    mix.mix(lead, 0.8);
    return finishLoop(std::move(mix), 0.5);
}

// A beat lasts 0.75 s and six bars give 18 s. There is no melody text: the bells are derived from
// the chords, so changing a chord changes the tune too.
Track level3(int rate) {
    // Dreamy and floating: Dmaj7 Bm7 Gmaj7 A6 Em7 A7sus4 at 80 BPM, bells in a long echo, a kick
    // only on each bar.
    const Song song{rate, 80.0, 4, 6};
    Track padBus = song.track();
    Track bells = song.track();
    Track drums = song.track();
    const std::array<Chord, 6> chords = {Chord{"D3", "F#3", "A3", "C#4"}, Chord{"B2", "D3", "F#3", "A3"},
                                         Chord{"G2", "B2", "D3", "F#3"},  Chord{"A2", "C#3", "E3", "F#3"},
                                         Chord{"E3", "G3", "B3", "D4"},   Chord{"A2", "D3", "E3", "G3"}};
    const std::array<const char*, 6> roots = {"D2", "B1", "G1", "A1", "E2", "A1"};
    // Which chord note (two octaves up) each beat's bell takes.
    const std::array<int, 4> order = {0, 2, 1, 3};
    for (int b = 0; b < song.bars; ++b) {
        const auto i = static_cast<std::size_t>(b);
        pad(padBus, song.at(b, 0), song.bar() - 0.5, chords[i], 0.07);
        bass(padBus, song.at(b, 0), song.bar() - 0.4, noteHz(roots[i]), 0.28);
        for (int k = 0; k < 4; ++k) {
            // The order reaches index 3, so each chord here needs four notes. Two octaves up is a
            // factor of 4, and the first bar rings D5 A5 F#5 C#6.
            const double hz =
                4.0 * noteHz(chords[i][static_cast<std::size_t>(order[static_cast<std::size_t>(k)])]);
            addBell(bells, song.at(b, k),
                    Bell{.hz = hz, .ratio = 3.5, .index = 0.7, .ring = 1.4, .gain = k == 0 ? 0.14 : 0.1});
        }
        // An extra, softer bell between beats 2 and 3, only one octave above the chord's second
        // note, fills the gap below the main bells.
        addBell(
            bells, song.at(b, 2.5),
            Bell{.hz = 2.0 * noteHz(chords[i][1]), .ratio = 1.0, .index = 0.8, .ring = 1.2, .gain = 0.08});
        kick(drums, song.at(b, 0), 0.35);
        shaker(drums, song.at(b, 1), 0.06, 700 + static_cast<std::uint32_t>(b));
        shaker(drums, song.at(b, 3), 0.06, 800 + static_cast<std::uint32_t>(b));
    }
    filter(padBus, FilterKind::LowPass, 1500.0);
    // The delay is three quarters of a beat, 0.5625 s, so the repeats fall between the bells and
    // not on top of them.
    echo(bells, song.beat() * 0.75, 0.45, 0.45);
    Track mix = song.track();
    mix.mix(padBus, 1.0);
    mix.mix(bells, 0.9);
    mix.mix(drums, 0.8);
    return finishLoop(std::move(mix), 0.5);
}

// A beat lasts 0.6 s and the loop 19.2 s. The last chord, B7, leads back to the E minor of the
// first bar, so the harmony carries over the loop point.
Track level4(int rate) {
    // Lively, for the last step: Em C G D Em C Am B7 at 100 BPM, a soft saw lead and a fuller kit.
    const Song song{rate, 100.0, 4, 8};
    Track padBus = song.track();
    Track drums = song.track();
    Track lead = song.track();
    const std::array<Chord, 8> chords = {Chord{"E3", "G3", "B3"}, Chord{"C3", "E3", "G3"},
                                         Chord{"G3", "B3", "D4"}, Chord{"D3", "F#3", "A3"},
                                         Chord{"E3", "G3", "B3"}, Chord{"C3", "E3", "G3"},
                                         Chord{"A3", "C4", "E4"}, Chord{"B2", "D#3", "F#3", "A3"}};
    const std::array<const char*, 8> roots = {"E2", "C2", "G2", "D2", "E2", "C2", "A2", "B1"};
    for (int b = 0; b < song.bars; ++b) {
        const auto i = static_cast<std::size_t>(b);
        pad(padBus, song.at(b, 0), song.bar() - 0.3, chords[i], 0.055);
        const double root = noteHz(roots[i]);
        // A syncopated line: on the beat, on the "and" of two, on three, and a fifth before four.
        bass(padBus, song.at(b, 0), song.beat() * 0.9, root, 0.3);
        bass(padBus, song.at(b, 1.5), song.beat() * 0.4, root, 0.22);
        bass(padBus, song.at(b, 2), song.beat() * 0.7, root, 0.26);
        // Beats count from zero, so this is the fourth beat of the bar: the fifth above the root,
        // followed half a beat later by the octave. In the first bar that is B2, then E3.
        bass(padBus, song.at(b, 3), song.beat() * 0.4, transpose(root, 7), 0.22);
        bass(padBus, song.at(b, 3.5), song.beat() * 0.4, transpose(root, 12), 0.18);
        kick(drums, song.at(b, 0), 0.55);
        // This kick falls with the bass note on the same off-beat; moving one without the other
        // would blur the syncopation.
        kick(drums, song.at(b, 1.5), 0.35);
        kick(drums, song.at(b, 2), 0.45);
        rim(drums, song.at(b, 1), 0.2, 900 + static_cast<std::uint32_t>(b));
        rim(drums, song.at(b, 3), 0.2, 1000 + static_cast<std::uint32_t>(b));
        for (int e = 0; e < 8; ++e) {
            hat(drums, song.at(b, 0.5 * e), e % 2 == 1 ? 0.13 : 0.07,
                1100 + static_cast<std::uint32_t>(8 * b + e));
        }
    }
    playPattern("E5 - G5 - B5 - A5 G5  E5 - - - C5 - D5 E5  D5 - B4 - G4 - B4 D5  F#5 - - - E5 - D5 -"
                " E5 - G5 - B5 - D6 -  C6 - B5 - G5 - E5 -  A5 - G5 - E5 - C5 -  D#5 - - - F#5 - - -",
                song.at(0, 0), song.beat() / 2, [&](double start, double hold, double hz) {
                    // This lead does use the hold, shortened to nine tenths: 0.6 s becomes 0.54 s,
                    // so the note starts to fade before the next one begins.
                    addTone(lead, start,
                            Tone{.wave = Wave::SoftSaw,
                                 .hz = hz,
                                 .vibratoHz = 5.0,
                                 .vibratoCents = 6.0,
                                 .env = {0.01, 0.25, 0.5, 0.12},
                                 .hold = hold * 0.9,
                                 .gain = 0.16});
                });
    filter(padBus, FilterKind::LowPass, 1800.0);
    filter(lead, FilterKind::LowPass, 2800.0);
    echo(lead, song.beat() * 0.75, 0.3, 0.3);
    Track mix = song.track();
    mix.mix(padBus, 1.0);
    mix.mix(drums, 0.8);
    mix.mix(lead, 0.9);
    return finishLoop(std::move(mix), 0.5);
}

// A beat lasts about 0.714 s and six bars about 17.1 s. The two melodic voices have separate
// tracks because only the answer is low-passed and their echoes differ.
Track blocksMenu(int rate) {
    // The falling-block game's menu: warm and unhurried, Gmaj7 Em7 Cmaj7 Am7 D9sus4 D at 84 BPM; a
    // mallet line answered by soft keys, a pad, a kick on each bar and a light shaker.
    const Song song{rate, 84.0, 4, 6};
    Track padBus = song.track();
    Track drums = song.track();
    Track lead = song.track();
    Track answer = song.track();
    const std::array<Chord, 6> chords = {Chord{"G3", "B3", "D4", "F#4"}, Chord{"E3", "G3", "B3", "D4"},
                                         Chord{"C3", "E3", "G3", "B3"},  Chord{"A2", "C3", "E3", "G3"},
                                         Chord{"D3", "G3", "A3", "C4"},  Chord{"D3", "F#3", "A3", "C4"}};
    const std::array<const char*, 6> roots = {"G1", "E2", "C2", "A1", "D2", "D2"};
    for (int b = 0; b < song.bars; ++b) {
        const auto i = static_cast<std::size_t>(b);
        pad(padBus, song.at(b, 0), song.bar() - 0.4, chords[i], 0.065);
        const double root = noteHz(roots[i]);
        bass(padBus, song.at(b, 0), song.beat() * 1.8, root, 0.28);
        bass(padBus, song.at(b, 2.5), song.beat() * 1.2, transpose(root, 7), 0.2);
        kick(drums, song.at(b, 0), 0.32);
        // Only odd eighths are played, so the shaker stays off the beats and leaves the first one
        // to the kick.
        for (int e = 1; e < 8; e += 2) {
            shaker(drums, song.at(b, 0.5 * e), 0.07, 1300 + static_cast<std::uint32_t>(8 * b + e));
        }
    }
    // The mallet asks in the first half of each bar; the keys answer an octave lower, quieter.
    playPattern("B4 - D5 - F#5 - - -  . . . . . . . .  G4 - B4 - E5 - - -  . . . . . . . ."
                " E5 - D5 - B4 - - -  . . . . . . . .",
                song.at(0, 0), song.beat() / 2,
                [&](double start, double, double hz) { mallet(lead, start, hz, 0.26); });
    // Both texts span all 48 steps, 6 bars of 8, with rests where the other voice plays. The
    // mallet has bars 0, 2 and 4, and the keys enter halfway through bars 1, 3 and 5, so a shift
    // in one text must be matched in the other.
    playPattern(". . . . . . . .  . . . . A4 - G4 -  . . . . . . . .  . . . . C5 - A4 -"
                " . . . . . . . .  . . . . F#4 - A4 -",
                song.at(0, 0), song.beat() / 2,
                [&](double start, double, double hz) { keys(answer, start, hz, 0.16, 1.0); });
    filter(padBus, FilterKind::LowPass, 1700.0);
    filter(answer, FilterKind::LowPass, 2600.0);
    echo(lead, song.beat() * 0.75, 0.3, 0.3);
    echo(answer, song.beat(), 0.3, 0.35);
    Track mix = song.track();
    mix.mix(padBus, 1.0);
    mix.mix(drums, 0.7);
    mix.mix(lead, 0.9);
    mix.mix(answer, 0.8);
    return finishLoop(std::move(mix), 0.5);
}

} // namespace

// The list is built on the first call and lives until the program ends. The caller keeps pointers
// to its elements, so it must not change after that.
const std::vector<Recipe>& musicRecipes() {
    // A name must match the manifest entry exactly, and the flag must equal the entry's 'loop'
    // value, or the tool stops with an error. The flag also selects the lower Vorbis quality meant
    // for loops. Names must differ from those in the effect lists, since the first recipe
    // registered under a name is the one used.
    static const std::vector<Recipe> recipes = {
        {"ThemeMusic", true, theme},   {"LevelMusic1", true, level1}, {"LevelMusic2", true, level2},
        {"LevelMusic3", true, level3}, {"LevelMusic4", true, level4}, {"BlocksMenuMusic", true, blocksMenu},
    };
    return recipes;
}

} // namespace sfx
