#pragma once

#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <string_view>

namespace qv::modes {

/// The first `T` on an active object tagged `tag`. Objects of other chapters may carry the same tag
/// (the puzzle's session, kept across scenes, is tagged "GameManager" too), so the tag alone does
/// not decide: the first tagged object that has a `T` does.
template <class T> [[nodiscard]] T* componentOnTagged(const Engine& engine, std::string_view tag) {
    for (GameObject* object : engine.findObjectsWithTag(tag)) {
        if (T* found = object->getComponent<T>()) {
            return found;
        }
    }
    return nullptr;
}

} // namespace qv::modes
