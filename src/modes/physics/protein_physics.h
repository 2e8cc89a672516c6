#pragma once

#include "modes/physics/protein.h"

namespace qv::modes {

/// A variant of `Protein` with the same fields, operations and constants, that differs in four
/// ways: dragging shows no name; a protein of the wrong kind is pushed at once (its clip is set to
/// `wrongDockMusic`, no gravity, no lightning) and the set ends in the same step; a wrong
/// orientation logs "IncorrectDock" and plays "WrongDock" on the protein with `wrongDockMusic`;
/// and `DiscardDockAndProtein` plays the sound player itself first. Its docking burst is called
/// `dockParticles` in data. The set spawner lists only `Protein`s; a template carrying this variant
/// is driven by it as a `Protein`.
class ProteinPhysics : public Protein {
public:
    static void reflect(ComponentBuilder<ProteinPhysics>& b);

protected:
    void showDraggedName() override {}
    void pushAwayFromDock() override;
    void rejectOrientation() override;
    void playDockSound() override;
    void playDiscardSound() override;
};

} // namespace qv::modes
