/*
 * Builds RNA strands by dragging new blocks from creators onto the DNA block waiting to be paired.
 * Each round looks up the game manager again, handles a finished strand first, and otherwise waits
 * for movement to stop before choosing a base. The drag and the reported result both rely on the
 * manager's `docked` and `wrong` counters growing. DNA and RNA types share one numbering, so equal
 * numbers form a pair.
 */
#include "modes/bot/rna_bot.h"

#include "modes/rna/dna_block.h"
#include "modes/rna/rna_creator.h"
#include "modes/rna/rna_game_manager.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::modes {

namespace {
constexpr float kRnaBotDragStep = 0.2f;

std::string letterOf(const std::vector<std::string>& table, int type) {
    // The negative check comes before the cast, since a negative value turned into size_t would
    // become a huge index.
    return type >= 0 && static_cast<size_t>(type) < table.size() ? table[static_cast<size_t>(type)] : "?";
}
} // namespace

std::string RNABot::summaryLine() const {
    const RNAGameManager* gm = engine().findObjectOfType<RNAGameManager>();
    // The totals live in the manager, so they read as zero when the active scene has none.
    const int docked = gm ? gm->docked : 0;
    const int wrong = gm ? gm->wrong : 0;
    const int died = gm ? gm->died : 0;
    const int strands = gm ? gm->strands : 0;
    return "docked=" + std::to_string(docked) + " wrong=" + std::to_string(wrong) +
           " died=" + std::to_string(died) + " strands=" + std::to_string(strands) +
           " scene=" + engine().activeSceneName();
}

Routine RNABot::play() {
    co_await enterScene("RNAButton", "Transcription");
    while (true) {
        RNAGameManager* gm = engine().findObjectOfType<RNAGameManager>();
        if (!gm) {
            co_return;
        }
        // The letters are read before the button is pressed, while the finished strand is still
        // the current one.
        if (gm->isStrandComplete()) {
            std::string dna;
            std::string mrna;
            for (int type : gm->strandTypes()) {
                dna += letterOf(gm->DNALetters, type);
                mrna += letterOf(gm->RNALetters, type);
            }
            emit("strand " + std::to_string(gm->strands) + " complete dna=" + dna + " mrna=" + mrna);
            co_await waitFrames(60);
            co_await tapButton("NewStrand");
            co_await waitFrames(10);
            continue;
        }
        auto settled = [this] {
            const RNAGameManager* g = engine().findObjectOfType<RNAGameManager>();
            // A missing manager also counts as settled, so the wait can end and the check below
            // deals with it.
            return !g || !g->moving;
        };
        co_await until(settled);
        gm = engine().findObjectOfType<RNAGameManager>();
        const DNABlock* spot = nullptr;
        for (const DNABlock* dna : engine().findObjectsOfType<DNABlock>()) {
            // The block to pair is the one at the manager's first index that is not already
            // docking.
            if (gm && dna->DNAIndex == gm->FirstDNAIndex && !dna->docking) {
                spot = dna;
            }
        }
        // With no block available yet, the round is retried a frame later and no attempt is
        // counted.
        if (!gm || !spot) {
            co_await nextFrame();
            continue;
        }
        ++m_attempts;
        const int dnaType = spot->type;
        const bool wrongFirst = m_options.bump && m_attempts % 3 == 0;
        // In bump mode attempts 3, 6, 9 and so on use the next type. The remainder wraps it within
        // 0 to 3, so DNA type 3 gets RNA type 0.
        const int rnaType = wrongFirst ? (dnaType + 1) % 4 : dnaType;
        const int dockedBefore = gm->docked;
        const int wrongBefore = gm->wrong;
        co_await bring(rnaType, spot->transform().position().xy());
        gm = engine().findObjectOfType<RNAGameManager>();
        if (!gm) {
            co_return;
        }
        // Compares with the counts copied before the drag; if neither has grown, the attempt is a
        // miss.
        const std::string result = gm->docked > dockedBefore ? "docked"
                                   : gm->wrong > wrongBefore ? "pushed"
                                                             : "missed";
        emit("dock " + std::to_string(m_attempts) + " dna=" + letterOf(gm->DNALetters, dnaType) +
             " rna=" + letterOf(gm->RNALetters, rnaType) + " result=" + result);
        co_await waitFrames(20);
    }
}

Routine RNABot::bring(int rnaType, Vec2 dnaPosition) {
    const RNACreator* creator = nullptr;
    for (const RNACreator* c : engine().findObjectsOfType<RNACreator>()) {
        if (c->type == rnaType) {
            creator = c;
        }
    }
    const RNAGameManager* gm = engine().findObjectOfType<RNAGameManager>();
    // Without a creator no finger goes down; the caller still gets control back a frame later and
    // reports the attempt.
    if (!creator || !gm) {
        emit("BOT: no creator for RNA type " + std::to_string(rnaType));
        co_await nextFrame();
        co_return;
    }
    const int dockedBefore = gm->docked;
    const int wrongBefore = gm->wrong;
    // The press lands on the creator itself, and the drag starts from there after two frames.
    Vec2 finger = creator->transform().position().xy();
    const Vec2 target = dnaPosition + Vec2{0.0f, 0.2f};
    const int64_t id = fingerDown(finger);
    co_await nextFrame();
    co_await nextFrame();
    // Bounds the drag to 400 steps of 0.2, at most 80 units of travel.
    for (int step = 0; step < 400; ++step) {
        const RNAGameManager* g = engine().findObjectOfType<RNAGameManager>();
        // Either counter growing means the block has been judged, so dragging further would serve
        // no purpose.
        if (!g || g->docked > dockedBefore || g->wrong > wrongBefore) {
            break;
        }
        const Vec2 delta = target - finger;
        const float length = delta.length();
        // Full steps are taken until the remainder is 0.2 or less; then the finger goes exactly to
        // the target, so the division never sees a zero length.
        finger = length > kRnaBotDragStep ? finger + delta * (kRnaBotDragStep / length) : target;
        fingerMove(id, finger);
        co_await nextFrame();
    }
    fingerUp(id, finger);
    co_await nextFrame();
}

} // namespace qv::modes
