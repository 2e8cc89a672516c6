// The dock's percentage and identity judgement, on a bench: a dock of N charge sites in a row
// (tall trigger boxes whose tops step down, so a key coming down meets them one at a time) and a
// key whose charge points sit three levels below its root, dragged down by a finger.

#include "keys_fixture.h"

#include "platform/scene/game_object.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/protein_puzzle.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace qv::puzzle::test {
namespace {

constexpr int kDockId = 7;
constexpr float kDockY = -3.0f;
constexpr float kSiteSpacing = 0.7f;
/// Each site's top is this much lower than the previous one's.
constexpr float kSiteStep = 0.2f;
constexpr float kPointRowY = -0.5f;

float siteX(int j, int sites) {
    return (static_cast<float>(j) - 0.5f * static_cast<float>(sites - 1)) * kSiteSpacing;
}

/// Where the key's root is when its point j reaches the top of site j.
float contactHeight(int j) { return kDockY - kSiteStep * static_cast<float>(j) - kPointRowY; }

struct BenchCase {
    std::string name;
    int sites;
    int keyId;
    /// Charges of the key's row of points (the sites all accept +1).
    std::vector<int> charges;
    /// The sensor lies far below: the marker arrives after the row of points.
    bool lateMarker;
    std::vector<float> percentages;
    bool docks;
};

void PrintTo(const BenchCase& c, std::ostream* os) { *os << c.name; }

json benchScene(const BenchCase& c) {
    json sites = json::array();
    for (int j = 0; j < c.sites; ++j) {
        sites.push_back({{"name", "Site" + std::to_string(j)},
                         {"position", {siteX(j, c.sites), -kSiteStep * static_cast<float>(j) - 1.5f}},
                         {"components",
                          {{{"type", "BoxCollider2D"}, {"isTrigger", true}, {"size", {0.3, 3.0}}},
                           {{"type", "DockTrigger"}, {"siteId", j}, {"parent", "dock"}}}}});
    }
    // Early: the sensor covers the whole way down. Late: it begins 1.8 below the dock's top.
    const json sensor = c.lateMarker ? json{{"position", {0, -4.0}}, {"size", {10, 4}}}
                                     : json{{"position", {0, 2.0}}, {"size", {10, 8}}};
    json dock = {{"name", "Dock"},
                 {"position", {0, kDockY}},
                 {"components",
                  {{{"type", "DockingLogicPuzzle"},
                    {"id", "dock"},
                    {"CheckPointSnap", "snap"},
                    {"dockCharges", std::vector<int>(static_cast<size_t>(c.sites), 1)},
                    {"Play3Danimation", false}}}},
                 {"children",
                  {{{"name", "Sites"}, {"children", sites}},
                   {{"name", "Sensor"},
                    {"position", sensor["position"]},
                    {"components",
                     {{{"type", "BoxCollider2D"}, {"isTrigger", true}, {"size", sensor["size"]}},
                      {{"type", "CheckPoint"}, {"proteinDockMatchingID", kDockId}}}}},
                   {{"id", "snap"}, {"name", "Snap"}, {"position", {0, 2.0}}}}}};

    json points = json::array();
    const auto point = [](const std::string& name, float x, float y, int charge) {
        return json{{"name", name},
                    {"position", {x, y}},
                    {"components",
                     {{{"type", "CircleCollider2D"}, {"isTrigger", true}, {"radius", 0.05}},
                      {{"type", "ProteinTrigger"}, {"charge", charge}}}}};
    };
    for (int j = 0; j < c.sites; ++j) {
        points.push_back(point("Point" + std::to_string(j), siteX(j, c.sites), kPointRowY,
                               c.charges[static_cast<size_t>(j)]));
    }
    if (c.lateMarker) {
        // Reaches the first site after the marker has reached the sensor.
        points.push_back(point("Late", siteX(0, c.sites), 1.9f, 1));
    }
    json key = {{"name", "Key"},
                {"position", {0, 2.0}},
                {"components",
                 {{{"type", "ProteinPuzzle"}},
                  {{"type", "Rigidbody2D"}, {"gravityScale", 0}, {"freezeRotation", true}},
                  {{"type", "Selectable"}},
                  {{"type", "Draggable"}},
                  {{"type", "RBodySwitcher"}}}},
                {"children",
                 {{{"name", "Marker"},
                   {"components",
                    {{{"type", "CircleCollider2D"}, {"isTrigger", true}, {"radius", 0.2}},
                     {{"type", "CheckToPoint"}, {"proteinKeyMatchingID", c.keyId}}}}},
                  {{"name", "Arm"}, {"children", {{{"name", "Hand"}, {"children", points}}}}}}}};

    json objects = KeysTest::sessionObjects();
    objects.push_back(dock);
    objects.push_back(key);
    return objects;
}

class DockScoringTest : public KeysTest, public ::testing::WithParamInterface<BenchCase> {};

TEST_P(DockScoringTest, ReportsARunningCountOfMatchingContacts) {
    const BenchCase& c = GetParam();
    loadScene(benchScene(c));
    frames(1);
    recordSessionEvents();

    ProteinPuzzle& key = *object("Key").getComponent<ProteinPuzzle>();
    const float bottom = c.lateMarker ? -5.0f : contactHeight(c.sites - 1) - 0.1f;
    drag(key, Vec2{0.0f, bottom}, 0.05f, false);

    EXPECT_EQ(reportedPercentages(), c.percentages);
    const bool docked = std::find(events.begin(), events.end(), "OnDockedPosition") != events.end();
    EXPECT_EQ(docked, c.docks);
    const long matching = std::count(c.charges.begin(), c.charges.end(), 1) + (c.lateMarker ? 1 : 0);
    EXPECT_EQ(plays("ChargesDockSound"), matching) << "one per matching contact, none for another charge";
}

INSTANTIATE_TEST_SUITE_P(
    Sites, DockScoringTest,
    ::testing::Values(
        BenchCase{"OneSiteRightKey", 1, kDockId, {1}, false, {100}, true},
        BenchCase{"ThreeSitesRightKey", 3, kDockId, {1, 1, 1}, false, {33, 66, 100}, true},
        BenchCase{"ThreeSitesWrongKey", 3, kDockId + 1, {1, 1, 1}, false, {33, 66, 90}, false},
        BenchCase{"ThreeSitesOneOtherCharge", 3, kDockId, {1, -1, 1}, false, {33, 66}, false},
        BenchCase{"FourSitesRightKey", 4, kDockId, {1, 1, 1, 1}, false, {25, 50, 75, 100}, true},
        BenchCase{
            "SixSitesNeverDock", 6, kDockId, {1, 1, 1, 1, 1, 1}, false, {16, 32, 48, 64, 80, 96}, false},
        BenchCase{"MarkerAfterTheCharges", 3, kDockId, {1, 1, 1}, true, {33, 66, 90, 100}, true},
        BenchCase{"WrongMarkerAfterTheCharges", 3, kDockId + 1, {1, 1, 1}, true, {33, 66, 90, 90}, false}),
    [](const ::testing::TestParamInfo<BenchCase>& info) { return info.param.name; });

TEST_F(KeysTest, ChargeExitsSubtractAFullShareFromACapped90) {
    // Down through all three sites (33, 66, 90 with a wrong key), then back up out of them: each
    // exit takes a full share off the capped 90.
    const BenchCase c{"", 3, kDockId + 1, {1, 1, 1}, false, {}, false};
    loadScene(benchScene(c));
    frames(1);
    recordSessionEvents();
    ProteinPuzzle& key = *object("Key").getComponent<ProteinPuzzle>();
    drag(key, Vec2{0.0f, contactHeight(2) - 0.1f}, 0.05f, false);
    drag(key, Vec2{0.0f, 2.0f}, 0.05f, true);
    EXPECT_EQ(reportedPercentages(), (std::vector<float>{33, 66, 90, 57, 24, 0}));
}

} // namespace
} // namespace qv::puzzle::test
