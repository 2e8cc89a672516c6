// The physics demo scene loads from its file and runs headless: bodies fall through the logging
// trigger zone and come to rest on the floor.

#include "physics_test_support.h"

#include "platform/data/scene_loader.h"

#include <algorithm>

namespace qv::test {
namespace {

TEST(PhysicsDemoScene, DropsBodiesThroughTheZoneOntoTheFloor) {
    Engine engine;
    auto* physics = &engine.addService(std::make_unique<PhysicsService>());
    LogCapture log;
    ASSERT_TRUE(engine.loadSceneNow(std::string(QUARVEL_ASSETS_DIR) + "/scenes/physics_demo.json"));
    for (int i = 0; i < 300; ++i) {
        engine.frame(1.0f / 60.0f);
    }

    std::vector<std::string> zoneLines;
    for (const LogLine& l : log.lines()) {
        if (l.text.rfind("PHYSICS: [Zone] ", 0) == 0) {
            zoneLines.push_back(l.text.substr(16));
        }
    }
    for (const char* name : {"Ball", "Crate", "Wedge"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> mine;
        for (const std::string& l : zoneLines) {
            if (l.find(std::string(" ") + name) != std::string::npos) {
                mine.push_back(l.substr(0, l.find(' ')));
            }
        }
        EXPECT_EQ(mine, (std::vector<std::string>{"enter", "stay", "exit"}));
        GameObject* o = engine.find(name);
        ASSERT_NE(o, nullptr);
        EXPECT_LT(o->transform().position().y, -2.5f); // on the floor, below the zone
        EXPECT_GT(o->transform().position().y, -3.6f);
        EXPECT_FALSE(o->getComponent<Rigidbody2D>()->isAwake()); // come to rest
    }
    // Each exit names how long the body took to cross.
    EXPECT_TRUE(std::all_of(zoneLines.begin(), zoneLines.end(), [](const std::string& l) {
        return l.rfind("exit", 0) != 0 ||
               (l.find(" after ") != std::string::npos && l.find(" after 0 ") == std::string::npos);
    }));
    EXPECT_EQ(physics->debugShapes().size(), 7u);
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

TEST(PhysicsSceneData, BadPhysicsFieldsAreRefusedByName) {
    Engine engine;
    struct Case {
        const char* component;
        const char* field;
        const char* value;
    };
    const Case cases[] = {
        {"CircleCollider2D", "radius", "\"big\""},           {"BoxCollider2D", "size", "[1]"},
        {"PolygonCollider2D", "points", "[[0, 0], [1]]"},    {"Rigidbody2D", "gravityScale", "true"},
        {"PointEffector2D", "forceMagnitude", "\"strong\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        const std::string text = std::string(R"({"objects": [{"name": "Thing", "components": [{"type": ")") +
                                 c.component + "\", \"" + c.field + "\": " + c.value + "}]}]}";
        Status s = checkSceneText(text, "bad.json");
        ASSERT_FALSE(s);
        EXPECT_NE(s.error().find(c.component), std::string::npos) << s.error();
        EXPECT_NE(s.error().find(c.field), std::string::npos) << s.error();
    }
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// Ten thousand overlapping dynamic bodies grow Box2D's contact lists past any phone's memory; a
// file asking for more bodies than a scene may hold is refused whole.
TEST(PhysicsSceneData, BodiesPastTheSceneBudgetAreRefused) {
    Engine engine;
    for (const std::size_t bodies : {kMaxBodiesPerScene, kMaxBodiesPerScene + 1}) {
        SCOPED_TRACE(bodies);
        std::string text = R"({"objects": [)";
        for (std::size_t i = 0; i < bodies; ++i) {
            text += std::string(i ? "," : "") + R"({"name": "B", "components": [{"type": "Rigidbody2D"}]})";
        }
        text += "]}";
        Status s = checkSceneText(text, "crowd.json");
        if (bodies <= kMaxBodiesPerScene) {
            EXPECT_TRUE(s) << s.error();
        } else {
            ASSERT_FALSE(s);
            EXPECT_NE(s.error().find("crowd.json"), std::string::npos) << s.error();
            EXPECT_NE(s.error().find("more than 2000 Rigidbody2D components"), std::string::npos)
                << s.error();
        }
    }
}

} // namespace
} // namespace qv::test
