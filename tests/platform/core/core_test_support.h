#pragma once

// Shared pieces of the engine-core tests: a fixture with a fresh engine over the test assets,
// a journal of lifecycle calls, and a probe component that writes to it.

#include "platform/core/log.h"
#include "platform/data/assets.h"
#include "platform/data/component_builder.h"
#include "platform/data/scene_loader.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/scene/service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

/// The small assets root of these tests (tests/platform/core/data).
std::filesystem::path dataDir();

/// Lifecycle calls in the order they happened, as "label.hook".
class Journal {
public:
    static std::vector<std::string>& lines();
    static void add(std::string line) { lines().push_back(std::move(line)); }
    static void clear() { lines().clear(); }
    /// The lines without per-frame hooks (update, fixedUpdate, lateUpdate) and frame marks.
    static std::vector<std::string> hooksOnly();
    /// The lines that start with `prefix`.
    static std::vector<std::string> startingWith(const std::string& prefix);
};

/// Records every lifecycle hook into the journal. Tests hang behaviour on the `on...` callbacks
/// (each gets the probe) to make structural changes from inside a hook.
class Probe : public Component {
public:
    std::string label;
    bool recordFrames = true;

    std::function<void(Probe&)> onCreateFn;
    std::function<void(Probe&)> onStartFn;
    std::function<void(Probe&)> updateFn;
    std::function<void(Probe&)> onDestroyFn;

    static void reflect(ComponentBuilder<Probe>& b);

    void onCreate() override;
    void onEnable() override { note("onEnable"); }
    void onStart() override;
    void update() override;
    void fixedUpdate() override {
        if (recordFrames) {
            note("fixedUpdate");
        }
    }
    void lateUpdate() override {
        if (recordFrames) {
            note("lateUpdate");
        }
    }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override;

    [[nodiscard]] std::string name() const { return label.empty() ? gameObject().name() : label; }

private:
    void note(const char* hook) { Journal::add(name() + "." + hook); }
};

/// A service that writes its frame points to the journal.
class JournalService : public Service {
public:
    void beginFrame(Engine&) override { Journal::add("service.beginFrame"); }
    void fixedStep(Engine&, float) override { Journal::add("service.fixedStep"); }
    void lateUpdate(Engine&) override { Journal::add("service.lateUpdate"); }
    void render(Engine&) override { Journal::add("service.render"); }
    void sceneUnloading(Engine&, Scene& scene) override { Journal::add("service.unloading " + scene.name()); }
    void sceneLoaded(Engine&, Scene& scene) override { Journal::add("service.loaded " + scene.name()); }
};

/// A fresh engine over the test assets; the journal starts empty.
class EngineTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    /// Runs `n` frames of `dt` seconds.
    void frames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) {
            engine->frame(dt);
        }
    }
    /// A new active object with a probe labelled `label`.
    Probe* probe(const std::string& label, Transform* parent = nullptr);

    std::unique_ptr<Engine> engine;

private:
    std::filesystem::path m_previousRoot;
};

} // namespace qv::test
