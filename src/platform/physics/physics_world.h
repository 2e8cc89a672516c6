#pragma once

// Internal to the physics service: the Box2D side. Game code never includes this header.

#include "platform/core/handle.h"
#include "platform/data/registry.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/physics_limits.h"
#include "platform/physics/physics_service.h"
#include "platform/physics/rigidbody2d.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qv {

class PointEffector2D;

static_assert(sizeof(uintptr_t) >= sizeof(uint64_t), "fixture user data must hold a packed handle");

/// The Box2D world of one scene.
struct PhysicsWorld {
    Scene* scene = nullptr;
    std::unique_ptr<b2World> world;
};

/// Two colliders that touch, or touched at the last delivery. `a` has the smaller packed handle.
struct ContactPair {
    Handle a;
    Handle b;
    PhysicsWorld* world = nullptr;
    uint32_t serial = 0; // 0: free slot
    int boxTouching = 0; // Box2D contacts of the pair that touch now
    bool manual = false; // touching by our own test (triggers between non-dynamic bodies)
    bool manualSeen = false;
    bool delivered = false; // enter delivered, exit not yet
    bool toldA = false;     // side a (and b) heard the enter: only they hear the exit
    bool toldB = false;
    bool deliveredTrigger = false; // kind of the delivered enter
    bool trigger = false;          // kind as Box2D last reported it
    bool hasBeginVelocity = false;
    Vec2 beginVelocity;               // velocity of b relative to a when the contact began
    std::vector<b2Contact*> contacts; // touching solid Box2D contacts
};

struct PairKey {
    uint64_t a;
    uint64_t b;
    bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
    size_t operator()(const PairKey& k) const noexcept {
        uint64_t h = k.a * 0x9E3779B97F4A7C15ULL ^ (k.b + 0x632BE59BD9B4E019ULL + (k.a << 6) + (k.a >> 2));
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

/// A collider whose handle is already stale while its exits are delivered; cleared if it is
/// freed meanwhile.
struct DyingCollider {
    Handle handle;
    Collider2D* collider = nullptr;
};

class PhysicsContactListener final : public b2ContactListener {
public:
    explicit PhysicsContactListener(PhysicsService::Impl& impl) : m_impl(impl) {}
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;

private:
    PhysicsService::Impl& m_impl;
};

class PhysicsContactFilter final : public b2ContactFilter {
public:
    explicit PhysicsContactFilter(PhysicsService::Impl& impl) : m_impl(impl) {}
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;

private:
    PhysicsService::Impl& m_impl;
};

/// Handle of the collider a fixture belongs to.
inline Handle fixtureHandle(const b2Fixture* f) {
    return Handle::unpack(static_cast<uint64_t>(const_cast<b2Fixture*>(f)->GetUserData().pointer));
}

/// Every vector on its way into Box2D: NaN reads 0, and a coordinate is held within
/// physics_limits::kMaxCoordinate.
inline b2Vec2 toB2(Vec2 v) {
    const Vec2 held = physics_limits::clampFinite(v);
    return {held.x, held.y};
}
inline Vec2 fromB2(const b2Vec2& v) { return {v.x, v.y}; }

/// Colliders whose exits are being delivered right now (main thread only).
std::vector<DyingCollider*>& dyingColliders();

/// Everything the service keeps: worlds, the registered components, the contact pairs.
struct PhysicsService::Impl {
    explicit Impl(PhysicsService& owner);
    ~Impl();

    enum class HookKind : uint8_t { Exit, Enter, Stay };

    // Registration (from the components' onEnable/onDisable).
    void addCollider(Collider2D& c);
    void removeCollider(Collider2D& c, bool withExits);
    void addBody(Rigidbody2D& rb);
    void removeBody(Rigidbody2D& rb);
    void markDirty() { anyDirty = true; }

    // Building.
    PhysicsWorld* worldFor(Scene& scene);
    Rigidbody2D* resolveBody(const Collider2D& c) const;
    void buildBody(Rigidbody2D& rb);
    void destroyBody(Rigidbody2D& rb);
    void buildCollider(Collider2D& c);
    void clearFixtures(Collider2D& c);
    void applyMass(Rigidbody2D& rb);
    void teleport(Rigidbody2D& rb);
    /// Moves the own body of a collider without a Rigidbody2D to its object's new pose: a glide
    /// within the coming step where it can (see `canGlide`), else a placement.
    void moveOwnBody(Collider2D& c, Vec2 position, float angle);
    void wakeAround(b2Body* body);
    /// Wakes the sleeping bodies that the body's fixtures overlap when placed at `at` (one query
    /// of the box around all of them).
    void wakeAround(b2Body* body, const b2Transform& at);
    /// Whether a body whose object was moved to `target` / `angle` glides there in the coming
    /// step (see `teleport`).
    [[nodiscard]] bool canGlide(const Rigidbody2D& rb, Vec2 target, float angle, bool scaled) const;
    /// The same for a dynamic body: one that is only shifted (no turn) and touches nothing solid.
    [[nodiscard]] bool canGlideDynamic(const Rigidbody2D& rb, Vec2 target, float angle, bool scaled) const;
    /// Whether a move of `body` to `target` / `angle` is short enough to glide in one step.
    static bool withinGlide(const b2Body& body, Vec2 target, float angle);
    /// Farthest move, world units, and turn, radians, that a kinematic body glides in one step.
    static constexpr float kMaxGlide = 2.0f;
    static constexpr float kMaxGlideTurn = 1.0f;
    /// Whether `world` holds a sleeping body that is not static; asked once per world and sync
    /// (nothing within a sync puts a body to sleep), so that moves wake nothing when all is awake.
    bool hasSleepers(b2World* world);
    void refilterAll();
    [[nodiscard]] bool shouldCollide(const Collider2D& a, const Collider2D& b) const;
    [[nodiscard]] uint32_t effectiveMask(const Collider2D& c) const;

    // The frame.
    void sync();
    void sweepDead();
    void step(float dt);
    void applyMoves(float dt);
    void restoreMoves();
    void applyEffectors();
    void writeBack();
    void manualPass();
    void dispatch();
    void dropScene(Scene& scene);

    // Contact pairs.
    uint32_t obtainPair(Handle a, Handle b, PhysicsWorld* world);
    [[nodiscard]] ContactPair* findPair(Handle a, Handle b);
    void freePair(uint32_t index);
    [[nodiscard]] Collider2D* collider(Handle h) const {
        if (Object* o = handles.get(h)) {
            // Every fixture handle was made from a Collider2D; the generation check makes it exact.
            return static_cast<Collider2D*>(static_cast<Component*>(o));
        }
        return dyingColliders().empty() ? nullptr : dyingCollider(h);
    }
    [[nodiscard]] Collider2D* dyingCollider(Handle h) const;
    [[nodiscard]] Rigidbody2D* rigidbodyOf(const Collider2D& c) const {
        return static_cast<Rigidbody2D*>(static_cast<Component*>(handles.get(c.m_rigidbody)));
    }
    /// Components that override no contact hook, and our own component types: deliveries skip them.
    [[nodiscard]] bool isSilent(const Component& c) const {
        if (!c.wantsContacts()) {
            return true;
        }
        const ComponentType* t = c.type();
        return t && std::find(silentTypes.begin(), silentTypes.end(), t) != silentTypes.end();
    }
    void collectPoints(const ContactPair& p, std::vector<ContactPoint2D>& out, Vec2& relativeVelocity) const;
    void deliverEvent(HookKind kind, bool trigger, uint32_t pair, uint32_t serial,
                      const ContactPoint2D* points, size_t count, Vec2 relativeVelocity);
    void deliverExit(bool trigger, Handle a, Handle b, bool tellA, bool tellB);
    void deliverSide(HookKind kind, bool trigger, Handle self, Handle other, const ContactPoint2D* points,
                     size_t count, bool flip, Vec2 relativeVelocity);
    void callObject(Handle receiver, HookKind kind, bool trigger, Handle self, Handle other,
                    Collision2D* collision);
    void callCollision(Component* c, HookKind kind, Handle self, Collider2D& other, Collision2D* collision);

    // Queries.
    std::vector<Collider2D*> overlapPoint(Vec2 point, uint32_t mask);
    std::vector<Collider2D*> overlapCircle(Vec2 centre, float radius, uint32_t mask);
    std::vector<RaycastHit2D> raycast(Vec2 origin, Vec2 direction, float distance, uint32_t mask,
                                      bool nearestOnly);
    [[nodiscard]] bool acceptsForQuery(const b2Fixture* f, uint32_t mask, Collider2D*& out) const;
    void sortByDepth(std::vector<Collider2D*>& list) const;

    [[nodiscard]] std::vector<DebugShape> debugShapes() const;

    PhysicsService& owner;
    HandleTable& handles; // the process's table, looked up once
    PhysicsContactListener listener;
    PhysicsContactFilter filter;
    std::vector<std::unique_ptr<PhysicsWorld>> worlds;
    std::array<uint32_t, kLayerCount> layerMasks{};
    int velocityIterations = 8;
    int positionIterations = 3;

    std::vector<Collider2D*> colliders; // registered (enabled, active) colliders
    std::vector<Rigidbody2D*> bodies;   // registered bodies
    uint32_t nextColliderSerial = 0;
    bool anyDirty = false;
    bool topologyDirty = false;
    bool syncing = false;
    /// `Transform::mirroredChanges()` at the end of the last sync.
    uint64_t syncedChanges = 0;
    bool stepping = false; // the sync at the start of a step (moves may glide)
    /// applyEffectors' storage: the effectors' colliders this step, and the bodies pushed.
    struct EffectorSource {
        Handle collider;
        PointEffector2D* effector;
        Vec2 centre;
    };
    std::vector<EffectorSource> effectorSources;
    /// The registered colliders used by an effector, in the registry's order; made again after
    /// the registry or a collider's `usedByEffector` changed.
    std::vector<Collider2D*> effectorUsers;
    bool effectorUsersStale = true;
    std::vector<std::pair<PointEffector2D*, b2Body*>> effectorPushed;
    /// Some body has a move target, a move rotation or a glide, or some own body glides, for the
    /// coming step: without one the step's move and restore passes have nothing to do.
    bool movesPending = false;
    /// Colliders whose own bodies glide in the coming step.
    std::vector<Collider2D*> glidingColliders;
    /// Worlds asked by `hasSleepers` in this sync, and the answer.
    std::vector<std::pair<b2World*, bool>> sleeperAnswers;
    bool dispatching = false;
    /// The handle table's release count at the last sweep for marked colliders and bodies.
    uint64_t sweptAtRelease = ~uint64_t{0};

    std::vector<ContactPair> pairs;
    std::vector<uint32_t> freePairs;
    std::unordered_map<PairKey, uint32_t, PairKeyHash> pairIndex;
    uint32_t nextPairSerial = 0;
    std::vector<std::pair<uint32_t, uint32_t>> manualPairs; // index, serial
    std::vector<std::pair<uint32_t, uint32_t>> manualFound; // manualPass' storage

    // Scratch of dispatch, kept to avoid allocating every step.
    struct Event {
        HookKind kind;
        bool trigger;
        uint32_t pair;
        uint32_t serial;
        uint32_t firstPoint;
        uint32_t pointCount;
        Vec2 relativeVelocity;
    };
    std::vector<Event> events;
    std::vector<Event> enterEvents;
    std::vector<Event> stayEvents;
    std::vector<ContactPoint2D> eventPoints;
    // Collision records handed to hooks, one per nesting level of deliveries.
    std::array<const ComponentType*, 6> silentTypes{};
    std::vector<std::unique_ptr<Collision2D>> collisionPool;
    size_t collisionDepth = 0;
};

/// Called by ~Collider2D: a collider whose exits are being delivered is gone.
void forgetDyingCollider(const Collider2D* collider);

} // namespace qv
