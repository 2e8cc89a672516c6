/*
 * Lays a row of random DNA blocks, slides it along as blocks are matched and keeps the score.
 * After the first strand is laid at start, the RNA blocks drive it: a match raises the docking
 * index, starts the effect and slide, and is then recorded, which may complete the strand. Two
 * lists, the types laid and the types docked, feed both the progress line and the final read-out.
 * A new strand resets the container, the index and the lists together.
 */
#include "modes/rna/rna_game_manager.h"

#include "modes/move_towards.h"
#include "modes/rna/dna_block.h"
#include "modes/rna/rna_block.h"
#include "platform/audio/sound_player.h"
#include "platform/core/log.h"
#include "platform/data/scene_loader.h"
#include "platform/render/particle_system.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/text.h"

namespace qv::modes {

QV_REGISTER_COMPONENT(RNAGameManager);

void RNAGameManager::reflect(ComponentBuilder<RNAGameManager>& b) {
    b.field("moveSpeed", &RNAGameManager::moveSpeed)
        .field("FirstDNAIndex", &RNAGameManager::FirstDNAIndex)
        .field("DNASeparation", &RNAGameManager::DNASeparation)
        .field("correctDockParticles", &RNAGameManager::correctDockParticles)
        .field("deathParticles", &RNAGameManager::deathParticles)
        .field("DNAContainer", &RNAGameManager::DNAContainer)
        .field("DNATypes", &RNAGameManager::DNATypes)
        .field("InitialDNAPosition", &RNAGameManager::InitialDNAPosition)
        .field("strandLength", &RNAGameManager::strandLength)
        .field("DNALetters", &RNAGameManager::DNALetters)
        .field("RNALetters", &RNAGameManager::RNALetters)
        .field("progressText", &RNAGameManager::progressText)
        .field("completedPanel", &RNAGameManager::completedPanel)
        .field("completedText", &RNAGameManager::completedText)
        .field("dockSound", &RNAGameManager::dockSound)
        .field("pushSound", &RNAGameManager::pushSound)
        .field("deathSound", &RNAGameManager::deathSound)
        .field("completeSound", &RNAGameManager::completeSound)
        .op("startMovingDNA", &RNAGameManager::startMovingDNA)
        .op("correctDockAnimation", &RNAGameManager::correctDockAnimation)
        .op("GenerateDNAChain", &RNAGameManager::GenerateDNAChain)
        .op("NewStrand", &RNAGameManager::NewStrand);
}

void RNAGameManager::onStart() {
    if (GameObject* container = DNAContainer.get()) {
        // Kept from before the first slide, so that NewStrand can bring the container back to it.
        m_containerStart = container->transform().position();
    }
    if (GameObject* panel = completedPanel.get()) {
        panel->setActive(false);
    }
    GenerateDNAChain(strandLength);
}

void RNAGameManager::update() {
    if (moving) {
        moveDNAContainer();
    }
}

void RNAGameManager::GenerateDNAChain(int numDNA) {
    // Cleared even when no strand can be laid: the progress line then shows its heading alone, and
    // an empty strand does not count as complete.
    m_strandTypes.clear();
    m_dockedTypes.clear();
    if (numDNA <= 0 || DNATypes.empty()) {
        showProgress();
        return;
    }
    GameObject* container = DNAContainer.get();
    for (int i = 0; i < numDNA; ++i) {
        // The pick is used as an index without a check, so the range has to leave out its upper
        // bound: with four templates, 0 to 3.
        const auto pick = static_cast<size_t>(engine().random().range(0, static_cast<int>(DNATypes.size())));
        // Block i lies i separations along x from the first: at 1.5 units, block 3 is 4.5 units to
        // the right.
        const Vec3 at = InitialDNAPosition + Vec3{static_cast<float>(i) * DNASeparation, 0.0f, 0.0f};
        GameObject* block = spawn(DNATypes[pick], at, 0.0f, container ? &container->transform() : nullptr);
        DNABlock* dna = block ? block->getComponent<DNABlock>() : nullptr;
        if (!dna) {
            if (block) {
                logError("MODES: [RNAGameManager] DNA template '" + DNATypes[pick].path +
                         "' has no DNABlock");
            }
            continue;
        }
        dna->DNAIndex = i;
        // The type is read from the spawned block rather than taken from the pick, so the read-out
        // follows what the block itself will be matched by.
        m_strandTypes.push_back(dna->type);
    }
    showProgress();
}

void RNAGameManager::startMovingDNA() {
    GameObject* container = DNAContainer.get();
    if (!container) {
        return;
    }
    // A dock during a slide adds one more place to the slide under way, so the strand always
    // comes to rest with a block on the docking spot.
    const Vec3 from = moving ? target : container->transform().position();
    // With a separation of 1.5, a container at rest at x = 0 heads for -1.5. A second dock while
    // it passes -0.8 extends that to -3.0, where counting from its present place would give -2.3
    // and leave the row between two spots.
    target = from - Vec3{DNASeparation, 0.0f, 0.0f};
    moving = true;
}

void RNAGameManager::moveDNAContainer() {
    GameObject* container = DNAContainer.get();
    if (!container) {
        moving = false;
        return;
    }
    const Vec3 here = container->transform().position();
    // At 6 units a second and 60 frames a second a step is 0.1 units, so a slide of 1.5 takes
    // about 15 frames.
    const Vec3 next = moveTowards(here, target, moveSpeed * engine().clock().deltaTime());
    container->transform().setPosition(next);
    const Vec3 left = target - next;
    // Squared lengths are compared, which spares a square root: the slide ends within 0.001 units
    // of the target.
    if (left.x * left.x + left.y * left.y + left.z * left.z < 0.001f * 0.001f) {
        moving = false;
    }
}

void RNAGameManager::correctDockAnimation(int type) {
    const size_t slot = (type == 0 || type == 3) ? 1 : 0;
    if (slot < correctDockParticles.size()) {
        if (ParticleSystem* p = correctDockParticles[slot].get()) {
            p->play();
        }
    }
    // Outside the effect's checks, so the strand moves on even when no particle system is set for
    // the slot.
    startMovingDNA();
}

void RNAGameManager::playDeathAnimation(RNABlock& rna) {
    // Counted and heard before the type is checked, so a block without a death effect still
    // counts.
    ++died;
    if (SoundPlayer* s = deathSound.get()) {
        s->play();
    }
    if (rna.type < 0 || static_cast<size_t>(rna.type) >= deathParticles.size()) {
        return;
    }
    // The effect is an object of its own because it outlasts the block, which goes 1.5 seconds
    // after dying while the effect stays for 3.
    GameObject* effect =
        spawn(deathParticles[static_cast<size_t>(rna.type)], rna.transform().position(), 0.0f);
    if (!effect) {
        return;
    }
    if (ParticleSystem* p = effect->getComponent<ParticleSystem>()) {
        p->play();
    }
    engine().destroy(effect, 3.0f);
}

void RNAGameManager::RecordDock(int rnaType) {
    ++docked;
    // Added before showProgress, which draws the docked letters from this list.
    m_dockedTypes.push_back(rnaType);
    showProgress();
    if (!isStrandComplete()) {
        if (SoundPlayer* s = dockSound.get()) {
            s->play();
        }
        // The match that ends the strand skips the dock sound and plays the completion sound
        // instead.
        return;
    }
    ++strands;
    if (SoundPlayer* s = completeSound.get()) {
        s->play();
    }
    GameObject* panel = completedPanel.get();
    if (!panel) {
        NewStrand();
        return;
    }
    if (ui::Text* t = completedText.get()) {
        t->setText("DNA template\n<b>" + letters(DNALetters, m_strandTypes.size(), false) +
                   "</b>\nmRNA copy\n<b>" + letters(RNALetters, m_dockedTypes.size(), true) + "</b>");
    }
    // Nothing more happens here: the finished strand stays until NewStrand is called.
    panel->setActive(true);
}

void RNAGameManager::RecordPush() {
    ++wrong;
    if (SoundPlayer* s = pushSound.get()) {
        s->play();
    }
}

void RNAGameManager::NewStrand() {
    if (GameObject* panel = completedPanel.get()) {
        panel->setActive(false);
    }
    GameObject* container = DNAContainer.get();
    if (container) {
        // Whatever is left of the old strand goes with it.
        for (size_t i = 0; i < container->transform().childCount(); ++i) {
            // Counting upwards relies on destroy leaving the child list as it is for now; if
            // children left it at once, every second one would be skipped.
            engine().destroy(&container->transform().child(i)->gameObject());
        }
        // Ten docks at a separation of 1.5 carry the container 15 units left, so it has to be back
        // in place before the new row is laid under it.
        container->transform().setPosition(m_containerStart);
    }
    // The last dock's slide may still be under way; left running, it would drag the new strand
    // towards the old target.
    moving = false;
    FirstDNAIndex = 0;
    GenerateDNAChain(strandLength);
}

// Joins letters with spaces, stopping at the shorter of count and the list; a type outside the
// table reads as a question mark. With the default tables, types 0, 3, 1 give "A C T" for DNA and
// "U G A" for RNA.
std::string RNAGameManager::letters(const std::vector<std::string>& table, size_t count, bool rna) const {
    const std::vector<int>& types = rna ? m_dockedTypes : m_strandTypes;
    std::string out;
    for (size_t i = 0; i < count && i < types.size(); ++i) {
        const int t = types[i];
        out += (i ? " " : "") + ((t >= 0 && static_cast<size_t>(t) < table.size())
                                     ? table[static_cast<size_t>(t)]
                                     : std::string("?"));
    }
    return out;
}

// One place per block of the strand, filled from the left: with four blocks and types 0 and 2
// docked, the line reads "mRNA  U C _ _", the letters in bold.
void RNAGameManager::showProgress() {
    ui::Text* t = progressText.get();
    if (!t) {
        return;
    }
    std::string line = "mRNA  ";
    for (size_t i = 0; i < m_strandTypes.size(); ++i) {
        line += i ? " " : "";
        if (i < m_dockedTypes.size()) {
            const int type = m_dockedTypes[i];
            line += "<b>" +
                    ((type >= 0 && static_cast<size_t>(type) < RNALetters.size())
                         ? RNALetters[static_cast<size_t>(type)]
                         : std::string("?")) +
                    "</b>";
        } else {
            line += "_";
        }
    }
    t->setText(line);
}

} // namespace qv::modes
