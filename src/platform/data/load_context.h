#pragma once

#include "platform/core/result.h"

#include <filesystem>
#include <map>
#include <string>

namespace qv {

class GameObject;
class Component;
class Engine;

/// Where a field is being read: the file and the ids of its objects and components. Ids are local
/// to one file (a template spawned inside a scene has ids of its own).
class LoadContext {
public:
    LoadContext(Engine& engine, std::filesystem::path file) : m_engine(&engine), m_file(std::move(file)) {}

    [[nodiscard]] Engine& engine() const { return *m_engine; }
    [[nodiscard]] const std::filesystem::path& file() const { return m_file; }

    void addObject(const std::string& id, GameObject* object) { m_objects[id] = object; }
    void addComponent(const std::string& id, Component* component) { m_components[id] = component; }
    [[nodiscard]] bool hasId(const std::string& id) const {
        return m_objects.count(id) || m_components.count(id);
    }

    [[nodiscard]] GameObject* object(const std::string& id) const {
        auto it = m_objects.find(id);
        return it == m_objects.end() ? nullptr : it->second;
    }
    [[nodiscard]] Component* component(const std::string& id) const {
        auto it = m_components.find(id);
        return it == m_components.end() ? nullptr : it->second;
    }

private:
    Engine* m_engine;
    std::filesystem::path m_file;
    std::map<std::string, GameObject*> m_objects;
    std::map<std::string, Component*> m_components;
};

} // namespace qv
