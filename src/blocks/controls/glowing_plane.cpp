/*
 * Fades a sprite's glow through its material colour. GlowUp and GlowDown each work out a single
 * value from the clock and apply it, so a fade advances only while they are called repeatedly.
 */
#include "blocks/controls/glowing_plane.h"

#include "platform/render/sprite_renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>

namespace qv::blocks {

QV_REGISTER_COMPONENT(GlowingPlane);

namespace {

// The sRGB transfer curve, with its straight segment near black; 0.5 becomes about 0.735.
float glowLinearToGamma(float v) {
    if (v <= 0.0f) {
        return 0.0f;
    }
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

} // namespace

void GlowingPlane::reflect(ComponentBuilder<GlowingPlane>& b) {
    b.op("GlowUp", &GlowingPlane::GlowUp).op("GlowDown", &GlowingPlane::GlowDown);
}

void GlowingPlane::onStart() { startTime = engine().clock().time(); }

void GlowingPlane::onEnable() {
    glowUp = true;
    emission = 0.0f;
    elapsedTime = engine().clock().time() - startTime;
}

void GlowingPlane::applyEmission() {
    if (auto* sprite = getComponent<SpriteRenderer>()) {
        const float g = glowLinearToGamma(emission);
        // Alpha is scaled along with the colour, so zero emission gives a fully transparent black.
        sprite->setMaterialColor(
            Color{kEmissionColor.r * g, kEmissionColor.g * g, kEmissionColor.b * g, kEmissionColor.a * g});
    }
}

void GlowingPlane::GlowUp() {
    const float f = std::clamp((engine().clock().time() - elapsedTime) * 2.0f, 0.0f, 1.0f);
    emission = f;
    applyEmission();
    // The exact comparison works because clamp returns 1.0f itself once the time is up.
    if (emission == 1.0f) {
        glowUp = false;
    }
}

void GlowingPlane::GlowDown() {
    const float f = std::clamp((engine().clock().time() - elapsedTime) * 0.5f, 0.0f, 1.0f);
    emission = 1.0f - f;
    applyEmission();
    if (std::fabs(emission) < 1e-6f) {
        gameObject().setActive(false);
    }
}

} // namespace qv::blocks
