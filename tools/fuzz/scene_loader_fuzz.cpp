// libFuzzer target: any text handed to the scene loader is either loaded or refused with an
// error; it never crashes, leaks or leaves objects behind.

#include "platform/core/log.h"
#include "platform/data/scene_loader.h"
#include "platform/scene/engine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qv::Engine* engine = [] {
        qv::setLogSink([](const qv::LogLine&) {});
        return new qv::Engine();
    }();
    const size_t before = engine->liveComponentCount();
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)qv::checkSceneText(text, "fuzz.json");
    // Spawned demo content may queue work; one frame flushes it.
    engine->frame(0.02f);
    if (engine->liveComponentCount() != before) {
        std::abort();
    }
    return 0;
}
