/*
 * Keeps a scene's objects in one flat list that owns them, while parent and child links live in
 * their transforms. Creating an object first adopts it into the list and then links it; moving a
 * subtree hands over ownership and leaves the links alone. Freeing goes the other way round,
 * cutting links before it erases. Only objects with m_retired set are erased, so one merely marked
 * destroyed stays listed and the queries here skip it.
 */
#include "platform/scene/scene.h"

#include "platform/scene/engine.h"

#include <algorithm>

namespace qv {

Scene::Scene(Engine& engine, std::string name, int buildIndex, bool persistent)
    : m_engine(&engine), m_name(std::move(name)), m_buildIndex(buildIndex), m_persistent(persistent) {}

// Members are destroyed in reverse order, so m_objects goes first. Objects with components still
// call the engine through this scene then, so the engine must outlive it.
Scene::~Scene() = default;

GameObject* Scene::createObject(std::string name, Transform* parent) {
    Scene& home = parent ? parent->gameObject().scene() : *this;
    GameObject* object = home.adopt(std::make_unique<GameObject>(home, std::move(name)));
    if (parent) {
        // Linked directly, not through setParent: local values stay as they are and no activity
        // hooks run.
        object->m_transform.m_parent = parent;
        GameObject::noteActivityChange();
        parent->m_children.push_back(&object->m_transform);
        Transform::noteHierarchyChange();
    }
    return object;
}

GameObject* Scene::adopt(std::unique_ptr<GameObject> object) {
    object->m_scene = this;
    m_objects.push_back(std::move(object));
    return m_objects.back().get();
}

std::vector<GameObject*> Scene::rootObjects() const {
    std::vector<GameObject*> roots;
    for (const auto& o : m_objects) {
        if (!o->transform().parent() && !o->isDestroyRequested()) {
            roots.push_back(o.get());
        }
    }
    return roots;
}

size_t Scene::liveObjectCount() const {
    return static_cast<size_t>(
        std::count_if(m_objects.begin(), m_objects.end(), [](const auto& o) { return !o->isDestroyRequested(); }));
}

void Scene::moveSubtreeTo(GameObject& root, Scene& target) {
    // Also protects the loop below: adopting into the same vector could reallocate it and leave
    // `it` dangling.
    if (&target == this) {
        return;
    }
    std::vector<GameObject*> subtree;
    // The last child is popped first, so a root with children A and B moves as root, B, A.
    std::vector<Transform*> stack{&root.transform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        subtree.push_back(&t->gameObject());
        for (Transform* c : t->children()) {
            stack.push_back(c);
        }
    }
    for (GameObject* o : subtree) {
        auto it = std::find_if(m_objects.begin(), m_objects.end(), [o](const auto& p) { return p.get() == o; });
        if (it != m_objects.end()) {
            target.adopt(std::move(*it));
            m_objects.erase(it);
        }
    }
}

size_t Scene::freeDestroyed() {
    size_t freed = 0;
    // Unlink first so no survivor keeps a pointer to a freed transform.
    for (auto& o : m_objects) {
        if (!o->m_retired) {
            continue;
        }
        Transform* parent = o->m_transform.m_parent;
        // A retired parent is erased in this same call, so its child list needs no edit.
        if (parent && !parent->gameObject().m_retired) {
            std::erase(parent->m_children, &o->m_transform);
            Transform::noteHierarchyChange();
        }
        for (Transform* child : o->m_transform.m_children) {
            GameObject& c = child->gameObject();
            if (!c.m_retired) {
                // Attached after the destroy request (made by an onDestroy, say): it is cut loose
                // and goes in the next flush round, with its own hooks.
                child->m_parent = nullptr;
                GameObject::noteActivityChange();
                Transform::noteHierarchyChange();
                c.markDestroyed();
            }
        }
        ++freed;
    }
    if (freed > 0) {
        std::erase_if(m_objects, [](const auto& o) { return o->m_retired; });
    }
    return freed;
}

} // namespace qv
