#pragma once

#include "modes/bot/modes_bot.h"

namespace qv::modes {

class Protein;

/// Plays the drift docking mode from the title menu: for each set it waits until the proteins are
/// on screen, takes the one whose kind is the dock's, taps it until it is turned as the dock wants
/// and drags it into the dock; in bump mode every other set it throws a protein of another kind at
/// the dock instead. One line per set: "set N dock=NAME protein=NAME result=docked|repelled|
/// wrong_turn|missed"; the summary reads "sets=S docked=D repelled=X scene=NAME".
class PhysicsBot : public ModesBot {
public:
    [[nodiscard]] std::string summaryLine() const override;

protected:
    Routine play() override;

private:
    Routine turn(Ref<Protein> protein, int taps);
    Routine dragIntoDock(Ref<Protein> protein, Ref<GameObject> dock);

    int m_sets = 0;
    int m_docked = 0;
    int m_repelled = 0;
};

} // namespace qv::modes
