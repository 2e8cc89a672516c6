// Engine bookkeeping costs: a frame of many small components, loading a scene from JSON, and
// many timed routines waiting and resuming.

#include "platform/core/log.h"
#include "platform/data/assets.h"
#include "platform/data/component_builder.h"
#include "platform/data/scene_loader.h"
#include "platform/scene/engine.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

using namespace qv;

/// Trivial per-frame work, so the figure is the engine's overhead per call.
class BenchTicker : public Component {
public:
    int ticks = 0;
    float step = 1.0f;
    // Exposes the step under the name that the JSON from writeBigScene() uses to set it.
    static void reflect(ComponentBuilder<BenchTicker>& b) { b.field("step", &BenchTicker::step); }
    // The cast drops the fraction, so a step of 1.0 adds 1 while 0.5 would add nothing.
    void update() override { ticks += static_cast<int>(step); }
};
// Registration lets a scene file create this component by its type name. BenchWaiter does without
// it because it is added from code.
QV_REGISTER_COMPONENT(BenchTicker);

class BenchWaiter : public Component {
public:
    int resumed = 0;
    void onStart() override { startRoutine(loop()); }
    // The loop has no end, so a waiter goes back to waiting after every resume and keeps supplying
    // work for as long as frames run.
    Routine loop() {
        for (;;) {
            co_await wait(0.05f);
            ++resumed;
        }
    }
};

void silenceLog() {
    // The static's initialiser runs once, so the sink is set on the first call and later calls
    // cost almost nothing. Each benchmark makes the call itself, so any of them can be run alone.
    static bool done = [] {
        setLogSink([](const LogLine&) {});
        return true;
    }();
    (void)done;
}

void BM_FrameComponentUpdates(benchmark::State& state) {
    silenceLog();
    Engine engine;
    engine.createEmptyScene("bench");
    const int objects = static_cast<int>(state.range(0));
    for (int i = 0; i < objects; ++i) {
        GameObject* o = engine.createObject("o" + std::to_string(i));
        for (int c = 0; c < 3; ++c) {
            o->addComponent<BenchTicker>();
        }
    }
    // An untimed frame first, so that starting the components is not counted as update cost.
    engine.frame(1.0f / 60.0f);
    for (auto _ : state) {
        engine.frame(1.0f / 60.0f);
    }
    // Rate plus invert gives measured time divided by updates. With 1000 objects a frame makes
    // 3000 updates, so a 30 us frame comes to 10 ns each. The 3 must match the inner loop above.
    state.counters["ns_per_component_update"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * objects * 3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameComponentUpdates)->Arg(1000)->Arg(70)->Unit(benchmark::kMicrosecond);

std::filesystem::path writeBigScene(int objects) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < objects; ++i) {
        // Objects lie on a grid ten wide: number 23 is at (3, 2). Each brings two components and a
        // child, so 500 entries make 1000 objects. Brace lists made up of string-keyed pairs
        // become JSON objects and the others arrays, hence the extra layer around components and
        // children.
        list.push_back({{"id", "o" + std::to_string(i)},
                        {"name", "Object" + std::to_string(i)},
                        {"position", {i % 10, i / 10}},
                        {"components", {{{"type", "BenchTicker"}, {"step", 1}}, {{"type", "DemoGreeter"}, {"text", "x"}}}},
                        {"children", {{{"name", "Child"}, {"scale", 0.5}}}}});
    }
    auto path = std::filesystem::temp_directory_path() / "quarvel_bench_scene.json";
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before the path is handed to a load.
    std::ofstream(path) << nlohmann::json{{"objects", list}}.dump();
    return path;
}

void BM_LoadAndStartScene(benchmark::State& state) {
    silenceLog();
    // The file is written and the engine built before the loop, leaving the load and the first
    // frame as the timed work.
    const auto path = writeBigScene(static_cast<int>(state.range(0)));
    Engine engine;
    for (auto _ : state) {
        Status s = engine.loadSceneNow(path.string());
        if (!s) {
            // SkipWithError does not leave the loop by itself, so the break is needed.
            state.SkipWithError(s.error().c_str());
            break;
        }
        engine.frame(1.0f / 60.0f); // starts every component
    }
}
BENCHMARK(BM_LoadAndStartScene)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_RoutinesWaitAndResume(benchmark::State& state) {
    silenceLog();
    Engine engine;
    engine.createEmptyScene("bench");
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        engine.createObject("w")->addComponent<BenchWaiter>();
    }
    // Starts the routines outside the timing, so that each is already waiting when the loop
    // begins.
    engine.frame(1.0f / 60.0f);
    for (auto _ : state) {
        engine.frame(0.05f); // every routine resumes once per frame
    }
    // Dividing by count assumes one resume per routine per frame, which holds because the frame
    // step equals the wait of 0.05 s. Change both together; a shorter step would leave some frames
    // without resumes.
    state.counters["ns_per_resume"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutinesWaitAndResume)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
