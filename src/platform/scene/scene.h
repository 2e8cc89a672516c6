#pragma once

#include "platform/scene/game_object.h"

#include <memory>
#include <string>
#include <vector>

namespace qv {

class Engine;

/// A loaded scene: owns its objects (roots and children alike). The engine keeps one active
/// scene and one persistent scene for objects that survive scene loads.
class Scene {
public:
    Scene(Engine& engine, std::string name, int buildIndex, bool persistent);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    [[nodiscard]] const std::string& name() const { return m_name; }
    /// Index in the build list; -1 for a scene loaded from a file outside it, and for the
    /// persistent scene.
    [[nodiscard]] int buildIndex() const { return m_buildIndex; }
    [[nodiscard]] bool isPersistent() const { return m_persistent; }
    [[nodiscard]] Engine& engine() const { return *m_engine; }

    /// A new active object at the origin, under `parent` when given (in the parent's scene).
    GameObject* createObject(std::string name, Transform* parent = nullptr);
    /// Every object, roots and children, in creation order (including those marked destroyed
    /// that the end of the frame has not freed yet).
    [[nodiscard]] const std::vector<std::unique_ptr<GameObject>>& objects() const { return m_objects; }
    [[nodiscard]] std::vector<GameObject*> rootObjects() const;
    [[nodiscard]] size_t liveObjectCount() const;

private:
    friend class Transform;
    friend class Engine;
    friend class GameObject;

    GameObject* adopt(std::unique_ptr<GameObject> object);
    void moveSubtreeTo(GameObject& root, Scene& target);
    /// Frees the objects whose destroy hooks have run; returns how many.
    size_t freeDestroyed();

    Engine* m_engine;
    std::string m_name;
    int m_buildIndex;
    bool m_persistent;
    std::vector<std::unique_ptr<GameObject>> m_objects;
};

} // namespace qv
