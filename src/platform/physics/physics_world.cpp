/*
 * Mirrors scene transforms, rigid bodies and colliders into one Box2D world per scene, steps those
 * worlds and turns their contacts into hook calls on components. Registration only marks parts
 * dirty; `sync` builds or moves their Box2D side, either at the start of a step or when a query
 * asks. A step then turns wanted moves into velocities, pushes with effectors, runs Box2D, puts
 * velocities back, writes poses to the transforms and finally dispatches hooks. During the Box2D
 * step the listener just records into a shared table of contact pairs, which `dispatch` later
 * compares with what was last announced. Hooks may destroy or free things, so pairs are recognised
 * by slot and serial, and colliders and objects by handle.
 */
#include "platform/physics/physics_world.h"

#include "platform/core/log.h"
#include "platform/physics/box_collider2d.h"
#include "platform/physics/circle_collider2d.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/edge_collider2d.h"
#include "platform/physics/point_effector2d.h"
#include "platform/physics/polygon_collider2d.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/physics/shape_building.h"
#include "platform/scene/game_object.h"
#include "platform/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

// Names a collider in warnings as object name, slash, type name. An empty type name falls back to
// a fixed word, so an object "Dock" gives "Dock/Collider2D".
std::string describe(const Component& c) {
    return c.gameObject().name() + "/" + std::string(c.typeName().empty() ? "Collider2D" : c.typeName());
}

// Used for scales. The tolerance is absolute and applies per axis, so 1.0 and 1.0000005 count as
// equal, while above 16 neighbouring floats lie further apart than 1e-6 and the test becomes
// exact. NaN never compares equal, so it reads as a changed scale.
bool nearlyEqual(Vec2 a, Vec2 b) { return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f; }

b2BodyType toB2(RigidbodyType2D type) {
    switch (type) {
    case RigidbodyType2D::Kinematic:
        return b2_kinematicBody;
    case RigidbodyType2D::Static:
        return b2_staticBody;
    // Leaves the switch for the return below it, so a value outside the three enumerators also
    // becomes a dynamic body.
    case RigidbodyType2D::Dynamic:
        break;
    }
    return b2_dynamicBody;
}

} // namespace

// One list for the whole process. It holds pointers to records on the stack of running
// `removeCollider` calls, so an entry is valid only while that call delivers its exit hooks.
std::vector<DyingCollider*>& dyingColliders() {
    static std::vector<DyingCollider*> list;
    return list;
}

// Clears the pointer but leaves the record in the list, since the record belongs to a
// `removeCollider` call further up the stack that takes it out itself. From then on
// `dyingCollider` answers null for that handle.
void forgetDyingCollider(const Collider2D* collider) {
    for (DyingCollider* d : dyingColliders()) {
        if (d->collider == collider) {
            d->collider = nullptr;
        }
    }
}

// --- Box2D callbacks ---------------------------------------------------------------------------

void PhysicsContactListener::BeginContact(b2Contact* contact) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    Handle ha = fixtureHandle(fa);
    Handle hb = fixtureHandle(fb);
    // One collider can be built from several fixtures that all carry its handle; contact between
    // two of them is no pair.
    if (ha == hb) {
        return;
    }
    // All worlds share this listener, so the contact's world is found by comparing `b2World`
    // pointers. The pair remembers it so that `dropScene` can free the pairs of one world.
    PhysicsWorld* world = nullptr;
    for (auto& w : m_impl.worlds) {
        if (w->world.get() == fa->GetBody()->GetWorld()) {
            world = w.get();
        }
    }
    const uint32_t index = m_impl.obtainPair(ha, hb, world);
    // Taken after `obtainPair`, which may grow the vector and move its elements; a reference from
    // before that call would dangle.
    ContactPair& p = m_impl.pairs[index];
    const bool sensor = fa->IsSensor() || fb->IsSensor();
    p.trigger = sensor;
    // Counts Box2D contacts, not colliders. A collider made of two fixtures resting on a floor
    // counts 2; when one of them lifts, the count falls to 1 and the pair still touches.
    ++p.boxTouching;
    if (sensor) {
        return;
    }
    // Box2D reports the end of a touching contact before it frees it, and `EndContact` removes the
    // pointer then, so the list holds live contacts. Sensor contacts returned above, as they have
    // no manifold to read points from.
    p.contacts.push_back(contact);
    // Only the first solid contact of a touch not yet announced records its speed. Contacts that
    // other fixtures of the same pair add later in the touch leave it as it is.
    if (!p.delivered && !p.hasBeginVelocity) {
        // Velocities before the solver resolves the impact: what a bounce sound wants to know.
        b2WorldManifold wm;
        contact->GetWorldManifold(&wm);
        b2Body* ba = fa->GetBody();
        b2Body* bb = fb->GetBody();
        // With no manifold points Box2D leaves the world points unset, so the midpoint between the
        // two centres of mass stands in.
        b2Vec2 at = contact->GetManifold()->pointCount > 0
                        ? wm.points[0]
                        : 0.5f * (ba->GetWorldCenter() + bb->GetWorldCenter());
        // The speed of fixture B seen from fixture A. A ball as B falling at (0, -5) onto a
        // resting floor as A gives (0, -5). Box2D's A and B need not match the pair's a and b,
        // hence the possible sign change below.
        Vec2 rel = fromB2(bb->GetLinearVelocityFromWorldPoint(at) - ba->GetLinearVelocityFromWorldPoint(at));
        // Stored as the velocity of pair.b relative to pair.a.
        p.beginVelocity = (ha == p.a) ? rel : -rel;
        p.hasBeginVelocity = true;
    }
}

// Only lowers the count and forgets the contact. The pair itself stays until `dispatch` looks at
// it, so contacts that end and begin again within one step are heard as a stay and not as an exit
// and an enter. No pair is found for contacts that `BeginContact` ignored because both fixtures
// share a collider.
void PhysicsContactListener::EndContact(b2Contact* contact) {
    Handle ha = fixtureHandle(contact->GetFixtureA());
    Handle hb = fixtureHandle(contact->GetFixtureB());
    ContactPair* p = m_impl.findPair(ha, hb);
    if (!p) {
        return;
    }
    p->boxTouching = std::max(0, p->boxTouching - 1);
    std::erase(p->contacts, contact);
}

// Replaces Box2D's own category and mask test. Box2D asks when it is about to create a contact and
// again for contacts flagged by `Refilter`, not in every step. A fixture whose collider can't be
// found makes no contact.
bool PhysicsContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    Collider2D* ca = m_impl.collider(fixtureHandle(a));
    Collider2D* cb = m_impl.collider(fixtureHandle(b));
    return ca && cb && m_impl.shouldCollide(*ca, *cb);
}

// --- Impl --------------------------------------------------------------------------------------

PhysicsService::Impl::Impl(PhysicsService& o)
    : owner(o), handles(handleTable()), listener(*this), filter(*this) {
    // Each layer starts out colliding with all 32 layers.
    layerMasks.fill(kAllLayers);
    const ComponentRegistry& registry = ComponentRegistry::instance();
    // Component types that `callObject` passes over when it hands out hooks, so a contact does not
    // call into the physics components sitting on the same object.
    silentTypes = {
        registry.findByType(typeid(Rigidbody2D)),      registry.findByType(typeid(BoxCollider2D)),
        registry.findByType(typeid(CircleCollider2D)), registry.findByType(typeid(PolygonCollider2D)),
        registry.findByType(typeid(EdgeCollider2D)),   registry.findByType(typeid(PointEffector2D))};
}

PhysicsService::Impl::~Impl() = default;

// Finds a collider whose handle is already released but whose exit hooks are still running.
// Answers null when no such removal is under way, or once `forgetDyingCollider` has cleared the
// record.
Collider2D* PhysicsService::Impl::dyingCollider(Handle h) const {
    for (DyingCollider* d : dyingColliders()) {
        if (d->handle == h) {
            return d->collider;
        }
    }
    return nullptr;
}

// Exclusion beats inclusion, because it is applied last. With a layer mask of 0110, include 0001
// and exclude 0010, the result is 0101. It reads the built layer, which `buildCollider` and `sync`
// keep within 0..31, so the index stays inside the table.
uint32_t PhysicsService::Impl::effectiveMask(const Collider2D& c) const {
    return (layerMasks[static_cast<size_t>(c.m_builtLayer)] | c.includeLayers()) & ~c.excludeLayers();
}

// Both sides must accept each other. If a sits on layer 2 and excludes layer 3, a collider b on
// layer 3 does not touch it, even when b explicitly includes layer 2.
bool PhysicsService::Impl::shouldCollide(const Collider2D& a, const Collider2D& b) const {
    return (layerBit(a.m_builtLayer) & effectiveMask(b)) != 0 &&
           (layerBit(b.m_builtLayer) & effectiveMask(a)) != 0;
}

// Needed after a change of the collision rules: Box2D keeps existing contacts without asking the
// filter again unless their fixtures are flagged. The new answer takes effect in the next world
// step.
void PhysicsService::Impl::refilterAll() {
    for (Collider2D* c : colliders) {
        for (b2Fixture* f : c->m_fixtures) {
            f->Refilter();
        }
    }
}

// Creates a scene's world on first use. Worlds are held through `unique_ptr`, so the pointer
// handed out stays valid while the vector grows, until `dropScene` erases that entry.
PhysicsWorld* PhysicsService::Impl::worldFor(Scene& scene) {
    for (auto& w : worlds) {
        if (w->scene == &scene) {
            return w.get();
        }
    }
    auto w = std::make_unique<PhysicsWorld>();
    w->scene = &scene;
    w->world = std::make_unique<b2World>(toB2(owner.m_gravity));
    // Box2D stores plain pointers to the listener and the filter and owns neither, so both must
    // outlive the worlds. All worlds share the same two objects.
    w->world->SetContactListener(&listener);
    w->world->SetContactFilter(&filter);
    w->world->SetAllowSleeping(true);
    w->world->SetContinuousPhysics(true);
    worlds.push_back(std::move(w));
    return worlds.back().get();
}

// --- Registration ------------------------------------------------------------------------------

void PhysicsService::Impl::addCollider(Collider2D& c) {
    // A collider that already belongs to a service is left alone. Nothing is created in Box2D
    // here: the dirty flags make the next `sync` find the body and build the fixtures.
    if (c.m_service) {
        return;
    }
    c.m_service = &owner;
    c.m_ownObject = c.gameObject().handle();
    c.m_registryIndex = colliders.size();
    // Unlike the registry index, which changes when another collider is removed, the serial stays
    // put for as long as the collider is registered and gives `sortByDepth` a stable tie-break.
    c.m_serial = ++nextColliderSerial;
    c.m_dirty = true;
    colliders.push_back(&c);
    effectorUsersStale = true;
    // Has changes to this transform counted in `mirroredChanges`, the number `sync` compares to
    // decide whether it has anything to do.
    c.transform().markMirrored();
    anyDirty = true;
}

void PhysicsService::Impl::removeCollider(Collider2D& c, bool withExits) {
    if (c.m_service != &owner) {
        return;
    }
    // Out of the registry first, so that hooks run below never see it again.
    const size_t i = c.m_registryIndex;
    // Removal in constant time: the last entry moves into the gap and learns its new index.
    // Removing A from [A, B, C] leaves [C, B] with C at index 0. When the collider is itself last,
    // the two assignments change nothing.
    colliders[i] = colliders.back();
    colliders[i]->m_registryIndex = i;
    colliders.pop_back();
    c.m_service = nullptr;
    c.m_registryIndex = static_cast<size_t>(-1);
    effectorUsersStale = true;

    const Handle h = c.handle();
    // Destroying the fixtures makes Box2D call `EndContact` from inside this call, which still
    // finds the pairs and drops their contact pointers. The pairs are freed only afterwards.
    clearFixtures(c);

    struct Exit {
        bool trigger;
        Handle a;
        Handle b;
        bool tellA;
        bool tellB;
    };
    // Exits are copied out and the table is finished before the first hook runs, since a hook may
    // add or free pairs while this loop would still be walking them. Only pairs whose enter was
    // announced owe an exit, and it is of the kind that was announced, even if the collider has
    // changed between trigger and solid since.
    std::vector<Exit> exits;
    for (uint32_t k = 0; k < pairs.size(); ++k) {
        ContactPair& p = pairs[k];
        if (p.serial != 0 && (p.a == h || p.b == h)) {
            if (p.delivered) {
                exits.push_back({p.deliveredTrigger, p.a, p.b, p.toldA, p.toldB});
            }
            freePair(k);
        }
    }
    if (!withExits || exits.empty()) {
        return;
    }
    // The collider's handle may already be stale (destroyed): hooks reach it through this record
    // for as long as its memory lives.
    DyingCollider guard{h, &c};
    dyingColliders().push_back(&guard);
    for (const Exit& e : exits) {
        deliverExit(e.trigger, e.a, e.b, e.tellA, e.tellB);
    }
    // The record lives on this stack frame and must leave the list before the function returns.
    // Erasing by address leaves the records of nested removals alone.
    std::erase(dyingColliders(), &guard);
}

void PhysicsService::Impl::addBody(Rigidbody2D& rb) {
    if (rb.m_service) {
        return;
    }
    rb.m_service = &owner;
    rb.m_registryIndex = bodies.size();
    rb.m_dirty = true;
    bodies.push_back(&rb);
    // A move may have been requested before the body was registered. Without this, `applyMoves`
    // would return early and never look at its target.
    movesPending = movesPending || rb.m_hasMoveTarget || rb.m_hasMoveRotation;
    rb.transform().markMirrored();
    anyDirty = true;
    // A new body can take over colliders on its own object and below it, so the next `sync`
    // resolves the body of each collider again.
    topologyDirty = true;
}

void PhysicsService::Impl::removeBody(Rigidbody2D& rb) {
    if (rb.m_service != &owner) {
        return;
    }
    // Its colliders lose their fixtures here and are marked dirty. Together with the topology flag
    // set below, that makes the next `sync` attach them to a body further up, or give them one of
    // their own.
    destroyBody(rb);
    const size_t i = rb.m_registryIndex;
    bodies[i] = bodies.back();
    bodies[i]->m_registryIndex = i;
    bodies.pop_back();
    rb.m_service = nullptr;
    rb.m_registryIndex = static_cast<size_t>(-1);
    topologyDirty = true;
}

// --- Building ----------------------------------------------------------------------------------

Rigidbody2D* PhysicsService::Impl::resolveBody(const Collider2D& c) const {
    // The nearest registered body wins, starting at the collider's own object and climbing the
    // parents. Bodies that are unregistered or marked for destruction are skipped, so the search
    // goes on to an ancestor. Null means the collider stands alone and gets a body of its own.
    for (const Transform* t = &c.transform(); t; t = t->parent()) {
        for (const auto& comp : t->gameObject().components()) {
            if (auto* rb = dynamic_cast<Rigidbody2D*>(comp.get())) {
                if (rb->m_service == &owner && !rb->isDestroyRequested()) {
                    return rb;
                }
            }
        }
    }
    return nullptr;
}

void PhysicsService::Impl::buildBody(Rigidbody2D& rb) {
    PhysicsWorld* w = worldFor(rb.gameObject().scene());
    if (rb.m_body) {
        // Box2D holds the current velocity, so it is read back before the old body goes and the
        // rebuilt one moves on at the same speed.
        rb.m_velocity = fromB2(rb.m_body->GetLinearVelocity());
        rb.m_angularVelocity = rb.m_body->GetAngularVelocity() * kRadToDeg;
        destroyBody(rb);
    }
    Transform& t = rb.transform();
    b2BodyDef def;
    def.type = toB2(rb.m_bodyType);
    def.position = toB2(t.position().xy());
    def.angle = physics_limits::clampFinite(t.rotation() * kDegToRad);
    def.linearVelocity = toB2(rb.m_velocity);
    def.angularVelocity = physics_limits::clampFinite(rb.m_angularVelocity * kDegToRad);
    def.linearDamping = rb.checkedDrag("linearDrag", rb.m_linearDrag);
    def.angularDamping = rb.checkedDrag("angularDrag", rb.m_angularDrag);
    def.allowSleep = rb.m_sleepingAllowed;
    def.awake = true;
    def.fixedRotation = rb.m_freezeRotation;
    def.enabled = rb.m_simulated;
    def.gravityScale = physics_limits::clampFinite(rb.m_gravityScale);
    def.userData.pointer = static_cast<uintptr_t>(rb.handle().packed());
    rb.m_body = w->world->CreateBody(&def);
    rb.m_world = w;
    rb.m_syncedVersion = t.version();
    rb.m_builtScale = t.lossyScale();
    // The pose counts as already written, so `writeBack` leaves the transform alone until Box2D
    // really moves the body. It is taken from the definition, because that is what the body's own
    // values will be compared with.
    rb.m_writtenPosition = fromB2(def.position);
    rb.m_writtenAngle = def.angle;
    rb.m_dirty = false;
    // A mass set by hand can only be applied once the fixtures exist, so it is left for the end of
    // `sync`.
    rb.m_massDirty = !rb.m_useAutoMass;
    topologyDirty = true;
}

void PhysicsService::Impl::destroyBody(Rigidbody2D& rb) {
    if (!rb.m_body) {
        return;
    }
    // Colliders on the body lose their fixtures with it and are rebuilt elsewhere at the next
    // sync; their pairs stay, so a collider that lands on another body keeps its contacts.
    for (Collider2D* c : colliders) {
        if (c->m_body == rb.m_body) {
            // `DestroyBody` frees the fixtures together with the body. The list is emptied first
            // so that `clearFixtures` does not later destroy them a second time.
            c->m_fixtures.clear();
            c->m_body = nullptr;
            c->m_dirty = true;
        }
    }
    rb.m_body->GetWorld()->DestroyBody(rb.m_body);
    rb.m_body = nullptr;
    rb.m_world = nullptr;
    // Move targets were meant for the body that is now gone and are dropped with it.
    rb.m_hasMoveTarget = false;
    rb.m_hasMoveRotation = false;
    anyDirty = true;
}

void PhysicsService::Impl::clearFixtures(Collider2D& c) {
    // Takes the collider out of the glide list, whose entries `applyMoves` and `restoreMoves`
    // follow as plain pointers; the collider may be about to leave memory.
    if (c.m_ownGliding) {
        std::erase(glidingColliders, &c);
        c.m_ownGliding = false;
    }
    // Two ways to let go. A body of the collider's own is destroyed whole and takes its fixtures
    // with it; on a shared body only this collider's fixtures go, as others may still use that
    // body.
    if (c.m_ownBody) {
        c.m_ownBody->GetWorld()->DestroyBody(c.m_ownBody);
    } else if (c.m_body) {
        for (b2Fixture* f : c.m_fixtures) {
            c.m_body->DestroyFixture(f);
        }
        if (Rigidbody2D* rb = rigidbodyOf(c); rb && rb->m_body == c.m_body) {
            // Box2D recomputes a body's mass from the densities when a fixture is destroyed, which
            // overwrites a mass set by hand, so that mass is queued for `applyMass`.
            rb->m_massDirty = !rb->m_useAutoMass;
        }
    }
    c.m_fixtures.clear();
    c.m_ownBody = nullptr;
    c.m_body = nullptr;
    c.m_world = nullptr;
}

void PhysicsService::Impl::buildCollider(Collider2D& c) {
    clearFixtures(c);
    c.m_dirty = false;
    Rigidbody2D* rb = resolveBody(c);
    // The fixtures need a live and current body, so it is built first. `buildBody` may destroy an
    // older one, which marks that body's other colliders dirty as well.
    if (rb && (!rb->m_body || rb->m_dirty)) {
        buildBody(*rb);
    }
    // The shape lives in its body's world (the two may briefly sit in different scenes while an
    // object moves across; the scene's unload hands them over).
    PhysicsWorld* w = rb ? rb->m_world : worldFor(c.gameObject().scene());
    Transform& t = c.transform();
    const Vec2 worldPos = t.position().xy();
    const float worldAngle = t.rotation() * kDegToRad;
    const Vec2 scale = t.lossyScale();

    int layer = c.gameObject().layer();
    if (layer < 0 || layer >= kLayerCount) {
        logWarning("PHYSICS: [" + describe(c) + "] layer " + std::to_string(layer) +
                   " is outside 0..31; the collider uses layer 0");
        layer = 0;
    }
    // From here on the collider remembers what it was built from: layer, transform versions, scale
    // and body. `sync` compares these with the present state to choose between doing nothing,
    // moving, refiltering and rebuilding.
    c.m_builtLayer = layer;
    c.m_builtVersion = t.version();
    c.m_bodyVersionAtBuild = rb ? rb->transform().version() : t.version();
    c.m_builtScale = scale;
    c.m_rigidbody = rb ? rb->handle() : Handle{};
    // Set only when the body sits on a different object. For a body on the collider's own object
    // it stays none, so that `deliverSide` does not call the same object twice.
    c.m_bodyObject = rb && &rb->gameObject() != &c.gameObject() ? rb->gameObject().handle() : Handle{};
    c.m_world = w;

    ShapeFrame frame;
    frame.scale = scale;
    if (rb) {
        const b2Vec2 bp = rb->m_body->GetPosition();
        const float ba = rb->m_body->GetAngle();
        // Expresses the collider in the body's frame. For a body at (10, 5) turned by 90 degrees
        // and a collider at (10, 7), the world offset (0, 2) turned back by 90 degrees becomes (2,
        // 0). Without a rigid body the frame keeps its default placement, because the collider's
        // own body takes the world position and angle.
        frame.position = (worldPos - fromB2(bp)).rotated(-ba * kRadToDeg);
        frame.angle = worldAngle - ba;
    }
    std::string problem;
    std::vector<BuiltShape> shapes = buildShapes(c.geometry(), frame, problem);
    // A problem is only reported. Whatever shapes were still produced are used, and with none the
    // collider simply has no fixtures.
    if (!problem.empty()) {
        logWarning("PHYSICS: [" + describe(c) + "] " + problem);
    }
    b2Body* body = nullptr;
    if (rb) {
        body = rb->m_body;
    } else if (!shapes.empty()) {
        b2BodyDef def;
        // A collider that has glided once keeps a kinematic body when it is rebuilt, instead of
        // changing type again at its next move.
        def.type = c.m_ownKinematic ? b2_kinematicBody : b2_staticBody;
        def.position = toB2(worldPos);
        def.angle = worldAngle;
        def.userData.pointer = static_cast<uintptr_t>(c.handle().packed());
        body = c.m_ownBody = w->world->CreateBody(&def);
    }
    // Null only when there is neither a rigid body nor a shape. In that case the loop below does
    // not run, so it never uses a null body.
    c.m_body = body;
    for (BuiltShape& s : shapes) {
        b2FixtureDef def;
        def.shape = s.shape();
        def.isSensor = c.m_isTrigger;
        // Triggers and edges add no mass.
        def.density = (c.m_isTrigger || s.isEdge()) ? 0.0f : physics_limits::damping(c.m_density);
        def.friction = physics_limits::damping(c.m_friction);
        def.restitution = physics_limits::damping(c.m_bounciness);
        def.userData.pointer = static_cast<uintptr_t>(c.handle().packed());
        c.m_fixtures.push_back(body->CreateFixture(&def));
    }
    if (rb) {
        // Creating fixtures with density makes Box2D recompute the mass, so a mass set by hand has
        // to be applied again.
        rb->m_massDirty = !rb->m_useAutoMass;
    }
}

void PhysicsService::Impl::applyMass(Rigidbody2D& rb) {
    rb.m_massDirty = false;
    b2Body* b = rb.m_body;
    // Automatic mass keeps what Box2D derived from the densities, and static or kinematic bodies
    // have no mass to set.
    if (!b || rb.m_useAutoMass || b->GetType() != b2_dynamicBody) {
        return;
    }
    b2MassData md;
    // Starts again from the densities, so that applying the mass repeatedly does not scale an
    // already scaled inertia.
    b->ResetMassData();
    b->GetMassData(&md);
    const float target = std::clamp(rb.m_mass, 1e-4f, physics_limits::kMaxScalar); // NaN: refused by setMass
    // Box2D gives the inertia about the body's origin, but only the part about the centre of mass
    // scales with the mass. With mass 2, centre (1, 0) and inertia 2.5, the central part is 2.5 -
    // 2 = 0.5. A target mass of 6 gives a factor of 3, so the new inertia is 0.5 * 3 + 6 * 1 =
    // 7.5.
    const float c2 = b2Dot(md.center, md.center);
    const float centralInertia = md.I - md.mass * c2;
    const float factor = md.mass > 0.0f ? target / md.mass : 1.0f;
    md.I = centralInertia * factor + target * c2;
    md.mass = target;
    b->SetMassData(&md);
}

bool PhysicsService::Impl::canGlide(const Rigidbody2D& rb, Vec2 target, float angle, bool scaled) const {
    const b2Body* body = rb.m_body;
    // Gliding is possible only in the `sync` a step runs, because the step that follows carries it
    // out; a `sync` run by a query must place the body at once. A changed scale is excluded since
    // the shapes get rebuilt, and a move the game asked for itself takes precedence.
    if (!stepping || scaled || body->GetType() != b2_kinematicBody || !body->IsEnabled() ||
        rb.m_hasMoveTarget || rb.m_hasMoveRotation) {
        return false;
    }
    // A body with a velocity of its own keeps the old way (placed, then moved by its velocity);
    // so does a jump (a respawn, a reset) or a half turn in one step.
    const b2Vec2 v = body->GetLinearVelocity();
    if (v.x != 0.0f || v.y != 0.0f || body->GetAngularVelocity() != 0.0f) {
        return false;
    }
    return withinGlide(*body, target, angle);
}

bool PhysicsService::Impl::canGlideDynamic(const Rigidbody2D& rb, Vec2 target, float angle,
                                           bool scaled) const {
    const b2Body* body = rb.m_body;
    // Only a pure shift qualifies: the angle must be exactly the body's own. The other conditions
    // match those for kinematic bodies, except that a dynamic body may have a velocity.
    if (!stepping || scaled || body->GetType() != b2_dynamicBody || !body->IsEnabled() ||
        rb.m_hasMoveTarget || rb.m_hasMoveRotation || angle != body->GetAngle() ||
        !withinGlide(*body, target, angle)) {
        return false;
    }
    // Something solid already in the way would take the glide's speed in the solver; such a
    // move is placed as before.
    for (const b2ContactEdge* e = body->GetContactList(); e; e = e->next) {
        const b2Contact* k = e->contact;
        // Box2D lists contacts as soon as the bounding boxes overlap, so only those that really
        // touch count, and sensors block nothing.
        if (k->IsTouching() && !k->GetFixtureA()->IsSensor() && !k->GetFixtureB()->IsSensor()) {
            return false;
        }
    }
    return true;
}

bool PhysicsService::Impl::withinGlide(const b2Body& body, Vec2 target, float angle) {
    const b2Vec2 d = toB2(target) - body.GetPosition();
    // Both limits must hold. The angles are not wrapped, so going from 179 to -179 degrees counts
    // as a turn of 358 degrees and not of 2. A NaN fails the comparison and means no glide.
    return d.LengthSquared() <= kMaxGlide * kMaxGlide && std::abs(angle - body.GetAngle()) <= kMaxGlideTurn;
}

void PhysicsService::Impl::moveOwnBody(Collider2D& c, Vec2 position, float angle) {
    b2Body* body = c.m_ownBody;
    // The version also grows for changes that leave the pose as it was; those neither move the
    // body nor wake its neighbours.
    if (body->GetPosition() == toB2(position) && body->GetAngle() == angle) {
        return;
    }
    if (stepping && withinGlide(*body, position, angle)) {
        // A collider moved by game code (a rising dock, a shuttle) becomes a kinematic body and
        // glides to its new place inside the step: Box2D moves its proxies once, pushes and
        // carries what it meets with its velocity, and wakes what it touches through its island.
        if (body->GetType() == b2_staticBody) {
            // The new type ends the body's contacts; placing it where it stands has Box2D look
            // for them again at the start of this step rather than at its end, so they touch
            // again before the step's hooks and no hook hears an exit and a new enter.
            body->SetType(b2_kinematicBody);
            body->SetTransform(body->GetPosition(), body->GetAngle());
            c.m_ownKinematic = true;
        }
        c.m_glideTarget = position;
        c.m_glideAngle = angle;
        // Listed once, even if the collider is moved again before the step; the target above is
        // simply overwritten by the latest one.
        if (!c.m_ownGliding) {
            c.m_ownGliding = true;
            glidingColliders.push_back(&c);
            movesPending = true;
        }
        return;
    }
    // Outside a step, or for a move too large to glide, the body jumps straight to its place.
    // Box2D wakes nobody for that, so sleepers nearby are woken here.
    body->SetTransform(toB2(position), angle);
    wakeAround(body);
}

void PhysicsService::Impl::wakeAround(b2Body* body) { wakeAround(body, body->GetTransform()); }

void PhysicsService::Impl::wakeAround(b2Body* body, const b2Transform& at) {
    // Box2D leaves sleeping bodies alone when something is placed on them by hand; a rising dock
    // or a dragged key must still meet them.
    struct Waker final : b2QueryCallback {
        b2Body* self = nullptr;
        bool ReportFixture(b2Fixture* f) override {
            b2Body* other = f->GetBody();
            if (other != self && other->GetType() != b2_staticBody && !other->IsAwake()) {
                other->SetAwake(true);
            }
            // True keeps the query going, so each fixture in the box is visited.
            return true;
        }
    } waker;
    waker.self = body;
    // Without fixtures there is no box to search, and without sleepers there is nobody to wake,
    // which spares the query.
    b2Fixture* first = body->GetFixtureList();
    if (!first || !hasSleepers(body->GetWorld())) {
        return;
    }
    b2AABB box;
    // Child 0 of the first fixture seeds the box, because a `b2AABB` starts out uninitialised. The
    // first loop adds the remaining fixtures and the last one the first fixture's further
    // children. The boxes are taken at `at`, which for a glide is the place the body will reach
    // and not where it stands now.
    first->GetShape()->ComputeAABB(&box, at, 0);
    for (b2Fixture* f = first->GetNext(); f; f = f->GetNext()) {
        for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
            b2AABB part;
            f->GetShape()->ComputeAABB(&part, at, child);
            box.Combine(part);
        }
    }
    for (int32 child = 1; child < first->GetShape()->GetChildCount(); ++child) {
        b2AABB part;
        first->GetShape()->ComputeAABB(&part, at, child);
        box.Combine(part);
    }
    body->GetWorld()->QueryAABB(&waker, box);
}

bool PhysicsService::Impl::hasSleepers(b2World* world) {
    for (const auto& [w, answer] : sleeperAnswers) {
        if (w == world) {
            return answer;
        }
    }
    bool any = false;
    // Stops at the first sleeper. Static bodies are ignored, since nothing needs to wake them.
    for (b2Body* b = world->GetBodyList(); b && !any; b = b->GetNext()) {
        any = b->GetType() != b2_staticBody && !b->IsAwake();
    }
    // Only a "none" answer stays true for the rest of the sync; a woken sleeper may be the last.
    if (!any) {
        sleeperAnswers.emplace_back(world, false);
    }
    return any;
}

void PhysicsService::Impl::teleport(Rigidbody2D& rb) {
    Transform& t = rb.transform();
    const Vec2 p = t.position().xy();
    const float a = physics_limits::clampFinite(t.rotation() * kDegToRad);
    b2Body* body = rb.m_body;
    const Vec2 scale = t.lossyScale();
    const bool scaled = !nearlyEqual(scale, rb.m_builtScale);
    // Compared exactly, as the body holds the very values it was given when nothing moved it
    // since.
    if (body->GetPosition() == toB2(p) && body->GetAngle() == a) {
        // Placed where it already is (its object was touched, not moved): nothing to move.
    } else if (canGlide(rb, p, a, scaled)) {
        // A kinematic body moved by its object (a rising dock, a shuttle) glides there in the
        // coming step at the velocity that takes it there, as Box2D moves kinematic bodies:
        // its proxies move once, inside the step, instead of once more here.
        rb.m_moveTarget = p;
        rb.m_hasMoveTarget = true;
        movesPending = true;
        if (body->GetAngle() != a) {
            rb.m_moveRotation = a * kRadToDeg;
            rb.m_hasMoveRotation = true;
        }
        // Tells `restoreMoves` that the object already stands at the target, so the arrival is not
        // written back to it. Moves the game asked for itself lack this flag and do reach the
        // transform.
        rb.m_gliding = true;
    } else if (canGlideDynamic(rb, p, a, scaled)) {
        // A dynamic body shifted by its object (a key sliding in or leaving) glides there too,
        // its own velocity kept: the step moves it by both, and what it meets on the way
        // stops it as it would stop any moving body. Its new place is written back after.
        rb.m_moveTarget = p;
        rb.m_dynamicGlide = true;
        movesPending = true;
    } else {
        body->SetTransform(toB2(p), a);
    }
    // Recorded as written whichever way was taken. A dynamic glide that is stopped short, or
    // carried on by its own velocity, then differs from this and is written back.
    rb.m_writtenPosition = p;
    rb.m_writtenAngle = a;
    rb.m_syncedVersion = t.version();
    if (rb.m_body->GetType() != b2_staticBody) {
        rb.m_body->SetAwake(true);
    }
    // Looks around the target pose, because a gliding body has not moved yet.
    wakeAround(rb.m_body, b2Transform(toB2(p), b2Rot(a)));
    // Scale lives in the shapes: a new scale at or above the body rebuilds its colliders.
    if (scaled) {
        rb.m_builtScale = scale;
        // Marking is enough: `teleport` runs in the body loop of `sync`, and the collider loop
        // that follows rebuilds whatever is dirty.
        for (Collider2D* c : colliders) {
            if (c->m_body == rb.m_body) {
                c->m_dirty = true;
            }
        }
    }
}

// --- The frame ---------------------------------------------------------------------------------

void PhysicsService::Impl::sync() {
    // Guards against a nested call while the registries are being walked.
    if (syncing) {
        return;
    }
    // Nothing to mirror when no part was added, rebuilt or re-parented and no mirrored transform
    // (nor its object's layer) changed since the last sync: the walk below would find nothing.
    if (!anyDirty && !topologyDirty && Transform::mirroredChanges() == syncedChanges) {
        return;
    }
    syncing = true;
    sleeperAnswers.clear();
    // Bodies come before colliders, because a collider is built onto a finished body and in that
    // body's frame.
    for (Rigidbody2D* rb : bodies) {
        if (rb->isDestroyRequested()) {
            continue;
        }
        // An object moved to another scene stays in its old world until that scene unloads
        // (dropScene hands it over), so only the builds are checked here.
        if (rb->m_dirty || !rb->m_body) {
            buildBody(*rb);
        } else if (rb->transform().version() != rb->m_syncedVersion) {
            teleport(*rb);
        }
    }
    // Read after the body loop, since `buildBody` sets the flag and this pass should already act
    // on it.
    const bool resolve = topologyDirty;
    topologyDirty = false;
    for (size_t i = 0; i < colliders.size(); ++i) {
        Collider2D& c = *colliders[i];
        if (c.isDestroyRequested()) {
            continue;
        }
        if (!c.m_dirty && resolve) {
            Rigidbody2D* target = resolveBody(c);
            // Rebuild when the collider now belongs to another body, or when the same rigid body
            // has received a new `b2Body` since.
            if (target != rigidbodyOf(c) || (target && c.m_body != target->m_body)) {
                c.m_dirty = true;
            }
        }
        if (!c.m_dirty) {
            Transform& t = c.transform();
            const uint64_t v = t.version();
            if (v != c.m_builtVersion) {
                Rigidbody2D* rb = rigidbodyOf(c);
                if (rb && &rb->gameObject() != &c.gameObject()) {
                    // Both versions grow by one for every change above the body; a larger growth
                    // here means the collider moved relative to its body (or was re-parented).
                    const uint64_t bv = rb->transform().version();
                    // Take a collider built at version 10 under a body at version 4. Two changes
                    // above the body give 12 and 6, both up by 2, so the fixtures still fit. If
                    // the collider also moves by itself it reaches 13: 3 is not 2, and it is
                    // rebuilt.
                    if (v - c.m_builtVersion != bv - c.m_bodyVersionAtBuild) {
                        c.m_dirty = true;
                    } else {
                        // Moves on together with `m_builtVersion` below, so that the next
                        // comparison again starts both counts from the same moment.
                        c.m_bodyVersionAtBuild = bv;
                    }
                }
                // A body's colliders learn of scale changes at or above the body from its teleport.
                if (!c.m_dirty && !rb && !nearlyEqual(t.lossyScale(), c.m_builtScale)) {
                    c.m_dirty = true;
                }
                if (!c.m_dirty) {
                    c.m_builtVersion = v;
                    // Only a collider without a rigid body is moved here; one on a rigid body
                    // travels with it.
                    if (c.m_ownBody) {
                        moveOwnBody(c, t.position().xy(),
                                    physics_limits::clampFinite(t.rotation() * kDegToRad));
                    }
                }
            }
        }
        if (!c.m_dirty && c.gameObject().layer() != c.m_builtLayer) {
            const int layer = c.gameObject().layer();
            if (layer >= 0 && layer < kLayerCount) {
                // The filter reads `m_builtLayer`, so a new layer needs no new fixtures, just a
                // fresh look at the contacts.
                c.m_builtLayer = layer;
                for (b2Fixture* f : c.m_fixtures) {
                    f->Refilter();
                }
            }
        }
        if (c.m_dirty) {
            buildCollider(c);
        }
    }
    // Comes last because building fixtures resets the mass; applied earlier, a mass set by hand
    // would be lost again.
    for (Rigidbody2D* rb : bodies) {
        if (rb->m_massDirty) {
            applyMass(*rb);
        }
    }
    // Cleared at the end, as destroying and rebuilding bodies above sets it again for work this
    // pass has already done.
    anyDirty = false;
    sleeperAnswers.clear();
    syncedChanges = Transform::mirroredChanges();
    syncing = false;
}

void PhysicsService::Impl::sweepDead() {
    // Nothing can be marked for destruction without releasing its handle.
    if (handles.releaseCount() == sweptAtRelease) {
        return;
    }
    // Stored before any hook runs. If exit hooks destroy something more, the count moves on and
    // the next step sweeps again.
    sweptAtRelease = handles.releaseCount();
    // One at a time: the exit hooks of one may destroy or free others.
    for (;;) {
        auto it = std::find_if(colliders.begin(), colliders.end(),
                               [](Collider2D* c) { return c->isDestroyRequested(); });
        if (it == colliders.end()) {
            break;
        }
        removeCollider(**it, true);
    }
    for (;;) {
        auto it = std::find_if(bodies.begin(), bodies.end(),
                               [](Rigidbody2D* rb) { return rb->isDestroyRequested(); });
        if (it == bodies.end()) {
            break;
        }
        removeBody(**it);
    }
}

void PhysicsService::Impl::applyMoves(float dt) {
    if (!movesPending) {
        return;
    }
    // Turns a distance into the velocity that covers it in one step. A step of zero length gives
    // 0, so nothing is divided by zero and nothing moves.
    const float inv = dt > 0.0f ? 1.0f / dt : 0.0f;
    for (Rigidbody2D* rb : bodies) {
        if (!rb->m_hasMoveTarget && !rb->m_hasMoveRotation) {
            continue;
        }
        b2Body* b = rb->m_body;
        if (!b || !b->IsEnabled() || b->GetType() == b2_staticBody) {
            // Static and disabled bodies don't move in a step, so their targets are dropped and do
            // not wait for a later one.
            rb->m_hasMoveTarget = rb->m_hasMoveRotation = false;
            continue;
        }
        // The real velocities are set aside, because the ones used for the move replace them until
        // `restoreMoves`.
        rb->m_savedVelocity = fromB2(b->GetLinearVelocity());
        rb->m_savedAngularVelocity = b->GetAngularVelocity();
        if (rb->m_hasMoveTarget) {
            // From x = 2 to 2.5 in a step of 0.02 s this gives 0.5 * 50 = 25 units per second.
            // Moving by velocity instead of by placement lets Box2D push and carry what is in the
            // way.
            b->SetLinearVelocity(inv * (toB2(rb->m_moveTarget) - b->GetPosition()));
        }
        if (rb->m_hasMoveRotation) {
            b->SetAngularVelocity(
                physics_limits::clampFinite(inv * (rb->m_moveRotation * kDegToRad - b->GetAngle())));
        }
        b->SetAwake(true);
    }
    for (Rigidbody2D* rb : bodies) {
        if (!rb->m_dynamicGlide) {
            continue;
        }
        b2Body* b = rb->m_body;
        if (!b || !b->IsEnabled() || b->GetType() != b2_dynamicBody) {
            rb->m_dynamicGlide = false;
            continue;
        }
        // Box2D damps the whole velocity before it moves the body: the glide's share is raised
        // by as much, so that the body arrives.
        const float kept = 1.0f / (1.0f + dt * b->GetLinearDamping());
        const b2Vec2 share = inv * (toB2(rb->m_moveTarget) - b->GetPosition());
        rb->m_savedVelocity = fromB2(b->GetLinearVelocity());
        rb->m_glideShare = fromB2(share);
        rb->m_glideStep = dt;
        b->SetLinearVelocity(b->GetLinearVelocity() + (1.0f / kept) * share);
        b->SetAwake(true);
    }
    // A collider's own body has no velocity worth saving, so it is simply overwritten here and set
    // to zero after the step.
    for (Collider2D* c : glidingColliders) {
        b2Body* b = c->m_ownBody;
        if (!b) {
            continue;
        }
        b->SetLinearVelocity(inv * (toB2(c->m_glideTarget) - b->GetPosition()));
        b->SetAngularVelocity(physics_limits::clampFinite(inv * (c->m_glideAngle - b->GetAngle())));
        b->SetAwake(true);
    }
}

void PhysicsService::Impl::restoreMoves() {
    if (!movesPending) {
        return;
    }
    movesPending = false;
    for (Rigidbody2D* rb : bodies) {
        if (!rb->m_dynamicGlide) {
            continue;
        }
        rb->m_dynamicGlide = false;
        b2Body* b = rb->m_body;
        if (!b) {
            continue;
        }
        // The body keeps its own velocity (with what forces did to it). Where something stopped
        // the glide, the stop takes the glide's speed, never more: the body is not sent back
        // faster than it moved against the glide before.
        Vec2 own = fromB2(b->GetLinearVelocity()) - rb->m_glideShare;
        // What is left of the glide's share after rounding is no velocity of the body's: a key
        // that glided to a stop must stand still, not creep on (and never fall asleep).
        const float damped = 1.0f / (1.0f + b->GetLinearDamping() * rb->m_glideStep);
        const Vec2 plain = rb->m_savedVelocity * damped;
        // The tolerance grows with the speeds that went through the sum, since the rounding error
        // does too: a fast glide leaves a larger remainder than a slow one.
        const float noise = 8.0f * std::numeric_limits<float>::epsilon() *
                            (rb->m_glideShare.length() / damped + rb->m_savedVelocity.length());
        if (std::fabs(own.x - plain.x) <= noise) {
            own.x = plain.x;
        }
        if (std::fabs(own.y - plain.y) <= noise) {
            own.y = plain.y;
        }
        const float length = rb->m_glideShare.length();
        if (length > 0.0f) {
            const Vec2 along = rb->m_glideShare * (1.0f / length);
            // Say a resting body glides at 10 and a wall stops it. The solver leaves 0, so `own`
            // comes out as -10 and the body would fly backwards. The floor is 0 here, and the
            // correction adds the 10 back. A body that already moved against the glide at 3 has a
            // floor of -3 and may keep that much.
            const float floor = std::min(Vec2::dot(rb->m_savedVelocity, along), 0.0f);
            const float now = Vec2::dot(own, along);
            if (now < floor) {
                own = own + along * (floor - now);
            }
        }
        b->SetLinearVelocity(toB2(own));
    }
    // An own body has no velocity of its own: it stands still where the glide took it.
    for (Collider2D* c : glidingColliders) {
        if (b2Body* b = c->m_ownBody) {
            b->SetLinearVelocity(b2Vec2_zero);
            b->SetAngularVelocity(0.0f);
        }
        c->m_ownGliding = false;
    }
    glidingColliders.clear();
    for (Rigidbody2D* rb : bodies) {
        if (!rb->m_hasMoveTarget && !rb->m_hasMoveRotation) {
            continue;
        }
        if (b2Body* b = rb->m_body) {
            b->SetLinearVelocity(toB2(rb->m_savedVelocity));
            // Kinematic and dynamic bodies moved to a target get back both velocities from before
            // the step; what the solver did to them meanwhile is discarded.
            b->SetAngularVelocity(rb->m_savedAngularVelocity);
            if (rb->m_gliding) {
                // The body arrived where its object already is (to the float's last bit): the
                // object keeps the place it was given, nothing is written back.
                rb->m_writtenPosition = fromB2(b->GetPosition());
                rb->m_writtenAngle = b->GetAngle();
            }
        }
        rb->m_gliding = false;
        rb->m_hasMoveTarget = rb->m_hasMoveRotation = false;
    }
}

void PhysicsService::Impl::applyEffectors() {
    // Scratch storage kept between steps, so a step allocates nothing here.
    std::vector<EffectorSource>& sources = effectorSources;
    sources.clear();
    // The list of colliders that use an effector is rebuilt only after the registry changed or the
    // flag was raised, and otherwise reused from step to step.
    if (effectorUsersStale) {
        effectorUsers.clear();
        for (Collider2D* c : colliders) {
            if (c->m_usedByEffector) {
                effectorUsers.push_back(c);
            }
        }
        effectorUsersStale = false;
    }
    for (Collider2D* c : effectorUsers) {
        if (c->isAttached() && !c->isDestroyRequested()) {
            // Found once and held: a step would otherwise cast its way through the object's
            // components for every such collider.
            auto* e = static_cast<PointEffector2D*>(handleTable().get(c->m_effector));
            if (!e) {
                e = c->gameObject().getComponent<PointEffector2D>();
                c->m_effector = e ? e->handle() : Handle{};
            }
            if (e && e->isActiveAndEnabled()) {
                // The push starts from the collider's offset point in world space, not from the
                // position of its object.
                sources.push_back({c->handle(), e, c->transform().transformPoint(c->offset())});
            }
        }
    }
    if (sources.empty()) {
        return;
    }
    // Remembers which effector has already pushed which body in this step, so a body with three
    // colliders inside the zone is pushed once and not three times.
    std::vector<std::pair<PointEffector2D*, b2Body*>>& pushed = effectorPushed;
    pushed.clear();
    for (const ContactPair& p : pairs) {
        // The worlds have not been stepped yet, so this is what the previous step left touching,
        // less anything the sync has ended since. Pairs found by `manualPass` count too.
        if (p.serial == 0 || (p.boxTouching == 0 && !p.manual)) {
            continue;
        }
        for (const EffectorSource& s : sources) {
            Handle otherHandle;
            if (p.a == s.collider) {
                otherHandle = p.b;
            } else if (p.b == s.collider) {
                otherHandle = p.a;
            } else {
                continue;
            }
            Collider2D* other = collider(otherHandle);
            if (!other || !other->m_body || other->m_body->GetType() != b2_dynamicBody ||
                !other->m_body->IsEnabled()) {
                continue;
            }
            const PointEffector2D& e = *s.effector;
            if (e.useColliderMask() && (layerBit(other->m_builtLayer) & e.colliderMask()) == 0) {
                continue;
            }
            b2Body* body = other->m_body;
            if (std::find(pushed.begin(), pushed.end(), std::make_pair(s.effector, body)) != pushed.end()) {
                continue;
            }
            pushed.emplace_back(s.effector, body);
            const bool atCollider = e.forceTarget() == EffectorTarget2D::Collider;
            const Vec2 target = atCollider ? other->transform().transformPoint(other->offset())
                                           : fromB2(body->GetWorldCenter());
            const Vec2 away = target - s.centre;
            const float len = away.length();
            // At the very centre there is no direction to push in, so the force is skipped; drag
            // still applies.
            if (len > 1e-6f) {
                // Dividing by the length makes a unit direction. With an offset of (3, 4), length
                // 5, and a strength of 10, the factor is 2 and the force (6, 8).
                const Vec2 force = away * (e.forceAt(len * e.distanceScale()) / len);
                if (atCollider) {
                    // A force at the collider's own point can also turn the body, while one at the
                    // centre of mass cannot.
                    body->ApplyForce(toB2(force), toB2(target), true);
                } else {
                    body->ApplyForceToCenter(toB2(force), true);
                }
            }
            if (e.drag() > 0.0f) {
                // Multiplied by the mass, so light and heavy bodies slow down alike. Drag 2 on
                // mass 3 at speed (4, 0) gives a force of (-24, 0), a slowdown of 8 either way.
                // The torque below does the same with the inertia.
                body->ApplyForceToCenter(-(e.drag() * body->GetMass()) * body->GetLinearVelocity(), true);
            }
            if (e.angularDrag() > 0.0f) {
                body->ApplyTorque(-e.angularDrag() * body->GetInertia() * body->GetAngularVelocity(), true);
            }
        }
    }
}

void PhysicsService::Impl::writeBack() {
    for (Rigidbody2D* rb : bodies) {
        b2Body* b = rb->m_body;
        // Sleeping bodies have not moved and static ones are never moved by the step, so neither
        // is written.
        if (!b || !b->IsEnabled() || b->GetType() == b2_staticBody || !b->IsAwake()) {
            continue;
        }
        const Vec2 p = fromB2(b->GetPosition());
        const float a = b->GetAngle();
        // Compared exactly with what was last written. An object whose body did not move keeps its
        // transform untouched, and position and rotation are written separately so that an
        // unchanged one is not disturbed by rounding.
        if (p == rb->m_writtenPosition && a == rb->m_writtenAngle) {
            continue;
        }
        Transform& t = rb->transform();
        if (p != rb->m_writtenPosition) {
            // Physics is flat, so the object keeps its own z.
            t.setPosition(Vec3{p, t.position().z});
        }
        if (a != rb->m_writtenAngle) {
            t.setRotation(a * kRadToDeg);
        }
        rb->m_writtenPosition = p;
        rb->m_writtenAngle = a;
        // Taking over the version after the write keeps the next `sync` from mistaking it for a
        // move made by the game and teleporting the body.
        rb->m_syncedVersion = t.version();
    }
}

void PhysicsService::Impl::manualPass() {
    // Box2D only makes contacts when one side is dynamic. Triggers should also notice kinematic
    // bodies (a dragged key entering a static sensor): those pairs are tested here.
    struct Finder final : b2QueryCallback {
        Impl* impl = nullptr;
        b2Fixture* self = nullptr;
        std::vector<std::pair<uint32_t, uint32_t>>* found = nullptr;
        bool ReportFixture(b2Fixture* g) override {
            b2Body* gb = g->GetBody();
            // Fixtures of the same body never meet, pairs with a dynamic body come from Box2D
            // itself, and without a sensor on either side there is nothing to report.
            if (gb == self->GetBody() || gb->GetType() == b2_dynamicBody ||
                (!self->IsSensor() && !g->IsSensor())) {
                return true;
            }
            Collider2D* cs = impl->collider(fixtureHandle(self));
            Collider2D* cg = impl->collider(fixtureHandle(g));
            if (!cs || !cg || cs == cg || !impl->shouldCollide(*cs, *cg)) {
                return true;
            }
            if (!b2TestOverlap(self->GetShape(), 0, g->GetShape(), 0, self->GetBody()->GetTransform(),
                               gb->GetTransform())) {
                return true;
            }
            PhysicsWorld* world = cs->m_world;
            const uint32_t index = impl->obtainPair(cs->handle(), cg->handle(), world);
            ContactPair& p = impl->pairs[index];
            // The same pair can turn up several times, through several fixtures or from both sides
            // when both bodies are kinematic. The flag lets it into the list once.
            if (!p.manualSeen) {
                p.manualSeen = true;
                // The serial goes along with the index because a freed slot is reused: a different
                // serial later shows that the slot now belongs to another pair.
                found->emplace_back(index, p.serial);
            }
            return true;
        }
    };
    // This step's pairs go into storage kept between steps, swapped with the last step's.
    std::vector<std::pair<uint32_t, uint32_t>>& found = manualFound;
    found.clear();
    for (Rigidbody2D* rb : bodies) {
        b2Body* b = rb->m_body;
        if (!b || b->GetType() != b2_kinematicBody || !b->IsEnabled()) {
            continue;
        }
        Finder finder;
        finder.impl = this;
        finder.found = &found;
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            finder.self = f;
            b2AABB box;
            f->GetShape()->ComputeAABB(&box, b->GetTransform(), 0);
            b->GetWorld()->QueryAABB(&finder, box);
        }
    }
    if (found.empty() && manualPairs.empty()) {
        return;
    }
    // Pairs from the last step stay manual only if this pass has seen them again. A key that left
    // its zone has `manualSeen` false, so `manual` drops to false and `dispatch` sends the exit.
    for (auto [index, serial] : manualPairs) {
        if (index < pairs.size() && pairs[index].serial == serial) {
            pairs[index].manual = pairs[index].manualSeen;
        }
    }
    for (auto [index, serial] : found) {
        ContactPair& p = pairs[index];
        if (p.serial == serial) {
            p.manual = true;
            // Reset right away, so that the next step's pass starts with the flag down.
            p.manualSeen = false;
            p.trigger = true;
        }
    }
    for (auto [index, serial] : manualPairs) {
        if (index < pairs.size() && pairs[index].serial == serial) {
            pairs[index].manualSeen = false;
        }
    }
    manualPairs.swap(found);
}

void PhysicsService::Impl::step(float dt) {
    // Destroyed parts leave first, with their exit hooks, before `sync` looks at what remains.
    sweepDead();
    // Raised for this one `sync` only, because `applyMoves` follows it directly and carries out
    // the glides it sets up.
    stepping = true;
    sync();
    stepping = false;
    applyMoves(dt);
    applyEffectors();
    for (auto& w : worlds) {
        w->world->Step(dt, velocityIterations, positionIterations);
    }
    // Must come before `writeBack`: it records where gliding bodies arrived, and without that
    // their last rounding bit would be written to the transforms.
    restoreMoves();
    writeBack();
    manualPass();
    // Hooks run last, outside any world step. Box2D is locked while it steps, so a hook could not
    // create or destroy bodies there, and here it sees the transforms of this step.
    dispatch();
}

void PhysicsService::Impl::dropScene(Scene& scene) {
    auto it = std::find_if(worlds.begin(), worlds.end(), [&](const auto& w) { return w->scene == &scene; });
    PhysicsWorld* world = it != worlds.end() ? it->get() : nullptr;
    // Everything of the scene leaves quietly: no exit hooks while a scene is torn down. Objects of
    // other scenes that still sat in this world (moved across scenes since the last step) are
    // rebuilt in their own world at the next sync.
    for (size_t i = colliders.size(); i-- > 0;) {
        Collider2D* c = colliders[i];
        const bool ofScene = &c->gameObject().scene() == &scene;
        // Not part of the world that is about to go. If the collider belongs to the scene, its
        // fixtures still sit in some other world and must be destroyed one by one.
        if (c->m_world != world || !world) {
            if (ofScene) {
                clearFixtures(*c);
            }
        } else {
            // The pointers are just forgotten, because the bodies and fixtures go with their world
            // at the end.
            c->m_fixtures.clear();
            c->m_body = nullptr;
            c->m_ownBody = nullptr;
            c->m_world = nullptr;
            c->m_dirty = true;
            anyDirty = true;
        }
        if (ofScene) {
            c->m_service = nullptr;
            effectorUsersStale = true;
            // Safe while looping backwards: the entry that moves into the gap comes from the end
            // and has already been visited.
            colliders[i] = colliders.back();
            colliders[i]->m_registryIndex = i;
            colliders.pop_back();
        }
    }
    for (size_t i = bodies.size(); i-- > 0;) {
        Rigidbody2D* rb = bodies[i];
        const bool ofScene = &rb->gameObject().scene() == &scene;
        if (rb->m_world != world || !world) {
            if (ofScene) {
                destroyBody(*rb);
            }
        } else {
            rb->m_body = nullptr;
            rb->m_world = nullptr;
            rb->m_dirty = true;
            anyDirty = true;
        }
        if (ofScene) {
            rb->m_service = nullptr;
            bodies[i] = bodies.back();
            bodies[i]->m_registryIndex = i;
            bodies.pop_back();
        }
    }
    // Has to happen before the world goes. Box2D sends no `EndContact` when a world is destroyed,
    // so these pairs would keep pointers to freed contacts.
    for (uint32_t k = 0; k < pairs.size(); ++k) {
        if (pairs[k].serial != 0 && world && pairs[k].world == world) {
            freePair(k);
        }
    }
    manualPairs.clear();
    if (world) {
        worlds.erase(it);
    }
}

// --- Contact pairs -----------------------------------------------------------------------------

uint32_t PhysicsService::Impl::obtainPair(Handle a, Handle b, PhysicsWorld* world) {
    // Puts the smaller handle first, so (7, 3) and (3, 7) name the same pair. Which collider is a
    // therefore says nothing about Box2D's fixture order, and callers must compare handles.
    if (b.packed() < a.packed()) {
        std::swap(a, b);
    }
    const PairKey key{a.packed(), b.packed()};
    if (auto it = pairIndex.find(key); it != pairIndex.end()) {
        return it->second;
    }
    uint32_t index;
    // Reuses freed slots first. A new slot can move the whole vector, which is why callers receive
    // an index and not a reference.
    if (!freePairs.empty()) {
        index = freePairs.back();
        freePairs.pop_back();
    } else {
        index = static_cast<uint32_t>(pairs.size());
        pairs.emplace_back();
    }
    ContactPair& p = pairs[index];
    p.a = a;
    p.b = b;
    p.world = world;
    p.serial = ++nextPairSerial;
    // Serial 0 marks a free slot, so it is skipped when the counter wraps around.
    if (p.serial == 0) {
        p.serial = ++nextPairSerial;
    }
    pairIndex.emplace(key, index);
    return index;
}

// Orders the handles as `obtainPair` does, or a pair could be missed. The pointer is good only
// until the table next grows.
ContactPair* PhysicsService::Impl::findPair(Handle a, Handle b) {
    if (b.packed() < a.packed()) {
        std::swap(a, b);
    }
    auto it = pairIndex.find(PairKey{a.packed(), b.packed()});
    return it == pairIndex.end() ? nullptr : &pairs[it->second];
}

void PhysicsService::Impl::freePair(uint32_t index) {
    ContactPair& p = pairs[index];
    // The key is built from the pair's handles, so it must be erased before the slot is reset. The
    // reset also ends the serial, and events that still carry the old one find nothing.
    pairIndex.erase(PairKey{p.a.packed(), p.b.packed()});
    p = ContactPair{};
    freePairs.push_back(index);
}

void PhysicsService::Impl::collectPoints(const ContactPair& p, std::vector<ContactPoint2D>& out,
                                         Vec2& relativeVelocity) const {
    bool first = true;
    for (b2Contact* k : p.contacts) {
        if (!k->IsTouching()) {
            continue;
        }
        const b2Manifold* m = k->GetManifold();
        b2WorldManifold wm;
        k->GetWorldManifold(&wm);
        // Box2D's normal points from fixture A to B; ours points into pair.a.
        const bool aIsA = fixtureHandle(k->GetFixtureA()) == p.a;
        // For a floor as fixture A and a ball as B Box2D reports (0, 1). If the floor is also
        // pair.a, the normal is turned to (0, -1), pointing into the floor.
        const Vec2 normal = aIsA ? -fromB2(wm.normal) : fromB2(wm.normal);
        for (int i = 0; i < m->pointCount; ++i) {
            out.push_back(ContactPoint2D{fromB2(wm.points[i]), normal, wm.separations[i],
                                         m->points[i].normalImpulse, m->points[i].tangentImpulse});
        }
        // One speed is enough: that of the first contact with points, as it is after the solver.
        // If no contact has points the caller's value stays.
        if (first && m->pointCount > 0) {
            first = false;
            b2Body* ba = k->GetFixtureA()->GetBody();
            b2Body* bb = k->GetFixtureB()->GetBody();
            const Vec2 rel = fromB2(bb->GetLinearVelocityFromWorldPoint(wm.points[0]) -
                                    ba->GetLinearVelocityFromWorldPoint(wm.points[0]));
            relativeVelocity = aIsA ? rel : -rel;
        }
    }
}

void PhysicsService::Impl::dispatch() {
    // Delivery reads the event lists and the point buffer by position, and a nested run would
    // clear them in the middle of that.
    QV_CHECK(!dispatching, "physics contacts dispatched from inside a contact hook");
    dispatching = true;
    events.clear();
    eventPoints.clear();
    auto add = [&](std::vector<Event>& list, HookKind kind, bool trigger, uint32_t index,
                   const ContactPair& p) {
        Event e{kind, trigger, index, p.serial, 0, 0, Vec2{}};
        if (!trigger && kind != HookKind::Exit) {
            // Stored as an offset, since the buffer may still grow and move while events are being
            // collected; pointers are formed only once it is complete.
            e.firstPoint = static_cast<uint32_t>(eventPoints.size());
            collectPoints(p, eventPoints, e.relativeVelocity);
            e.pointCount = static_cast<uint32_t>(eventPoints.size()) - e.firstPoint;
            if (kind == HookKind::Enter && p.hasBeginVelocity) {
                // After the solver a stopped ball has no speed left, so an enter reports the one
                // recorded at the beginning of the contact.
                e.relativeVelocity = p.beginVelocity;
            }
        }
        list.push_back(e);
    };
    // Exits first, then enters, then stays: something passing from one zone into the next
    // leaves the first before it arrives in the second. One pass sorts the pairs into the three.
    enterEvents.clear();
    stayEvents.clear();
    for (uint32_t i = 0; i < pairs.size(); ++i) {
        const ContactPair& p = pairs[i];
        if (p.serial == 0) {
            continue;
        }
        const bool touching = p.boxTouching > 0 || p.manual;
        if (p.delivered) {
            // A collider switched between trigger and solid while touching gets an exit of the old
            // kind and an enter of the new one in the same step.
            const bool sameKind = p.deliveredTrigger == p.trigger;
            if (!touching || !sameKind) {
                add(events, HookKind::Exit, p.deliveredTrigger, i, p);
            }
            if (touching) {
                add(sameKind ? stayEvents : enterEvents, sameKind ? HookKind::Stay : HookKind::Enter,
                    p.trigger, i, p);
            }
        } else if (touching) {
            add(enterEvents, HookKind::Enter, p.trigger, i, p);
        } else {
            // Began and ended between two dispatches, or never touched at all: nobody heard of it,
            // so it goes without a hook.
            freePair(i);
        }
    }
    // Hooks may change anything, the pair table included: each event checks its pair again.
    // (Nested deliveries from hooks never touch these lists: dispatch does not re-enter.)
    for (const std::vector<Event>* list : {&events, &enterEvents, &stayEvents}) {
        for (const Event& e : *list) {
            deliverEvent(e.kind, e.trigger, e.pair, e.serial, eventPoints.data() + e.firstPoint, e.pointCount,
                         e.relativeVelocity);
        }
    }
    dispatching = false;
}

void PhysicsService::Impl::deliverEvent(HookKind kind, bool trigger, uint32_t pair, uint32_t serial,
                                        const ContactPoint2D* points, size_t count, Vec2 relativeVelocity) {
    // The pair is looked up again before each side: the first side's hooks may have ended it.
    auto live = [&]() -> ContactPair* {
        // The serial check matters as much as the range check: the slot may have been freed by a
        // hook and handed to a new pair meanwhile.
        return pair < pairs.size() && pairs[pair].serial == serial ? &pairs[pair] : nullptr;
    };
    ContactPair* p = live();
    if (!p) {
        return;
    }
    // Copied now, because a hook can free the pair or grow the table, and `p` would then point to
    // something else.
    const Handle a = p->a;
    const Handle b = p->b;
    const bool touching = p->boxTouching > 0 || p->manual;
    switch (kind) {
    case HookKind::Exit: {
        // An earlier hook may have removed the collider, which already delivered this exit.
        if (!p->delivered || p->deliveredTrigger != trigger) {
            return;
        }
        const bool tellA = p->toldA;
        const bool tellB = p->toldB;
        // Cleared before the hooks run, so a hook that destroys one of the colliders does not
        // cause a second exit for the same contact.
        p->delivered = p->toldA = p->toldB = false;
        p->hasBeginVelocity = false;
        // If the two still touch, only the kind has changed; the pair is kept for the enter that
        // follows.
        if (!touching) {
            freePair(pair);
        }
        deliverExit(trigger, a, b, tellA, tellB);
        return;
    }
    case HookKind::Enter:
        if (!touching || (p->delivered && p->deliveredTrigger == trigger)) {
            return;
        }
        p->delivered = true;
        p->deliveredTrigger = trigger;
        p->hasBeginVelocity = false;
        // Set before the call. If this side's hook destroys a collider, `removeCollider` then
        // sends an exit to a, which has heard the enter, and none to b, which has not.
        p->toldA = true;
        deliverSide(kind, trigger, a, b, points, count, false, relativeVelocity);
        p = live();
        if (p && p->delivered && p->deliveredTrigger == trigger) {
            p->toldB = true;
            // The second side sees the contact mirrored: normals are flipped and the velocity is
            // negated.
            deliverSide(kind, trigger, b, a, points, count, true, -relativeVelocity);
        }
        return;
    case HookKind::Stay:
        if (!p->delivered || p->deliveredTrigger != trigger) {
            return;
        }
        if (p->toldA) {
            deliverSide(kind, trigger, a, b, points, count, false, relativeVelocity);
        }
        p = live();
        if (p && p->delivered && p->deliveredTrigger == trigger && p->toldB) {
            deliverSide(kind, trigger, b, a, points, count, true, -relativeVelocity);
        }
        return;
    }
}

void PhysicsService::Impl::deliverExit(bool trigger, Handle a, Handle b, bool tellA, bool tellB) {
    // Each side is told only if it heard the enter. Exits carry no points and no velocity.
    if (tellA) {
        deliverSide(HookKind::Exit, trigger, a, b, nullptr, 0, false, Vec2{});
    }
    if (tellB) {
        deliverSide(HookKind::Exit, trigger, b, a, nullptr, 0, true, Vec2{});
    }
}

void PhysicsService::Impl::deliverSide(HookKind kind, bool trigger, Handle self, Handle other,
                                       const ContactPoint2D* points, size_t count, bool flip,
                                       Vec2 relativeVelocity) {
    Collider2D* x = collider(self);
    // Both colliders must still be found, or there is nobody to tell or nothing to tell about.
    if (!x || !collider(other)) {
        return;
    }
    // Copied before any hook runs, since the first object's hooks may free the collider and the
    // second call still needs the handle.
    const Handle ownHandle = x->m_ownObject;
    const Handle bodyHandle = x->m_bodyObject;
    Collision2D* collision = nullptr;
    if (!trigger) {
        if (collisionPool.size() <= collisionDepth) {
            collisionPool.push_back(std::make_unique<Collision2D>());
        }
        collision = collisionPool[collisionDepth].get();
        collision->contacts.assign(points, points + count);
        if (flip) {
            for (ContactPoint2D& cp : collision->contacts) {
                cp.normal = -cp.normal;
            }
        }
        collision->relativeVelocity = relativeVelocity;
    }
    ++collisionDepth;
    // A stale handle reads as none, so a destroyed object's components are skipped. Activity is
    // judged once per event, before any hook runs: an object switched off by a hook of this event
    // still passes the event on. The body's object is an ancestor, active whenever the collider's
    // object is.
    auto* own = static_cast<GameObject*>(handles.get(ownHandle));
    const bool ownActive = own && own->activeInHierarchy();
    bool bodyActive = false;
    if (!bodyHandle.isNone()) {
        auto* body = static_cast<GameObject*>(handles.get(bodyHandle));
        bodyActive = body && (ownActive || body->activeInHierarchy());
    }
    // The collider's own object hears the event first, then the object that holds the body.
    if (ownActive) {
        callObject(ownHandle, kind, trigger, self, other, collision);
    }
    if (bodyActive) {
        callObject(bodyHandle, kind, trigger, self, other, collision);
    }
    --collisionDepth;
}

void PhysicsService::Impl::callObject(Handle receiver, HookKind kind, bool trigger, Handle self, Handle other,
                                      Collision2D* collision) {
    auto* o = static_cast<GameObject*>(handles.get(receiver));
    Collider2D* y = collider(other);
    if (!o || !y) {
        return;
    }
    // Only a hook can free things: after each call the receiver and the other collider are looked
    // up again by handle.
    for (size_t i = 0; i < o->components().size(); ++i) {
        Component* c = o->components()[i].get();
        if (c->isDestroyRequested() || !c->enabled() || isSilent(*c)) {
            continue;
        }
        if (trigger) {
            switch (kind) {
            case HookKind::Enter:
                c->onTriggerEnter(*y);
                break;
            case HookKind::Stay:
                c->onTriggerStay(*y);
                break;
            case HookKind::Exit:
                c->onTriggerExit(*y);
                break;
            }
        } else {
            callCollision(c, kind, self, *y, collision);
        }
        // When the receiver or the other collider is gone, the remaining components are skipped.
        o = static_cast<GameObject*>(handles.get(receiver));
        y = collider(other);
        if (!o || !y) {
            return;
        }
    }
}

void PhysicsService::Impl::callCollision(Component* c, HookKind kind, Handle self, Collider2D& y,
                                         Collision2D* collision) {
    Collider2D* x = collider(self);
    if (!x) {
        return;
    }
    // Filled in anew for every component, since the previous hook may have replaced or destroyed a
    // body.
    collision->collider = &y;
    collision->rigidbody = rigidbodyOf(y);
    collision->otherCollider = x;
    collision->otherRigidbody = rigidbodyOf(*x);
    switch (kind) {
    case HookKind::Enter:
        c->onCollisionEnter(*collision);
        break;
    case HookKind::Stay:
        c->onCollisionStay(*collision);
        break;
    case HookKind::Exit:
        c->onCollisionExit(*collision);
        break;
    }
}

// --- Queries -----------------------------------------------------------------------------------

bool PhysicsService::Impl::acceptsForQuery(const b2Fixture* f, uint32_t mask, Collider2D*& out) const {
    // The collider is handed out only on success; `out` stays untouched otherwise. The layer
    // tested is the one the collider was built with, which the `sync` before each query has
    // brought up to date.
    if (f->IsSensor() && !owner.m_queriesHitTriggers) {
        return false;
    }
    Collider2D* c = collider(fixtureHandle(f));
    if (!c || c->isDestroyRequested() || (layerBit(c->m_builtLayer) & mask) == 0) {
        return false;
    }
    out = c;
    return true;
}

void PhysicsService::Impl::sortByDepth(std::vector<Collider2D*>& list) const {
    std::vector<std::pair<float, Collider2D*>> keyed;
    keyed.reserve(list.size());
    // Sorts by rising z, then by order of registration. Depths 2, 0, 0 with serials 5, 9, 3 come
    // out as serials 3, 9, 5. Each depth is read once, ahead of the sort, and not in every
    // comparison.
    for (Collider2D* c : list) {
        keyed.emplace_back(c->transform().position().z, c);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& l, const auto& r) {
        return l.first != r.first ? l.first < r.first : l.second->m_serial < r.second->m_serial;
    });
    for (size_t i = 0; i < list.size(); ++i) {
        list[i] = keyed[i].second;
    }
}

std::vector<Collider2D*> PhysicsService::Impl::overlapPoint(Vec2 point, uint32_t mask) {
    sync();
    struct Finder final : b2QueryCallback {
        const Impl* impl = nullptr;
        b2Vec2 p;
        uint32_t mask = 0;
        std::vector<Collider2D*> found;
        bool ReportFixture(b2Fixture* f) override {
            // The box query yields only candidates, and `TestPoint` decides. Box2D answers false
            // there for edge shapes, so edge colliders are not found by a point. A collider with
            // several fixtures around the point is listed once.
            Collider2D* c = nullptr;
            if (impl->acceptsForQuery(f, mask, c) && f->TestPoint(p) &&
                std::find(found.begin(), found.end(), c) == found.end()) {
                found.push_back(c);
            }
            return true;
        }
    } finder;
    finder.impl = this;
    finder.p = toB2(point);
    finder.mask = mask;
    b2AABB box;
    box.lowerBound = finder.p - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = finder.p + b2Vec2(1e-4f, 1e-4f);
    for (auto& w : worlds) {
        w->world->QueryAABB(&finder, box);
    }
    sortByDepth(finder.found);
    return std::move(finder.found);
}

std::vector<Collider2D*> PhysicsService::Impl::overlapCircle(Vec2 centre, float radius, uint32_t mask) {
    // Written this way round so that NaN is refused along with negative radii.
    if (!(radius >= 0.0f)) {
        return {};
    }
    sync();
    struct Finder final : b2QueryCallback {
        const Impl* impl = nullptr;
        b2CircleShape circle;
        uint32_t mask = 0;
        std::vector<Collider2D*> found;
        bool ReportFixture(b2Fixture* f) override {
            Collider2D* c = nullptr;
            // Checking for a known collider before the overlap test spares the costlier test for
            // its further fixtures.
            if (!impl->acceptsForQuery(f, mask, c) ||
                std::find(found.begin(), found.end(), c) != found.end()) {
                return true;
            }
            b2Transform identity;
            identity.SetIdentity();
            // The circle's centre is already in world units, so its own transform is the identity.
            if (b2TestOverlap(&circle, 0, f->GetShape(), 0, identity, f->GetBody()->GetTransform())) {
                found.push_back(c);
            }
            return true;
        }
    } finder;
    finder.impl = this;
    finder.circle.m_p = toB2(centre);
    finder.circle.m_radius = radius;
    finder.mask = mask;
    b2AABB box;
    box.lowerBound = toB2(centre - Vec2{radius, radius});
    box.upperBound = toB2(centre + Vec2{radius, radius});
    for (auto& w : worlds) {
        w->world->QueryAABB(&finder, box);
    }
    sortByDepth(finder.found);
    return std::move(finder.found);
}

std::vector<RaycastHit2D> PhysicsService::Impl::raycast(Vec2 origin, Vec2 direction, float distance,
                                                        uint32_t mask, bool nearestOnly) {
    std::vector<RaycastHit2D> hits;
    const Vec2 dir = direction.normalized();
    // Colliders holding the origin are hit at once, facing back along the ray.
    for (Collider2D* c : overlapPoint(origin, mask)) {
        RaycastHit2D h;
        h.collider = c;
        h.rigidbody = rigidbodyOf(*c);
        h.point = origin;
        h.normal = -dir;
        hits.push_back(h);
    }
    // Box2D needs a finite end point, so an infinite cast is cut at 100000 units, and fractions
    // then refer to that length.
    const float length = std::isfinite(distance) ? distance : 1.0e5f;
    if (length > 0.0f && dir.lengthSquared() > 0.0f) {
        struct Caster final : b2RayCastCallback {
            const Impl* impl = nullptr;
            uint32_t mask = 0;
            float length = 0.0f;
            std::vector<RaycastHit2D>* hits = nullptr;
            float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal,
                                float fraction) override {
                Collider2D* c = nullptr;
                if (!impl->acceptsForQuery(f, mask, c)) {
                    // In Box2D -1 means to ignore this fixture and go on. The 1 returned further
                    // down keeps the ray at full length, so hits further away are still reported.
                    return -1.0f;
                }
                auto it = std::find_if(hits->begin(), hits->end(),
                                       [c](const RaycastHit2D& h) { return h.collider == c; });
                const float d = fraction * length;
                if (it != hits->end()) {
                    // Box2D reports fixtures in no particular order, so a collider with several
                    // keeps its nearest hit. One that holds the origin already has distance 0 and
                    // is never replaced.
                    if (it->distance > d) {
                        it->point = fromB2(point);
                        it->normal = fromB2(normal);
                        it->distance = d;
                    }
                    return 1.0f;
                }
                RaycastHit2D h;
                h.collider = c;
                h.rigidbody = impl->rigidbodyOf(*c);
                h.point = fromB2(point);
                h.normal = fromB2(normal);
                h.distance = d;
                hits->push_back(h);
                return 1.0f;
            }
        } caster;
        caster.impl = this;
        caster.mask = mask;
        caster.length = length;
        caster.hits = &hits;
        const b2Vec2 p1 = toB2(origin);
        const b2Vec2 p2 = toB2(origin + dir * length);
        for (auto& w : worlds) {
            w->world->RayCast(&caster, p1, p2);
        }
        for (RaycastHit2D& h : hits) {
            // Filled in once the distances are final: a hit at 5 units on a ray of 20 gets 0.25.
            h.fraction = h.distance / length;
        }
    }
    // Being stable, the sort leaves colliders that hold the origin, all at distance 0, in their
    // depth order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit2D& l, const RaycastHit2D& r) { return l.distance < r.distance; });
    if (nearestOnly && hits.size() > 1) {
        hits.resize(1);
    }
    return hits;
}

// --- Debug draw --------------------------------------------------------------------------------

std::vector<DebugShape> PhysicsService::Impl::debugShapes() const {
    std::vector<DebugShape> out;
    for (const Collider2D* c : colliders) {
        // A collider that is not built yet, or has no usable shape, has nothing to draw.
        if (!c->m_body) {
            continue;
        }
        const b2Body* b = c->m_body;
        Color color;
        switch (b->GetType()) {
        case b2_dynamicBody:
            color = b->IsAwake() ? Color{0.9f, 0.7f, 0.7f} : Color{0.6f, 0.6f, 0.6f};
            break;
        case b2_kinematicBody:
            color = Color{0.5f, 0.5f, 0.9f};
            break;
        case b2_staticBody:
            color = Color{0.5f, 0.9f, 0.5f};
            break;
        }
        // The trigger colour replaces the one for the body type, and a disabled body then only
        // fades whichever colour was chosen.
        if (c->m_isTrigger) {
            color = Color{0.95f, 0.85f, 0.3f};
        }
        if (!b->IsEnabled()) {
            color = color.withAlpha(0.35f);
        }
        const b2Transform& xf = b->GetTransform();
        for (const b2Fixture* f : c->m_fixtures) {
            DebugShape s;
            s.color = color;
            const b2Shape* shape = f->GetShape();
            switch (shape->GetType()) {
            case b2Shape::e_circle: {
                const auto* circle = static_cast<const b2CircleShape*>(shape);
                const Vec2 centre = fromB2(b2Mul(xf, circle->m_p));
                constexpr int kSegments = 24;
                for (int i = 0; i < kSegments; ++i) {
                    // Adding the body's angle makes the outline turn with the body. The 24 points
                    // lie 15 degrees apart.
                    const float t = static_cast<float>(i) * (2.0f * kPi / kSegments) + xf.q.GetAngle();
                    s.points.push_back(centre + Vec2{std::cos(t), std::sin(t)} * circle->m_radius);
                }
                break;
            }
            case b2Shape::e_polygon: {
                const auto* poly = static_cast<const b2PolygonShape*>(shape);
                for (int i = 0; i < poly->m_count; ++i) {
                    s.points.push_back(fromB2(b2Mul(xf, poly->m_vertices[i])));
                }
                break;
            }
            case b2Shape::e_edge: {
                const auto* edge = static_cast<const b2EdgeShape*>(shape);
                s.points = {fromB2(b2Mul(xf, edge->m_vertex1)), fromB2(b2Mul(xf, edge->m_vertex2))};
                s.closed = false;
                break;
            }
            default:
                // Goes on to the next fixture, so no empty outline is added.
                continue;
            }
            out.push_back(std::move(s));
        }
    }
    return out;
}

} // namespace qv
