#pragma once

#include "platform/core/handle.h"
#include "platform/scene/service.h"
#include "platform/tween/easing.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qv {

class Engine;
class GameObject;

/// What one tween does to its object. The service calls `begin` once, when the tween's delay is
/// over, and `apply` on every step after that; both get the object looked up again that step.
class TweenAction {
public:
    virtual ~TweenAction() = default;
    /// Captures the start values. May set `duration` (seconds) for tweens given by speed. Returning
    /// false ends the tween quietly, without its completion.
    virtual bool begin(GameObject& target, float& duration) = 0;
    /// Writes the value at eased progress `eased`; with `last` it writes the exact end value.
    /// Returning false ends the tween quietly, without its completion.
    virtual bool apply(GameObject& target, float eased, bool last) = 0;
};

/// Runs every tween of an engine. Steps in the late part of the frame (after the components'
/// lateUpdate, before destroyed objects are freed), so a tween writes after animators and
/// scripts: the value it writes is the one drawn that frame.
///
/// Time: scaled game time, so a time scale of 0 freezes tweens (unless a tween ignores the time
/// scale). A tween started during a frame first moves in the next frame; until then its object
/// stays where the start put it. A tween holds its object by handle and looks it up each step:
/// when the object is destroyed (or marked for destruction) the tween ends quietly, with no
/// completion. Tweens keep running while their object is inactive.
class TweenService : public Service {
public:
    explicit TweenService(Engine& engine) : m_engine(&engine) {}

    /// The engine's tween service, added when it has none. Call it at start-up (or from a
    /// component), never from inside another service's frame hook: adding a service while the
    /// engine walks its services is not allowed.
    static TweenService& install(Engine& engine);
    /// The engine's tween service, or nullptr when none was installed.
    [[nodiscard]] static TweenService* of(const Engine& engine);

    /// Starts a tween of `seconds` (negative counts as 0) on `target`; returns its id, never 0.
    uint64_t start(GameObject& target, std::unique_ptr<TweenAction> action, float seconds, Ease curve);

    [[nodiscard]] bool isActive(uint64_t id) const;
    /// The object of a running tween, or nullptr.
    [[nodiscard]] GameObject* target(uint64_t id) const;
    /// Ends the tween where it is, without its completion. Unknown or ended ids are ignored.
    void cancel(uint64_t id);
    /// Cancels every tween of the object.
    void cancelAll(const GameObject& target);
    /// Tweens of the object still running (or waiting for their delay).
    [[nodiscard]] int countOn(const GameObject& target) const;
    [[nodiscard]] size_t activeCount() const;

    /// Waits `seconds` of game time before the tween begins. Only before it began; false otherwise.
    bool setDelay(uint64_t id, float seconds);
    /// Adds a call made once when the tween reaches its end (in the order added). False when
    /// the tween is not running.
    bool addCompletion(uint64_t id, std::function<void()> fn);
    /// Lets the tween run on unscaled time (menus while the game is frozen).
    bool setIgnoreTimeScale(uint64_t id, bool ignore);

    void lateUpdate(Engine& engine) override;

private:
    struct Entry {
        uint64_t id = 0;
        Ref<GameObject> target;
        std::unique_ptr<TweenAction> action;
        Ease curve = Ease::Linear;
        float duration = 0.0f;
        float delay = 0.0f;
        double waited = 0.0;
        double elapsed = 0.0;
        int64_t createdFrame = 0;
        bool ignoreTimeScale = false;
        bool started = false;
        bool finished = false;
        std::vector<std::function<void()>> completions;
    };

    [[nodiscard]] Entry* find(uint64_t id) const;
    void step(Entry& entry, float dt);

    Engine* m_engine;
    std::vector<std::unique_ptr<Entry>> m_tweens;
    uint64_t m_nextId = 0;
};

} // namespace qv
