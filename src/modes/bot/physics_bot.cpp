/*
 * Plays docking sets by watching the GameManager and moving proteins with injected touches. Each
 * round waits for a new set, picks a protein, turns and drags it, then waits for the set to end.
 * The outcome is not observed directly: the manager's counters are copied before the move and
 * compared afterwards. Objects can vanish whenever the coroutine yields, so pointers are fetched
 * again or held through Ref across waits.
 */
#include "modes/bot/physics_bot.h"

#include "modes/physics/game_manager.h"
#include "modes/physics/protein.h"
#include "modes/physics/protein_dock.h"
#include "platform/input/input_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::modes {

namespace {
// World units the finger travels per frame while dragging.
constexpr float kPhysicsBotDragStep = 0.25f;

bool isOnScreen(Engine& engine, Vec2 world) {
    const InputService* in = engine.service<InputService>();
    if (!in) {
        return false;
    }
    const Vec2 s = in->worldToScreen(world);
    return s.x > 0.0f && s.y > 0.0f && s.x < static_cast<float>(in->screenWidth()) &&
           s.y < static_cast<float>(in->screenHeight());
}
} // namespace

std::string PhysicsBot::summaryLine() const {
    return "sets=" + std::to_string(m_sets) + " docked=" + std::to_string(m_docked) +
           " repelled=" + std::to_string(m_repelled) + " scene=" + engine().activeSceneName();
}

Routine PhysicsBot::play() {
    co_await enterScene("DriftButton", "DriftDocking");
    int handled = 0;
    while (true) {
        // A set is ready when its three proteins and its dock are there and on screen.
        auto ready = [this, handled] {
            const GameManager* gm = engine().findObjectOfType<GameManager>();
            // `handled` holds the last set number played, so a set still on screen after its round
            // is not taken twice.
            if (!gm || gm->setsStarted <= handled || !gm->currentDock || gm->proteinList.size() < 3) {
                return false;
            }
            for (const Ref<Protein>& p : gm->proteinList) {
                if (!p || !isOnScreen(engine(), p->transform().position().xy())) {
                    return false;
                }
            }
            return true;
        };
        co_await until(ready);
        GameManager* gm = engine().findObjectOfType<GameManager>();
        handled = gm->setsStarted;
        // These copies must be taken before any touch, since the result is read from which counter
        // has grown.
        const int endedBefore = gm->setsEnded;
        const int correctBefore = gm->docksCorrect;
        const int turnBefore = gm->docksWrongTurn;
        const int repelledBefore = gm->repelled;
        Ref<GameObject> dockObject = gm->currentDock;
        Transform* first = dockObject->transform().child(0);
        const ProteinDock* dock = first ? first->gameObject().getComponent<ProteinDock>() : nullptr;
        // `handled` has already advanced, so a set without a usable dock is skipped and the next
        // round waits for a later one.
        if (!dock) {
            co_await nextFrame();
            continue;
        }
        // In bump mode sets 2, 4, 6 and so on get a wrong protein; odd sets are played correctly.
        const bool bump = m_options.bump && handled % 2 == 0;
        Ref<Protein> chosen;
        for (const Ref<Protein>& p : gm->proteinList) {
            // The comparison with `bump` flips the test: normally the first protein with the
            // dock's ID is taken, in bump mode the first one with a different ID.
            if (p && ((p->ID == dock->ID) != bump) && !chosen) {
                chosen = p;
            }
        }
        const std::string dockName = dock->name;
        const int dockRotation = dock->rotation;
        std::string proteinName = "none";
        if (Protein* p = chosen.get()) {
            proteinName = p->name;
            if (!bump) {
                // Adding 4 before the remainder keeps the count from going negative: dock 1 and
                // protein 3 give (1 - 3 + 4) % 4 = 2 taps.
                co_await turn(chosen, (dockRotation - p->rotation + 4) % 4);
            }
            co_await dragIntoDock(chosen, dockObject);
        }
        auto ended = [this, endedBefore] {
            const GameManager* g = engine().findObjectOfType<GameManager>();
            // A missing manager also ends the wait; otherwise a scene change would leave the bot
            // waiting here for good.
            return !g || g->setsEnded > endedBefore;
        };
        co_await until(ended);
        gm = engine().findObjectOfType<GameManager>();
        if (!gm) {
            co_return;
        }
        ++m_sets;
        std::string result = "missed";
        // The order decides when several counters have grown: a correct dock wins over a repel,
        // and a repel over a wrong turn.
        if (gm->docksCorrect > correctBefore) {
            result = "docked";
            ++m_docked;
        } else if (gm->repelled > repelledBefore) {
            result = "repelled";
            ++m_repelled;
        } else if (gm->docksWrongTurn > turnBefore) {
            result = "wrong_turn";
        }
        emit("set " + std::to_string(m_sets) + " dock=" + dockName + " protein=" + proteinName +
             " result=" + result);
    }
}

Routine PhysicsBot::turn(Ref<Protein> protein, int taps) {
    for (int i = 0; i < taps; ++i) {
        // Frames pass between taps, so the protein is resolved again each time and its current
        // position is tapped.
        Protein* p = protein.get();
        if (!p) {
            co_return;
        }
        co_await tapWorld(p->transform().position().xy());
        co_await waitFrames(2);
    }
}

Routine PhysicsBot::dragIntoDock(Ref<Protein> protein, Ref<GameObject> dock) {
    Protein* p = protein.get();
    const GameObject* d = dock.get();
    if (!p || !d) {
        co_return;
    }
    Vec2 finger = p->transform().position().xy();
    // The drag aims 2.2 units above the dock object's origin, not at the origin itself.
    const Vec2 target = d->transform().position().xy() + Vec2{0.0f, 2.2f};
    const int64_t id = fingerDown(finger);
    co_await nextFrame();
    // The step limit bounds the drag: 600 steps of 0.25 cover at most 150 units.
    for (int step = 0; step < 600; ++step) {
        const Protein* held = protein.get();
        if (!held || held->isDocking || held->eliminated) {
            break;
        }
        const Vec2 delta = target - finger;
        const float length = delta.length();
        // From 1 unit away the delta is scaled by 0.25. Within one step the finger lands on the
        // target, which also avoids dividing by a zero length.
        finger = length > kPhysicsBotDragStep ? finger + delta * (kPhysicsBotDragStep / length) : target;
        fingerMove(id, finger);
        co_await nextFrame();
    }
    // Reached from every way out of the loop, so the touch is not left pressed.
    fingerUp(id, finger);
    co_await nextFrame();
}

} // namespace qv::modes
