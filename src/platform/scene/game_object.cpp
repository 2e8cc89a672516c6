#include "platform/scene/game_object.h"

#include "platform/data/registry.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene.h"

namespace qv {

GameObject::GameObject(Scene& scene, std::string name)
    : m_scene(&scene), m_name(std::move(name)), m_transform(*this) {}

GameObject::~GameObject() {
    // The flush forgets components before freeing them; this covers objects freed any other
    // way (a scene torn down with objects its unload could not retire), so the engine never
    // keeps a pointer to a freed component.
    for (auto& c : m_components) {
        engine().forgetFreedComponent(*c);
    }
}

Engine& GameObject::engine() const { return m_scene->engine(); }

bool GameObject::walkActiveInHierarchy() const {
    for (const Transform* t = &m_transform; t; t = t->parent()) {
        if (!t->gameObject().m_active) {
            return false;
        }
    }
    return true;
}

void GameObject::setActive(bool active) {
    if (m_active == active) {
        return;
    }
    const bool was = activeInHierarchy();
    m_active = active;
    noteActivityChange();
    hierarchyActiveChanged(was);
}

Component* GameObject::attach(std::unique_ptr<Component> component, const std::type_info& runtimeType) {
    return attach(std::move(component), ComponentRegistry::instance().findByType(runtimeType));
}

Component* GameObject::attach(std::unique_ptr<Component> component, const ComponentType* type) {
    Component* raw = component.get();
    raw->m_owner = this;
    raw->m_type = type;
    m_components.push_back(std::move(component));
    engine().registerComponent(*raw);
    if (isDestroyRequested()) {
        // Added to an object on its way out (from an onDestroy, say): it goes with it, and
        // handles to it read none at once like those of its siblings.
        raw->releaseHandle();
        return raw;
    }
    if (!m_constructing && activeInHierarchy()) {
        raw->m_created = true;
        raw->onCreate();
        if (!raw->isDestroyRequested() && raw->m_enabled && activeInHierarchy()) {
            raw->m_enabledCalled = true;
            raw->onEnable();
        }
    }
    return raw;
}

void GameObject::hierarchyActiveChanged(bool wasActive) {
    if (m_constructing || isDestroyRequested()) {
        return;
    }
    const bool now = activeInHierarchy();
    if (now == wasActive) {
        return;
    }
    if (now) {
        activateComponents();
    } else {
        deactivateComponents();
    }
    // Children that are active themselves follow their parent; index loop as hooks may re-parent.
    for (size_t i = 0; i < m_transform.m_children.size(); ++i) {
        GameObject& child = m_transform.m_children[i]->gameObject();
        if (child.m_active) {
            child.hierarchyActiveChanged(wasActive);
        }
    }
}

void GameObject::activateComponents() {
    for (size_t i = 0; i < m_components.size(); ++i) {
        Component* c = m_components[i].get();
        if (c->isDestroyRequested()) {
            continue;
        }
        if (!c->m_created) {
            c->m_created = true;
            c->onCreate();
            if (isDestroyRequested() || !activeInHierarchy()) {
                return;
            }
        }
        if (c->m_enabled && !c->m_enabledCalled && !c->isDestroyRequested()) {
            c->m_enabledCalled = true;
            engine().queueStart(*c);
            c->onEnable();
            if (isDestroyRequested() || !activeInHierarchy()) {
                return;
            }
        }
    }
}

void GameObject::deactivateComponents() {
    for (size_t i = 0; i < m_components.size(); ++i) {
        Component* c = m_components[i].get();
        if (c->m_enabledCalled) {
            c->m_enabledCalled = false;
            c->onDisable();
        }
        engine().routines().stopAll(c->handle());
    }
}

void GameObject::markDestroyed() {
    if (isDestroyRequested()) {
        return;
    }
    releaseHandle();
    for (auto& c : m_components) {
        c->releaseHandle();
    }
    for (Transform* child : m_transform.m_children) {
        child->gameObject().markDestroyed();
    }
}

} // namespace qv
