// The game's eight key/dock templates: how they are built, and that through real physics each dock
// takes its own key at exactly one quarter turn, from a finger bringing the key straight down.

#include "keys_fixture.h"

#include "platform/scene/game_object.h"
#include "puzzle/round/check_point.h"
#include "puzzle/round/check_to_point.h"
#include "puzzle/round/dock_fit.h"
#include "puzzle/round/dock_trigger.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/protein_trigger.h"
#include "telemetry/info_touch_db.h"

#include <algorithm>
#include <set>
#include <string>

namespace qv::puzzle::test {
namespace {

const char* const kPairs[] = {"Amylase", "Trypsin",  "Lysozyme", "Kinase",
                              "Insulin", "Ferritin", "Collagen", "Actin"};

class PairTest : public KeysTest, public ::testing::WithParamInterface<const char*> {
protected:
    /// The pair's dock risen into place and its key, unturned, above it.
    void openPair(const std::string& pair, const std::string& otherKey = "") {
        json objects = sessionObjects();
        for (const json& o : levelObjects(json::object(), false)) {
            objects.push_back(o);
        }
        objects.push_back({{"template", "Prefabs/Docks/" + pair}, {"position", {0, -2.5}}});
        objects.push_back({{"template", "Prefabs/Keys/" + (otherKey.empty() ? pair : otherKey)},
                           {"name", "Key"},
                           {"position", {0, 2.5}}});
        loadScene(objects);
        frames(2);
    }
    ProteinPuzzle& key() { return *object("Key").getComponent<ProteinPuzzle>(); }

    /// Turns the key `turns` quarter turns, brings it down over the dock's snap point from above
    /// to `offset` from it and lets go; true when the dock took it within a second and a half.
    bool dropDocks(int turns, Vec2 offset) {
        recordSessionEvents();
        for (int i = 0; i < turns; ++i) {
            doubleTap(key());
        }
        const Vec2 place = the<DockingLogicPuzzle>().CheckPointSnap->transform().position().xy() + offset;
        drag(key(), place + Vec2{0.0f, 1.5f}, 0.1f, false);
        drag(key(), place, 0.04f, true);
        seconds(1.5f);
        return std::find(events.begin(), events.end(), "OnDockedPosition") != events.end();
    }
};

TEST_P(PairTest, IsBuiltAsTheDockAndTheSpawnerExpect) {
    openPair(GetParam());
    ProteinPuzzle& k = key();
    DockingLogicPuzzle& dock = the<DockingLogicPuzzle>();

    // The dock is the first child of its template's root.
    ASSERT_NE(dock.transform().parent(), nullptr);
    EXPECT_EQ(dock.transform().parent()->child(0), &dock.transform());
    EXPECT_TRUE(dock.CheckPointSnap);

    // Every charge point sits three levels below the key's root; every site has its own index.
    const auto points = k.gameObject().getComponentsInChildren<ProteinTrigger>();
    EXPECT_GE(points.size(), 3u);
    for (const ProteinTrigger* p : points) {
        EXPECT_EQ(p->key(), &k) << p->gameObject().name();
        EXPECT_TRUE(p->charge == 1 || p->charge == -1);
    }
    std::set<int> ids;
    for (const DockTrigger* t : dock.gameObject().getComponentsInChildren<DockTrigger>()) {
        EXPECT_EQ(t->parent.get(), &dock);
        ids.insert(t->id);
    }
    EXPECT_EQ(ids.size(), dock.dockCharges.size());
    EXPECT_EQ(*ids.begin(), 0);
    EXPECT_EQ(*ids.rbegin(), static_cast<int>(dock.dockCharges.size()) - 1);

    // The key's marker names its dock.
    const CheckToPoint* marker = k.gameObject().getComponentInChildren<CheckToPoint>();
    const CheckPoint* sensor = dock.gameObject().getComponentInChildren<CheckPoint>();
    ASSERT_TRUE(marker && sensor);
    EXPECT_EQ(marker->proteinKeyMatchingID, sensor->proteinDockMatchingID);
}

TEST_P(PairTest, DocksItsKeyAtOneQuarterTurnOnly) {
    openPair(GetParam());
    const auto fit = findKeyFit(key(), the<DockingLogicPuzzle>());
    ASSERT_TRUE(fit.has_value());
    for (int turns = 0; turns < 4; ++turns) {
        SCOPED_TRACE(turns);
        KeysTest::TearDown();
        KeysTest::SetUp();
        openPair(GetParam());
        recordSessionEvents();
        for (int i = 0; i < turns; ++i) {
            doubleTap(key());
        }
        // Straight down the snap point's column, to below the snap point.
        const Vec2 snap = the<DockingLogicPuzzle>().CheckPointSnap->transform().position().xy();
        drag(key(), Vec2{fit->rootPosition.x, snap.y + 1.5f}, 0.1f, false);
        drag(key(), Vec2{fit->rootPosition.x, snap.y - 0.4f}, 0.04f, false);
        const bool docked = std::find(events.begin(), events.end(), "OnDockedPosition") != events.end();
        EXPECT_EQ(docked, turns == fit->quarterTurns);
    }
}

// The research record counts each key's selections and quarter turns through the key's reporter:
// a double tap is two selections and one turn, a drag one more selection.
TEST_P(PairTest, ReportsItsSelectionsAndTurnsUnderItsMatchingId) {
    openPair(GetParam());
    auto* info = key().getComponent<telemetry::InfoTouchDB>();
    ASSERT_NE(info, nullptr);
    const CheckToPoint* marker = key().gameObject().getComponentInChildren<CheckToPoint>();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(info->KeyID, marker->proteinKeyMatchingID);

    doubleTap(key());
    EXPECT_EQ(info->NumberOfTimeSelected, 2);
    EXPECT_EQ(info->NumberOfTimeRotated, 1);
    drag(key(), Vec2{1.0f, 2.5f});
    EXPECT_EQ(info->NumberOfTimeSelected, 3);
    EXPECT_EQ(info->NumberOfTimeRotated, 1);
}

TEST_P(PairTest, NoOtherKeyFitsItsDock) {
    for (const char* other : kPairs) {
        if (std::string(other) == GetParam()) {
            continue;
        }
        SCOPED_TRACE(other);
        KeysTest::TearDown();
        KeysTest::SetUp();
        openPair(GetParam(), other);
        EXPECT_FALSE(findKeyFit(key(), the<DockingLogicPuzzle>()).has_value());
    }
}

// Where a player lets go of a key over the dock, relative to its place (the snap point), in world
// units: at the 540 x 960 window a unit is 60 pixels, so 0.25 is 15 px and 0.42 is 25 px. A key let
// go a little above its place comes to rest on the rim; its sites reach up to it.
struct Drop {
    const char* name;
    Vec2 offset;
};
const Drop kNearDrops[] = {{"15 px above", {0.0f, 0.25f}},
                           {"20 px above", {0.0f, 0.33f}},
                           {"25 px above", {0.0f, 0.42f}},
                           {"9 px aside, 20 px above", {0.15f, 0.33f}},
                           {"9 px to the other side, 25 px above", {-0.15f, 0.42f}}};
const Drop kWrongDrops[] = {{"on its place", {0.0f, 0.0f}},
                            {"15 px above", {0.0f, 0.25f}},
                            {"9 px aside, 25 px above", {0.15f, 0.42f}}};

/// Turns the key `turns` quarter turns, brings it down over the dock's snap point from above to
/// `offset` from it and lets go; true when the dock took it within a second and a half.
TEST_P(PairTest, TakesItsKeyLetGoNearItsPlaceButNoWrongKeyOrTurn) {
    openPair(GetParam());
    const auto fit = findKeyFit(key(), the<DockingLogicPuzzle>());
    ASSERT_TRUE(fit.has_value());
    for (const Drop& drop : kNearDrops) {
        SCOPED_TRACE(std::string("right key, right turn, ") + drop.name);
        KeysTest::TearDown();
        KeysTest::SetUp();
        openPair(GetParam());
        EXPECT_TRUE(dropDocks(fit->quarterTurns, drop.offset));
    }
    for (int turns = 0; turns < 4; ++turns) {
        if (turns == fit->quarterTurns) {
            continue;
        }
        for (const Drop& drop : kWrongDrops) {
            SCOPED_TRACE("right key turned " + std::to_string(turns) + " quarters, " + drop.name);
            KeysTest::TearDown();
            KeysTest::SetUp();
            openPair(GetParam());
            EXPECT_FALSE(dropDocks(turns, drop.offset));
        }
    }
    for (const char* other : kPairs) {
        if (std::string(other) == GetParam()) {
            continue;
        }
        for (int turns = 0; turns < 4; ++turns) {
            for (const Drop& drop : kWrongDrops) {
                SCOPED_TRACE(std::string(other) + " turned " + std::to_string(turns) + " quarters, " +
                             drop.name);
                KeysTest::TearDown();
                KeysTest::SetUp();
                openPair(GetParam(), other);
                EXPECT_FALSE(dropDocks(turns, drop.offset));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Templates, PairTest, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
} // namespace qv::puzzle::test
