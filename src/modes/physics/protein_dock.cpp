/*
 * Holds what a protein compares itself with and the effects shown on the dock. `onStart` finds the
 * animator that the protein later uses to play the removal, then sets the glow from `ID`.
 */
#include "modes/physics/protein_dock.h"

#include "platform/anim/animator.h"
#include "platform/render/particle_system.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/game_object.h"

namespace qv::modes {

QV_REGISTER_COMPONENT(ProteinDock);

void ProteinDock::reflect(ComponentBuilder<ProteinDock>& b) {
    b.field("rotation", &ProteinDock::rotation)
        .field("name", &ProteinDock::name)
        .field("glow", &ProteinDock::glow)
        .field("redGlow", &ProteinDock::redGlow)
        .field("blueGlow", &ProteinDock::blueGlow)
        .field("target1Height", &ProteinDock::target1Height)
        .field("target2Height", &ProteinDock::target2Height)
        .field("LightningEffect", &ProteinDock::LightningEffect)
        .field("ID", &ProteinDock::ID)
        .op("selectGlow", &ProteinDock::selectGlow)
        .op("playLightningEffect", &ProteinDock::playLightningEffect);
}

void ProteinDock::onStart() {
    anim = getComponent<Animator>();
    selectGlow();
}

// The colours are swapped against `Protein::selectGlow`: for `ID` 4, 4 % 3 = 1 gives red here and
// blue on the protein. Change both together, or fitting pairs stop showing opposite glows. It must
// run again if `ID` changes after the start.
void ProteinDock::selectGlow() {
    SpriteRenderer* g = glow.get();
    if (!g) {
        return;
    }
    switch (ID % 3) {
    case 1:
        g->setSprite(redGlow);
        g->setEnabled(true);
        break;
    case 2:
        g->setSprite(blueGlow);
        g->setEnabled(true);
        break;
    default:
        g->setEnabled(false);
        break;
    }
}

void ProteinDock::playLightningEffect() {
    if (ParticleSystem* p = LightningEffect.get()) {
        p->play();
    }
}

} // namespace qv::modes
