#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

#include <vector>

namespace qv {
class Collider2D;
class GameObject;
} // namespace qv

namespace qv::modes {

class Protein;
class ProteinDock;
class UIManager;

/// The set spawner of the physics docking mode, one per scene (tagged "GameManager"). Each set is
/// three proteins drifting down towards one dock: two random proteins at spawn points 0 and 1 (in
/// random order) and, at spawn point 2, one of the dock's own kind. Templates are drawn from index
/// 0 to count - 2: the last template of `proteins` is never drawn.
///
/// A set ends when a protein docks or is pushed away (the protein starts the next set), or when
/// every protein of the set has left the screen without entering the dock (`ProteinLeftScreen`).
class GameManager : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// Protein templates, each carrying a `Protein` at its root.
    std::vector<TemplateRef> proteins;
    /// Dock templates in the order of `proteins`; the `ProteinDock` sits on each root's first child.
    std::vector<TemplateRef> proteinDocks;
    /// Spawn points of the proteins, at least three.
    std::vector<Vec3> proteinPositions;
    /// Where the dock spawns.
    Vec3 dockPosition;
    /// Side barriers: on for every new set, off once a protein is pushed away.
    Ref<Collider2D> InvisibleBarrier1;
    Ref<Collider2D> InvisibleBarrier2;
    /// The names display.
    Ref<UIManager> UImanag;

    // --- State ---------------------------------------------------------------------------------
    /// A protein holds the touch; no other may be picked up until every finger has lifted.
    bool touchOccupied = false;
    /// The proteins of the current set.
    std::vector<Ref<Protein>> proteinList;
    /// The dock of the current set (none between sets).
    Ref<GameObject> currentDock;
    /// Sets begun and ended since the scene started.
    int setsStarted = 0;
    int setsEnded = 0;
    /// Outcomes since the scene started: correct docks, right kind turned wrong, pushed away.
    int docksCorrect = 0;
    int docksWrongTurn = 0;
    int repelled = 0;

    static void reflect(ComponentBuilder<GameManager>& b);
    void onStart() override;

    /// Starts the next set: logs "Creating proteines", empties the list, enables the barriers,
    /// waits 2.5 seconds and spawns two random proteins and the dock pair.
    Routine CreateProteinsAndDocks();
    /// Spawns a random protein (template 0..count-2, charge 0..1) at `position` and lists it.
    void CreateRandomProtein(Vec3 position);
    /// Spawns a random protein at `position` and the dock of the same kind at `dockPosition`,
    /// shows the dock's name and plays its "CreateProteinDock".
    void CreateNewDockPair(Vec3 position);
    /// Sends off every protein of the set that is not docking.
    void RemoveUndockedProteins();
    void DisableInvisibleColliders();
    /// A protein left the screen without entering the dock: it is discarded, and when none of the
    /// set is left the dock goes and the next set starts.
    void ProteinLeftScreen(Protein& protein);
    /// Called by the protein that ends the set (docked or pushed away).
    void SetEnded();

    /// Seconds between the start of a set and its spawn.
    static constexpr float kSpawnDelay = 2.5f;

private:
    Protein* spawnProtein(int templateIndex, int charge, Vec3 position);
    void setBarriersEnabled(bool enabled);
    bool m_setOpen = false;
};

} // namespace qv::modes
