/*
 * Gives the engine tests a call trace to compare: probe hooks write to one list shared by the
 * whole process, then run the test's callback if one is set. The fixture swaps in the test assets
 * and puts the old root back, clearing journal and template cache on both sides so that tests do
 * not affect each other.
 */
#include "core_test_support.h"

#include <algorithm>
#include <iterator>

namespace qv::test {

QV_REGISTER_COMPONENT(Probe);

std::filesystem::path dataDir() { return std::filesystem::path(QV_CORE_TEST_DATA); }

std::vector<std::string>& Journal::lines() {
    static std::vector<std::string> lines;
    return lines;
}

std::vector<std::string> Journal::hooksOnly() {
    std::vector<std::string> out;
    for (const auto& l : lines()) {
        const bool perFrame = l.ends_with(".update") || l.ends_with(".fixedUpdate") ||
                              l.ends_with(".lateUpdate") || l.starts_with("service.") || l.starts_with("|");
        if (!perFrame) {
            out.push_back(l);
        }
    }
    return out;
}

std::vector<std::string> Journal::startingWith(const std::string& prefix) {
    std::vector<std::string> out;
    std::copy_if(lines().begin(), lines().end(), std::back_inserter(out),
                 [&](const std::string& l) { return l.starts_with(prefix); });
    return out;
}

void Probe::reflect(ComponentBuilder<Probe>& b) {
    b.field("label", &Probe::label).field("recordFrames", &Probe::recordFrames);
}

void Probe::onCreate() {
    note("onCreate");
    // The hook's line is already written, so whatever the callback sets off is journaled after it.
    if (onCreateFn) {
        onCreateFn(*this);
    }
}

void Probe::onStart() {
    note("onStart");
    if (onStartFn) {
        onStartFn(*this);
    }
}

void Probe::update() {
    if (recordFrames) {
        note("update");
    }
    // Runs even when recordFrames is off, which silences only the journal.
    if (updateFn) {
        updateFn(*this);
    }
}

void Probe::onDestroy() {
    note("onDestroy");
    if (onDestroyFn) {
        onDestroyFn(*this);
    }
}

void EngineTest::SetUp() {
    m_previousRoot = assetsRoot();
    setAssetsRoot(dataDir());
    clearTemplateCache();
    Journal::clear();
    engine = std::make_unique<Engine>();
}

void EngineTest::TearDown() {
    // The engine goes first, so lines written while it is torn down are cleared too.
    engine.reset();
    Journal::clear();
    clearTemplateCache();
    setAssetsRoot(m_previousRoot);
}

Probe* EngineTest::probe(const std::string& label, Transform* parent) {
    GameObject* o = engine->createObject(label, parent);
    Probe* p = o->addComponent<Probe>();
    return p;
}

} // namespace qv::test
