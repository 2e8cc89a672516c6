/*
 * Keeps the list of tweens and advances them in `lateUpdate`: an entry waits out its delay, has
 * its action's `begin` called, then `apply` with an eased fraction until its duration is reached,
 * and last runs its completions. Ending a tween, by completion, cancelling or loss of its object,
 * only sets `finished`. Entries are erased in one place, after the loop, and each has its own
 * allocation, so indices and references hold while callbacks start or cancel tweens.
 */
#include "platform/tween/tween_service.h"

#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <algorithm>

namespace qv {
namespace {
// Frame times are floats summed in double: 15 frames of 0.02 s fall 2e-8 s short of a 0.3 s tween.
constexpr double kTimeTolerance = 1e-6;
} // namespace

// A second call returns the installed service, so running tweens are kept.
TweenService& TweenService::install(Engine& engine) {
    if (TweenService* existing = engine.service<TweenService>()) {
        return *existing;
    }
    return engine.addService(std::make_unique<TweenService>(engine));
}

TweenService* TweenService::of(const Engine& engine) { return engine.service<TweenService>(); }

// Only queues the tween; nothing is read from or written to the object's values until `lateUpdate`
// steps it.
uint64_t TweenService::start(GameObject& target, std::unique_ptr<TweenAction> action, float seconds,
                             Ease curve) {
    auto entry = std::make_unique<Entry>();
    entry->id = ++m_nextId;
    entry->target = target.ref();
    entry->action = std::move(action);
    entry->curve = curve;
    // Negative and NaN times become 0, which ends the tween in its first step unless the action
    // sets its own duration.
    entry->duration = seconds > 0.0f ? seconds : 0.0f;
    entry->createdFrame = m_engine->clock().frameCount();
    const uint64_t id = entry->id;
    m_tweens.push_back(std::move(entry));
    return id;
}

// Finished entries count as missing even while they are still in the list.
TweenService::Entry* TweenService::find(uint64_t id) const {
    if (id == 0) {
        return nullptr;
    }
    for (const auto& e : m_tweens) {
        if (e->id == id) {
            return e->finished ? nullptr : e.get();
        }
    }
    return nullptr;
}

bool TweenService::isActive(uint64_t id) const {
    const Entry* e = find(id);
    return e && e->target;
}

GameObject* TweenService::target(uint64_t id) const {
    const Entry* e = find(id);
    return e ? e->target.get() : nullptr;
}

void TweenService::cancel(uint64_t id) {
    if (Entry* e = find(id)) {
        e->finished = true;
        // Frees at once whatever the completions captured.
        e->completions.clear();
    }
}

void TweenService::cancelAll(const GameObject& target) {
    for (auto& e : m_tweens) {
        if (!e->finished && e->target == &target) {
            e->finished = true;
            e->completions.clear();
        }
    }
}

int TweenService::countOn(const GameObject& target) const {
    return static_cast<int>(std::count_if(m_tweens.begin(), m_tweens.end(), [&](const auto& e) {
        return !e->finished && e->target == &target;
    }));
}

size_t TweenService::activeCount() const {
    return static_cast<size_t>(std::count_if(m_tweens.begin(), m_tweens.end(),
                                             [](const auto& e) { return !e->finished && e->target; }));
}

bool TweenService::setDelay(uint64_t id, float seconds) {
    Entry* e = find(id);
    if (!e || e->started) {
        return false;
    }
    e->delay = seconds > 0.0f ? seconds : 0.0f;
    return true;
}

// Refuses an empty function, which would throw when called at the end.
bool TweenService::addCompletion(uint64_t id, std::function<void()> fn) {
    Entry* e = find(id);
    if (!e || !fn) {
        return false;
    }
    e->completions.push_back(std::move(fn));
    return true;
}

bool TweenService::setIgnoreTimeScale(uint64_t id, bool ignore) {
    Entry* e = find(id);
    if (!e) {
        return false;
    }
    e->ignoreTimeScale = ignore;
    return true;
}

void TweenService::step(Entry& e, float dt) {
    GameObject* object = e.target.get();
    if (!object) {
        e.finished = true;
        return;
    }
    if (!e.started) {
        e.waited += dt;
        if (e.waited + kTimeTolerance < e.delay) {
            return;
        }
        // With a delay of 0.5 s and 0.6 s waited, the tween begins now with 0.1 s already elapsed.
        e.started = true;
        // May overwrite `e.duration`, so the end test has to come after it.
        if (!e.action->begin(*object, e.duration)) {
            e.finished = true;
            return;
        }
        // The part of this frame left over after the delay already counts.
        e.elapsed = std::max(0.0, e.waited - e.delay);
    } else {
        e.elapsed += dt;
    }
    // A duration of 0 counts as last on the first step, which also keeps the division below from
    // dividing by zero.
    const bool last = e.elapsed + kTimeTolerance >= e.duration;
    const float eased = last ? 1.0f : ease(e.curve, static_cast<float>(e.elapsed / e.duration));
    if (!e.action->apply(*object, eased, last)) {
        e.finished = true;
        return;
    }
    if (last) {
        // Set before the completions run, so that inside them the tween already reads as inactive.
        e.finished = true;
        // Moved out first: a completion may start tweens, which grows the list.
        std::vector<std::function<void()>> completions = std::move(e.completions);
        e.completions.clear();
        for (auto& fn : completions) {
            fn();
        }
    }
}

void TweenService::lateUpdate(Engine& engine) {
    const Clock& clock = engine.clock();
    const int64_t frame = clock.frameCount();
    // Index loop over stable entries: completions may start tweens (appended, first stepped next
    // frame) or cancel others (marked, skipped here).
    for (size_t i = 0; i < m_tweens.size(); ++i) {
        Entry& e = *m_tweens[i];
        // The frame test holds a tween back until the frame after its creation.
        if (e.finished || e.createdFrame >= frame) {
            continue;
        }
        const float dt = e.ignoreTimeScale ? clock.unscaledDeltaTime() : clock.deltaTime();
        if (dt <= 0.0f) {
            // Frozen time moves nothing, not even a tween of zero length.
            if (!e.target) {
                // Frozen tweens never reach `step`, so one whose object is gone is retired here.
                e.finished = true;
            }
            continue;
        }
        step(e, dt);
    }
    // Erasing inside the loop would shift the indices and could destroy an entry still in use.
    std::erase_if(m_tweens, [](const auto& e) { return e->finished; });
}

} // namespace qv
