// libFuzzer target: the input script reader, and the game playing what it read. Any text is
// refused with a message naming the script and a line of it, or read into steps that keep the
// format's promises (in order, frames and times not negative, positions finite); an accepted
// script is then played into the game from its boot scene, as `--input-script` plays one: touches,
// buttons and keys reach the title menu and whatever it opens, for at most a few seconds of game
// time. Each input starts from the boot scene with the same random seed.

#include "fuzz_game.h"

#include "platform/input/input_script.h"
#include "platform/input/input_service.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kMostFrames = 90;
constexpr float kFrameSeconds = 1.0f / 30.0f;

[[noreturn]] void fault(const std::string& what, const std::string& text) {
    std::fprintf(stderr, "input script fuzz: %s\nscript (%zu bytes): %.2000s\n", what.c_str(), text.size(),
                 text.c_str());
    std::abort();
}

void checkSteps(const qv::InputScript& script, const std::string& text) {
    int64_t lastFrame = 0;
    double lastTime = 0.0;
    int lastLine = 0;
    for (const qv::InputScriptStep& step : script.steps) {
        if (step.line <= lastLine) {
            fault("steps out of line order", text);
        }
        lastLine = step.line;
        if (step.when == qv::InputScriptStep::When::Frame) {
            if (step.frame < lastFrame) {
                fault("frames out of order", text);
            }
            lastFrame = step.frame;
        } else {
            if (!std::isfinite(step.time) || step.time < lastTime) {
                fault("times out of order or not finite", text);
            }
            lastTime = step.time;
        }
        if (step.event.hasPosition &&
            (!std::isfinite(step.event.position.x) || !std::isfinite(step.event.position.y))) {
            fault("a position that is not finite", text);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto script = qv::parseInputScript(text, "fuzz.txt");
    if (!script) {
        if (script.error().rfind("fuzz.txt:", 0) != 0) {
            fault("a refusal that does not name the script and line: " + script.error(), text);
        }
        return 0;
    }
    checkSteps(script.value(), text);
    if (script->steps.empty()) {
        return 0;
    }
    qv::Engine& engine = qv::fuzz::game().engine();
    auto* input = engine.service<qv::InputService>();
    qv::fuzz::clearScenes(engine);
    input->clearInjected();
    engine.random().setSeed(1);
    if (!engine.loadSceneNow(0)) {
        fault("the boot scene did not load", text);
    }
    input->playScript(std::move(script.value()));
    // Two frames past the last step, so that what it did is seen (a tap's up, a scene it opened).
    int after = 2;
    for (int i = 0; i < kMostFrames && after > 0; ++i) {
        engine.frame(kFrameSeconds);
        if (!input->isPlayingScript()) {
            --after;
        }
    }
    input->clearInjected();
    return 0;
}
