// Tweens on real engine frames of a fixed 0.02 s: exact arrival, one completion, the life of the
// target, time scale, delays, cancelling, and completions that start further tweens.

#include "platform/core/log.h"
#include "platform/data/component_builder.h"
#include "platform/scene/colorable.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/tween/tween.h"
#include "platform/tween/tween_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv {

/// A drawn thing as far as tweens care (stands in for the sprite until one exists), with
/// bindable operations that record their calls.
class TweenProbe : public Component, public Colorable {
public:
    // The strings given here are what the tests pass to onComplete(component, name). DoneWith
    // takes an int, so a completion that names it has to supply one.
    static void reflect(ComponentBuilder<TweenProbe>& b) {
        b.op("Done", &TweenProbe::done)
            .op("DoneWith", &TweenProbe::doneWith)
            .op("DestroySelf", &TweenProbe::destroySelf);
    }
    // Colour and alpha tweens on the object read and write m_color through this pair, so a test
    // can check a tween's result with color().
    [[nodiscard]] Color color() const override { return m_color; }
    void setColor(Color c) override { m_color = c; }
    void done() { calls.push_back("Done"); }
    void doneWith(int v) { calls.push_back("DoneWith " + std::to_string(v)); }
    // Runs as a completion on the very object it destroys, so it uses destroy(), which waits for
    // the end of the frame, and not destroyImmediate().
    void destroySelf() { engine().destroy(&gameObject()); }

    // Holds the operations in the order they ran, with DoneWith's argument in the text, so tests
    // can check order, count and value at once.
    std::vector<std::string> calls;

private:
    Color m_color;
};
QV_REGISTER_COMPONENT(TweenProbe);

namespace {

constexpr float kDt = 0.02f;

class TweenTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one has its own engine and tween
    // service and activeCount() is not affected by earlier tests.
    void SetUp() override {
        engine = std::make_unique<Engine>();
        engine->createEmptyScene("Tweens");
        tweens = &TweenService::install(*engine);
    }
    void frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) {
            engine->frame(dt);
        }
    }
    // The object is created without a parent, so the local position set here is also the world
    // position the tests read back.
    GameObject* object(const char* name, Vec3 at = {}) {
        GameObject* o = engine->createObject(name);
        o->transform().setLocalPosition(at);
        return o;
    }

    std::unique_ptr<Engine> engine;
    // Not owned: it points at the service installed on engine and is of use only while that engine
    // lives.
    TweenService* tweens = nullptr;
};

TEST_F(TweenTest, MoveFromArrivesExactlyAtItsPlaceAndCompletesOnce) {
    // Chosen so that start + (end - start) * 1 misses the end by a rounding step in float.
    const Vec3 place{7.0f, -3.7f, 0.5f};
    // Only y differs between the two points, so x must stay at exactly 7 throughout while y
    // travels from 1.1 to -3.7.
    const Vec3 from{7.0f, 1.1f, 0.5f};
    GameObject* protein = object("protein", place);
    int completions = 0;
    // moveFrom takes the object's current position as the end of the motion, so the object has to
    // stand at its place before this call.
    Tween t = Tween::moveFrom(*protein, from, 1.0f, Ease::OutBack).onComplete([&] { ++completions; });
    // Shown at its start at once, before any frame.
    EXPECT_EQ(protein->transform().position(), from);
    EXPECT_TRUE(t.isActive());

    // Ten of 50 frames is t = 0.2, where OutBack is about 0.706, so y is near -2.29, between start
    // and place.
    frames(10);
    const Vec3 early = protein->transform().position();
    EXPECT_LT(early.y, from.y);
    EXPECT_GT(early.y, place.y);
    EXPECT_EQ(early.x, 7.0f);
    // Frame 49 is t = 0.98, still slightly past the place (y about -3.703); the last frame must
    // land on it exactly.
    frames(39);
    EXPECT_EQ(completions, 0);
    // Ease-out-back overshoots its place before settling.
    EXPECT_LT(protein->transform().position().y, place.y);
    frames(1);
    EXPECT_EQ(protein->transform().position(), place);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(t.isActive());
    // Frames after the end must neither run the completion again nor move the object, and the
    // service must have let go of the tween.
    frames(20);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(protein->transform().position(), place);
    EXPECT_EQ(tweens->activeCount(), 0u);
}

TEST_F(TweenTest, SingleAxisMotionsLeaveTheOtherAxesAlone) {
    struct Case {
        const char* name;
        // Takes the object as a parameter because each case gets a new one, made inside the loop.
        std::function<Tween(GameObject&)> start;
        int frames;
    };
    const Case cases[] = {
        {"from x over a time", [](GameObject& o) { return Tween::moveFromX(o, -15.0f, 1.0f, Ease::OutBack); },
         50},
        // 40 units at 80 units per second: half a second.
        {"from x at a speed", [](GameObject& o) { return Tween::moveFromXAtSpeed(o, -15.0f, 80.0f); }, 25},
        {"from y at a speed", [](GameObject& o) { return Tween::moveFromYAtSpeed(o, 47.0f, 80.0f); }, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* graphic = object("graphic", {25.0f, 7.0f, 1.0f});
        Tween t = c.start(*graphic);
        // Runs up to one frame before the expected end, so a duration wrong by a frame in either
        // direction fails one of the two isActive() checks.
        for (int i = 0; i < c.frames - 1; ++i) {
            frames(1);
            const Vec3 p = graphic->transform().position();
            // Serves both the x and the y cases: whichever axis is not moving must hold its home
            // value exactly, so one side is true in each frame.
            EXPECT_TRUE(p.x == 25.0f || p.y == 7.0f) << "only one axis moves";
            EXPECT_EQ(p.z, 1.0f);
        }
        EXPECT_TRUE(t.isActive()) << "not done one frame early";
        frames(1);
        EXPECT_FALSE(t.isActive());
        EXPECT_EQ(graphic->transform().position(), (Vec3{25.0f, 7.0f, 1.0f}));
        engine->destroyImmediate(graphic);
    }
}

TEST_F(TweenTest, RelativeMotionsEndExactlyAtStartPlusAmount) {
    struct Case {
        const char* name;
        float startRotation;
        float degrees;
    };
    // 270 by +90 must read back as 360, not wrapped to 0, because the result is compared with
    // startRotation + degrees.
    const Case turns[] = {
        {"0 by +90", 0.0f, 90.0f}, {"270 by +90", 270.0f, 90.0f}, {"90 by -90", 90.0f, -90.0f}};
    for (const Case& c : turns) {
        SCOPED_TRACE(c.name);
        GameObject* piece = object("piece");
        piece->transform().setLocalRotation(c.startRotation);
        Tween t = Tween::rotateBy(*piece, c.degrees, 0.3f);
        // 0.3 s is 15 frames: after 14 the turn is still short of its end, and the next one
        // finishes it.
        frames(14);
        EXPECT_TRUE(t.isActive());
        EXPECT_NE(piece->transform().localRotation(), c.startRotation + c.degrees);
        frames(1);
        EXPECT_FALSE(t.isActive());
        EXPECT_EQ(piece->transform().localRotation(), c.startRotation + c.degrees);
        engine->destroyImmediate(piece);
    }

    GameObject* block = object("block", {1.0f, 1.0f});
    // Two tweens with different curves share one object and both land exactly. Their handles are
    // dropped, which does not stop them.
    Tween::moveBy(*block, Vec3{0.5f, -3.0f}, 0.2f, Ease::InOutQuint);
    Tween::scaleTo(*block, Vec2{2.0f, 0.5f}, 0.2f, Ease::OutQuad);
    frames(10);
    EXPECT_EQ(block->transform().position(), (Vec3{1.5f, -2.0f}));
    EXPECT_EQ(block->transform().localScale(), (Vec2{2.0f, 0.5f}));
}

TEST_F(TweenTest, ATweenDiesQuietlyWithItsObject) {
    struct Case {
        const char* name;
        bool immediate;
    };
    for (const Case c : {Case{"destroyed at the end of a frame", false}, Case{"destroyed at once", true}}) {
        SCOPED_TRACE(c.name);
        GameObject* key = object("key");
        auto* probe = key->addComponent<TweenProbe>();
        GameObject* watcher = object("watcher");
        auto* other = watcher->addComponent<TweenProbe>();
        int completions = 0;
        Tween move = Tween::moveBy(*key, Vec3{5.0f, 0.0f}, 0.5f).onComplete([&] { ++completions; });
        // The completion target sits on watcher, which survives. It must still not be called,
        // since the tween ends with the object it moves and not with its target.
        Tween turn = Tween::rotateBy(*key, 90.0f, 0.5f).onComplete(*other, "Done");
        Tween fade = Tween::alphaTo(*key, 0.0f, 0.5f).onComplete(*probe, "Done");
        frames(5);
        ASSERT_EQ(Tween::countOn(*key), 3);
        // Capturing starts only now, so what is counted below comes from the destruction and the
        // frames after it.
        LogCapture log;
        if (c.immediate) {
            engine->destroyImmediate(key);
        } else {
            engine->destroy(key);
        }
        // Twenty more frames would have finished all three tweens, so 40 would expose a late
        // completion. From here probe may be gone with key; only other is read.
        frames(40);
        EXPECT_EQ(completions, 0);
        EXPECT_TRUE(other->calls.empty());
        EXPECT_FALSE(move.isActive() || turn.isActive() || fade.isActive());
        EXPECT_EQ(tweens->activeCount(), 0u);
        EXPECT_EQ(log.count(LogLevel::Warning) + log.count(LogLevel::Error), 0) << "stops quietly";
        engine->destroyImmediate(watcher);
    }
}

TEST_F(TweenTest, ACompletionWhoseTargetIsGoneIsSkippedWithAWarning) {
    GameObject* piece = object("piece");
    GameObject* board = object("board");
    auto* probe = board->addComponent<TweenProbe>();
    // The reverse of the test above: the moved object lives and the completion's target dies. The
    // motion must still arrive, and only the completion is dropped.
    Tween::moveBy(*piece, Vec3{1.0f, 0.0f}, 0.1f).onComplete(*probe, "Done");
    engine->destroy(board);
    LogCapture log;
    frames(5);
    EXPECT_TRUE(log.contains("completion target is gone"));
    EXPECT_EQ(piece->transform().position(), (Vec3{1.0f, 0.0f}));
}

TEST_F(TweenTest, TimeScaleZeroFreezesTweensUnlessTheyIgnoreIt) {
    GameObject* piece = object("piece");
    GameObject* menu = object("menu");
    Tween game = Tween::moveTo(*piece, Vec3{10.0f, 0.0f}, 1.0f);
    frames(10);
    const Vec3 frozenAt = piece->transform().position();
    ASSERT_GT(frozenAt.x, 0.0f);
    engine->clock().setTimeScale(0.0f);
    // Started while the scale is already 0, and done after 10 frames of real time because it does
    // not use the scaled clock.
    Tween ui = Tween::moveTo(*menu, Vec3{0.0f, 4.0f}, 0.2f).ignoreTimeScale();
    Tween instant = Tween::rotateBy(*piece, 90.0f, 0.0f);
    // Two seconds of real time, twice the length of the game tween, so any leak of unscaled time
    // into it would show.
    frames(100);
    EXPECT_TRUE(instant.isActive()) << "even a tween of no length waits for time to move";
    EXPECT_EQ(piece->transform().position(), frozenAt);
    EXPECT_TRUE(game.isActive());
    EXPECT_EQ(menu->transform().position(), (Vec3{0.0f, 4.0f}));
    EXPECT_FALSE(ui.isActive());

    engine->clock().setTimeScale(1.0f);
    // Ten of the 50 frames ran before the freeze, so exactly 40 remain; the frozen frames count
    // for nothing.
    frames(40);
    EXPECT_FALSE(game.isActive());
    EXPECT_EQ(piece->transform().position(), (Vec3{10.0f, 0.0f}));
}

TEST_F(TweenTest, DelayHoldsTheStartThenRunsTheFullTime) {
    GameObject* badge = object("badge", {0.0f, 3.0f});
    GameObject* label = object("label");
    int done = 0;
    // The delay adds to the duration: 5 frames of waiting plus 10 of motion, so the completion is
    // due on frame 15.
    Tween::moveFromY(*badge, -2.0f, 0.2f).delay(0.1f).onComplete([&] { ++done; });
    Tween::moveTo(*label, Vec3{2.0f, 0.0f}, 0.2f).delay(0.1f);
    frames(5);
    EXPECT_EQ(badge->transform().position(), (Vec3{0.0f, -2.0f}))
        << "moveFrom shows its start through the delay";
    // moveTo has no start of its own to show, so during the delay the object stays where it was.
    EXPECT_EQ(label->transform().position(), (Vec3{0.0f, 0.0f}));
    frames(9);
    EXPECT_EQ(done, 0);
    frames(1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(badge->transform().position(), (Vec3{0.0f, 3.0f}));
    EXPECT_EQ(label->transform().position(), (Vec3{2.0f, 0.0f}));
}

TEST_F(TweenTest, CancelledTweensStopWhereTheyAreWithoutCompletion) {
    GameObject* a = object("a");
    GameObject* b = object("b");
    int completions = 0;
    Tween first = Tween::moveTo(*a, Vec3{4.0f, 0.0f}, 0.4f).onComplete([&] { ++completions; });
    Tween::moveTo(*b, Vec3{4.0f, 0.0f}, 0.4f).onComplete([&] { ++completions; });
    Tween::rotateBy(*b, 90.0f, 0.4f).onComplete([&] { ++completions; });
    frames(10);
    // Both ways to cancel are covered: through the handle for one tween, and through the object
    // for all the tweens on it.
    first.cancel();
    Tween::cancelAll(*b);
    const Vec3 stoppedA = a->transform().position();
    const float stoppedTurn = b->transform().localRotation();
    EXPECT_FALSE(first.isActive());
    EXPECT_EQ(Tween::countOn(*b), 0);
    // The tweens had 10 frames left, so 30 would reveal one that still moved or completed.
    frames(30);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(a->transform().position(), stoppedA);
    EXPECT_EQ(b->transform().localRotation(), stoppedTurn);
    first.cancel(); // a stale handle does nothing
}

TEST_F(TweenTest, CompletionsByNameRunTheBoundOperation) {
    GameObject* graphic = object("graphic", {25.0f, 0.0f});
    auto* probe = graphic->addComponent<TweenProbe>();
    // A completion that starts the next leg, as a rating graphic does.
    Tween::moveFromX(*graphic, -15.0f, 0.2f, Ease::OutBack).onComplete([graphic, probe] {
        // Moves the home from 25 to 50 first, because moveFromX then takes that as its end and
        // puts x at 10 at once.
        graphic->transform().translate({25.0f, 0.0f});
        Tween::moveFromX(*graphic, 10.0f, 0.1f, Ease::OutBack)
            .onComplete(*probe, "DoneWith", 7)
            .onComplete(*probe, "Done");
    });
    // Ends the first leg exactly; its completion runs within this tenth frame, so the checks below
    // already see the second leg's start.
    frames(10);
    EXPECT_TRUE(probe->calls.empty());
    EXPECT_EQ(graphic->transform().position().x, 10.0f) << "the next leg starts where its start put it";
    frames(5);
    // Several completions on one tween run in the order they were added, and the bound 7 reaches
    // doneWith.
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"DoneWith 7", "Done"}));
    EXPECT_EQ(graphic->transform().position(), (Vec3{50.0f, 0.0f}));

    // An operation that destroys the object at the end of the motion.
    GameObject* piece = object("piece", {3.0f, 0.0f});
    auto* doomed = piece->addComponent<TweenProbe>();
    // Raw pointers to piece are useless once it is destroyed, so the test asks this reference,
    // which turns false when the object is gone.
    Ref<GameObject> pieceRef = piece->ref();
    // 9 units at 180 per second take 0.05 s, two and a half frames, so the motion ends in the
    // third; six leave room for the deferred destruction.
    Tween::moveFromXAtSpeed(*piece, 12.0f, 18.0f * 10.0f).onComplete(*doomed, "DestroySelf");
    frames(6);
    EXPECT_FALSE(pieceRef);
}

TEST_F(TweenTest, BadRequestsAreRefusedWithAClearLine) {
    GameObject* piece = object("piece");
    auto* probe = piece->addComponent<TweenProbe>();
    struct Case {
        const char* name;
        // A function and not a ready Tween, so the request is made inside the loop, where
        // LogCapture is already listening.
        std::function<Tween()> start;
        const char* line;
        LogLevel level;
    };
    const Case cases[] = {
        {"speed of zero",
         [&] {
             return Tween::moveToAtSpeed(*piece, Vec3{1, 0}, 0.0f);
         },
         "the speed must be above 0", LogLevel::Error},
        {"unknown completion",
         [&] {
             return Tween::moveBy(*piece, Vec3{1, 0}, 0.1f).onComplete(*probe, "Nope");
         },
         "no operation 'Nope' on TweenProbe", LogLevel::Error},
        {"completion missing its argument",
         [&] {
             return Tween::moveBy(*piece, Vec3{1, 0}, 0.1f).onComplete(*probe, "DoneWith");
         },
         "needs a whole number", LogLevel::Error},
        {"nothing to colour",
         [&] {
             // Has no Colorable component, unlike an object with a TweenProbe. This case expects a
             // warning where the others expect an error.
             GameObject* bare = object("bare");
             return Tween::colorTo(*bare, Color::black(), 0.1f);
         },
         "nothing to colour", LogLevel::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Tween t = c.start();
        frames(10);
        // Exactly one line: a refused request must not log again in each of the ten frames that
        // follow.
        EXPECT_EQ(log.count(c.level), 1);
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_TRUE(probe->calls.empty());
        EXPECT_FALSE(t.isActive());
    }

    // The service belongs to one engine. This second engine never had it installed, so the call
    // logs a line and returns an inactive handle.
    Engine bare;
    bare.createEmptyScene("NoTweens");
    GameObject* lonely = bare.createObject("lonely");
    LogCapture log;
    Tween t = Tween::rotateBy(*lonely, 90.0f, 0.1f);
    EXPECT_FALSE(t.isActive());
    EXPECT_TRUE(log.contains("no tween service"));
}

TEST_F(TweenTest, ColourTweensDriveTheObjectsColorable) {
    GameObject* panel = object("panel");
    auto* tint = panel->addComponent<TweenProbe>();
    tint->setColor(Color{0.2f, 0.4f, 0.6f, 1.0f});
    // Only alpha is driven; red, green and blue must come out exactly as set above.
    Tween::alphaTo(*panel, 0.0f, 0.2f, Ease::OutQuad);
    frames(5);
    EXPECT_GT(tint->color().a, 0.0f);
    EXPECT_LT(tint->color().a, 1.0f);
    frames(5);
    EXPECT_EQ(tint->color(), (Color{0.2f, 0.4f, 0.6f, 0.0f}));
    // Sets all four channels, so alpha climbs back from 0 to 1 together with the colour.
    Tween::colorTo(*panel, Color{1.0f, 0.0f, 0.0f, 1.0f}, 0.1f);
    frames(5);
    EXPECT_EQ(tint->color(), (Color{1.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(TweenTest, LocalMotionFollowsAMovingParentWorldMotionDoesNot) {
    GameObject* parent = object("parent", {10.0f, 0.0f});
    GameObject* local = engine->createObject("local", &parent->transform());
    GameObject* world = engine->createObject("world", &parent->transform());
    // Same target numbers in two spaces: the local child ends at (0, 2) relative to its parent,
    // the other at (0, 2) in the world.
    Tween::moveTo(*local, Vec3{0.0f, 2.0f}, 0.2f, Ease::Linear, Space::Local);
    Tween::moveTo(*world, Vec3{0.0f, 2.0f}, 0.2f, Ease::Linear, Space::World);
    for (int i = 0; i < 10; ++i) {
        // The parent moves before each frame, so the last tween step sees its final place, x = 20.
        // A move after that step would carry the world child off its target.
        parent->transform().translate({1.0f, 0.0f});
        frames(1);
    }
    EXPECT_EQ(local->transform().localPosition(), (Vec3{0.0f, 2.0f}));
    EXPECT_EQ(local->transform().position(), (Vec3{20.0f, 2.0f}));
    // A tolerance, unlike the local case, since the world position is worked out through the moved
    // parent and may pick up rounding.
    EXPECT_NEAR(world->transform().position().x, 0.0f, 1e-5f);
    EXPECT_NEAR(world->transform().position().y, 2.0f, 1e-5f);
}

TEST_F(TweenTest, ATweenStartedDuringAFrameFirstMovesInTheNext) {
    GameObject* piece = object("piece");
    Tween started;
    struct Starter : Component {
        std::function<void()> fn;
        void update() override {
            if (fn) {
                // Runs once and is then cleared; otherwise each later frame would start another
                // move.
                fn();
                fn = nullptr;
            }
        }
    };
    auto* starter = piece->addComponent<Starter>();
    starter->fn = [&] { started = Tween::moveBy(*piece, Vec3{2.0f, 0.0f}, 0.04f); };
    // The tween starts in this frame's update but must not move yet. Its 0.04 s then take two
    // whole frames, which end exactly at x = 2.
    frames(1);
    EXPECT_TRUE(started.isActive());
    EXPECT_EQ(piece->transform().position().x, 0.0f);
    frames(2);
    EXPECT_EQ(piece->transform().position().x, 2.0f);
    EXPECT_FALSE(started.isActive());
}

} // namespace
} // namespace qv
