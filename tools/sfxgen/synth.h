#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

/// The few instruments the game's clips are made of: oscillators with ADSR envelopes, filtered
/// noise, FM bells, and whole-track treatments (filters, echo, normalising). Times are seconds,
/// frequencies Hz, levels linear with 1 as full scale.
namespace sfx {

/// A mono clip being built. A loop track wraps what is written past its end round to its start,
/// so notes ringing over the end carry on into the beginning and the loop repeats without a seam.
class Track {
  public:
    Track(int rate, double seconds, bool loop);

    [[nodiscard]] int rate() const { return m_rate; }
    [[nodiscard]] bool isLoop() const { return m_loop; }
    [[nodiscard]] std::size_t size() const { return m_samples.size(); }
    [[nodiscard]] double seconds() const { return static_cast<double>(size()) / m_rate; }
    [[nodiscard]] std::vector<float>& samples() { return m_samples; }
    [[nodiscard]] const std::vector<float>& samples() const { return m_samples; }
    /// A blank track of the same rate, length and kind, for a bus mixed in later.
    [[nodiscard]] Track blank() const { return Track(m_rate, seconds(), m_loop); }

    /// Adds to the sample at `index` (which may lie before or past the track): wrapped on a loop,
    /// dropped on a one-shot.
    void add(std::ptrdiff_t index, float value);
    [[nodiscard]] std::ptrdiff_t indexAt(double seconds) const;
    /// Mixes `other` (same length) in at `gain`.
    void mix(const Track& other, double gain);

  private:
    int m_rate;
    bool m_loop;
    std::vector<float> m_samples;
};

/// Frequency of a note name: "A4" is 440, "C#5", "Eb3"; an octave 0..8.
[[nodiscard]] double noteHz(std::string_view note);
/// The note `semitones` above (or below) `hz`.
[[nodiscard]] double transpose(double hz, double semitones);

/// Attack, decay and release in seconds, sustain as a level 0..1. Each stage is shaped by a
/// smooth curve so that nothing starts or stops with a step.
struct Envelope {
    double attack = 0.005;
    double decay = 0.1;
    double sustain = 0.7;
    double release = 0.1;
};

/// Level of `env` at `t` seconds after the note starts, for a note held `hold` seconds.
[[nodiscard]] double envelopeAt(const Envelope& env, double t, double hold);

enum class Wave { Sine, Triangle, SoftSquare, SoftSaw };

/// One oscillator note.
struct Tone {
    Wave wave = Wave::Sine;
    double hz = 440.0;
    /// When set, the pitch glides exponentially from `hz` to `endHz` over `glide` seconds.
    double endHz = 0.0;
    double glide = 0.0;
    double vibratoHz = 0.0;
    double vibratoCents = 0.0;
    double detuneCents = 0.0;
    /// Amplitude wobble: depth 0..1 at `tremoloHz`.
    double tremoloHz = 0.0;
    double tremoloDepth = 0.0;
    Envelope env;
    double hold = 0.1;
    double gain = 0.5;
};
void addTone(Track& track, double start, const Tone& tone);

enum class FilterKind { LowPass, BandPass, HighPass };

/// A noise burst through a resonant filter whose cutoff may sweep.
struct Noise {
    FilterKind filter = FilterKind::BandPass;
    double cutoffHz = 1000.0;
    /// When set, the cutoff sweeps exponentially to it over the note (hold + release).
    double endCutoffHz = 0.0;
    double q = 0.7;
    Envelope env;
    double hold = 0.05;
    double gain = 0.5;
    std::uint32_t seed = 1;
};
void addNoise(Track& track, double start, const Noise& noise);

/// A two-operator FM bell: `ratio` sets the timbre (an integer is mellow, 3.5 is glassy), `index` its
/// brightness, which fades with the ring.
struct Bell {
    double hz = 880.0;
    double ratio = 2.0;
    double index = 1.5;
    double attack = 0.003;
    /// Seconds to fall by 60 dB.
    double ring = 1.0;
    double gain = 0.4;
};
void addBell(Track& track, double start, const Bell& bell);

/// Resonant state-variable filter over the whole track (a loop is filtered as the cycle it is).
void filter(Track& track, FilterKind kind, double cutoffHz, double q = 0.7);
/// Feedback echo; a loop track's echoes wrap round like its notes.
void echo(Track& track, double delaySeconds, double feedback, double wet);
/// Scales so that the largest sample is `peak`; a silent track stays silent.
void normalise(Track& track, double peak);
/// Gentle saturation above `knee`, so that dense chords never clip.
void softLimit(Track& track, double knee);
/// Short raised-cosine fades at both ends of a one-shot, against clicks.
void fadeEdges(Track& track, double inSeconds, double outSeconds);
/// Turns a loop so that it begins (and so ends) at the quietest zero crossing of its first
/// `windowSeconds`; being a cycle, it still repeats seamlessly.
void startAtZeroCrossing(Track& track, double windowSeconds);

/// Plays a step pattern: tokens split by spaces, a note name starts a note, "-" holds the previous
/// one a step longer, "." rests. `play(start, hold, hz)` renders each note.
void playPattern(std::string_view pattern, double start, double step,
                 const std::function<void(double start, double hold, double hz)>& play);

} // namespace sfx
