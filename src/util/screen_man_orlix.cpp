/*
 * Resizes the main camera every frame so that a fixed half width stays in view, and lays two
 * tinted sprites over the sides. onCreate settles which instance is recorded, onStart makes the
 * bars early if a camera is already there, and update replaces missing bars before it places them.
 * makeBars leaves both handles of each bar filled, which update relies on when it dereferences
 * them. onDestroy destroys the bar objects explicitly.
 */
#include "util/screen_man_orlix.h"

#include "platform/core/log.h"
#include "platform/render/camera.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/scene/scene.h"
#include "util/screen_queries.h"

#include <string>

namespace qv {

QV_REGISTER_COMPONENT(ScreenManOrlix);

void ScreenManOrlix::reflect(ComponentBuilder<ScreenManOrlix>& b) {
    b.field("Width", &ScreenManOrlix::Width)
        .field("TargetAspect1", &ScreenManOrlix::TargetAspect1)
        .field("Margin", &ScreenManOrlix::Margin)
        .field("DebugText", &ScreenManOrlix::DebugText);
}

void ScreenManOrlix::onCreate() {
    ScreenManOrlix* recorded = s_SM.get();
    if (!recorded) {
        s_SM = Ref<ScreenManOrlix>(this);
        // The root is what is kept, since this component may sit on a child object.
        engine().keepAcrossScenes(transform().root()->gameObject());
    } else if (recorded != this) {
        // The newcomer wins the screen; the old one goes, and nobody is recorded until the next.
        engine().destroy(&recorded->gameObject());
    }
}

void ScreenManOrlix::onStart() {
    if (Camera* camera = findTaggedCamera(engine(), "MainCamera")) {
        makeBars(camera->backgroundColor());
    }
}

void ScreenManOrlix::onDestroy() {
    for (Ref<GameObject>& blank : mBlanks) {
        if (GameObject* object = blank.get()) {
            engine().destroy(object);
        }
        blank.reset();
    }
}

void ScreenManOrlix::makeBars(const Color& background) {
    const bool persistent = gameObject().scene().isPersistent();
    for (size_t i = 0; i < mBlanks.size(); ++i) {
        // A bar that is still whole is skipped, so it keeps the colour it was made with even if
        // the camera's background changes later.
        if (mBlanks[i] && mBlankSRs[i]) {
            continue;
        }
        if (GameObject* leftover = mBlanks[i].get()) {
            engine().destroy(leftover); // its sprite was taken away
        }
        GameObject* bar = engine().createObject("Blank " + std::to_string(i));
        if (persistent) {
            engine().keepAcrossScenes(*bar);
        }
        auto* sprite = bar->addComponent<SpriteRenderer>();
        // One unit in size with its pivot at the lower-left corner, the sprite lets update use the
        // position as the bar's corner and the scale as its size in world units.
        sprite->setSize(Vec2{1.0f, 1.0f});
        sprite->setPixelsPerUnit(1.0f);
        sprite->setPivot(Vec2{0.0f, 0.0f});
        sprite->setColor(background.withAlpha(0.5f));
        sprite->setSortingOrder(kBarSortingOrder);
        mBlanks[i] = bar->ref();
        mBlankSRs[i] = sprite->ref<SpriteRenderer>();
    }
}

void ScreenManOrlix::update() {
    Camera* camera = findTaggedCamera(engine(), "MainCamera");
    if (!camera) {
        if (!m_warnedNoCamera) {
            m_warnedNoCamera = true;
            logWarning("UTIL: [ScreenManOrlix] no camera tagged MainCamera; the side bars wait for one");
        }
        return;
    }
    // Rearms the warning, so losing the camera again is reported again; the bad width flag is not
    // reset.
    m_warnedNoCamera = false;
    if (Width <= 0) {
        if (!m_warnedBadWidth) {
            m_warnedBadWidth = true;
            logError("UTIL: [ScreenManOrlix] Width must be positive (got " + std::to_string(Width) +
                     "); the camera is left as it is");
        }
        return;
    }
    const float a = camera->aspect();
    // Must come before the division by a below.
    if (a <= 0.0f) {
        return; // an empty viewport has no shape to fit
    }
    makeBars(camera->backgroundColor());

    const float h = static_cast<float>(Width) / a;
    camera->setOrthographicSize(h);
    const float w = h * a;
    const float z = camera->transform().position().y - 1.0f;
    // With Width = 5, a = 0.75 and TargetAspect1 = 0.5625, h is about 6.67 and strip is 5 - 3.75 =
    // 1.25, so bar 0 covers x from -5 to -3.75.
    const float strip = w - h * TargetAspect1;
    mBlanks[0]->transform().setPosition(Vec3{-w, -h, z});
    mBlanks[0]->transform().setLocalScale(Vec2{strip, 2.0f * h});
    mBlanks[1]->transform().setPosition(Vec3{w, -h, z});
    // The negative width makes the bar grow leftwards from the right edge, in the same example
    // from 5 to 3.75.
    mBlanks[1]->transform().setLocalScale(Vec2{-strip, 2.0f * h});

    if (ui::Text* text = DebugText.get()) {
        // With the default values the limit is 0.6625: an aspect of 0.5 shows "Phone", 0.75 shows
        // "Pad".
        text->setText(a <= TargetAspect1 + Margin ? "Phone" : "Pad");
    }
}

} // namespace qv
