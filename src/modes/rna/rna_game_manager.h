#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

#include <string>
#include <vector>

namespace qv {
class GameObject;
class ParticleSystem;
class SoundPlayer;
} // namespace qv

namespace qv::ui {
class Text;
}

namespace qv::modes {

class RNABlock;

/// The transcription mini-game's strand and effects (on the object tagged "GameManager"). A strand
/// of ten DNA blocks of random base types lies in a row under `DNAContainer`; the block at index
/// `FirstDNAIndex` sits at the docking spot. A correct dock plays its effect and slides the strand
/// one `DNASeparation` to the left so that the next block takes the spot.
///
/// Base types are indexes into the template arrays. The RNA block of type t pairs with the DNA
/// block of type t; the shipped templates give DNA A, T, G, C the types 0, 1, 2, 3 and RNA U, A,
/// C, G the same, so each DNA base takes its transcribed partner.
///
/// When the last block of the strand is matched the completed strand is shown (the DNA template
/// and its mRNA copy, letter by letter) with an offer of a new strand (`NewStrand`).
class RNAGameManager : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// Speed of the strand's slide, world units per second (scaled by frame time, so the slide
    /// takes as long on a 120 Hz screen as on a 60 Hz one).
    float moveSpeed = 6.0f;
    /// Index of the DNA block at the docking spot: the next one to match.
    int FirstDNAIndex = 0;
    /// Distance between neighbouring DNA blocks; one slide moves the strand this far.
    float DNASeparation = 1.5f;
    /// Two effects: slot 1 for types 0 and 3, slot 0 for the others.
    std::vector<Ref<ParticleSystem>> correctDockParticles;
    /// Death effect per RNA type.
    std::vector<TemplateRef> deathParticles;
    /// Parent of the DNA blocks; it is what slides.
    Ref<GameObject> DNAContainer;
    /// DNA block template per type.
    std::vector<TemplateRef> DNATypes;
    /// Position of DNA block 0.
    Vec3 InitialDNAPosition;
    /// Blocks in a strand.
    int strandLength = 10;
    /// Letters of the DNA and RNA bases by type, for the strand's read-out.
    std::vector<std::string> DNALetters{"A", "T", "G", "C"};
    std::vector<std::string> RNALetters{"U", "A", "C", "G"};
    /// The mRNA built so far (optional), and the panel shown when the strand is complete with its
    /// text (optional; without a panel a new strand starts at once).
    Ref<ui::Text> progressText;
    Ref<GameObject> completedPanel;
    Ref<ui::Text> completedText;
    /// Sounds (optional): a correct dock, a wrong block pushed away, a block dying, a strand done.
    Ref<SoundPlayer> dockSound;
    Ref<SoundPlayer> pushSound;
    Ref<SoundPlayer> deathSound;
    Ref<SoundPlayer> completeSound;

    // --- State ---------------------------------------------------------------------------------
    bool moving = false;
    /// Where the slide ends.
    Vec3 target;
    /// Counts since the scene started: correct docks, wrong blocks pushed, blocks died, strands
    /// completed.
    int docked = 0;
    int wrong = 0;
    int died = 0;
    int strands = 0;

    static void reflect(ComponentBuilder<RNAGameManager>& b);
    void onStart() override;
    void update() override;

    /// Spawns `numDNA` random DNA blocks in a row from `InitialDNAPosition`; nothing for numDNA <= 0.
    void GenerateDNAChain(int numDNA);
    void startMovingDNA();
    /// One frame of the slide.
    void moveDNAContainer();
    /// The effect of a correct dock of `type`, then the slide.
    void correctDockAnimation(int type);
    /// The death effect of `rna` at its place.
    void playDeathAnimation(RNABlock& rna);
    /// A block of `rnaType` docked on the strand: counted, shown, and the strand's end checked.
    void RecordDock(int rnaType);
    void RecordPush();
    /// Clears the completed strand and lays a new one.
    void NewStrand();

    /// The DNA bases of the current strand by type, in order.
    [[nodiscard]] const std::vector<int>& strandTypes() const { return m_strandTypes; }
    [[nodiscard]] bool isStrandComplete() const {
        return !m_strandTypes.empty() && FirstDNAIndex >= static_cast<int>(m_strandTypes.size());
    }

private:
    [[nodiscard]] std::string letters(const std::vector<std::string>& table, size_t count, bool rna) const;
    void showProgress();
    std::vector<int> m_strandTypes;
    std::vector<int> m_dockedTypes;
    Vec3 m_containerStart;
};

} // namespace qv::modes
