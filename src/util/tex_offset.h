#pragma once

#include "platform/data/component_builder.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/component.h"

namespace qv {

/// Scrolls the picture of its object's sprite sideways without moving the object: every frame the
/// main texture's offset (the sprite's texture offset, which wraps) becomes (time * `scrollSpeed`,
/// 0), time being the engine's game time, in fractions of the picture's width.
///
/// When it starts it takes the object's `SpriteRenderer` as `rend`; without one it warns once and
/// does nothing.
///
/// Authored fields: "scrollSpeed" (0.05, picture widths per second).
class TexOffset : public Component {
public:
    float scrollSpeed = 0.05f;
    Ref<SpriteRenderer> rend;

    void onStart() override;
    void update() override;

    static void reflect(ComponentBuilder<TexOffset>& b);
};

} // namespace qv
