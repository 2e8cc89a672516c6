/*
 * Gives audio tests a freshly opened headless device each, over a folder of generated sine clips
 * of known length. The clips are written once per suite and removed after it, while the device
 * belongs to the single test. Timing helpers go with it because playback can only be observed by
 * waiting.
 */
#pragma once

#include "platform/audio/audio_device.h"
#include "platform/audio/sound_voice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::test {

/// Writes a mono 16-bit sine clip with short fades, so a test knows exactly how long it lasts.
inline void writeToneWav(const std::filesystem::path& path, double seconds, double hz = 440.0) {
    constexpr int kRate = 22050;
    const auto frames = static_cast<std::uint32_t>(std::lround(seconds * kRate));
    std::vector<std::int16_t> samples(frames);
    const double fade = 0.005 * kRate;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Ramps from 0 to 1 over about 110 samples (5 ms) and back at the end: sample 55 gets
        // about 0.5, the first and last get 0. The unsigned subtraction cannot wrap because i
        // stays below frames.
        const double edge = std::min({1.0, i / fade, (frames - 1 - i) / fade});
        samples[i] =
            static_cast<std::int16_t>(12000.0 * edge * std::sin(2.0 * std::numbers::pi * hz * i / kRate));
    }
    const auto put32 = [](std::ofstream& out, std::uint32_t v) {
        out.write(reinterpret_cast<const char*>(&v), 4);
    };
    const auto put16 = [](std::ofstream& out, std::uint16_t v) {
        out.write(reinterpret_cast<const char*>(&v), 2);
    };
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // Counts the bytes after this field: 36 of header plus two per sample. A 0.1 s clip has 2205
    // samples, so 36 + 4410 = 4446.
    put32(out, 36 + 2 * frames);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    // Format 1 is plain PCM, and the next 1 is the channel count.
    put16(out, 1);
    put16(out, 1);
    put32(out, kRate);
    // Bytes per second, at two bytes for each mono sample.
    put32(out, 2 * kRate);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, 2 * frames);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(2 * frames));
}

/// Polls `done` until it holds or `seconds` pass; playback runs in real time on the dummy driver.
template <class Pred> bool waitFor(Pred done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so it is checked at least once even with a zero
    // timeout.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

/// A headless device on a folder of known test clips: "tone100ms", "tone400ms", "tone1s" and
/// "tone6s" (long enough to stream when looped).
class AudioTest : public ::testing::Test {
  protected:
    static std::filesystem::path clipsDir() {
        // The process id keeps test programs running at the same time out of each other's folders.
        return std::filesystem::temp_directory_path() / ("quarvel-audio-test-" + std::to_string(::getpid()));
    }
    static void SetUpTestSuite() {
        std::filesystem::create_directories(clipsDir());
        writeToneWav(clipsDir() / "tone100ms.wav", 0.1);
        writeToneWav(clipsDir() / "tone400ms.wav", 0.4);
        writeToneWav(clipsDir() / "tone1s.wav", 1.0);
        writeToneWav(clipsDir() / "tone6s.wav", 6.0);
    }
    static void TearDownTestSuite() {
        // The error_code overload keeps a failed cleanup from throwing.
        std::error_code ignored;
        std::filesystem::remove_all(clipsDir(), ignored);
    }
    static AudioOptions testOptions() {
        AudioOptions options;
        options.headless = true;
        options.soundsDir = clipsDir().string();
        return options;
    }

    void SetUp() override {
        const Status opened = device.open(testOptions());
        ASSERT_TRUE(opened.ok()) << opened.error();
    }

    // Voices local to a test body are destroyed before this member.
    AudioDevice device;
};

} // namespace qv::test
