#pragma once

#include "platform/core/handle.h"
#include "platform/scene/component.h"
#include "platform/scene/transform.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace qv {

class Scene;

/// A scene object: name, tag, layer, active flag, a `Transform` and the components it owns.
/// Owned by its `Scene`; everyone else holds a `Ref<GameObject>`.
class GameObject : public Object {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject() override;

    [[nodiscard]] const std::string& name() const { return m_name; }
    void setName(std::string name) {
        m_name = std::move(name);
        Transform::noteHierarchyChange(); // paths of names may now lead elsewhere
    }
    [[nodiscard]] const std::string& tag() const { return m_tag; }
    void setTag(std::string tag) {
        m_tag = std::move(tag);
        ++s_tagChanges;
    }
    /// Counts every tag set on any object (main thread): while it stands still, an answer found by
    /// tag still holds.
    [[nodiscard]] static uint64_t tagChanges() { return s_tagChanges; }
    [[nodiscard]] bool compareTag(std::string_view tag) const { return m_tag == tag; }
    /// Collision and render layer, 0..31.
    [[nodiscard]] int layer() const { return m_layer; }
    void setLayer(int layer) {
        if (layer != m_layer) {
            m_layer = layer;
            m_transform.noteMirroredChange(); // physics filters by layer
        }
    }

    [[nodiscard]] Transform& transform() { return m_transform; }
    [[nodiscard]] const Transform& transform() const { return m_transform; }
    [[nodiscard]] Scene& scene() const { return *m_scene; }
    [[nodiscard]] Engine& engine() const;

    [[nodiscard]] bool activeSelf() const { return m_active; }
    /// Active itself and every ancestor active. Asked many times a frame (every hook of every
    /// component): the answer is kept until an object's activity or parent changes anywhere.
    [[nodiscard]] bool activeInHierarchy() const {
        if (m_activitySeen != s_activityChanges) {
            m_activeInHierarchy = walkActiveInHierarchy();
            m_activitySeen = s_activityChanges;
        }
        return m_activeInHierarchy;
    }
    /// Counts a change of some object's own activity or of its parent (main thread only).
    static void noteActivityChange() { ++s_activityChanges; }
    /// Activates or deactivates; components get onCreate (first time) / onEnable or onDisable.
    void setActive(bool active);

    /// Adds a component; on an active object it is created and enabled at once.
    template <class T, class... Args> T* addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        raw->template detectHooks<T>();
        attach(std::move(owned), typeid(T));
        return raw;
    }
    /// Adds a component made elsewhere (the data loader); `runtimeType` picks its registry entry.
    Component* attach(std::unique_ptr<Component> component, const std::type_info& runtimeType);
    Component* attach(std::unique_ptr<Component> component, const ComponentType* type);

    template <class T> [[nodiscard]] T* getComponent() const {
        for (const auto& c : m_components) {
            if (!c->isDestroyRequested()) {
                if (auto* t = dynamic_cast<T*>(c.get())) {
                    return t;
                }
            }
        }
        return nullptr;
    }
    template <class T> [[nodiscard]] std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : m_components) {
            if (!c->isDestroyRequested()) {
                if (auto* t = dynamic_cast<T*>(c.get())) {
                    out.push_back(t);
                }
            }
        }
        return out;
    }
    /// Depth first, this object first; inactive objects only with `includeInactive`.
    template <class T> [[nodiscard]] T* getComponentInChildren(bool includeInactive = false) {
        if (!includeInactive && !activeInHierarchy()) {
            return nullptr;
        }
        if (T* t = getComponent<T>()) {
            return t;
        }
        for (Transform* c : m_transform.children()) {
            if (T* t = c->gameObject().getComponentInChildren<T>(includeInactive)) {
                return t;
            }
        }
        return nullptr;
    }
    template <class T> [[nodiscard]] std::vector<T*> getComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> out;
        collectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T> [[nodiscard]] T* getComponentInParent() {
        for (Transform* t = &m_transform; t; t = t->parent()) {
            if (T* c = t->gameObject().getComponent<T>()) {
                return c;
            }
        }
        return nullptr;
    }
    [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    [[nodiscard]] Ref<GameObject> ref() { return Ref<GameObject>(this); }

    /// For the data loader: while an object is being built no hook runs; the engine wakes it.
    void setConstructing(bool constructing) { m_constructing = constructing; }
    [[nodiscard]] bool isConstructing() const { return m_constructing; }
    /// For the data loader: sets the active flag without running hooks.
    void setActiveQuietly(bool active) {
        m_active = active;
        noteActivityChange();
    }

private:
    friend class Transform;
    friend class Scene;
    friend class Engine;
    friend class Component;

    template <class T> void collectInChildren(std::vector<T*>& out, bool includeInactive) {
        if (!includeInactive && !activeInHierarchy()) {
            return;
        }
        for (T* t : getComponents<T>()) {
            out.push_back(t);
        }
        for (Transform* c : m_transform.children()) {
            c->gameObject().collectInChildren<T>(out, includeInactive);
        }
    }

    /// Runs the hooks owed after the object's activity in the hierarchy may have changed.
    void hierarchyActiveChanged(bool wasActive);
    void activateComponents();
    void deactivateComponents();
    void markDestroyed();

    Scene* m_scene;
    std::string m_name;
    std::string m_tag = "Untagged";
    int m_layer = 0;
    bool m_active = true;
    [[nodiscard]] bool walkActiveInHierarchy() const;
    mutable bool m_activeInHierarchy = true;
    mutable uint64_t m_activitySeen = 0;
    static inline uint64_t s_activityChanges = 1;
    static inline uint64_t s_tagChanges = 0;
    bool m_constructing = false; // set while the loader fills it; hooks wait for the wake-up
    bool m_retired = false;      // destroy hooks have run; freed at the end of this flush round
    Transform m_transform;
    std::vector<std::unique_ptr<Component>> m_components;
};

template <class T> T* Component::getComponent() const { return m_owner->getComponent<T>(); }

// Here, where the object is complete: asked for every hook of every component each frame.
inline bool Component::isActiveAndEnabled() const {
    return m_enabled && m_created && !isDestroyRequested() && m_owner->activeInHierarchy();
}

} // namespace qv
