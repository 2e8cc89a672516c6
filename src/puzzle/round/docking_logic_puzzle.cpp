/*
 * Counts matching charge contacts into a percentage and, once the right key completes it, plays
 * out the end of the round. Contacts arrive through HandleTriggerCollisionEnter and
 * HandleTriggerExit; the completing one sets m_docking, which closes both handlers, and starts
 * PerformCorrectDock. That routine stops the round and records it at once, then waits between the
 * reveal steps, while update watches for a tap that raises m_hurry to cut those waits.
 * Collaborators are handles filled in onStart and tested before use, since one may be absent or
 * already destroyed.
 */
#include "puzzle/round/docking_logic_puzzle.h"

#include "platform/core/log.h"
#include "platform/input/selectable.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/render/particle_system.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "puzzle/hud/count_down.h"
#include "puzzle/round/dock_trigger.h"
#include "puzzle/round/enemy_spawner.h"
#include "puzzle/round/hint_on_dock_3d_animation.h"
#include "puzzle/round/keys_sound.h"
#include "puzzle/round/make_darker_sprite.h"
#include "puzzle/round/mover.h"
#include "puzzle/round/point_score_logic.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/protein_trigger.h"
#include "puzzle/round/spawn_manager.h"
#include "puzzle/round/win_controller_effect.h"
#include "puzzle/session/game_manager_puzzle.h"
#include "puzzle/session/level_manager_puzzle.h"
#include "puzzle/session/tap_to_skip.h"
#include "telemetry/collect_data.h"
#include "telemetry/db_manager.h"

#include <algorithm>
#include <string>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(DockingLogicPuzzle);

namespace {

/// Seconds between the end of the win burst and the flat pieces turning transparent.
constexpr float kBurstToTransparent = 0.1f;

float clampPercentage(float value) { return std::clamp(value, 0.0f, 100.0f); }

} // namespace

void DockingLogicPuzzle::reflect(ComponentBuilder<DockingLogicPuzzle>& b) {
    b.field("CheckPointSnap", &DockingLogicPuzzle::CheckPointSnap)
        .field("dockCharges", &DockingLogicPuzzle::dockCharges)
        .field("Play3Danimation", &DockingLogicPuzzle::Play3Danimation)
        .field("SpeedPerfectDockAnim", &DockingLogicPuzzle::SpeedPerfectDockAnim)
        .field("hurryAfter", &DockingLogicPuzzle::hurryAfter);
}

void DockingLogicPuzzle::onStart() {
    InsideTheCorrectMatchingKeyDockPair = false;
    Engine& e = engine();
    spawnManager = e.findObjectOfType<SpawnManager>();
    pointScoreLogic = e.findObjectOfType<PointScoreLogic>();
    levelManagerPuzzle = e.findObjectOfType<LevelManagerPuzzle>();
    countDown = e.findObjectOfType<CountDown>();
    enemySpawner = e.findObjectOfType<EnemySpawner>();
    winControllerEffect = getComponent<WinControllerEffect>();
    hintOnDock3Danimation = getComponent<HintOnDock3Danimation>();
    if (GameObject* tagged = e.findWithTag("ParticleSystem")) {
        dockParticles = tagged->getComponent<ParticleSystem>();
    }

    // What a level needs for its correct-dock sequence, said once when the dock appears rather
    // than by a sequence that silently skips its steps.
    std::string missing;
    // Joins the missing names with commas, so a level lacking two of them logs "SpawnManager,
    // CountDown" in one warning. The obstacle spawner and the 3D reveal are optional and so are
    // not listed.
    const auto need = [&missing](bool present, const char* what) {
        if (!present) {
            missing += missing.empty() ? what : std::string(", ") + what;
        }
    };
    need(static_cast<bool>(spawnManager), "SpawnManager");
    need(static_cast<bool>(pointScoreLogic), "PointScoreLogic");
    need(static_cast<bool>(levelManagerPuzzle), "LevelManagerPuzzle");
    need(static_cast<bool>(countDown), "CountDown");
    need(static_cast<bool>(winControllerEffect), "WinControllerEffect on the dock");
    need(static_cast<bool>(CheckPointSnap), "CheckPointSnap");
    need(!dockCharges.empty(), "dockCharges");
    if (!missing.empty()) {
        logWarning("DockingLogicPuzzle: [" + gameObject().name() + "] missing " + missing +
                   "; the correct-dock sequence skips what needs them");
    }
}

int DockingLogicPuzzle::sharePerSite() const {
    const int sites = static_cast<int>(dockCharges.size());
    // Whole-number division drops the remainder: 4 sites give 25 each and reach 100, while 3 sites
    // give 33 each and reach 99, which still passes the 99 test in HandleTriggerCollisionEnter.
    return sites > 0 ? 100 / sites : 0;
}

bool DockingLogicPuzzle::chargeMatches(const Collider2D& other, const DockTrigger& trigger) const {
    const ProteinTrigger* point = other.gameObject().getComponent<ProteinTrigger>();
    // The id is authored data, so it is checked against the list before it is used as an index. A
    // collider without a ProteinTrigger never matches.
    if (!point || trigger.id < 0 || trigger.id >= static_cast<int>(dockCharges.size())) {
        return false;
    }
    return point->charge == dockCharges[static_cast<size_t>(trigger.id)];
}

void DockingLogicPuzzle::HandleTriggerCollisionEnter(Collider2D& other, DockTrigger& trigger) {
    // While the sequence runs the percentage stays at 100: keys leaving past the dock must not
    // dock a second time.
    if (m_docking || !chargeMatches(other, trigger)) {
        return;
    }
    keys::playSound("ChargesDockSound");
    DockingScorePercentage = clampPercentage(DockingScorePercentage + static_cast<float>(sharePerSite()));
    // This test runs only when a matching charge enters, so the sensor's flag must already be true
    // when the completing contact arrives.
    if (DockingScorePercentage >= 99.0f && InsideTheCorrectMatchingKeyDockPair) {
        // The ProteinTrigger is known to exist here, because chargeMatches has just found it on
        // the same object.
        ProteinPuzzle* key = other.gameObject().getComponent<ProteinTrigger>()->key();
        if (!key) {
            logError("DockingLogicPuzzle: [" + other.gameObject().name() +
                     "] a charge point must sit three levels below its key's ProteinPuzzle; no dock");
            DockingScorePercentage = 90.0f;
        } else {
            GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("DockingLogicPuzzle");
            if (session) {
                const Vec3 at = transform().position();
                session->CommunicateDockedPositionToSpawnPoints(Vec2{at.x, at.y});
            }
            DockingScorePercentage = 100.0f;
            // Set before the routine starts, because its first step runs inside this call and
            // moves keys about; contacts that causes must already be ignored.
            m_docking = true;
            startRoutine(PerformCorrectDock(Ref<ProteinPuzzle>(key)));
        }
    } else if (DockingScorePercentage >= 99.0f) {
        // 90 lies below the docking threshold, and because it is not 100, keys that leave still
        // lower the percentage.
        DockingScorePercentage = 90.0f;
    }
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("DockingLogicPuzzle")) {
        session->UpdateScoreDockingGamePlay(DockingScorePercentage);
    }
}

void DockingLogicPuzzle::HandleTriggerExit(Collider2D& other, DockTrigger& trigger) {
    if (DockingScorePercentage == 100.0f || m_docking || !chargeMatches(other, trigger)) {
        return;
    }
    DockingScorePercentage = clampPercentage(DockingScorePercentage - static_cast<float>(sharePerSite()));
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("DockingLogicPuzzle")) {
        session->UpdateScoreDockingGamePlay(DockingScorePercentage);
    }
}

// The key is passed as a handle because the routine outlives this frame: a raw pointer could
// dangle after a wait, whereas the handle is resolved again before each use.
Routine DockingLogicPuzzle::PerformCorrectDock(Ref<ProteinPuzzle> key) {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("DockingLogicPuzzle");
    // The dock sits inside the instance of its dock template (on a moving level, under the mover).
    // Taken now: the next round's spawn replaces the spawner's note of it.
    Ref<GameObject> roundInstance;
    if (const SpawnManager* spawner = spawnManager.get()) {
        // Climbs from the dock to the scene root looking for the spawner's instance. If none
        // matches, roundInstance stays empty and the last step falls back to the dock object.
        for (Transform* t = &transform(); t; t = t->parent()) {
            if (&t->gameObject() == spawner->spawnedDock().get()) {
                roundInstance = Ref<GameObject>(&t->gameObject());
            }
        }
    }

    // --- First step, at once -----------------------------------------------------------------
    if (EnemySpawner* obstacles = enemySpawner.get()) {
        obstacles->stop = true;
    }
    if (CountDown* clock = countDown.get()) {
        clock->StopTimer();
    }
    if (session) {
        // Raised first, so that the list receives the number including this attempt.
        session->Attempts += 1;
        session->PopulateListOfAttempts(session->Attempts);
        session->UpdateRoundsCompleted();
    }
    if (ProteinPuzzle* k = key.get()) {
        // The mark must be in place before the removal of undocked keys below, which is meant to
        // spare this one.
        k->docked = true;
    }
    if (SpawnManager* spawner = spawnManager.get()) {
        spawner->RemoveUndockedProteinsKeys();
    }
    // The handlers above may have changed the scene; the key is looked up again.
    if (ProteinPuzzle* k = key.get()) {
        if (Selectable* selectable = k->getComponent<Selectable>()) {
            dockedKeySelectable = selectable;
            selectable->setEnabled(false);
        }
        if (GameObject* snap = CheckPointSnap.get()) {
            // Parenting comes before the glide because the glide works in local space: its zero
            // target is the snap point itself only once the key is a child of it.
            k->transform().setParent(&snap->transform(), true);
            startRoutine(MoveAtSpeedRoutine(key, Vec3{}, SpeedPerfectDockAnim));
        }
        Rigidbody2D* body = k->rBody ? k->rBody.get() : k->getComponent<Rigidbody2D>();
        if (body) {
            body->setVelocity(Vec2{});
            body->setSimulated(false);
        }
    }
    if (PointScoreLogic* points = pointScoreLogic.get()) {
        points->CalculateScorePlayer();
    }
    if (const LevelManagerPuzzle* level = levelManagerPuzzle.get();
        level && level->PlayAnimationExplosionQuillo) {
        if (ParticleSystem* burst = dockParticles.get()) {
            burst->transform().setPosition(transform().position());
            burst->play();
        }
    }
    if (WinControllerEffect* win = winControllerEffect.get()) {
        win->PlayCorrectDockParticleEffect();
    }
    if (ProteinPuzzle* k = key.get()) {
        if (MakeDarkerSprite* darker = k->getComponent<MakeDarkerSprite>()) {
            darker->DarkenSpriteColor();
        }
    }
    keys::playSound("WinningSound");
    // Comes after the attempt, round and score steps, since it copies the session's totals as they
    // stand now, and before the upload is requested, so that this round's record exists by then.
    recordDockedRound();
    if (telemetry::DBManager* uploader = telemetry::DBManager::Instance()) {
        uploader->waitAndSend();
    } else {
        logInfo("TELEMETRY: [round] no DBManager is alive; this docked round is not queued");
    }
    if (Mover* mover = gameObject().getComponentInParent<Mover>()) {
        mover->StopMovingProteinDocking();
    }

    // The delays are copied into locals here, so the later waits don't depend on the spawner still
    // being alive. Without a spawner all three are 0.
    const SpawnManager* spawner = spawnManager.get();
    const float afterSession = spawner ? spawner->timeDelayAfterSessionEnded : 0.0f;
    const float revealing = spawner ? spawner->timeDelayFor3DRevealing : 0.0f;
    const float animation = spawner ? spawner->timeDelayFor3Danimation : 0.0f;
    co_await waitUnless(afterSession, m_hurry);

    if (Play3Danimation) {
        // --- The 3D reveal -------------------------------------------------------------------
        if (HintOnDock3Danimation* reveal = hintOnDock3Danimation.get()) {
            if (GameObject* snap = CheckPointSnap.get()) {
                reveal->Play3DanimationOnPerfectDock(snap->transform());
            }
        }
        // A tap shortens the waits only; the steps between them still run, so a hurried round
        // still ends its effect and clears its sprites.
        co_await waitUnless(revealing, m_hurry);

        if (WinControllerEffect* win = winControllerEffect.get()) {
            win->StopCorrectDockParticleEffect();
        }
        co_await waitUnless(kBurstToTransparent, m_hurry);

        keys::playSound("anim3dSound");
        for (SpriteRenderer* sprite : gameObject().getComponentsInChildren<SpriteRenderer>()) {
            sprite->setColor(Color::clear());
        }
        co_await waitUnless(animation, m_hurry);
    }

    // --- Last step ---------------------------------------------------------------------------
    if (HintOnDock3Danimation* reveal = hintOnDock3Danimation.get()) {
        // Sits outside the Play3Danimation branch, so it also runs for docks that skip the reveal.
        reveal->DestroyThe3DanimationObject();
    }
    if (SpawnManager* next = spawnManager.get()) {
        next->RespawnGameLevel();
    }
    // The whole template instance goes, with the key parked in it, so that nothing of the round
    // stays behind; without a spawner's instance around it, the dock object alone.
    GameObject* instance = roundInstance.get();
    // Kept for the very end, because this routine runs on the dock that is being destroyed.
    engine().destroy(instance ? instance : &gameObject());
}

void DockingLogicPuzzle::update() {
    if (!m_docking || m_tapTaken) {
        return;
    }
    // Read before this frame's time is added, so the frame that crosses the limit doesn't accept a
    // tap yet. With hurryAfter 0.6 and 0.59 s elapsed, a 0.02 s frame brings the total to 0.61,
    // and taps count from the next frame.
    const bool couldHurry = m_dockedFor >= hurryAfter;
    // Unscaled time keeps the limit in real seconds even if the game's time scale changes.
    m_dockedFor += engine().clock().unscaledDeltaTime();
    if (!couldHurry || !screenTappedThisFrame(engine())) {
        return;
    }
    m_tapTaken = true;
    // On the level's last round the level is already on its way to the next scene, which comes
    // before this sequence would open another round: that is what a tap hurries then.
    if (LevelManagerPuzzle* level = levelManagerPuzzle.get(); level && level->isLeavingScene()) {
        level->LeaveSceneNow();
        return;
    }
    m_hurry = true;
}

Routine DockingLogicPuzzle::MoveAtSpeedRoutine(Ref<ProteinPuzzle> key, Vec3 target, float speed) {
    // The handle is resolved again each frame, so the glide simply ends if the key is destroyed on
    // the way.
    while (ProteinPuzzle* k = key.get()) {
        Transform& t = k->transform();
        const Vec3 from = t.localPosition();
        const Vec3 toTarget = target - from;
        const float distance = toTarget.length();
        const float step = speed * engine().clock().deltaTime();
        // At speed 5 a 0.02 s frame gives a step of 0.1; from 0.5 away the key covers a fifth of
        // the remaining vector. A key already on target takes the other branch, which avoids
        // dividing by a zero distance.
        if (distance > step) {
            t.setLocalPosition(from + toTarget * (step / distance));
            co_await nextFrame();
        } else {
            t.setLocalPosition(target);
            co_return;
        }
    }
}

void DockingLogicPuzzle::recordDockedRound() {
    telemetry::CollectData* recorder = engine().findObjectOfType<telemetry::CollectData>();
    GameManagerPuzzle* session = GameManagerPuzzle::Instance();
    // Leaving here also skips the reset below, so the hint presses stay counted when no record
    // could be made.
    if (!recorder || !session) {
        return;
    }
    telemetry::SessionReadings readings;
    readings.TotalRoundsCompleted = session->TotalRoundsCompleted;
    readings.ScorePlayerTotal = session->ScorePlayerTotal;
    readings.Educational = session->Educational;
    readings.QuestionsType = session->QuestionsType;
    readings.NumberOfCorrectAnswers = session->NumberOfCorrectAnswers;
    readings.Attempts = session->Attempts;
    readings.HighScore = session->HighScore;
    readings.TimesHintsPressedByThePlayer = session->TimesHintsPressedByThePlayer;
    recorder->EndRoundDocked(readings);
    // The hint presses now belong to this round's record; the next record counts afresh.
    session->ResetTimesHintPressedByThePlayer();
}

} // namespace qv::puzzle
