/*
 * Builds a round: copies the level's templates, waits, spawns one key per position and a single
 * dock matching one of them, then starts the dock's rise, the clock and the telemetry record. A
 * round begins directly at start, after a tutorial, or on request, each time through the same
 * routine. The key and dock template lists run in parallel, so an index must mean the same pair in
 * both, and entries are removed from both together. Spawned keys are remembered, so that those
 * left undocked can be sent away later.
 */
#include "puzzle/round/spawn_manager.h"

#include "platform/core/log.h"
#include "platform/data/scene_loader.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "puzzle/hud/count_down.h"
#include "puzzle/round/check_point.h"
#include "puzzle/round/check_to_point.h"
#include "puzzle/round/dock_to_start_position.h"
#include "puzzle/round/enemy_spawner.h"
#include "puzzle/round/gravity_tag.h"
#include "puzzle/round/mover.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/session/game_manager_puzzle.h"
#include "puzzle/session/level_manager_puzzle.h"
#include "telemetry/collect_data.h"

#include <string>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(SpawnManager);

void SpawnManager::reflect(ComponentBuilder<SpawnManager>& b) {
    b.field("TimeDelayBeforeSpawning", &SpawnManager::TimeDelayBeforeSpawning)
        .field("timeDelayAfterSessionEnded", &SpawnManager::timeDelayAfterSessionEnded)
        .field("timeDelayFor3DRevealing", &SpawnManager::timeDelayFor3DRevealing)
        .field("timeDelayFor3Danimation", &SpawnManager::timeDelayFor3Danimation)
        .field("AllowRandomRotation", &SpawnManager::AllowRandomRotation)
        .field("playTutorial", &SpawnManager::playTutorial)
        .field("tutorialType", &SpawnManager::tutorialType)
        .field("DragTutorial", &SpawnManager::DragTutorial)
        .field("RotateTutorial", &SpawnManager::RotateTutorial)
        .field("ChargesTutorial", &SpawnManager::ChargesTutorial)
        .field("timeForTutorial", &SpawnManager::timeForTutorial)
        .field("Leftbarrier", &SpawnManager::Leftbarrier)
        .field("RightBarrier", &SpawnManager::RightBarrier)
        .op("StopTutorialRoutine", &SpawnManager::StopTutorialRoutine)
        .op("RespawnGameLevel", &SpawnManager::RespawnGameLevel)
        .op("RemoveUndockedProteinsKeys", &SpawnManager::RemoveUndockedProteinsKeys);
}

void SpawnManager::onStart() {
    setBarriersActive(true);
    Engine& e = engine();
    // The collaborators are searched for once, here. The references are tested again at each use,
    // since a scene may lack them or they may be destroyed later.
    levelManagerPuzzle = Ref<LevelManagerPuzzle>(e.findObjectOfType<LevelManagerPuzzle>());
    dockToStartPosition = Ref<DockToStartPosition>(e.findObjectOfType<DockToStartPosition>());
    countDown = Ref<CountDown>(e.findObjectOfType<CountDown>());
    collectData = Ref<Component>(e.findObjectOfType<telemetry::CollectData>());
    enemySpawner = Ref<EnemySpawner>(e.findObjectOfType<EnemySpawner>());
    if (playTutorial) {
        // A tutorial still waiting is stopped first; otherwise both routines would end by building
        // a round.
        if (TutorialUp.valid()) {
            stopRoutine(TutorialUp);
        }
        TutorialUp = startRoutine(PlayTutorialOnceAndSpawn());
    } else {
        startRoutine(CreateProteinsKeysAndDocks());
    }
}

Routine SpawnManager::PlayTutorialOnceAndSpawn() {
    GameObject* overlay = nullptr;
    // Kept apart from `overlay`, so that a due tutorial with no overlay object still takes its
    // waiting time.
    bool due = false;
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("SpawnManager")) {
        // A tutorial is due only while its own counter is at most 0. The counter call comes before
        // the wait, so a tutorial cut short has already been registered.
        if (tutorialType == TutorialType::drag && session->TimeTutorialPlayedDrag <= 0) {
            due = true;
            overlay = DragTutorial.get();
            session->IncreaseTimeTutorialPlayedDrag();
        } else if (tutorialType == TutorialType::rotate && session->TimeTutorialPlayedRotate <= 0) {
            due = true;
            overlay = RotateTutorial.get();
            session->IncreaseTimeTutorialPlayedRotate();
        } else if (tutorialType == TutorialType::charges && session->TimeTutorialPlayedcharges <= 0) {
            due = true;
            overlay = ChargesTutorial.get();
            session->IncreaseTimeTutorialPlayedCharges();
        }
    }
    if (due) {
        if (overlay) {
            overlay->setActive(true);
        } else {
            logWarning("PUZZLE: [SpawnManager] the due tutorial overlay is not set; waiting timeForTutorial "
                       "without it");
        }
        co_await wait(timeForTutorial);
    }
    hideTutorials();
    // The handle is dropped before the round starts, so a later `StopTutorialRoutine` does not try
    // to stop this routine.
    TutorialUp = {};
    startRoutine(CreateProteinsKeysAndDocks());
}

Routine SpawnManager::CreateProteinsKeysAndDocks() {
    if (EnemySpawner* obstacles = enemySpawner.get()) {
        obstacles->DestroyAllEnemies();
        obstacles->StartSpawningEnemy();
    }
    // `RemoveUndockedProteinsKeys` switched the barriers off at the end of a previous round, so
    // they are restored for the new one.
    setBarriersActive(true);
    LevelManagerPuzzle* level = levelManagerPuzzle.get();
    if (!level) {
        logError("PUZZLE: [SpawnManager] no LevelManagerPuzzle in the scene; no round can be built");
        co_return;
    }
    level->DisableTouchInput();
    level->PlayFadeInAnimationForSceneReloaded();
    // Both calls append to the working lists, which is why the lists are emptied once a round has
    // been spawned or refused.
    PopulateProteinsKeysListToSpawn();
    PopulateProteinsDocksListToSpawn();
    // Only the references are dropped; this does not destroy keys of an earlier round.
    proteinPuzzleScriptComponentsListSpawned.clear();
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("SpawnManager")) {
        session->ResetScoreDockingToZero();
        session->ResetAttempts();
    }

    co_await wait(TimeDelayBeforeSpawning);

    // Fetched again because the level object may be destroyed during the wait, which would leave
    // the earlier pointer dangling.
    level = levelManagerPuzzle.get();
    if (!level) {
        co_return;
    }
    // Comes before the template check, so touch input returns even when the round is refused.
    level->EnableTouchInput();
    const int positions = static_cast<int>(level->proteinPositions.size());
    // Spare templates are allowed: 5 keys and 5 docks serve 3 positions, with 2 pairs left over. 2
    // pairs for 3 positions, or 5 keys with 4 docks, refuse the round.
    if (positions == 0 || proteinsKeysListTOSpawn.size() < level->proteinPositions.size() ||
        proteinsKeysListTOSpawn.size() != proteinsDocksListTOSpawn.size()) {
        logError("PUZZLE: [SpawnManager] the level has " + std::to_string(proteinsKeysListTOSpawn.size()) +
                 " key and " + std::to_string(proteinsDocksListTOSpawn.size()) + " dock templates for " +
                 std::to_string(positions) +
                 " key positions; a round needs one key template per position and a dock for each");
        proteinsKeysListTOSpawn.clear();
        proteinsDocksListTOSpawn.clear();
        co_return;
    }
    // The upper bound is treated as exclusive: 3 positions give 0, 1 or 2, so one pass of the
    // loop, and no other, asks for a dock.
    const int match = engine().random().range(0, positions);
    // The loop works on a copy, so the positions stay fixed whatever happens to the level while
    // objects are spawned.
    const std::vector<Vec3> keyPositions = level->proteinPositions;
    for (int i = 0; i < positions; ++i) {
        SpawnProteinsKeysAndSingleDockMatch(keyPositions[static_cast<size_t>(i)], i == match);
    }
    proteinsKeysListTOSpawn.clear();
    proteinsDocksListTOSpawn.clear();
    ++m_roundsSpawned;
    // Runs after the whole loop, because the dock may be spawned on any of its passes.
    MoveDockUpInPlace();
    if (CountDown* clock = countDown.get()) {
        clock->ResetTimer();
    } else {
        logError("PUZZLE: [SpawnManager] no CountDown in the scene; this round has no time limit");
    }
    // Last, because the record reads the keys and the dock that were just spawned.
    CollectDataFromHere();
}

// A stopped tutorial does not get past its wait, so hiding the overlays and starting the round
// have to be repeated here.
void SpawnManager::StopTutorialRoutine() {
    if (TutorialUp.valid()) {
        stopRoutine(TutorialUp);
        TutorialUp = {};
    }
    hideTutorials();
    startRoutine(CreateProteinsKeysAndDocks());
}

void SpawnManager::RespawnGameLevel() { startRoutine(CreateProteinsKeysAndDocks()); }

void SpawnManager::RemoveUndockedProteinsKeys() {
    // The barriers are off while the keys leave sideways, and stay off until the next round is
    // built.
    setBarriersActive(false);
    for (const Ref<ProteinPuzzle>& ref : proteinPuzzleScriptComponentsListSpawned) {
        // Keys destroyed in the meantime give a null reference and are skipped; a docked key stays
        // in place.
        if (ProteinPuzzle* key = ref.get(); key && !key->docked) {
            key->DiscardProtein();
        }
    }
}

// Draws a random template pair without replacement, so a list entry is used at most once per
// round.
void SpawnManager::SpawnProteinsKeysAndSingleDockMatch(Vec3 position, bool createMatch) {
    if (proteinsKeysListTOSpawn.empty() ||
        proteinsDocksListTOSpawn.size() != proteinsKeysListTOSpawn.size()) {
        logError("PUZZLE: [SpawnManager] no key template left to spawn at this position");
        return;
    }
    const int count = static_cast<int>(proteinsKeysListTOSpawn.size());
    const auto k = static_cast<size_t>(engine().random().range(0, count));
    // Copied by value, since the erasures below would invalidate references into the lists.
    const TemplateRef keyTemplate = proteinsKeysListTOSpawn[k];
    const TemplateRef dockTemplate = proteinsDocksListTOSpawn[k];
    proteinsKeysListTOSpawn.erase(proteinsKeysListTOSpawn.begin() + static_cast<std::ptrdiff_t>(k));
    // The dock entry goes even when no dock is wanted. With 4 pairs and k = 2, entry 3 moves to 2
    // in both lists, and the pairs stay aligned.
    proteinsDocksListTOSpawn.erase(proteinsDocksListTOSpawn.begin() + static_cast<std::ptrdiff_t>(k));

    float rotation = 0.0f;
    // Only the key gets the random angle; the dock is spawned unrotated.
    if (AllowRandomRotation) {
        rotation = static_cast<float>(rotationValues[static_cast<size_t>(
            engine().random().range(0, static_cast<int>(rotationValues.size())))]);
    }
    GameObject* key = spawn(keyTemplate, position, rotation);
    if (createMatch) {
        const LevelManagerPuzzle* level = levelManagerPuzzle.get();
        GameObject* dock = spawn(dockTemplate, level ? level->dockSpawnPosition : Vec3{}, 0.0f);
        m_spawnedDock = Ref<GameObject>(dock);
        if (dock && dock->transform().childCount() == 0) {
            logError("PUZZLE: [SpawnManager] dock template '" + dockTemplate.path +
                     "' has no child carrying the dock; this round cannot be docked");
        }
    }
    // Tested after the dock branch, so a key that failed to spawn does not prevent the dock from
    // appearing.
    if (!key) {
        return;
    }
    // The list filled here feeds both the discarding and the telemetry, so a key without this
    // component is missing from both.
    if (ProteinPuzzle* protein = key->getComponent<ProteinPuzzle>()) {
        proteinPuzzleScriptComponentsListSpawned.emplace_back(protein);
    } else {
        logError("PUZZLE: [SpawnManager] key template '" + keyTemplate.path +
                 "' has no ProteinPuzzle at its root; it will not leave after a dock");
    }
}

// The level's own lists are only read. Spawning erases from the copies, so the next round can be
// filled from the same templates.
void SpawnManager::PopulateProteinsKeysListToSpawn() {
    if (const LevelManagerPuzzle* level = levelManagerPuzzle.get()) {
        proteinsKeysListTOSpawn.insert(proteinsKeysListTOSpawn.end(), level->proteinsKeysListTOSpawn.begin(),
                                       level->proteinsKeysListTOSpawn.end());
    }
}

void SpawnManager::PopulateProteinsDocksListToSpawn() {
    if (const LevelManagerPuzzle* level = levelManagerPuzzle.get()) {
        proteinsDocksListTOSpawn.insert(proteinsDocksListTOSpawn.end(),
                                        level->proteinsDocksListTOSpawn.begin(),
                                        level->proteinsDocksListTOSpawn.end());
    }
}

void SpawnManager::MoveDockUpInPlace() {
    if (DockToStartPosition* rise = dockToStartPosition.get()) {
        rise->PositionDockToStartPosition();
    } else {
        logError(
            "PUZZLE: [SpawnManager] no DockToStartPosition in the scene; the dock stays where it spawned");
    }
}

void SpawnManager::CollectDataFromHere() {
    // The reference is stored as a plain `Component` and cast back here. A null pointer casts to
    // null, so an absent recorder and one of another type end the same way.
    auto* recorder = dynamic_cast<telemetry::CollectData*>(collectData.get());
    if (!recorder) {
        logInfo(
            " I am missing the collect data script here? but this might be correct if not spawning level");
        return;
    }
    telemetry::RoundStart round;
    for (const Ref<ProteinPuzzle>& ref : proteinPuzzleScriptComponentsListSpawned) {
        ProteinPuzzle* key = ref.get();
        if (!key) {
            continue;
        }
        telemetry::RoundKey entry;
        // A key without a marker is still recorded, with the ID its entry was created with.
        if (CheckToPoint* marker = key->gameObject().getComponentInChildren<CheckToPoint>(true)) {
            entry.proteinKeyMatchingID = marker->proteinKeyMatchingID;
        }
        entry.worldPositionX = key->transform().position().x;
        entry.localRotationZ = key->transform().localRotation();
        round.keys.push_back(entry);
    }
    // The dock entry is filled only when both the dock and its sensor are found; the round is
    // reported either way.
    if (GameObject* dock = m_spawnedDock.get()) {
        if (CheckPoint* sensor = dock->getComponentInChildren<CheckPoint>(true)) {
            round.dock = telemetry::RoundDock{sensor->proteinDockMatchingID};
        }
    }
    round.moverExists = engine().findObjectOfType<Mover>() != nullptr;
    round.gravityExists = engine().findObjectOfType<GravityTag>() != nullptr;
    recorder->StartRound(round);
}

void SpawnManager::setBarriersActive(bool active) {
    // The braces copy the references, not the objects, and an unset barrier is passed over.
    for (const Ref<GameObject>& barrier : {Leftbarrier, RightBarrier}) {
        if (GameObject* object = barrier.get()) {
            object->setActive(active);
        }
    }
}

void SpawnManager::hideTutorials() {
    // All three overlays are hidden, whichever was shown, so callers need not know which tutorial
    // ran.
    for (const Ref<GameObject>& overlay : {DragTutorial, RotateTutorial, ChargesTutorial}) {
        if (GameObject* object = overlay.get()) {
            object->setActive(false);
        }
    }
}

} // namespace qv::puzzle
