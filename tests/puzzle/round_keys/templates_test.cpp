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

INSTANTIATE_TEST_SUITE_P(Templates, PairTest, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
} // namespace qv::puzzle::test
