#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// A short-lived rotate icon above the key's pivot on every quarter turn.
class ShowRotateIcon : public Component {
public:
    /// Template of the icon; it carries the `DestroyME` marker.
    TemplateRef rotateGraphicIcon;
    /// The icon appears above this object's position; this object when unset.
    Ref<GameObject> PivotPointGO;
    /// Height of the icon above the pivot, world units.
    float offset = 0.5f;
    /// Seconds the icon stays.
    float DelayToDestroy = 0.3f;
    /// The last icon spawned.
    Ref<GameObject> rotateGraphicIconGO;

    static void reflect(ComponentBuilder<ShowRotateIcon>& b);

    /// Spawns the icon at (pivot x, pivot y + `offset`, 0), unrotated, and starts
    /// `ShowIconAndDestroy`.
    void ShowRotateGraphicOnProteinRotated();
    /// Timed routine: collects every `DestroyME` object alive now, waits `DelayToDestroy`, then
    /// destroys the icon `rotateGraphicIconGO` refers to at that moment (a later tap may have
    /// replaced it) and each collected object still alive.
    Routine ShowIconAndDestroy();
};

} // namespace qv::puzzle
