/*
 * Renders notes, noise bursts and bells sample by sample into a float buffer, then treats that
 * buffer as a whole. The instruments sum into the track through Track::add, so they layer over
 * what is already there. The treatments rewrite the buffer in place, so they act only on what has
 * been mixed by then, and their order changes the sound. Sums may pass full scale along the way.
 * Oscillator phase, noise state, filter memory and delay line are local to each call, so nothing
 * carries over from one to the next.
 */
#include "synth.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

namespace sfx {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

/// xorshift32: the same noise on every build, so the clips only change when their recipe does.
class NoiseSource {
  public:
    // Zero is replaced because xorshift maps it to itself: next() would return -1 for ever.
    explicit NoiseSource(std::uint32_t seed) : m_state(seed == 0 ? 0x9e3779b9u : seed) {}
    double next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<double>(m_state) / 2147483648.0 - 1.0;
    }

  private:
    std::uint32_t m_state;
};

/// Topology-preserving state-variable filter (trapezoidal integration): stable under a cutoff
/// that moves every sample, which the noise sweeps need.
class Svf {
  public:
    // Changes the coefficients but keeps the integrator state, so addNoise can call it before
    // every sample without a click. It must run before the first process(), as the initial
    // coefficients give no low-pass or band-pass output.
    void tune(double cutoffHz, double q, int rate) {
        // The upper limit keeps the tangent away from its pole at half the sample rate.
        const double fc = std::clamp(cutoffHz, 10.0, 0.45 * rate);
        const double g = std::tan(std::numbers::pi * fc / rate);
        m_k = 1.0 / std::max(q, 0.05);
        m_a1 = 1.0 / (1.0 + g * (g + m_k));
        m_a2 = g * m_a1;
        m_a3 = g * m_a2;
    }
    double process(double in, FilterKind kind) {
        const double v3 = in - m_ic2;
        const double v1 = m_a1 * m_ic1 + m_a2 * v3;
        const double v2 = m_ic2 + m_a2 * m_ic1 + m_a3 * v3;
        // Both states advance only after v1 and v2 have been worked out from the old ones. The
        // band-pass output v1 peaks at a gain of 1 / m_k, which is q, so a resonant band is also a
        // louder one.
        m_ic1 = 2.0 * v1 - m_ic1;
        m_ic2 = 2.0 * v2 - m_ic2;
        switch (kind) {
        case FilterKind::LowPass:
            return v2;
        case FilterKind::BandPass:
            return v1;
        case FilterKind::HighPass:
            return in - m_k * v1 - v2;
        }
        return v2;
    }

  private:
    double m_k = 1.0, m_a1 = 0.0, m_a2 = 0.0, m_a3 = 0.0;
    double m_ic1 = 0.0, m_ic2 = 0.0;
};

// Phase counts cycles, not radians, and is expected to be 0 or more.
double wave(Wave kind, double phase) {
    switch (kind) {
    case Wave::Sine:
        return std::sin(kTwoPi * phase);
    case Wave::Triangle: {
        // Shifted a quarter so that it starts at zero like the sine.
        const double p = std::fmod(phase + 0.25, 1.0);
        // Phase 0 gives p = 0.25 and so 0; phase 0.25 gives the peak of 1, phase 0.75 the trough
        // of -1.
        return 1.0 - 4.0 * std::abs(p - 0.5);
    }
    case Wave::SoftSquare:
        return std::tanh(4.0 * std::sin(kTwoPi * phase)) / std::tanh(4.0);
    case Wave::SoftSaw: {
        // A handful of harmonics only: bright enough, and no aliasing at our low rate.
        double sum = 0.0;
        for (int k = 1; k <= 6; ++k) {
            sum += std::sin(kTwoPi * k * phase) / k;
        }
        // The six harmonics together peak at about 1.62, so the factor brings the wave to roughly
        // 0.89.
        return 0.55 * sum;
    }
    }
    return 0.0;
}

double fadeCurve(double x) { return 0.5 - 0.5 * std::cos(std::numbers::pi * std::clamp(x, 0.0, 1.0)); }

} // namespace

// The length is rounded to whole samples, which lets blank() get the same size back from
// seconds(). It must not come out as zero, since add() takes a remainder by it.
Track::Track(int rate, double seconds, bool loop)
    : m_rate(rate), m_loop(loop), m_samples(static_cast<std::size_t>(std::lround(seconds * rate)), 0.0f) {
    assert(rate > 0 && !m_samples.empty());
}

void Track::add(std::ptrdiff_t index, float value) {
    const auto n = static_cast<std::ptrdiff_t>(m_samples.size());
    if (m_loop) {
        index %= n;
        // The remainder keeps the sign of the index: in a loop of 100 samples, -30 stays -30 and
        // becomes 70 here, while 250 is already 50.
        if (index < 0) {
            index += n;
        }
    } else if (index < 0 || index >= n) {
        return;
    }
    m_samples[static_cast<std::size_t>(index)] += value;
}

std::ptrdiff_t Track::indexAt(double seconds) const {
    return static_cast<std::ptrdiff_t>(std::lround(seconds * m_rate));
}

void Track::mix(const Track& other, double gain) {
    assert(other.size() == size());
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
        m_samples[i] += static_cast<float>(other.m_samples[i] * gain);
    }
}

// Counts semitones from C because octave numbers change there. "A4" gives 12 * 5 + 9 = 69 and so
// 440 Hz; "Eb3" gives 48 + 4 - 1 = 51, about 155.6 Hz.
double noteHz(std::string_view note) {
    static constexpr std::array<int, 7> kSemitone = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G from C
    assert(note.size() >= 2 && note.front() >= 'A' && note.front() <= 'G');
    int semitone = kSemitone[static_cast<std::size_t>(note.front() - 'A')];
    std::size_t at = 1;
    if (note[at] == '#') {
        ++semitone;
        ++at;
    } else if (note[at] == 'b') {
        --semitone;
        ++at;
    }
    // Checked again because "C#" passes the length test above yet has no octave left to read.
    assert(at < note.size() && note[at] >= '0' && note[at] <= '8');
    const int octave = note[at] - '0';
    const int midi = 12 * (octave + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

double transpose(double hz, double semitones) { return hz * std::pow(2.0, semitones / 12.0); }

// The release starts from whatever level the note had reached, so letting go early makes no step.
// With an attack of 0.1 and a hold of 0.05, it falls from 0.5 rather than from the sustain level.
double envelopeAt(const Envelope& env, double t, double hold) {
    const auto held = [&](double at) {
        if (at < env.attack) {
            return fadeCurve(at / env.attack);
        }
        if (env.decay <= 0.0) {
            return env.sustain;
        }
        // 4.6 time constants: down to 1% of the way to the sustain level by the end of the decay.
        return env.sustain + (1.0 - env.sustain) * std::exp(-4.6 * (at - env.attack) / env.decay);
    };
    if (t < 0.0) {
        return 0.0;
    }
    if (t < hold) {
        return held(t);
    }
    if (env.release <= 0.0 || t >= hold + env.release) {
        return 0.0;
    }
    return held(hold) * (1.0 - fadeCurve((t - hold) / env.release));
}

void addTone(Track& track, double start, const Tone& tone) {
    const int rate = track.rate();
    const double length = tone.hold + tone.env.release;
    const auto count = static_cast<std::ptrdiff_t>(std::ceil(length * rate));
    const std::ptrdiff_t first = track.indexAt(start);
    const double detune = std::pow(2.0, tone.detuneCents / 1200.0);
    const double ratio = tone.endHz > 0.0 ? tone.endHz / tone.hz : 1.0;
    double phase = 0.0;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        double hz = tone.hz * detune;
        if (tone.endHz > 0.0) {
            // Without a glide time the slide takes the whole hold, so one of the two must be above
            // zero. From 440 to 880 Hz, the halfway point is 622 Hz; once the glide is over, the
            // pitch stays at its end through the release.
            const double glide = tone.glide > 0.0 ? tone.glide : tone.hold;
            hz *= std::pow(ratio, std::min(t / glide, 1.0));
        }
        if (tone.vibratoCents > 0.0) {
            hz *= std::pow(2.0, tone.vibratoCents / 1200.0 * std::sin(kTwoPi * tone.vibratoHz * t));
        }
        double level = envelopeAt(tone.env, t, tone.hold) * tone.gain;
        if (tone.tremoloDepth > 0.0) {
            // The factor starts at 1 and dips to 1 - depth: a depth of 0.4 swings the level
            // between 1 and 0.6.
            level *= 1.0 - tone.tremoloDepth * (0.5 - 0.5 * std::cos(kTwoPi * tone.tremoloHz * t));
        }
        track.add(first + i, static_cast<float>(level * wave(tone.wave, phase)));
        // Phase is summed step by step because the pitch may move; taking hz * t instead would
        // make the wave jump at each change. At a rate of 22050, 441 Hz advances it by 0.02 cycles
        // a sample.
        phase += hz / rate;
        phase -= std::floor(phase);
    }
}

void addNoise(Track& track, double start, const Noise& noise) {
    const int rate = track.rate();
    const double length = noise.hold + noise.env.release;
    const auto count = static_cast<std::ptrdiff_t>(std::ceil(length * rate));
    const std::ptrdiff_t first = track.indexAt(start);
    // Source and filter start afresh, so equal settings give identical samples wherever the burst
    // is placed. Layered bursts need different seeds, or they merely add up to a louder one.
    NoiseSource source(noise.seed);
    Svf svf;
    const double sweep = noise.endCutoffHz > 0.0 ? noise.endCutoffHz / noise.cutoffHz : 1.0;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        // From 4000 to 1000 Hz, the midpoint of the note is at 2000 Hz.
        svf.tune(noise.cutoffHz * std::pow(sweep, t / length), noise.q, rate);
        const double filtered = svf.process(source.next(), noise.filter);
        const double level = envelopeAt(noise.env, t, noise.hold) * noise.gain;
        track.add(first + i, static_cast<float>(level * filtered));
    }
}

void addBell(Track& track, double start, const Bell& bell) {
    const int rate = track.rate();
    const auto count = static_cast<std::ptrdiff_t>(std::ceil(bell.ring * rate));
    const std::ptrdiff_t first = track.indexAt(start);
    // FM spreads sidebands up to about hz + (index + 1) * modulator (Carson's rule); past the
    // Nyquist limit they fold back as harsh noise, so high bells get a smaller index, ending up as
    // plain sines at the top.
    const double modulatorHz = bell.hz * bell.ratio;
    // At a rate of 22050, a bell of 880 Hz with ratio 2 may have an index up to about 4.1; at 4000
    // Hz the limit is already 0, a plain sine.
    const double maxIndex = std::max(0.0, (0.45 * rate - bell.hz) / modulatorHz - 1.0);
    const double startIndex = std::min(bell.index, maxIndex);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double decay = std::exp(-6.9 * t / bell.ring);
        // The last tenth fades to true silence instead of stopping at -60 dB.
        const double tail = 1.0 - fadeCurve((t / bell.ring - 0.9) / 0.1);
        // The attack is divided by, so it must be above zero.
        const double level = bell.gain * fadeCurve(t / bell.attack) * decay * tail;
        const double index = startIndex * std::exp(-3.0 * t / bell.ring);
        const double modulator = index * std::sin(kTwoPi * modulatorHz * t);
        track.add(first + i, static_cast<float>(level * std::sin(kTwoPi * bell.hz * t + modulator)));
    }
}

void filter(Track& track, FilterKind kind, double cutoffHz, double q) {
    std::vector<float>& x = track.samples();
    Svf svf;
    svf.tune(cutoffHz, q, track.rate());
    // A loop is run twice and the second cycle kept: the filter then enters its start with the
    // state its end leaves behind, as it will when the loop repeats.
    const int passes = track.isLoop() ? 2 : 1;
    // The input is kept aside because the first pass overwrites x, and the second must filter the
    // same material again.
    const std::vector<float> dry = x;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = static_cast<float>(svf.process(dry[i], kind));
        }
    }
}

void echo(Track& track, double delaySeconds, double feedback, double wet) {
    std::vector<float>& x = track.samples();
    const auto delay = static_cast<std::size_t>(std::lround(delaySeconds * track.rate()));
    assert(delay > 0 && feedback >= 0.0 && feedback < 1.0);
    std::vector<double> line(delay, 0.0);
    std::size_t at = 0;
    int passes = 1;
    if (track.isLoop()) {
        // Enough cycles for the repeats to fall below -60 dB, so that the kept cycle is the steady one.
        const double repeats = feedback > 0.0 ? std::log(1e-3) / std::log(feedback) : 1.0;
        // With feedback 0.5, about 10 repeats are needed; a delay of 0.3 s in a 2 s loop then
        // takes 2 cycles to settle, plus the one kept.
        passes = 1 + static_cast<int>(
                         std::ceil(repeats * static_cast<double>(delay) / static_cast<double>(x.size())));
    }
    const std::vector<float> dry = x;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double delayed = line[at];
            // The slot just read held the signal from one delay ago and now takes the current one.
            // Since wet scales only the output, it does not alter the decay: wet 0.4 and feedback
            // 0.5 give echoes at 0.4, 0.2 and 0.1.
            line[at] = dry[i] + feedback * delayed;
            at = (at + 1) % delay;
            x[i] = static_cast<float>(dry[i] + wet * delayed);
        }
    }
}

void normalise(Track& track, double peak) {
    float largest = 0.0f;
    for (const float v : track.samples()) {
        largest = std::max(largest, std::abs(v));
    }
    if (largest <= 0.0f) {
        return;
    }
    const auto scale = static_cast<float>(peak / largest);
    for (float& v : track.samples()) {
        v *= scale;
    }
}

void softLimit(Track& track, double knee) {
    for (float& v : track.samples()) {
        const double a = std::abs(v);
        if (a > knee) {
            // The curve leaves the knee with slope 1, so there is no corner, and flattens towards
            // 1. With a knee of 0.8, a sample of 1.0 becomes about 0.95. The knee must be below 1.
            const double shaped = knee + (1.0 - knee) * std::tanh((a - knee) / (1.0 - knee));
            v = static_cast<float>(std::copysign(shaped, v));
        }
    }
}

void fadeEdges(Track& track, double inSeconds, double outSeconds) {
    std::vector<float>& x = track.samples();
    const auto fadeIn = std::min(x.size(), static_cast<std::size_t>(std::lround(inSeconds * track.rate())));
    const auto fadeOut = std::min(x.size(), static_cast<std::size_t>(std::lround(outSeconds * track.rate())));
    for (std::size_t i = 0; i < fadeIn; ++i) {
        x[i] *= static_cast<float>(fadeCurve(static_cast<double>(i) / static_cast<double>(fadeIn)));
    }
    for (std::size_t i = 0; i < fadeOut; ++i) {
        // Counts back from the end, so the very last sample is multiplied by 0. Where the two
        // fades overlap in a short clip, both apply.
        x[x.size() - 1 - i] *=
            static_cast<float>(fadeCurve(static_cast<double>(i) / static_cast<double>(fadeOut)));
    }
}

void startAtZeroCrossing(Track& track, double windowSeconds) {
    std::vector<float>& x = track.samples();
    const std::size_t window =
        std::min(x.size() - 1, static_cast<std::size_t>(std::lround(windowSeconds * track.rate())));
    std::size_t best = 0;
    // The present seam is the score to beat, whether or not it crosses zero; if nothing quieter
    // turns up, the track stays as it is.
    double bestScore = std::abs(x.back()) + std::abs(x.front());
    for (std::size_t k = 1; k <= window; ++k) {
        const bool crosses = (x[k - 1] <= 0.0f) != (x[k] <= 0.0f);
        const double score = std::abs(x[k - 1]) + std::abs(x[k]);
        if (crosses && score < bestScore) {
            best = k;
            bestScore = score;
        }
    }
    // Puts sample best first and its predecessor last, making that pair the new seam. Everything
    // shifts in time, so notes placed by their start time have to be added before this.
    std::rotate(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(best), x.end());
}

void playPattern(std::string_view pattern, double start, double step,
                 const std::function<void(double start, double hold, double hz)>& play) {
    std::istringstream tokens{std::string(pattern)};
    std::vector<std::string> steps;
    for (std::string token; tokens >> token;) {
        steps.push_back(token);
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Holds were already counted by their note's look-ahead below, so one with no note before
        // it acts as a rest.
        if (steps[i] == "-" || steps[i] == ".") {
            continue;
        }
        std::size_t length = 1;
        while (i + length < steps.size() && steps[i + length] == "-") {
            ++length;
        }
        // In "C4 - . E4" with a step of 0.5, C4 starts at 0 and holds 1.0, and E4 starts at 1.5
        // and holds 0.5.
        play(start + static_cast<double>(i) * step, static_cast<double>(length) * step, noteHz(steps[i]));
    }
}

} // namespace sfx
