#pragma once

#include "modes/bot/modes_bot.h"

namespace qv::modes {

/// Plays the transcription mini-game from the title menu: for the DNA block at the docking spot it
/// presses the creator of the pairing RNA base and drags the new block onto it; in bump mode every
/// third dock it first brings a block of another base, which is pushed away and left to die. When
/// the strand is complete it reads it and presses "New strand". One line per dock: "dock N dna=B
/// rna=B result=docked|pushed|missed", one per strand: "strand N complete dna=... mrna=...";
/// the summary reads "docked=D wrong=W died=K strands=N scene=NAME".
class RNABot : public ModesBot {
public:
    [[nodiscard]] std::string summaryLine() const override;

protected:
    Routine play() override;

private:
    Routine bring(int rnaType, Vec2 dnaPosition);

    int m_attempts = 0;
};

} // namespace qv::modes
