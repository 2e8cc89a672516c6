/*
 * Writes the lives left into a text and answers each change event with a particle burst, an
 * animation and a sound. Starting and re-enabling write the number directly, so the effects run
 * for reported changes and not for merely showing the screen. The spawner found at start sets how
 * long each burst stays.
 */
#include "puzzle/hud/lives_ui.h"

#include "platform/anim/animator.h"
#include "platform/data/scene_loader.h"
#include "platform/render/particle_system.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "puzzle/hud/hud_support.h"
#include "puzzle/round/spawn_manager.h"
#include "puzzle/session/game_manager_puzzle.h"

#include <string>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(LivesUI);

void LivesUI::reflect(ComponentBuilder<LivesUI>& b) {
    b.field("livesText", &LivesUI::livesText)
        .field("LostLivesParticleEffect", &LivesUI::LostLivesParticleEffect)
        .field("OneLiveMinusAnimator", &LivesUI::OneLiveMinusAnimator)
        .op("HandleOnLiveChanged", &LivesUI::HandleOnLiveChanged)
        .op("LostLiveParticleEffect", &LivesUI::LostLiveParticleEffect)
        .op("MinusOneLiveSpriteAnimation", &LivesUI::MinusOneLiveSpriteAnimation);
}

void LivesUI::onEnable() {
    if (m_started) {
        subscribe();
        // Catches up with changes raised while disabled. The handler is not used here because it
        // would also play the loss effects.
        if (const GameManagerPuzzle* session = GameManagerPuzzle::Instance()) {
            hud::setText(livesText, std::to_string(session->Lives));
        }
    }
}

void LivesUI::onStart() {
    m_started = true;
    hud::requireField(livesText, "LivesUI", "livesText");
    hud::requireField(OneLiveMinusAnimator, "LivesUI", "OneLiveMinusAnimator");
    // This field is a template reference, not a Ref, so requireField cannot check it.
    if (LostLivesParticleEffect.empty()) {
        logError("HUD: [LivesUI] LostLivesParticleEffect is not set");
    }
    spawnManager = Ref<SpawnManager>(engine().findObjectOfType<SpawnManager>());
    if (const GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("LivesUI")) {
        hud::setText(livesText, std::to_string(session->Lives));
    }
    subscribe();
}

void LivesUI::subscribe() {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("LivesUI");
    // Keeps a second call from registering the handler twice; onDisable empties the token so that
    // re-enabling can subscribe again.
    if (session && !m_token.valid()) {
        m_token =
            session->OnLiveChanged.add([this](int livesremaining) { HandleOnLiveChanged(livesremaining); });
    }
}

void LivesUI::onDisable() {
    if (GameManagerPuzzle* session = GameManagerPuzzle::Instance()) {
        session->OnLiveChanged.remove(m_token);
    }
    m_token = {};
}

void LivesUI::HandleOnLiveChanged(int livesremaining) {
    hud::setText(livesText, std::to_string(livesremaining));
    LostLiveParticleEffect();
    MinusOneLiveSpriteAnimation();
}

void LivesUI::LostLiveParticleEffect() {
    if (LostLivesParticleEffect.empty()) {
        return;
    }
    // Each report gets its own copy, so a second loss soon after the first does not cut the
    // earlier burst short.
    Result<GameObject*> copy = instantiate(LostLivesParticleEffect.path);
    if (!copy) {
        logError("HUD: [LivesUI] LostLivesParticleEffect: " + copy.error());
        return;
    }
    // A copy without a particle system only earns a warning; it still goes on to the timed destroy
    // below and is not left in the scene.
    if (ParticleSystem* particles = copy.value()->getComponentInChildren<ParticleSystem>()) {
        particles->play();
    } else {
        logWarning("HUD: [LivesUI] LostLivesParticleEffect '" + LostLivesParticleEffect.path +
                   "' holds no particle system");
    }
    // With a spawner delay of 2 s the copy lasts 0.8 x 2 = 1.6 s, the same as the fallback, and so
    // is gone before that delay ends.
    const SpawnManager* spawner = spawnManager.get();
    engine().destroy(copy.value(),
                     spawner ? 0.8f * spawner->timeDelayAfterSessionEnded : kDefaultParticleSeconds);
}

void LivesUI::MinusOneLiveSpriteAnimation() {
    if (Animator* animator = OneLiveMinusAnimator.get()) {
        animator->play("LiveGoneAnim");
    }
    hud::playSound("LiveLostSound");
}

} // namespace qv::puzzle
