/*
 * Holds the table of component types that scene files refer to, filled through add and then
 * queried. The name map owns each entry, while the type map holds plain pointers to the same
 * objects. Lookups give a null pointer when nothing matches, so callers must test the result.
 */
#include "platform/data/registry.h"

#include "platform/core/check.h"
#include "platform/scene/component.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace qv {

// The pointer refers into the fields vector, so adding fields afterwards can invalidate it.
const FieldInfo* ComponentType::findField(std::string_view field) const {
    for (const auto& f : fields) {
        if (f.name == field) {
            return &f;
        }
    }
    return nullptr;
}

const OperationInfo* ComponentType::findOperation(std::string_view op) const {
    for (const auto& o : operations) {
        if (o.name == op) {
            return &o;
        }
    }
    return nullptr;
}

// Constructed on the first call, so it is ready even for registrations made during static
// initialisation.
ComponentRegistry& ComponentRegistry::instance() {
    static ComponentRegistry registry;
    return registry;
}

ComponentType& ComponentRegistry::add(std::unique_ptr<ComponentType> type) {
    // Two types under one data name (Timer in two chapters, say) would leave files naming
    // whichever came last, and the other's entry dangling: stop at start-up instead.
    if (m_byName.count(type->name) != 0) {
        std::fprintf(stderr, "REGISTRY: [%s] component type registered twice\n", type->name.c_str());
    }
    QV_CHECK(m_byName.count(type->name) == 0, "a component type name is registered twice");
    ComponentType& ref = *type;
    // The raw pointer must be taken before the move below empties type.
    m_byType[type->type] = type.get();
    m_byName[type->name] = std::move(type);
    return ref;
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second.get();
}

// Matches the exact type; a base class does not find its derived types.
const ComponentType* ComponentRegistry::findByType(const std::type_info& type) const {
    auto it = m_byType.find(std::type_index(type));
    return it == m_byType.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, type] : m_byName) {
        out.push_back(name);
    }
    return out;
}

} // namespace qv
