#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <vector>

namespace qv::puzzle {

/// Marks an effect object that must not linger (rotate icons, shockwaves): the routines that
/// clean effects up destroy every object carrying it.
class DestroyME : public Component {
public:
    static void reflect(ComponentBuilder<DestroyME>& b);

    /// Destroys this object; for scene bindings such as animation events.
    void DestroyThisGO();

    /// The objects of the loaded scenes that carry the marker now, as handles.
    [[nodiscard]] static std::vector<Ref<GameObject>> collectMarked();
    /// Destroys each still-live object of `objects`.
    static void destroyAll(const std::vector<Ref<GameObject>>& objects);
};

} // namespace qv::puzzle
