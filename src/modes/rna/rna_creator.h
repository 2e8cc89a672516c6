#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

#include <vector>

namespace qv {
class Collider2D;
class SoundPlayer;
struct Touch;
} // namespace qv

namespace qv::modes {

/// A creator button of the transcription mini-game: a touch that begins on its collider creates
/// one RNA block of its `type` at the button, however long it is held. The block appears under the
/// finger, so the same touch drags it away.
class RNACreator : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// Authored as "baseType": in data a component's "type" names the component.
    int type = 0;
    /// RNA block templates by type.
    std::vector<TemplateRef> RNATemplates;
    Ref<Collider2D> collider;
    /// Played for each block created (optional).
    Ref<SoundPlayer> createSound;

    // --- State ---------------------------------------------------------------------------------
    int created = 0;

    static void reflect(ComponentBuilder<RNACreator>& b);
    void update() override;

    void DetectTouch();
    void HandleTouch(const Touch& touch, Vec2 world);
    void CreateRNA();
};

} // namespace qv::modes
