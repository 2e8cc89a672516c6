#pragma once

#include "platform/core/handle.h"
#include "platform/routine/routine.h"

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv {

class GameObject;
class Transform;
class Engine;
class Scene;
struct ComponentType;
class Collider2D;
struct Collision2D;

/// Base of every behaviour. A component belongs to one `GameObject` and is called by the engine
/// at fixed moments. Frame order, once per frame:
///   input -> fixed steps (fixedUpdate, physics, contact hooks) -> update -> timed routines
///   -> late work (lateUpdate, tweens, delayed destroys, end-of-frame destroys, scene change)
///   -> render.
/// Lifecycle: `onCreate` runs once, when the object is first active in the hierarchy (for an
/// object made or loaded inactive, that is when it is first activated; a disabled component on
/// an active object is still created). `onEnable`/`onDisable` follow the component's enabled flag
/// and its object's activity. `onStart` runs once, before the first `update` or `fixedUpdate`,
/// the first frame the component is active and enabled. `onDestroy` runs at the end of the frame
/// in which destruction was requested, only for components that were created.
class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    [[nodiscard]] GameObject& gameObject() const { return *m_owner; }
    [[nodiscard]] Transform& transform() const;
    [[nodiscard]] Engine& engine() const;

    [[nodiscard]] bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool isActiveAndEnabled() const;
    /// The registered type of this component, or nullptr for an unregistered one.
    [[nodiscard]] const ComponentType* type() const { return m_type; }
    [[nodiscard]] std::string_view typeName() const;

    template <class T> [[nodiscard]] T* getComponent() const;
    template <class T> [[nodiscard]] Ref<T> ref() { return Ref<T>(static_cast<T*>(this)); }

    /// Starts a timed routine owned by this component: it runs at once up to its first wait. It
    /// ends when stopped, when this component is destroyed, when its object is deactivated, or
    /// when its scene unloads.
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(RoutineHandle handle);
    void stopAllRoutines();
    /// Calls `fn` after `seconds` of game time unless this component is gone by then.
    void invoke(std::function<void()> fn, float seconds);
    /// Calls this component's bindable operation (no argument) by name after `seconds`; an unknown
    /// name is logged as an error.
    void invoke(std::string_view operation, float seconds);
    void cancelInvokes();

    // Lifecycle hooks.
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onStart() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Contact hooks, fed by physics after each step. `other` is the other collider.
    virtual void onTriggerEnter(Collider2D& /*other*/) {}
    virtual void onTriggerStay(Collider2D& /*other*/) {}
    virtual void onTriggerExit(Collider2D& /*other*/) {}
    virtual void onCollisionEnter(const Collision2D& /*collision*/) {}
    virtual void onCollisionStay(const Collision2D& /*collision*/) {}
    virtual void onCollisionExit(const Collision2D& /*collision*/) {}

private:
    friend class GameObject;
    friend class Engine;
    friend class Scene;

    GameObject* m_owner = nullptr;
    const ComponentType* m_type = nullptr;
    bool m_enabled = true;
    bool m_created = false;
    bool m_started = false;
    bool m_enabledCalled = false; // onEnable ran without a matching onDisable
    bool m_startQueued = false;   // waits in the engine's start queue
    bool m_wantsUpdate = true;
    bool m_wantsFixedUpdate = true;
    bool m_wantsLateUpdate = true;
    bool m_wantsContacts = true;
    size_t m_engineIndex = static_cast<size_t>(-1);

public:
    /// Records which per-frame hooks the concrete type overrides, so the frame skips the rest.
    template <class T> void detectHooks() {
        m_wantsUpdate = !std::is_same_v<decltype(&T::update), void (Component::*)()>;
        m_wantsFixedUpdate = !std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>;
        m_wantsLateUpdate = !std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>;
        using TriggerHook = void (Component::*)(Collider2D&);
        using CollisionHook = void (Component::*)(const Collision2D&);
        m_wantsContacts = !std::is_same_v<decltype(&T::onTriggerEnter), TriggerHook> ||
                          !std::is_same_v<decltype(&T::onTriggerStay), TriggerHook> ||
                          !std::is_same_v<decltype(&T::onTriggerExit), TriggerHook> ||
                          !std::is_same_v<decltype(&T::onCollisionEnter), CollisionHook> ||
                          !std::is_same_v<decltype(&T::onCollisionStay), CollisionHook> ||
                          !std::is_same_v<decltype(&T::onCollisionExit), CollisionHook>;
    }
    /// False when the concrete type overrides none of the contact hooks: physics skips it.
    [[nodiscard]] bool wantsContacts() const { return m_wantsContacts; }
};

} // namespace qv
