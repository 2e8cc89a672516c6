/*
 * Works out once per frame which targets lie under the pointer and compares them with the set kept
 * from the frame before. Targets that dropped out get an exit call, then those in the new set get
 * an over call. The new set lives in m_over, which isOver reads until the next pass replaces it.
 */
#include "platform/input/pointer_over.h"

#include "platform/input/input_service.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/physics_service.h"
#include "platform/scene/component.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <memory>

namespace qv {

PointerOverService& PointerOverService::install(Engine& engine) {
    if (PointerOverService* existing = engine.service<PointerOverService>()) {
        return *existing;
    }
    return engine.addService(std::make_unique<PointerOverService>());
}

PointerOverService* PointerOverService::of(const Engine& engine) {
    return engine.service<PointerOverService>();
}

bool PointerOverService::isOver(const Component& component) const {
    return std::any_of(m_over.begin(), m_over.end(),
                       [&](const Ref<Component>& r) { return r.get() == &component; });
}

void PointerOverService::beginFrame(Engine& engine) {
    InputService* input = engine.service<InputService>();
    PhysicsService* physics = engine.service<PhysicsService>();
    // A non-empty m_over keeps the pass going after the last target is gone, so that its leftover
    // handles get cleared.
    if (!input || !physics || (PointerOverTarget::aliveCount() == 0 && m_over.empty())) {
        return;
    }
    const Vec2 world = input->screenToWorld(input->pointerPosition());
    std::vector<Ref<Component>> now;
    for (Collider2D* collider : physics->overlapPointAll(world)) {
        if (!collider || !collider->isActiveAndEnabled()) {
            continue;
        }
        for (const auto& owned : collider->gameObject().components()) {
            Component* c = owned.get();
            if (c->isDestroyRequested() || !c->isActiveAndEnabled() || !dynamic_cast<PointerOverTarget*>(c)) {
                continue;
            }
            // An object with two colliders under the pointer comes up twice here; without this
            // check its targets would be called twice in one frame.
            if (std::none_of(now.begin(), now.end(), [&](const Ref<Component>& r) { return r.get() == c; })) {
                now.emplace_back(c);
            }
        }
    }
    std::vector<Ref<Component>> previous = std::move(m_over);
    // Stored before any handler runs, so isOver already answers for this frame inside them, while
    // the loops below walk local lists.
    m_over = now;
    for (const Ref<Component>& was : previous) {
        Component* c = was.get();
        // A target that was merely disabled still resolves and gets its exit; a handle that no
        // longer resolves is skipped.
        if (!c ||
            std::any_of(now.begin(), now.end(), [&](const Ref<Component>& r) { return r.get() == c; })) {
            continue;
        }
        if (auto* target = dynamic_cast<PointerOverTarget*>(c)) {
            target->onPointerExit();
        }
    }
    for (const Ref<Component>& is : now) {
        // Checked again because a handler called earlier in this pass may have disabled or
        // destroyed this target since the query.
        if (Component* c = is.get(); c && c->isActiveAndEnabled()) {
            if (auto* target = dynamic_cast<PointerOverTarget*>(c)) {
                target->onPointerOver();
            }
        }
    }
}

} // namespace qv
