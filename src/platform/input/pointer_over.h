#pragma once

#include "platform/core/handle.h"
#include "platform/scene/service.h"

#include <vector>

namespace qv {

class Component;
class Engine;

/// Implemented by components that want to know when the pointer is over their object's collider
/// (a piece that is selected by sliding onto it, turned by a tap on it).
class PointerOverTarget {
public:
    PointerOverTarget() { ++s_alive; }
    PointerOverTarget(const PointerOverTarget&) { ++s_alive; }
    PointerOverTarget& operator=(const PointerOverTarget&) = default;
    virtual ~PointerOverTarget() { --s_alive; }
    /// How many targets exist (in any engine): without one, there is nobody to tell.
    [[nodiscard]] static int aliveCount() { return s_alive; }
    /// Every frame while the pointer is over a collider of this component's object.
    virtual void onPointerOver() {}
    /// Once, in the first frame the pointer is no longer over it (or the collider went away).
    virtual void onPointerExit() {}

private:
    inline static int s_alive = 0; // main thread only, as components are
};

/// Sends pointer-over events to the components of the objects whose colliders lie under the
/// pointer (`InputService::pointerPosition`, turned into a world point through the input's world
/// camera; every collider containing that point, triggers included, through
/// `PhysicsService::overlapPointAll`). Only active, enabled components that implement
/// `PointerOverTarget` are called. Each frame, right after the input service read the frame's
/// input (it must be added after the input and physics services; `install` does that when it
/// is called after them): first the exits of the targets no longer under the pointer, then
/// `onPointerOver` on every target under it, in the order the physics query returned them.
/// Handlers may destroy, move or switch off anything; each target is looked up again by handle.
/// Without an input or physics service it does nothing; while no target exists it asks physics
/// nothing (a query brings every moved body up to date at once, which the step does anyway).
class PointerOverService : public Service {
public:
    /// The engine's pointer-over service, added when it has none.
    static PointerOverService& install(Engine& engine);
    [[nodiscard]] static PointerOverService* of(const Engine& engine);

    void beginFrame(Engine& engine) override;

    /// True when the component was under the pointer in this frame's dispatch.
    [[nodiscard]] bool isOver(const Component& component) const;

private:
    std::vector<Ref<Component>> m_over;
};

} // namespace qv
