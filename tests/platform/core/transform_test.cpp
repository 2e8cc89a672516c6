// Placement through the hierarchy: world and local values under rotated and scaled parents,
// re-parenting that keeps the world placement, and finding children by path.

#include "core_test_support.h"

namespace qv::test {
namespace {

// Checks how local and world placement are worked out from each other through a chain of parents,
// and what moving an object to another parent does to both. chain() builds nested objects from
// local placements, and the tests then read, set and re-parent the returned transforms. Those
// pointers belong to the current engine, so a test that replaces the engine builds its chains
// afterwards. The last two tests turn to the hierarchy itself: refused loops, activity inherited
// from parents, and lookup by path.
constexpr float kEps = 1e-4f;

// Compares within kEps on each axis, as rotated values go through sines and cosines and seldom
// come out exact.
void expectNear(Vec3 actual, Vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, kEps);
    EXPECT_NEAR(actual.y, expected.y, kEps);
    EXPECT_NEAR(actual.z, expected.z, kEps);
}

void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, kEps);
    EXPECT_NEAR(actual.y, expected.y, kEps);
}

// Rotation is in degrees, counter-clockwise: under a parent turned by 90, the offset (1, 0) points
// to (0, 1). Scale has no z, so depth is carried by the position alone.
struct Placement {
    Vec3 position;
    float rotation;
    Vec2 scale;
};

class TransformTest : public EngineTest {
public:
    /// A chain of objects, each the child of the one before, with the given local placements.
    std::vector<Transform*> chain(const std::vector<Placement>& links) {
        std::vector<Transform*> out;
        Transform* parent = nullptr;
        for (size_t i = 0; i < links.size(); ++i) {
            GameObject* o = engine->createObject("n" + std::to_string(i), parent);
            Transform& t = o->transform();
            // Set after the object has its parent, so the numbers are taken as local to the link
            // before.
            t.setLocalPosition(links[i].position);
            t.setLocalRotation(links[i].rotation);
            t.setLocalScale(links[i].scale);
            out.push_back(&t);
            parent = &t;
        }
        return out;
    }
};

TEST_F(TransformTest, WorldPlacementComposesUpTheChain) {
    struct Case {
        const char* name;
        std::vector<Placement> links;
        Vec3 worldPosition;
        float worldRotation;
        Vec2 lossyScale;
    };
    // In "scaled, then rotated" the leaf's (0, 1) is turned by 180 to (0, -1), the middle's (1, 0)
    // is added to give (1, -1), the root's scale doubles it to (2, -2), and the root's (1, 1)
    // brings it to (3, -1). The angles add up to 180 - 90 = 90, and the scales multiply to 2 * 1 *
    // 0.5 = 1.
    const Case cases[] = {
        {"root", {{{3, 4, 1}, 30, {2, 2}}}, {3, 4, 1}, 30, {2, 2}},
        {"translated parent", {{{10, 0, 0}, 0, {1, 1}}, {{1, 2, 0}, 0, {1, 1}}}, {11, 2, 0}, 0, {1, 1}},
        {"rotated parent", {{{10, 0, 0}, 90, {1, 1}}, {{1, 0, 0}, 15, {1, 1}}}, {10, 1, 0}, 105, {1, 1}},
        {"scaled parent", {{{0, 0, 0}, 0, {2, 3}}, {{1, 1, 0}, 0, {1, 1}}}, {2, 3, 0}, 0, {2, 3}},
        {"depth adds up", {{{0, 0, -2}, 0, {1, 1}}, {{0, 0, 0.5f}, 0, {1, 1}}}, {0, 0, -1.5f}, 0, {1, 1}},
        {"rotated, then scaled",
         {{{0, 0, 0}, 90, {1, 1}}, {{2, 0, 0}, 0, {2, 2}}, {{1, 0, 0}, 0, {1, 1}}},
         {0, 4, 0},
         90,
         {2, 2}},
        {"scaled, then rotated",
         {{{1, 1, 0}, 0, {2, 2}}, {{1, 0, 0}, 180, {1, 1}}, {{0, 1, 0}, -90, {0.5f, 0.5f}}},
         {3, -1, 0},
         90,
         {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, as every chain names its objects n0, n1 and so on, and the
        // old ones would otherwise stay around.
        engine = std::make_unique<Engine>();
        Transform* leaf = chain(c.links).back();
        expectNear(leaf->position(), c.worldPosition);
        EXPECT_NEAR(leaf->rotation(), c.worldRotation, kEps);
        expectNear(leaf->lossyScale(), c.lossyScale);

        // Setting the world position back gives the same local values, and points map both ways.
        const Vec3 local = leaf->localPosition();
        leaf->setPosition(c.worldPosition);
        expectNear(leaf->localPosition(), local);
        // Unequal parts with different signs, so that swapped axes or a lost sign cannot cancel
        // out on the way there and back.
        const Vec2 p{0.3f, -1.7f};
        expectNear(leaf->inverseTransformPoint(leaf->transformPoint(p)), p);
        expectNear(leaf->transformPoint({0, 0}), c.worldPosition.xy());
    }
}

TEST_F(TransformTest, SetWorldPlacementUnderARotatedScaledParent) {
    auto links = chain({{{5, 5, 0}, 90, {2, 2}}, {{0, 0, 0}, 0, {1, 1}}});
    Transform* child = links[1];
    child->setPosition(Vec3{5, 9, 0});
    // (0, 4) from the parent, rotated back by 90 degrees and halved.
    expectNear(child->localPosition(), {2, 0, 0});
    child->setRotation(45);
    // The parent already turns by 90, so a world rotation of 45 leaves 45 - 90 = -45 for the
    // child.
    EXPECT_NEAR(child->localRotation(), -45, kEps);
    child->translate({1, 0});
    // The step is taken along the world's axes: x goes from 5 to 6 although the parent is turned
    // and doubled. Locally the same step is (0, -0.5).
    expectNear(child->position(), {6, 9, 0});
    expectNear(child->right(), Vec2{1, 0}.rotated(45));
    expectNear(child->up(), Vec2{0, 1}.rotated(45));
}

TEST_F(TransformTest, ReparentingKeepsWorldPlacementOrLocalValues) {
    for (bool worldStays : {true, false}) {
        SCOPED_TRACE(worldStays ? "world position stays" : "local values stay");
        engine = std::make_unique<Engine>();
        auto a = chain({{{10, 0, 0}, 90, {2, 2}}});
        auto b = chain({{{-3, 1, 0}, 0, {1, 1}}, {{1, 1, 0}, 30, {1, 1}}});
        Transform* child = b[1];
        const Vec3 world = child->position();
        const float rot = child->rotation();
        const Vec2 scale = child->lossyScale();
        const Vec3 local = child->localPosition();
        // The version has to grow even when the world placement stays, because the parent and the
        // local values behind it have changed.
        const uint64_t version = child->version();

        child->setParent(a[0], worldStays);
        EXPECT_EQ(child->parent(), a[0]);
        EXPECT_EQ(b[0]->childCount(), 0u);
        EXPECT_EQ(a[0]->child(0), child);
        EXPECT_GT(child->version(), version);
        if (worldStays) {
            // The child stands at (-2, 2), turned by 30. Under the new parent it gets the local
            // position (1, 6), rotation -60 and scale 0.5, which together give the same world
            // placement.
            expectNear(child->position(), world);
            EXPECT_NEAR(child->rotation(), rot, kEps);
            expectNear(child->lossyScale(), scale);
        } else {
            expectNear(child->localPosition(), local);
            // The kept local (1, 1) is doubled to (2, 2), turned by 90 to (-2, 2) and added to the
            // parent's (10, 0), which gives (8, 2).
            expectNear(child->position(), Vec3{10, 0, 0} + Vec3{Vec2{2, 2}.rotated(90), 0});
        }

        child->setParent(nullptr, worldStays);
        EXPECT_EQ(child->parent(), nullptr);
        EXPECT_EQ(a[0]->childCount(), 0u);
        if (worldStays) {
            expectNear(child->position(), world);
            // Without a parent the local scale is the world scale, so the halved value from before
            // must have been turned back.
            expectNear(child->localScale(), scale);
        }
    }
}

TEST_F(TransformTest, ReparentingRefusesCyclesAndFollowsActivity) {
    auto links = chain({{{}, 0, {1, 1}}, {{}, 0, {1, 1}}, {{}, 0, {1, 1}}});
    links[0]->setParent(links[2]); // would make a loop
    EXPECT_EQ(links[0]->parent(), nullptr);
    // An object cannot be its own parent either; the refused call leaves the parent it had.
    links[1]->setParent(links[1]);
    EXPECT_EQ(links[1]->parent(), links[0]);
    EXPECT_TRUE(links[2]->isChildOf(*links[0]));
    EXPECT_FALSE(links[0]->isChildOf(*links[2]));
    EXPECT_EQ(links[2]->root(), links[0]);

    GameObject* off = engine->createObject("off");
    off->setActive(false);
    Probe* p = probe("moved");
    p->recordFrames = false;
    Journal::clear();
    p->transform().setParent(&off->transform());
    EXPECT_FALSE(p->gameObject().activeInHierarchy());
    p->transform().setParent(nullptr);
    // Moving under an inactive parent disables and moving out enables, once each. No create or
    // destroy appears, as the component itself stays the same.
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"moved.onDisable", "moved.onEnable"}));

    // Activity is kept between questions: a change two levels up is seen at once.
    EXPECT_TRUE(links[2]->gameObject().activeInHierarchy());
    links[0]->gameObject().setActive(false);
    EXPECT_FALSE(links[2]->gameObject().activeInHierarchy());
    links[2]->setParent(nullptr);
    // Its own active flag was never touched, so leaving the inactive root is enough to make it
    // active again.
    EXPECT_TRUE(links[2]->gameObject().activeInHierarchy());
}

TEST_F(TransformTest, FindByPathIncludesInactiveChildren) {
    GameObject* body = engine->createObject("Body");
    GameObject* arm = engine->createObject("Arm", &body->transform());
    GameObject* hand = engine->createObject("Hand", &arm->transform());
    GameObject* leg = engine->createObject("Leg", &body->transform());
    leg->setActive(false);
    struct Case {
        const char* path;
        GameObject* found;
    };
    // A path starts at the direct children, so "Hand" alone is not found although it lies deeper.
    // A slash at the end is ignored.
    const Case cases[] = {{"Arm", arm},          {"Arm/Hand", hand},    {"Leg", leg},
                          {"Hand", nullptr},     {"Arm/Nope", nullptr}, {"Arm/Hand/", hand},
                          {"Nope/Hand", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Transform* t = body->transform().find(c.path);
        EXPECT_EQ(t ? &t->gameObject() : nullptr, c.found);
    }
    // Inactive children keep their place: the leg is second and counts as one of the two.
    EXPECT_EQ(leg->transform().siblingIndex(), 1);
    EXPECT_EQ(body->transform().childCount(), 2u);
    EXPECT_EQ(engine->find("Leg"), nullptr) << "the engine's find sees active objects only";
}

} // namespace
} // namespace qv::test
