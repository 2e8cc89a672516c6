/*
 * Runs the docking mode as a chain of sets, each with three spawn points and one dock. A coroutine
 * opens a set, waits, then spawns two random proteins and a third that shares its ID with the
 * dock. When the last protein of an open set leaves the screen, the set is closed, the dock is
 * removed and the coroutine is started again. `proteinList` and `currentDock` describe the current
 * set, while `m_setOpen` keeps its end from being counted twice.
 */
#include "modes/physics/game_manager.h"

#include "modes/physics/protein.h"
#include "modes/physics/protein_dock.h"
#include "modes/physics/ui_manager.h"
#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/collider2d.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <array>

namespace qv::modes {

QV_REGISTER_COMPONENT(GameManager);

void GameManager::reflect(ComponentBuilder<GameManager>& b) {
    b.field("proteins", &GameManager::proteins)
        .field("proteinDocks", &GameManager::proteinDocks)
        .field("proteinPositions", &GameManager::proteinPositions)
        .field("dockPosition", &GameManager::dockPosition)
        .field("InvisibleBarrier1", &GameManager::InvisibleBarrier1)
        .field("InvisibleBarrier2", &GameManager::InvisibleBarrier2)
        .field("UImanag", &GameManager::UImanag)
        .op("RemoveUndockedProteins", &GameManager::RemoveUndockedProteins)
        .op("DisableInvisibleColliders", &GameManager::DisableInvisibleColliders);
}

void GameManager::onStart() {
    // The rest of the code indexes these lists without checks, so their sizes are settled here.
    // Two templates are the minimum because the random draw leaves out the last one.
    if (proteins.size() < 2 || proteinDocks.size() != proteins.size() || proteinPositions.size() < 3) {
        logError("MODES: [GameManager] needs at least two protein templates, as many dock templates and "
                 "three spawn points; no set is spawned");
        return;
    }
    startRoutine(CreateProteinsAndDocks());
}

Routine GameManager::CreateProteinsAndDocks() {
    logInfo("Creating proteines");
    // The previous set is forgotten before the delay, so code that polls the manager meanwhile
    // does not find its proteins or dock.
    proteinList.clear();
    currentDock = {};
    setBarriersEnabled(true);
    m_setOpen = true;
    ++setsStarted;
    std::array<bool, 3> taken{};
    co_await wait(kSpawnDelay);
    // Two random proteins at points 0 and 1, in random order; the dock's own kind at the point left.
    for (int i = 0; i < 2; ++i) {
        // The upper bound is exclusive, so this draws 0 or 1. A taken point is drawn again, and
        // two proteins for two points mean a free one remains.
        int point = engine().random().range(0, 2);
        while (taken[static_cast<size_t>(point)]) {
            point = engine().random().range(0, 2);
        }
        taken[static_cast<size_t>(point)] = true;
        CreateRandomProtein(proteinPositions[static_cast<size_t>(point)]);
    }
    // Finds the point the loop above left free, which is index 2, for the protein that matches the
    // dock.
    for (size_t point = 0; point < taken.size(); ++point) {
        if (!taken[point]) {
            CreateNewDockPair(proteinPositions[point]);
            break;
        }
    }
}

Protein* GameManager::spawnProtein(int templateIndex, int charge, Vec3 position) {
    // The index must be valid for `proteins`. A failed spawn gives null, and nothing is added to
    // the list.
    GameObject* object = spawn(proteins[static_cast<size_t>(templateIndex)], position, 0.0f);
    Protein* protein = object ? object->getComponent<Protein>() : nullptr;
    if (!protein) {
        if (object) {
            logError("MODES: [GameManager] protein template '" +
                     proteins[static_cast<size_t>(templateIndex)].path + "' has no Protein at its root");
        }
        return nullptr;
    }
    // Charge is 0 or 1, so multiplying by 3 keeps IDs of different templates apart: template 2
    // with charge 1 gives 7, template 1 gives 3 or 4.
    protein->ID = 3 * templateIndex + charge;
    proteinList.emplace_back(protein);
    return protein;
}

void GameManager::CreateRandomProtein(Vec3 position) {
    // The last template is never drawn: the index runs from 0 to count - 2.
    const int a = engine().random().range(0, static_cast<int>(proteins.size()) - 1);
    const int c = engine().random().range(0, 2);
    spawnProtein(a, c, position);
}

// One template index and one charge serve both protein and dock, which is what makes them a pair.
// The random proteins draw from the same ranges, so one of them may carry the same ID too.
void GameManager::CreateNewDockPair(Vec3 position) {
    const int a = engine().random().range(0, static_cast<int>(proteins.size()) - 1);
    const int c = engine().random().range(0, 2);
    Protein* protein = spawnProtein(a, c, position);
    GameObject* dockObject = spawn(proteinDocks[static_cast<size_t>(a)], dockPosition, 0.0f);
    if (!dockObject) {
        return;
    }
    // Stored before the ProteinDock check, so a dock with a faulty template is still removed when
    // the set ends.
    currentDock = Ref<GameObject>(dockObject);
    // The dock logic and its animator sit on the first child; the root only carries the position.
    Transform* first = dockObject->transform().child(0);
    ProteinDock* dock = first ? first->gameObject().getComponent<ProteinDock>() : nullptr;
    if (!dock) {
        logError("MODES: [GameManager] dock template '" + proteinDocks[static_cast<size_t>(a)].path +
                 "' has no ProteinDock on its first child; this set cannot dock");
        return;
    }
    if (UIManager* names = UImanag.get()) {
        names->UpdateProteinDockText(dock->name);
        names->UpdateProteinText("");
    }
    dock->ID = 3 * a + c;
    if (protein) {
        protein->ID = dock->ID;
    }
    if (Animator* animator = first->gameObject().getComponent<Animator>()) {
        animator->play("CreateProteinDock");
    }
}

void GameManager::RemoveUndockedProteins() {
    for (const Ref<Protein>& ref : proteinList) {
        Protein* protein = ref.get();
        // Entries are not erased when a protein is destroyed, so empty handles are expected here.
        if (!protein) {
            continue;
        }
        // Logs whether the protein is about to be discarded: "True" for one that is not docking.
        logInfo(protein->isDocking ? "False" : "True");
        if (!protein->isDocking) {
            protein->DiscardProtein();
        }
    }
}

void GameManager::DisableInvisibleColliders() { setBarriersEnabled(false); }

void GameManager::setBarriersEnabled(bool enabled) {
    for (const Ref<Collider2D>& barrier : {InvisibleBarrier1, InvisibleBarrier2}) {
        // Either barrier may be unassigned; it is then skipped.
        if (Collider2D* c = barrier.get()) {
            c->setEnabled(enabled);
        }
    }
}

void GameManager::SetEnded() {
    // Only the first call for a set counts; later calls do nothing until a new set opens.
    if (m_setOpen) {
        m_setOpen = false;
        ++setsEnded;
    }
}

void GameManager::ProteinLeftScreen(Protein& protein) {
    // Marked before the scan below, which goes by this flag and so does not count the leaving
    // protein as still in play.
    protein.eliminated = true;
    engine().destroy(&protein.gameObject());
    // Once the set is closed, a late protein is just destroyed; going on would start an extra set.
    if (!m_setOpen) {
        return;
    }
    for (const Ref<Protein>& ref : proteinList) {
        // With three proteins in play, the first two to leave return here and the third lets the
        // set end.
        if (const Protein* p = ref.get(); p && !p->eliminated) {
            return;
        }
    }
    // Nothing of the set is left to dock: the dock goes and the next set starts.
    SetEnded();
    // The set is closed before the new routine starts, because that routine opens `m_setOpen`
    // again and clears `currentDock`.
    if (GameObject* dockObject = currentDock.get()) {
        if (Transform* first = dockObject->transform().child(0)) {
            if (Animator* animator = first->gameObject().getComponent<Animator>()) {
                animator->play("DeleteProteinDock");
            }
        }
        // The delay leaves the delete animation time to show, and equals the wait before the next
        // set's objects are spawned.
        engine().destroy(dockObject, kSpawnDelay);
    }
    if (UIManager* names = UImanag.get()) {
        names->UpdateProteinText("");
    }
    startRoutine(CreateProteinsAndDocks());
}

} // namespace qv::modes
