/*
 * Slides a sprite's texture sideways from the game clock, through a renderer reference taken once
 * at start.
 */
#include "util/tex_offset.h"

#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv {

QV_REGISTER_COMPONENT(TexOffset);

void TexOffset::reflect(ComponentBuilder<TexOffset>& b) { b.field("scrollSpeed", &TexOffset::scrollSpeed); }

void TexOffset::onStart() {
    rend = Ref<SpriteRenderer>(getComponent<SpriteRenderer>());
    if (!rend) {
        logWarning("UTIL: [" + gameObject().name() +
                   "] TexOffset needs a SpriteRenderer on its object; nothing scrolls");
    }
}

void TexOffset::update() {
    if (SpriteRenderer* renderer = rend.get()) {
        // Computed from total time, not summed per frame, so frame rate has no effect: 10 s at
        // 0.05 gives 0.5.
        renderer->setTextureOffset(Vec2{engine().clock().time() * scrollSpeed, 0.0f});
    }
}

} // namespace qv
