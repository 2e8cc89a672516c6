/*
 * Blends a sprite's colour a step further each frame while a flag is up. DarkenSpriteColor raises
 * the flag, and update drops it once the progress reaches 1.
 */
#include "puzzle/round/make_darker_sprite.h"

#include "platform/render/sprite_renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(MakeDarkerSprite);

void MakeDarkerSprite::reflect(ComponentBuilder<MakeDarkerSprite>& b) {
    b.field("startColor", &MakeDarkerSprite::startColor)
        .field("endColor", &MakeDarkerSprite::endColor)
        .field("duration", &MakeDarkerSprite::duration)
        .field("spriteRenderer", &MakeDarkerSprite::spriteRenderer)
        .op("DarkenSpriteColor", &MakeDarkerSprite::DarkenSpriteColor);
}

void MakeDarkerSprite::onStart() {
    if (!spriteRenderer) {
        spriteRenderer = gameObject().getComponentInChildren<SpriteRenderer>();
    }
}

void MakeDarkerSprite::DarkenSpriteColor() { DarkerSpriteColor = true; }

void MakeDarkerSprite::update() {
    if (!DarkerSpriteColor) {
        return;
    }
    if (TimeForLerp < 1.0f) {
        if (SpriteRenderer* sprite = spriteRenderer.get()) {
            // Drawn before the progress advances: with a duration of 1 and frames of 0.25 s the
            // blends are 0, 0.25, 0.5 and 0.75, and the fifth frame only resets.
            sprite->setColor(Color::lerp(startColor, endColor, TimeForLerp));
        }
        TimeForLerp += engine().clock().deltaTime() / duration;
    } else {
        DarkerSpriteColor = false;
        // Back to 0 so that a later call fades from startColor again.
        TimeForLerp = 0.0f;
    }
}

} // namespace qv::puzzle
