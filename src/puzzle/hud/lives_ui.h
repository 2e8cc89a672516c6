#pragma once

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

namespace qv {
class Animator;
namespace ui {
class Text;
}
} // namespace qv

namespace qv::puzzle {

class SpawnManager;

/// Lives left, following the session's `OnLiveChanged`. Every report, a lost life or lives
/// restored by a replay alike, writes the number, bursts a copy of the lost-life particle template
/// (gone after 0.8 x the spawner's `timeDelayAfterSessionEnded`), plays "LiveGoneAnim" on the life
/// sprite's animator and the sound "LiveLostSound".
///
/// Subscribes when it starts (showing the session's `Lives`) and when enabled again after that;
/// unsubscribes when disabled.
class LivesUI : public Component {
public:
    /// The number (authored, required).
    Ref<ui::Text> livesText;
    /// Template holding a particle system, spawned at its own placement (authored, required).
    TemplateRef LostLivesParticleEffect;
    /// Animator of the life sprite, with the state "LiveGoneAnim" (authored, required).
    Ref<Animator> OneLiveMinusAnimator;
    /// The level's spawner, found by type at start; none when the scene has none.
    Ref<SpawnManager> spawnManager;

    /// Life of the particle copy when the scene has no spawner, seconds (0.8 x the spawner's default).
    static constexpr float kDefaultParticleSeconds = 1.6f;

    static void reflect(ComponentBuilder<LivesUI>& b);
    void onEnable() override;
    void onStart() override;
    void onDisable() override;

    /// Handler of `OnLiveChanged`, with the lives left.
    void HandleOnLiveChanged(int livesremaining);
    /// Spawns and starts the particle burst, destroyed after its time.
    void LostLiveParticleEffect();
    /// "LiveGoneAnim" on the animator and "LiveLostSound".
    void MinusOneLiveSpriteAnimation();

private:
    void subscribe();

    EventToken m_token;
    bool m_started = false;
};

} // namespace qv::puzzle
