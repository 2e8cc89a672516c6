#pragma once

#include "platform/core/clock.h"
#include "platform/core/event.h"
#include "platform/core/random.h"
#include "platform/core/result.h"
#include "platform/routine/routine_scheduler.h"
#include "platform/scene/scene.h"
#include "platform/scene/service.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace qv {

struct EngineConfig {
    uint64_t seed = 0x5eed5eedULL;
    bool headless = true;
    /// Data directory of the player (preference store, outbox); empty: the platform's default.
    std::filesystem::path dataDir;
};

/// The engine: clock, random source, routines, services, the scene build list and the loaded
/// scenes, and the frame loop. One engine is current at a time (`Engine::current()`); game code
/// that has no component at hand reaches it there.
class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    [[nodiscard]] static Engine& current();
    [[nodiscard]] static bool hasCurrent();

    [[nodiscard]] const EngineConfig& config() const { return m_config; }
    [[nodiscard]] Clock& clock() { return m_clock; }
    [[nodiscard]] const Clock& clock() const { return m_clock; }
    [[nodiscard]] Random& random() { return m_random; }
    [[nodiscard]] RoutineScheduler& routines() { return m_routines; }

    // --- Services -------------------------------------------------------------------------------
    template <class S> S& addService(std::unique_ptr<S> service) {
        S& ref = *service;
        const size_t slot = typeSlot<S>();
        // The frame's hooks a service of exactly S leaves to the base (which does nothing) are
        // not called: most services use one or two of the four, and each is asked every frame.
        // A service whose own type is not S (made as a subclass of it) is called at every hook.
        uint8_t hooks = kAllFrameHooks;
        if (typeid(ref) == typeid(S)) {
            hooks = 0;
            hooks |=
                std::is_same_v<decltype(&S::beginFrame), void (Service::*)(Engine&)> ? 0 : kBeginFrameHook;
            hooks |= std::is_same_v<decltype(&S::fixedStep), void (Service::*)(Engine&, float)>
                         ? 0
                         : kFixedStepHook;
            hooks |=
                std::is_same_v<decltype(&S::lateUpdate), void (Service::*)(Engine&)> ? 0 : kLateUpdateHook;
            hooks |= std::is_same_v<decltype(&S::render), void (Service::*)(Engine&)> ? 0 : kRenderHook;
        }
        m_services.push_back({std::type_index(typeid(S)), std::move(service), slot, hooks});
        if (slot >= m_serviceBySlot.size()) {
            m_serviceBySlot.resize(slot + 1, nullptr);
        }
        if (m_serviceBySlot[slot] == nullptr) {
            m_serviceBySlot[slot] = &ref; // the first of a type answers, as the list is searched
        }
        return ref;
    }
    /// The service of exactly type S, or nullptr. One look in a table: services are asked for
    /// every frame.
    template <class S> [[nodiscard]] S* service() const {
        const size_t slot = typeSlot<S>();
        return slot < m_serviceBySlot.size() ? static_cast<S*>(m_serviceBySlot[slot]) : nullptr;
    }

    // --- Scenes ---------------------------------------------------------------------------------
    /// Reads the ordered list of scene names from a JSON file {"scenes": ["Name", ...]}; a
    /// scene's file is `<dir of the list>/<Name>.json`.
    Status loadBuildList(const std::filesystem::path& file);
    void setBuildList(std::vector<std::string> names, std::filesystem::path directory);
    [[nodiscard]] int sceneCountInBuild() const { return static_cast<int>(m_buildList.size()); }
    [[nodiscard]] const std::vector<std::string>& buildList() const { return m_buildList; }
    [[nodiscard]] int buildIndexOf(std::string_view name) const;

    /// Requests a scene change at the end of this frame. A second request in the same frame
    /// replaces the first. An unknown index or name is logged as an error and ignored (an
    /// earlier valid request of the frame stands). A build index may also be given as text.
    void loadScene(int buildIndex);
    void loadScene(std::string nameOrPath);
    /// Requests the active scene again (by build index, else by the path it was loaded from); a
    /// scene made in code has nothing to reload and is logged as an error.
    void reloadActiveScene();
    [[nodiscard]] bool hasPendingSceneLoad() const { return m_pendingLoad.has_value(); }
    /// Loads a scene at once (start-up, tests): a build name, a build index as text, or a path to
    /// a scene file. On error nothing changes and the error names file, object, component, field.
    Status loadSceneNow(const std::string& nameOrPath);
    Status loadSceneNow(int buildIndex);
    /// Makes an empty active scene (tests, tools).
    Scene& createEmptyScene(std::string name, int buildIndex = -1);

    [[nodiscard]] Scene& activeScene();
    [[nodiscard]] bool hasActiveScene() const { return m_active != nullptr; }
    [[nodiscard]] int activeSceneIndex() const { return m_active ? m_active->buildIndex() : -1; }
    [[nodiscard]] std::string activeSceneName() const { return m_active ? m_active->name() : std::string(); }
    [[nodiscard]] Scene& persistentScene() { return *m_persistent; }
    /// Raised after a scene was loaded and its objects created, with its build index.
    Event<int> sceneLoaded;

    // --- Objects --------------------------------------------------------------------------------
    /// A new object in the active scene (or under `parent`, in the parent's scene).
    GameObject* createObject(std::string name, Transform* parent = nullptr);
    /// Marks the object, its children and their components destroyed: handles read as none at
    /// once; hooks run and memory is freed at the end of the frame (or after `delay` seconds of
    /// game time, before which the object lives on normally).
    void destroy(GameObject* object, float delay = 0.0f);
    void destroy(Component* component, float delay = 0.0f);
    /// Destroys now: hooks run and memory is freed before the call returns.
    void destroyImmediate(GameObject* object);
    /// Moves a root object to the persistent scene so it survives scene loads.
    void keepAcrossScenes(GameObject& object);

    /// Active objects only, across all loaded scenes (persistent first).
    [[nodiscard]] GameObject* find(std::string_view name) const;
    [[nodiscard]] GameObject* findWithTag(std::string_view tag) const;
    [[nodiscard]] std::vector<GameObject*> findObjectsWithTag(std::string_view tag) const;
    /// The first / every component of type T (or derived from it), in creation order. Served by
    /// a per-type index made at the first find of T and kept up as components come and go, so a
    /// find costs a walk over the components of T, not a scan of the scene with casts.
    template <class T> [[nodiscard]] T* findObjectOfType(bool includeInactive = false) const {
        for (const TypeIndexMember& m : typeIndexOf<T>().members) {
            if (handleTable().get(m.handle) &&
                (includeInactive || m.component->gameObject().activeInHierarchy())) {
                return static_cast<T*>(m.typed);
            }
        }
        return nullptr;
    }
    template <class T> [[nodiscard]] std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const TypeIndexMember& m : typeIndexOf<T>().members) {
            if (handleTable().get(m.handle) &&
                (includeInactive || m.component->gameObject().activeInHierarchy())) {
                out.push_back(static_cast<T*>(m.typed));
            }
        }
        return out;
    }
    /// The same, into `out` (cleared first): a caller that finds every frame keeps its storage.
    template <class T> void findObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const {
        out.clear();
        for (const TypeIndexMember& m : typeIndexOf<T>().members) {
            if (handleTable().get(m.handle) &&
                (includeInactive || m.component->gameObject().activeInHierarchy())) {
                out.push_back(static_cast<T*>(m.typed));
            }
        }
    }
    [[nodiscard]] size_t liveObjectCount() const;
    /// Wakes freshly built objects, in order: onCreate/onEnable for those active in the hierarchy.
    void wake(const std::vector<GameObject*>& objects);
    /// Drops the objects of a scene that was built but never woken (a refused file).
    void discardUnwoken(Scene& scene);
    [[nodiscard]] size_t liveComponentCount() const;

    // --- Frame ----------------------------------------------------------------------------------
    /// Runs one frame of `dt` unscaled seconds (see `Component` for the order).
    void frame(float dt);
    // --- The app as a whole ----------------------------------------------------------------------
    /// Hands a system event about the app (background, foreground, ending, low memory; see
    /// `AppEvent`) to every service (`Service::appEvent`, in the order they were added), then
    /// raises `appEvents` for the game. The input service calls it as the events arrive.
    void notifyAppEvent(AppEvent event);
    Event<AppEvent> appEvents;
    /// Pauses the game: no game time runs (no fixed steps or physics, no timed routine resumes,
    /// countdowns and tweens stand still), whatever the time scale; unscaled time, input, the UI
    /// and rendering go on. Asked during the frame's input step (a back press, an app event), it
    /// holds from that frame; otherwise from the next one.
    void setPaused(bool paused);
    [[nodiscard]] bool isPaused() const { return m_clock.isPaused(); }

    /// Requests the main loop to end (the quit buttons).
    void quit() { m_quitRequested = true; }
    [[nodiscard]] bool quitRequested() const { return m_quitRequested; }

private:
    friend class GameObject;
    friend class Component;
    friend class Scene;

    static constexpr uint8_t kBeginFrameHook = 1, kFixedStepHook = 2, kLateUpdateHook = 4, kRenderHook = 8,
                             kAllFrameHooks = 15;
    struct Unit {
        std::type_index type;
        std::unique_ptr<Service> service;
        size_t slot;
        uint8_t hooks; // the frame hooks the service has of its own
    };
    struct DelayedDestroy {
        Handle target;
        double due;
    };

    /// One component of a type's index: its handle (none once it is marked for destruction), the
    /// component, and the same object as the indexed type.
    struct TypeIndexMember {
        Handle handle;
        Component* component;
        void* typed;
    };
    struct TypeIndex {
        void* (*cast)(Component*) = nullptr; // the component as the indexed type, or nullptr
        std::vector<TypeIndexMember> members;
        bool built = false;
    };
    static inline size_t s_typeSlots = 0;
    template <class T> static size_t typeSlot() {
        static const size_t slot = s_typeSlots++;
        return slot;
    }
    template <class T> const TypeIndex& typeIndexOf() const {
        const size_t slot = typeSlot<T>();
        if (slot >= m_typeIndex.size()) {
            m_typeIndex.resize(slot + 1);
        }
        TypeIndex& index = m_typeIndex[slot];
        if (!index.built) {
            index.cast = [](Component* c) -> void* { return dynamic_cast<T*>(c); };
            buildTypeIndex(index);
        }
        return index;
    }
    void buildTypeIndex(TypeIndex& index) const;

    void registerComponent(Component& c);
    void runPendingStarts();
    /// Puts a component that was enabled but never started back in the start queue.
    void queueStart(Component& c);
    void runDelayedDestroys();
    void flushDestroyed();
    void forgetComponent(Component& c);
    /// For a component freed without passing the flush (its object freed with a scene): takes
    /// it out of the engine's lists if still there.
    void forgetFreedComponent(Component& c);
    void dropForgottenStarts();
    void compactComponents();
    void destroyNow(GameObject& object);
    void applyPendingLoad();
    Status replaceActiveScene(std::unique_ptr<Scene> scene);
    void unloadScene(Scene& scene);
    Result<std::filesystem::path> resolveScenePath(const std::string& nameOrPath, int& buildIndex,
                                                   std::string& name) const;
    void forEachScene(const std::function<void(Scene&)>& fn) const;

    EngineConfig m_config;
    Clock m_clock;
    Random m_random;
    RoutineScheduler m_routines;
    std::vector<Unit> m_services;
    std::vector<Service*> m_serviceBySlot; // by typeSlot<S>()

    std::vector<std::string> m_buildList;
    std::filesystem::path m_sceneDir;
    std::unique_ptr<Scene> m_persistent;
    std::unique_ptr<Scene> m_active;
    std::optional<std::string> m_pendingLoad;
    std::string m_activeSourcePath;

    std::vector<Component*> m_components; // every component in creation order; null once freed
    std::vector<Component*> m_pendingStart;
    /// The components whose type has a fixedUpdate / update / lateUpdate, in creation order: the
    /// frame walks these, not every component. Members marked for destruction read none through
    /// their handles and leave at the next compaction.
    struct HookMember {
        Handle handle;
        Component* component;
    };
    std::vector<HookMember> m_fixedUpdaters;
    std::vector<HookMember> m_updaters;
    std::vector<HookMember> m_lateUpdaters;
    std::vector<Handle> m_startBatch;           // runPendingStarts' storage, kept between frames
    mutable std::vector<TypeIndex> m_typeIndex; // by typeSlot<T>()
    std::vector<DelayedDestroy> m_delayedDestroys;
    bool m_destroyPending = false;
    bool m_compactPending = false;
    int m_iterating = 0; // frame loops walking m_components by index
    double m_fixedAccumulator = 0.0;
    bool m_quitRequested = false;
    bool m_inInputStep = false;
    Engine* m_previous = nullptr;
};

} // namespace qv
