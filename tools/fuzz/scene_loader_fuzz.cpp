// libFuzzer target: any text handed to the scene loader is either refused with an error or loaded
// into the running game, woken and played for a few frames (physics steps, particles, text laid
// out and drawn, routines and spawns), and never crashes, hangs, leaks or leaves objects behind.
// Each input starts from the same empty scene and the same random seed.

#include "fuzz_game.h"

#include "platform/data/scene_loader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Frames of each loaded scene: a second of game time in six frames, so that fixed steps, timers
// and bursts of the first second all run.
constexpr int kFrames = 6;
constexpr float kFrameSeconds = 1.0f / 6.0f;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::Engine& engine = qv::fuzz::game().engine();
    static const size_t baseline = [&] {
        qv::fuzz::clearScenes(engine);
        return engine.liveComponentCount();
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The check alone builds nothing that stays; most inputs end here.
    if (!qv::checkSceneText(text, "fuzz.json")) {
        engine.frame(0.02f);
    } else {
        static const std::string file = (qv::fuzz::scratchDir() / "fuzz.json").string();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        engine.random().setSeed(1);
        if (engine.loadSceneNow(file)) {
            for (int i = 0; i < kFrames; ++i) {
                engine.frame(kFrameSeconds);
            }
        }
        qv::fuzz::clearScenes(engine);
    }
    if (engine.liveComponentCount() != baseline) {
        std::fprintf(stderr, "scene fuzz: %zu components alive after the input, %zu before\n",
                     engine.liveComponentCount(), baseline);
        std::abort();
    }
    return 0;
}
