#pragma once

#include "platform/core/handle.h"
#include "platform/core/result.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

namespace qv {

class Component;
class GameObject;
class LoadContext;

/// Kinds of argument a bindable operation takes (at most one).
enum class ArgKind { None, Int, Float, Bool, String, Object, Component };

/// The argument passed to a bindable operation: authored in data, or given by the widget that
/// fires the binding (a slider's value, a toggle's state).
using ArgValue = std::variant<std::monostate, int, float, bool, std::string, Ref<GameObject>, Ref<Component>>;

/// An operation of a component that data can call by name.
struct OperationInfo {
    std::string name;
    ArgKind argKind = ArgKind::None;
    /// For ArgKind::Component: accepts a component of the parameter's type.
    std::function<bool(const Component&)> acceptsComponent;
    std::function<void(Component&, const ArgValue&)> call;
};

/// One authored field of a component: read from JSON (checking its type), written back to
/// JSON (code defaults, tools).
struct FieldInfo {
    std::string name;
    std::string typeName;
    std::function<Status(Component&, const nlohmann::json&, LoadContext&)> read;
    std::function<nlohmann::json(const Component&)> write;
};

/// A registered component type: its factory, authored fields and bindable operations.
struct ComponentType {
    std::string name;
    std::type_index type = std::type_index(typeid(void));
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    /// Most components of this type one scene may hold (files and the templates they expand);
    /// 0: no limit of its own beyond the loader's object budget.
    std::size_t perSceneLimit = 0;

    [[nodiscard]] const FieldInfo* findField(std::string_view field) const;
    [[nodiscard]] const OperationInfo* findOperation(std::string_view op) const;
};

/// Every component type that data may name, by name and by C++ type.
class ComponentRegistry {
public:
    static ComponentRegistry& instance();

    /// Adds a type; a name registered twice is a programmer error (checked abort).
    ComponentType& add(std::unique_ptr<ComponentType> type);
    [[nodiscard]] const ComponentType* find(std::string_view name) const;
    [[nodiscard]] const ComponentType* findByType(const std::type_info& type) const;
    [[nodiscard]] std::vector<std::string> names() const;

private:
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> m_byName;
    std::map<std::type_index, ComponentType*> m_byType;
};

} // namespace qv
