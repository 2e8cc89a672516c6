#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {
class SpriteRenderer;
}

namespace qv::puzzle {

/// On the key root: fades the key's sprite from `startColor` towards `endColor` over `duration`
/// seconds once `DarkenSpriteColor` is called (the docked key darkens into its dock). The fade
/// stops just short of `endColor`: the last blend written stays.
class MakeDarkerSprite : public Component {
public:
    Color startColor{1, 1, 1, 1};
    Color endColor{0, 0, 0, 1};
    /// Seconds.
    float duration = 1.0f;
    /// The sprite to fade; authored, else the first `SpriteRenderer` of the key.
    Ref<SpriteRenderer> spriteRenderer;
    /// True while the fade runs.
    bool DarkerSpriteColor = false;
    /// Fade progress 0..1.
    float TimeForLerp = 0.0f;

    static void reflect(ComponentBuilder<MakeDarkerSprite>& b);
    void onStart() override;
    void update() override;

    void DarkenSpriteColor();
};

} // namespace qv::puzzle
