// The hint panel (pressed twice, counted once; game time frozen until it is closed) and the 3D
// reveal of a correct dock, in a real level scene.

#include "round_flow_support.h"

#include "platform/anim/animator.h"
#include "platform/data/registry.h"
#include "platform/scene/game_object.h"
#include "puzzle/hud/count_down.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/hint_3d_dock_animation.h"
#include "puzzle/round/hint_3d_key_animation.h"
#include "puzzle/round/hint_info.h"
#include "puzzle/round/hint_on_dock_3d_animation.h"
#include "puzzle/round/hints_display.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/spawn_manager.h"

namespace qv::puzzle::test {
namespace {

class HintTest : public RoundFlowTest {
protected:
    /// Calls a bindable operation as the button bound to it does.
    static void press(Component& target, const char* operation) {
        const OperationInfo* op = target.type() ? target.type()->findOperation(operation) : nullptr;
        ASSERT_NE(op, nullptr) << operation;
        op->call(target, {});
    }
};

TEST_F(HintTest, PressedTwiceCountsOnceAndTimeStandsStillUntilTheCloseButton) {
    load("FlowLevel");
    playUntilRoundReady();
    HintsDisplay& display = the<HintsDisplay>();
    CountDown& clock = the<CountDown>();
    session().TimesHintsPressedByThePlayer = 0;

    press(display, "DisplayHintInfo");
    press(display, "DisplayHintInfo");
    EXPECT_EQ(session().TimesHintsPressedByThePlayer, 1) << "a second press while open is not counted";
    EXPECT_EQ(engine->clock().timeScale(), 0.0f);
    std::vector<GameObject*> open;
    for (GameObject* o : engine->activeScene().rootObjects()) {
        if (o->name() == "HintPanel") {
            open.push_back(o);
        }
    }
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front()->transform().position(), display.transform().position());

    // Frozen: the countdown, the keys and every timed wait.
    const float left = clock.timer;
    const double gameTime = engine->clock().timePrecise();
    const Vec3 key = rightKey().transform().position();
    seconds(3.0f);
    EXPECT_EQ(clock.timer, left);
    EXPECT_EQ(engine->clock().timePrecise(), gameTime);
    EXPECT_EQ(rightKey().transform().position(), key);

    // The panel's close button.
    Transform* close = open.front()->transform().find("Close");
    ASSERT_NE(close, nullptr);
    for (Component* c : close->gameObject().getComponents<Component>()) {
        if (c->typeName() == "DeleteButtonOnHint") {
            press(*c, "RunDeleteFromHintDisplay");
        }
    }
    EXPECT_EQ(engine->clock().timeScale(), 1.0f);
    seconds(1.0f);
    EXPECT_NEAR(clock.timer, left - 1.0f, 0.03f);
    EXPECT_EQ(engine->find("HintPanel"), nullptr);

    // Closing again, with nothing open, leaves the time scale alone.
    engine->clock().setTimeScale(0.5f);
    display.DeleteHintInfo();
    EXPECT_EQ(engine->clock().timeScale(), 0.5f);
    engine->clock().setTimeScale(1.0f);

    // Open again: a new press counts.
    press(display, "DisplayHintInfo");
    EXPECT_EQ(session().TimesHintsPressedByThePlayer, 2);
    display.DeleteHintInfo();
}

TEST_F(HintTest, WithoutTheLevelsHintTheButtonDoesNothing) {
    load("FlowLevel");
    playUntilRoundReady();
    engine->destroy(&the<HintInfo>());
    frames(1);
    press(the<HintsDisplay>(), "DisplayHintInfo");
    EXPECT_EQ(session().TimesHintsPressedByThePlayer, 0);
    EXPECT_EQ(engine->clock().timeScale(), 1.0f);
    EXPECT_EQ(engine->find("HintPanel"), nullptr);
}

TEST_F(HintTest, TheRevealStandsAtTheSnapPointSetsEveryTriggerAtOnceAndGoesBeforeTheNextRound) {
    load("FlowLevel");
    playUntilRoundReady();
    DockingLogicPuzzle& dock = the<DockingLogicPuzzle>();
    const Vec3 snap = dock.CheckPointSnap->transform().position();
    Ref<DockingLogicPuzzle> dockRef(&dock);
    dockRightKey();
    ASSERT_TRUE(runUntil([&] { return engine->find("Model3D") != nullptr; }, 2.0f));
    GameObject& model = *engine->find("Model3D");
    EXPECT_EQ(model.transform().parent(), nullptr) << "an object of its own, not under the dock";
    EXPECT_EQ(model.transform().position().xy(), snap.xy());

    // All three reveal triggers in the frame the model appeared; the unplugged one says so.
    int triggers = 0;
    for (Hint3DDockAnimation* reveal : model.getComponentsInChildren<Hint3DDockAnimation>()) {
        triggers += reveal->animDock->isTriggerSet("reveal3dShape") ? 1 : 0;
    }
    for (Hint3DKeyAnimation* reveal : model.getComponentsInChildren<Hint3DKeyAnimation>()) {
        if (reveal->animKey) {
            triggers += reveal->animKey->isTriggerSet("reveal3dKey") ? 1 : 0;
        }
    }
    EXPECT_EQ(triggers, 3);
    EXPECT_TRUE(log.has(LogLevel::Plain, "not found aimator need to plug it in prefab"));

    // The model outlives the dock by the last step only: it goes as the next round is requested.
    Ref<GameObject> modelRef(&model);
    const int roundsBefore = spawner().roundsSpawned();
    ASSERT_TRUE(runUntil([&] { return !modelRef; }, 3.0f));
    EXPECT_FALSE(dockRef) << "the dock goes in the same step";
    EXPECT_EQ(spawner().roundsSpawned(), roundsBefore);
    playUntilRoundReady();
    EXPECT_EQ(spawner().roundsSpawned(), roundsBefore + 1);
}

} // namespace
} // namespace qv::puzzle::test
