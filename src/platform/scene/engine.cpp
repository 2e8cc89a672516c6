/*
 * Runs a game's life as one loop over scenes, components and services. The persistent scene and
 * the active one own the objects; the engine keeps raw pointers and handles to their components in
 * creation-ordered lists that the frame walks. Within a frame, destroys, starts and scene changes
 * are mostly queued, then carried out at fixed points: starts before the fixed steps and again
 * before update, destroys after the late updates, the scene change just before rendering. Handles
 * decide whether a listed component may still be touched, since any hook can destroy another.
 * Memory is freed only after the hooks of that flush round have run.
 */
#include "platform/scene/engine.h"

#include "platform/assets/asset_source.h"
#include "platform/core/log.h"
#include "platform/data/scene_loader.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace qv {
namespace {
// Head of a chain of living engines linked through m_previous; the newest one made is in front.
Engine* g_current = nullptr;
// Caps the catch-up after a slow frame; time beyond the cap is dropped in frame().
constexpr int kMaxFixedStepsPerFrame = 8;
// Bounds the loops in which hooks may keep creating or destroying objects, so that neither
// unloadScene nor flushDestroyed can spin for ever.
constexpr int kMaxFlushRounds = 16;
// The largest size_t, which can't be a position in m_components; it marks a component the engine
// no longer lists.
constexpr size_t kForgotten = static_cast<size_t>(-1);
} // namespace

// The initialisers rely on the member order of the class: m_config before m_random, which takes
// its seed, and m_clock before m_routines, which is built on it.
Engine::Engine(EngineConfig config)
    : m_config(std::move(config)), m_random(m_config.seed), m_routines(m_clock) {
    m_previous = g_current;
    g_current = this;
    currentRoutineScheduler() = &m_routines;
    m_persistent = std::make_unique<Scene>(*this, "DontDestroyOnLoad", -1, true);
}

Engine::~Engine() {
    // Scenes go first: their components' onDestroy may still talk to services.
    if (m_active) {
        unloadScene(*m_active);
        m_active.reset();
    }
    // The persistent scene goes second because each flush, including the one for the active scene,
    // dereferences m_persistent through forEachScene.
    unloadScene(*m_persistent);
    m_persistent.reset();
    while (!m_services.empty()) {
        // A service going may still ask for the others: those gone answer none.
        Unit& last = m_services.back();
        // With two services of one type the table holds the first added. The second goes first
        // here and must leave the slot alone, so the first still answers until its own turn.
        if (m_serviceBySlot[last.slot] == last.service.get()) {
            m_serviceBySlot[last.slot] = nullptr;
        }
        // Taken from the back, so services end in the reverse of the order they were added, each
        // with its slot already cleared when its destructor runs.
        m_services.pop_back();
    }
    // Engines may go in any order (a test replaces one while another lives): unlink this one
    // from the chain of current engines rather than restoring a pointer that may be stale.
    if (g_current == this) {
        g_current = m_previous;
    } else {
        for (Engine* e = g_current; e; e = e->m_previous) {
            // With engines A, B, C made in that order and B going, C's m_previous is moved from B
            // to A.
            if (e->m_previous == this) {
                e->m_previous = m_previous;
                break;
            }
        }
    }
    // Needed even if this engine was not the current one: frame() points the global scheduler at
    // whichever engine runs, so it may point into this object.
    currentRoutineScheduler() = g_current ? &g_current->m_routines : nullptr;
}

Engine& Engine::current() {
    QV_CHECK(g_current != nullptr, "no engine is running");
    return *g_current;
}

bool Engine::hasCurrent() { return g_current != nullptr; }

// --- Scenes ------------------------------------------------------------------------------------

Status Engine::loadBuildList(const std::filesystem::path& file) {
    // Read as an asset: relative to the asset roots (a package on a phone), or a developer's path.
    Result<std::string> text = readAsset(file.generic_string());
    if (!text) {
        return makeError("SCENE: [" + file.string() + "] cannot read the build list");
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next test
    // catches.
    nlohmann::json doc = nlohmann::json::parse(text.value(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
        return makeError("SCENE: [" + file.string() + "] the build list must be {\"scenes\": [names]}");
    }
    // Names are gathered apart from m_buildList, so one bad entry leaves the previous list and
    // directory as they were.
    std::vector<std::string> names;
    for (const auto& n : doc["scenes"]) {
        if (!n.is_string()) {
            return makeError("SCENE: [" + file.string() + "] every build entry must be a scene name");
        }
        names.push_back(n.get<std::string>());
    }
    setBuildList(std::move(names), file.parent_path());
    return Ok{};
}

void Engine::setBuildList(std::vector<std::string> names, std::filesystem::path directory) {
    m_buildList = std::move(names);
    m_sceneDir = std::move(directory);
}

// Returns the position in the list, which is the build index, or -1. If a name appears twice, the
// first position answers.
int Engine::buildIndexOf(std::string_view name) const {
    for (size_t i = 0; i < m_buildList.size(); ++i) {
        if (m_buildList[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Engine::loadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCountInBuild()) {
        logError("SCENE: [" + std::to_string(buildIndex) + "] no scene with this build index (" +
                 std::to_string(sceneCountInBuild()) + " in the build)");
        return;
    }
    // The request is kept as a name, not an index; it is resolved again when applied, against the
    // build list of that moment.
    m_pendingLoad = m_buildList[static_cast<size_t>(buildIndex)];
}

void Engine::loadScene(std::string nameOrPath) {
    int index = -1;
    std::string name;
    // Resolved only to refuse a bad request at the call, before it can overwrite an earlier good
    // one. The path, index and name are discarded and worked out again at load time.
    auto path = resolveScenePath(nameOrPath, index, name);
    if (!path) {
        logError(path.error());
        return;
    }
    m_pendingLoad = std::move(nameOrPath);
}

// Only queues a request, like loadScene; the scene goes at the end of the frame. A listed scene is
// asked for by index, any other by the text it was loaded with, which createEmptyScene clears.
void Engine::reloadActiveScene() {
    if (!m_active) {
        return;
    }
    if (m_active->buildIndex() >= 0) {
        loadScene(m_active->buildIndex());
    } else if (!m_activeSourcePath.empty()) {
        m_pendingLoad = m_activeSourcePath;
    } else {
        logError("SCENE: [" + m_active->name() +
                 "] was made in code, not loaded from a file; nothing to reload");
    }
}

// Tries, in this order: a name in the build list, an index as digits, a .json path, a bare name in
// the scenes folder. On success `buildIndex` is -1 for a scene outside the list; on error neither
// output is meaningful.
Result<std::filesystem::path> Engine::resolveScenePath(const std::string& nameOrPath, int& buildIndex,
                                                       std::string& name) const {
    buildIndex = buildIndexOf(nameOrPath);
    // Names win over index text: a listed scene called "2" is found here, before "2" could mean
    // the third entry.
    if (buildIndex >= 0) {
        name = nameOrPath;
        return m_sceneDir / (nameOrPath + ".json");
    }
    // A build index given as text ("2"), as the command line passes it.
    if (!nameOrPath.empty() && nameOrPath.size() <= 9 &&
        std::all_of(nameOrPath.begin(), nameOrPath.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        // At most nine digits get here, and 999999999 fits a 32-bit int, so stoi cannot overflow.
        // Longer digit strings go on to the path cases.
        const int index = std::stoi(nameOrPath);
        if (index >= sceneCountInBuild()) {
            return makeError("SCENE: [" + nameOrPath + "] no scene with this build index (" +
                             std::to_string(sceneCountInBuild()) + " in the build)");
        }
        buildIndex = index;
        name = m_buildList[static_cast<size_t>(index)];
        return m_sceneDir / (name + ".json");
    }
    std::filesystem::path p(nameOrPath);
    if (p.extension() == ".json") {
        if (!assetExists(p.generic_string())) {
            return makeError("SCENE: [" + nameOrPath + "] no such scene file");
        }
        name = p.stem().string();
        // A file of the build list loaded by path still gets its build index.
        buildIndex = buildIndexOf(name);
        // The stem alone is not enough: another folder may hold a file of the same name. The
        // comparison is on normalised text, so "scenes/./A.json" equals "scenes/A.json", and the
        // disk is not consulted.
        if (buildIndex >= 0 && p.lexically_normal() == (m_sceneDir / (name + ".json")).lexically_normal()) {
            return p;
        }
        buildIndex = -1;
        return p;
    }
    // A scene of the scenes folder that is not in the build list (demos, tools) loads by name.
    if (!m_sceneDir.empty() && p.is_relative() && p.filename() == p &&
        assetExists((m_sceneDir / (nameOrPath + ".json")).generic_string())) {
        // Only a bare name gets here: `p.filename() == p` turns away anything with a directory
        // part, such as "sub/Demo".
        name = nameOrPath;
        buildIndex = -1;
        return m_sceneDir / (nameOrPath + ".json");
    }
    return makeError("SCENE: [" + nameOrPath + "] not in the build list and not a scene file");
}

Status Engine::loadSceneNow(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCountInBuild()) {
        return makeError("SCENE: [" + std::to_string(buildIndex) + "] no scene with this build index");
    }
    return loadSceneNow(m_buildList[static_cast<size_t>(buildIndex)]);
}

Status Engine::loadSceneNow(const std::string& nameOrPath) {
    int index = -1;
    std::string name;
    auto path = resolveScenePath(nameOrPath, index, name);
    if (!path) {
        return Error{path.error()};
    }
    // The new scene is built beside the active one, which is untouched until the whole file has
    // been accepted.
    auto scene = std::make_unique<Scene>(*this, name, index, false);
    Status built = loadSceneFile(*scene, path.value());
    if (!built) {
        // Nothing of the refused file stays behind: its objects never woke.
        discardUnwoken(*scene);
        return built;
    }
    // Set before the swap, so a reload asked for by a waking object of the new scene already names
    // the right source.
    m_activeSourcePath = nameOrPath;
    return replaceActiveScene(std::move(scene));
}

Scene& Engine::createEmptyScene(std::string name, int buildIndex) {
    auto scene = std::make_unique<Scene>(*this, std::move(name), buildIndex, false);
    m_activeSourcePath.clear();
    (void)replaceActiveScene(std::move(scene));
    return *m_active;
}

// The old scene is fully unloaded and freed before the new one becomes active, so its onDestroy
// hooks cannot find objects of the new scene through the engine's searches.
Status Engine::replaceActiveScene(std::unique_ptr<Scene> scene) {
    if (m_active) {
        unloadScene(*m_active);
        m_active.reset();
    }
    m_active = std::move(scene);
    // The order is copied first because waking objects may create more and so change m_objects.
    // The constructing flag is lifted from every object before the first one wakes.
    std::vector<GameObject*> order;
    for (auto& o : m_active->m_objects) {
        o->m_constructing = false;
        order.push_back(o.get());
    }
    wake(order);
    // Services are walked by index with the size read anew each time: one may add another during
    // the call, which can move the vector's storage.
    for (size_t si = 0; si < m_services.size(); ++si) {
        Unit& unit = m_services[si];
        unit.service->sceneLoaded(*this, *m_active);
    }
    if (sceneLoaded.hasHandlers()) {
        sceneLoaded.raise(m_active->buildIndex());
    }
    return Ok{};
}

// The scene must still be m_active or m_persistent during the call, as the flush looks for marked
// objects only in those two. Services are told first, while the objects are still alive.
void Engine::unloadScene(Scene& scene) {
    for (size_t si = 0; si < m_services.size(); ++si) {
        Unit& unit = m_services[si];
        unit.service->sceneUnloading(*this, scene);
    }
    // onDestroy hooks may leave new objects in the unloading scene (debris, effects); they go
    // with it, hooks and all, rather than being freed behind the engine's back.
    for (int round = 0; round < kMaxFlushRounds && !scene.m_objects.empty(); ++round) {
        for (auto& o : scene.m_objects) {
            o->markDestroyed();
        }
        // Flushes both loaded scenes, so objects already marked in the other one go now as well.
        flushDestroyed();
    }
}

// Never returns without a scene: the first createObject of an engine that has loaded nothing makes
// "Untitled" here, with the usual notice to services and handlers.
Scene& Engine::activeScene() {
    if (!m_active) {
        createEmptyScene("Untitled");
    }
    return *m_active;
}

void Engine::applyPendingLoad() {
    if (!m_pendingLoad) {
        return;
    }
    std::string target = std::move(*m_pendingLoad);
    // Cleared before loading, so a scene change requested by a hook during this load survives and
    // is applied at the next frame's end.
    m_pendingLoad.reset();
    Status s = loadSceneNow(target);
    if (!s) {
        logError(s.error());
    }
}

// --- Objects -----------------------------------------------------------------------------------

void Engine::wake(const std::vector<GameObject*>& objects) {
    // Held as Refs because waking one object may destroy a later one, which then reads as null.
    // Activity is also asked at each object's own turn, as an earlier hook may have changed it.
    std::vector<Ref<GameObject>> order(objects.begin(), objects.end());
    for (auto& ref : order) {
        if (GameObject* o = ref.get(); o && o->activeInHierarchy()) {
            o->activateComponents();
        }
    }
}

// Runs no onDisable or onDestroy, since these objects never had onCreate. The engine's lists must
// let go of the components before the clear frees them.
void Engine::discardUnwoken(Scene& scene) {
    for (auto& o : scene.m_objects) {
        for (auto& c : o->m_components) {
            forgetComponent(*c);
        }
    }
    dropForgottenStarts();
    scene.m_objects.clear();
    compactComponents();
}

GameObject* Engine::createObject(std::string name, Transform* parent) {
    return activeScene().createObject(std::move(name), parent);
}

// Appending gives the component the highest index, so index order is creation order. The component
// must be fully constructed here: the type index uses dynamic_cast, which would not see the
// derived type from within a base constructor. The m_wants flags are read only this once.
void Engine::registerComponent(Component& c) {
    c.m_engineIndex = m_components.size();
    m_components.push_back(&c);
    c.m_startQueued = true;
    m_pendingStart.push_back(&c);
    if (c.m_wantsFixedUpdate) {
        m_fixedUpdaters.push_back({c.handle(), &c});
    }
    if (c.m_wantsUpdate) {
        m_updaters.push_back({c.handle(), &c});
    }
    if (c.m_wantsLateUpdate) {
        m_lateUpdaters.push_back({c.handle(), &c});
    }
    // Types nobody has searched for yet are skipped; their first search scans m_components
    // instead.
    for (TypeIndex& index : m_typeIndex) {
        if (index.built) {
            if (void* typed = index.cast(&c)) {
                index.members.push_back({c.handle(), &c, typed});
            }
        }
    }
}

void Engine::buildTypeIndex(TypeIndex& index) const {
    index.members.clear();
    for (Component* c : m_components) {
        // Null entries are components forgotten but not yet compacted away.
        if (c && !c->isDestroyRequested()) {
            if (void* typed = index.cast(c)) {
                index.members.push_back({c->handle(), c, typed});
            }
        }
    }
    index.built = true;
}

void Engine::destroy(GameObject* object, float delay) {
    if (!object || object->isDestroyRequested()) {
        return;
    }
    if (delay > 0.0f) {
        // A delayed request does not mark the object, so several may wait for the same one. Asked
        // at game time 10 with a delay of 2, it falls due at 12; whichever comes first wins and
        // the rest find nothing to do.
        m_delayedDestroys.push_back({object->handle(), m_clock.timePrecise() + delay});
        return;
    }
    object->markDestroyed();
    m_destroyPending = true;
}

void Engine::destroy(Component* component, float delay) {
    if (!component || component->isDestroyRequested()) {
        return;
    }
    if (delay > 0.0f) {
        m_delayedDestroys.push_back({component->handle(), m_clock.timePrecise() + delay});
        return;
    }
    // The component stays in its owner's list, with its handle reading as none, until
    // flushDestroyed collects it.
    component->releaseHandle();
    m_destroyPending = true;
}

void Engine::destroyImmediate(GameObject* object) {
    if (!object) {
        return;
    }
    // Does not set m_destroyPending, as the flush follows at once. That flush also takes
    // everything marked earlier in the frame.
    object->markDestroyed();
    flushDestroyed();
}

void Engine::keepAcrossScenes(GameObject& object) {
    if (object.transform().parent()) {
        logWarning("SCENE: [" + object.name() + "] only root objects can be kept across scene loads");
        return;
    }
    object.scene().moveSubtreeTo(object, *m_persistent);
}

// The persistent scene comes first, which decides who wins in find and findWithTag when both
// scenes hold a match.
void Engine::forEachScene(const std::function<void(Scene&)>& fn) const {
    fn(*m_persistent);
    if (m_active) {
        fn(*m_active);
    }
}

GameObject* Engine::find(std::string_view name) const {
    GameObject* found = nullptr;
    forEachScene([&](Scene& s) {
        for (auto& o : s.m_objects) {
            // The walk does not stop at a match; `!found` keeps the first one.
            if (!found && !o->isDestroyRequested() && o->name() == name && o->activeInHierarchy()) {
                found = o.get();
            }
        }
    });
    return found;
}

GameObject* Engine::findWithTag(std::string_view tag) const {
    GameObject* found = nullptr;
    forEachScene([&](Scene& s) {
        for (auto& o : s.m_objects) {
            if (!found && !o->isDestroyRequested() && o->tag() == tag && o->activeInHierarchy()) {
                found = o.get();
            }
        }
    });
    return found;
}

std::vector<GameObject*> Engine::findObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    forEachScene([&](Scene& s) {
        for (auto& o : s.m_objects) {
            if (!o->isDestroyRequested() && o->tag() == tag && o->activeInHierarchy()) {
                out.push_back(o.get());
            }
        }
    });
    return out;
}

size_t Engine::liveObjectCount() const {
    size_t n = m_persistent->liveObjectCount();
    if (m_active) {
        n += m_active->liveObjectCount();
    }
    return n;
}

size_t Engine::liveComponentCount() const {
    return static_cast<size_t>(std::count_if(m_components.begin(), m_components.end(),
                                             [](Component* c) { return c && !c->isDestroyRequested(); }));
}

void Engine::runDelayedDestroys() {
    if (m_delayedDestroys.empty()) {
        return;
    }
    const double now = m_clock.timePrecise();
    std::vector<Handle> due;
    std::erase_if(m_delayedDestroys, [&](const DelayedDestroy& d) {
        // The tolerance lets an entry go this frame when rounding in the clock leaves it just
        // short of its due time.
        if (d.due <= now + kTimeEpsilon) {
            due.push_back(d.target);
            return true;
        }
        return false;
    });
    for (Handle h : due) {
        // A target destroyed in the meantime gives null, both casts then give null, and the entry
        // is simply dropped.
        Object* o = handleTable().get(h);
        if (auto* go = dynamic_cast<GameObject*>(o)) {
            destroy(go);
        } else if (auto* c = dynamic_cast<Component*>(o)) {
            destroy(c);
        }
    }
}

// Works in rounds because hooks may mark more. If A's onDestroy destroys B, round one retires and
// frees A, round two B, and round three finds nothing and ends the loop.
void Engine::flushDestroyed() {
    bool drained = false;
    for (int round = 0; round < kMaxFlushRounds; ++round) {
        // Collect what is marked: whole objects, and single components of live objects.
        std::vector<GameObject*> objects;
        std::vector<Component*> loose;
        forEachScene([&](Scene& s) {
            for (auto& o : s.m_objects) {
                if (o->isDestroyRequested()) {
                    // Components of a marked object are reached through the object, so they are
                    // not also listed as loose and retired twice.
                    objects.push_back(o.get());
                } else {
                    for (auto& c : o->m_components) {
                        if (c->isDestroyRequested()) {
                            loose.push_back(c.get());
                        }
                    }
                }
            }
        });
        if (objects.empty() && loose.empty()) {
            drained = true;
            break;
        }
        // Each flag is cleared before its hook, so the hook cannot be called a second time for the
        // same component. Routines are stopped between the two, which also catches any started in
        // onDisable.
        auto retire = [this](Component* c) {
            if (c->m_enabledCalled) {
                c->m_enabledCalled = false;
                c->onDisable();
            }
            m_routines.stopAll(c->handle());
            if (c->m_created) {
                c->m_created = false;
                c->onDestroy();
            }
        };
        for (GameObject* o : objects) {
            // By index with the size read each time, because a hook may add a component to this
            // object; it is then retired in the same pass.
            for (size_t i = 0; i < o->m_components.size(); ++i) {
                retire(o->m_components[i].get());
            }
        }
        // Only what was collected this round is freed: objects marked by the hooks above get
        // their own hooks in the next round.
        for (GameObject* o : objects) {
            o->m_retired = true;
        }
        for (Component* c : loose) {
            retire(c);
        }
        for (GameObject* o : objects) {
            for (auto& c : o->m_components) {
                forgetComponent(*c);
            }
        }
        for (Component* c : loose) {
            forgetComponent(*c);
        }
        // Must come before the erasures below: it reads m_engineIndex from each queued component,
        // and those erasures free some of them.
        dropForgottenStarts();
        for (Component* c : loose) {
            auto& list = c->m_owner->m_components;
            std::erase_if(list, [c](const auto& p) { return p.get() == c; });
        }
        forEachScene([](Scene& s) { s.freeDestroyed(); });
    }
    // Hooks that keep destroying more than the rounds take leave the rest to the next frame.
    m_destroyPending = !drained;
    compactComponents();
}

// A component that went through the flush is already forgotten and returns at once. For the others
// the start queue is searched by address, without reading the queued components.
void Engine::forgetFreedComponent(Component& c) {
    if (c.m_engineIndex == kForgotten) {
        return;
    }
    forgetComponent(c);
    std::erase(m_pendingStart, &c);
}

// Leaves a null in place of the component instead of closing the gap, so loops and the other
// stored indices stay valid. Forgetting B in [A, B, C] gives [A, null, C]; C moves from index 2 to
// 1 only at compaction.
void Engine::forgetComponent(Component& c) {
    if (c.m_engineIndex < m_components.size() && m_components[c.m_engineIndex] == &c) {
        m_components[c.m_engineIndex] = nullptr;
    }
    c.m_engineIndex = kForgotten;
    m_compactPending = true;
}

void Engine::dropForgottenStarts() {
    // Runs while the components are still in memory.
    std::erase_if(m_pendingStart, [](Component* c) { return c->m_engineIndex == kForgotten; });
}

void Engine::compactComponents() {
    // Never while a frame loop walks the list by index (a destroy-now or scene load from inside
    // a hook); the next flush point compacts.
    if (!m_compactPending || m_iterating > 0) {
        return;
    }
    std::erase(m_components, nullptr);
    // Compaction keeps the relative order, so m_pendingStart stays sorted by index, as the search
    // in queueStart needs.
    for (size_t i = 0; i < m_components.size(); ++i) {
        m_components[i]->m_engineIndex = i;
    }
    // Members marked for destruction read none through their handles; they leave the type
    // indices here, before their memory goes.
    for (TypeIndex& index : m_typeIndex) {
        std::erase_if(index.members,
                      [](const TypeIndexMember& m) { return handleTable().get(m.handle) == nullptr; });
    }
    for (std::vector<HookMember>* hooks : {&m_fixedUpdaters, &m_updaters, &m_lateUpdaters}) {
        std::erase_if(*hooks, [](const HookMember& m) { return handleTable().get(m.handle) == nullptr; });
    }
    m_compactPending = false;
}

// --- Frame -------------------------------------------------------------------------------------

void Engine::queueStart(Component& c) {
    if (c.m_started || c.m_startQueued || c.m_engineIndex == kForgotten) {
        return;
    }
    c.m_startQueued = true;
    // The queue stays in creation order, the order in which components start.
    auto at =
        std::upper_bound(m_pendingStart.begin(), m_pendingStart.end(), c.m_engineIndex,
                         [](size_t index, const Component* other) { return index < other->m_engineIndex; });
    // With indices 2, 5 and 9 waiting, index 7 goes in before 9.
    m_pendingStart.insert(at, &c);
}

void Engine::runPendingStarts() {
    // A start may add components (they start in the same pass), destroy others at once, or load
    // a scene now; so the queue is taken out and walked through handles, never raw pointers.
    // A component not active and enabled at its turn leaves the queue; it comes back when it is
    // enabled (`queueStart`, from the places that call onEnable), so a frame does not walk the
    // components that never started.
    // The batch's storage is borrowed from the engine and handed back, so a steady frame
    // allocates nothing here.
    std::vector<Handle> batch;
    batch.swap(m_startBatch);
    while (!m_pendingStart.empty()) {
        batch.clear();
        for (Component* c : m_pendingStart) {
            // Cleared before any onStart runs, so a component enabled during the batch can queue
            // again. If its turn in the batch then starts it, the next pass skips it through
            // m_started.
            c->m_startQueued = false;
            batch.push_back(c->handle());
        }
        m_pendingStart.clear();
        for (Handle h : batch) {
            auto* c = static_cast<Component*>(handleTable().get(h));
            if (!c || c->m_started) {
                continue; // destroyed before it ever started, or started already
            }
            if (c->isActiveAndEnabled()) {
                // Set before the hook, so a component that disables and enables itself inside
                // onStart is not queued for a second start.
                c->m_started = true;
                c->onStart();
            }
        }
    }
    batch.clear();
    batch.swap(m_startBatch);
}

void Engine::notifyAppEvent(AppEvent event) {
    for (size_t si = 0; si < m_services.size(); ++si) {
        m_services[si].service->appEvent(*this, event);
    }
    appEvents.raise(event);
}

void Engine::setPaused(bool paused) {
    if (paused == m_clock.isPaused()) {
        return;
    }
    m_clock.setPaused(paused);
    // frame() advances the clock before the input step, so a pause from there has to take back
    // time already counted for this frame.
    if (paused && m_inInputStep) {
        m_clock.withdrawFrame();
    }
}

void Engine::frame(float dt) {
    currentRoutineScheduler() = &m_routines;
    m_clock.advance(dt);

    m_inInputStep = true;
    for (size_t si = 0; si < m_services.size(); ++si) {
        Unit& unit = m_services[si];
        if (unit.hooks & kBeginFrameHook) {
            unit.service->beginFrame(*this);
        }
    }
    m_inInputStep = false;
    runPendingStarts();

    // Game time is saved up and spent in whole steps. With a step of 0.02 and a frame of 0.05, two
    // steps run and 0.01 waits for the next frame.
    m_fixedAccumulator += m_clock.deltaTime();
    const double fixed = m_clock.fixedDeltaTime();
    int steps = 0;
    // The small tolerance keeps rounding from delaying a step when the sum falls a hair short of
    // it.
    while (m_fixedAccumulator + 1e-9 >= fixed && steps < kMaxFixedStepsPerFrame) {
        // The count is fixed up front, so components added by a hook wait for the next pass. The
        // update and late update loops below follow the same pattern.
        const size_t count = m_fixedUpdaters.size();
        // Holds off compaction, which would shift entries under the index if a hook destroys
        // something at once.
        ++m_iterating;
        for (size_t i = 0; i < count; ++i) {
            // Copied, since a hook that adds components may move the vector's storage.
            const HookMember m = m_fixedUpdaters[i];
            // The handle is tested first; the raw pointer may be read only if it still resolves,
            // as the component may already be freed.
            if (handleTable().get(m.handle) && m.component->m_started && m.component->isActiveAndEnabled()) {
                m.component->fixedUpdate();
            }
        }
        --m_iterating;
        for (size_t si = 0; si < m_services.size(); ++si) {
            Unit& unit = m_services[si];
            if (unit.hooks & kFixedStepHook) {
                unit.service->fixedStep(*this, static_cast<float>(fixed));
            }
        }
        m_fixedAccumulator -= fixed;
        ++steps;
    }
    // With a step of 0.02, a frame of 0.5 runs eight steps (0.16) and the other 0.34 is thrown
    // away; otherwise each slow frame would leave the next one further behind.
    if (steps == kMaxFixedStepsPerFrame && m_fixedAccumulator > fixed) {
        m_fixedAccumulator = 0.0;
    }

    // Lets components created during the fixed steps start before this frame's update reaches
    // them.
    runPendingStarts();
    {
        const size_t count = m_updaters.size();
        ++m_iterating;
        for (size_t i = 0; i < count; ++i) {
            const HookMember m = m_updaters[i];
            if (handleTable().get(m.handle) && m.component->m_started && m.component->isActiveAndEnabled()) {
                m.component->update();
            }
        }
        --m_iterating;
    }

    // A paused game resumes no routine at all, not even those waiting a frame or in real time:
    // what they would do next belongs to the game that stands still.
    if (!m_clock.isPaused()) {
        // Asks whether the owner is alive and its object active in the hierarchy; the component's
        // own enabled state is not consulted.
        m_routines.step([](Handle owner) {
            auto* c = static_cast<Component*>(handleTable().get(owner));
            return c && c->gameObject().activeInHierarchy();
        });
    }

    {
        const size_t count = m_lateUpdaters.size();
        ++m_iterating;
        for (size_t i = 0; i < count; ++i) {
            const HookMember m = m_lateUpdaters[i];
            if (handleTable().get(m.handle) && m.component->m_started && m.component->isActiveAndEnabled()) {
                m.component->lateUpdate();
            }
        }
        --m_iterating;
    }
    for (size_t si = 0; si < m_services.size(); ++si) {
        Unit& unit = m_services[si];
        if (unit.hooks & kLateUpdateHook) {
            unit.service->lateUpdate(*this);
        }
    }
    // Before the flush, so what falls due now is also freed in this frame.
    runDelayedDestroys();
    // Only a destroy request marks objects; a frame without one has nothing to flush.
    if (m_destroyPending) {
        flushDestroyed();
    } else {
        // Still needed without a request: a destroyImmediate inside one of the loops has flushed
        // already but had to leave its compaction for later.
        compactComponents();
    }
    // After the flush and before rendering, so the new scene is drawn in this frame. Its objects
    // are awake by then, but onStart waits for the next frame's runPendingStarts.
    applyPendingLoad();

    for (size_t si = 0; si < m_services.size(); ++si) {
        Unit& unit = m_services[si];
        if (unit.hooks & kRenderHook) {
            unit.service->render(*this);
        }
    }
}

} // namespace qv
