/*
 * Keeps a rigid body's settings in the component and passes them on to its Box2D body while one
 * exists. Setters store the value first and then ask liveBody() for the body, which may run a sync
 * that builds it, so a setting made without a body is kept for later. Getters of moving state read
 * the body and fall back to stored values or the transform. Forces and impulses are not stored,
 * and move requests wait as flags for the next step. Angles are degrees here and radians in Box2D.
 */
#include "platform/physics/rigidbody2d.h"

#include "platform/core/log.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv {

namespace {
b2BodyType toB2Type(RigidbodyType2D type) {
    switch (type) {
    case RigidbodyType2D::Kinematic:
        return b2_kinematicBody;
    case RigidbodyType2D::Static:
        return b2_staticBody;
    case RigidbodyType2D::Dynamic:
        // Dynamic shares the final return with values outside the enum, so an unknown type becomes
        // a dynamic body.
        break;
    }
    return b2_dynamicBody;
}
} // namespace

Rigidbody2D::Rigidbody2D() = default;

float Rigidbody2D::checkedDrag(const char* field, float drag) const {
    const float used = physics_limits::damping(drag);
    // NaN compares unequal to everything, so a NaN drag is reported as well. The setters keep the
    // raw value in their field; only the body gets the held one.
    if (used != drag) {
        logWarning("PHYSICS: [" + gameObject().name() + "/Rigidbody2D] " + field + " " +
                   std::to_string(drag) + " is out of range (0 to " +
                   std::to_string(physics_limits::kMaxScalar) + "); " + std::to_string(used) + " is used");
    }
    return used;
}

Rigidbody2D::~Rigidbody2D() {
    // The service's registry holds a raw pointer to this component, so a body still registered
    // must leave it before the memory goes.
    if (m_service) {
        m_service->m_impl->removeBody(*this);
    }
}

void Rigidbody2D::onEnable() {
    PhysicsService* service = engine().service<PhysicsService>();
    if (!service) {
        logWarning("PHYSICS: [" + gameObject().name() +
                   "/Rigidbody2D] no PhysicsService is registered; the body takes no part in physics");
        return;
    }
    service->m_impl->addBody(*this);
}

void Rigidbody2D::onDisable() {
    if (m_service) {
        // Keep what the body was doing, in case it comes back.
        if (m_body) {
            // This has to come before removeBody, while the Box2D body can still be read. It reads
            // m_body directly, so disabling does not start a sync here. A spin of pi radians per
            // second is stored as 180.
            m_velocity = fromB2(m_body->GetLinearVelocity());
            m_angularVelocity = m_body->GetAngularVelocity() * kRadToDeg;
        }
        m_service->m_impl->removeBody(*this);
    }
}

b2Body* Rigidbody2D::liveBody() const {
    if (!m_service) {
        return nullptr;
    }
    const auto& impl = *m_service->m_impl;
    // Any pending change, in this body, in the service or in the transform, forces a sync first,
    // so callers never act on an outdated pose or body. The result can still be null afterwards,
    // and each caller checks for it.
    if (!m_body || m_dirty || impl.anyDirty || impl.topologyDirty ||
        transform().version() != m_syncedVersion) {
        m_service->m_impl->sync();
    }
    return m_body;
}

void Rigidbody2D::setBodyType(RigidbodyType2D type) {
    m_bodyType = type;
    // The sync inside liveBody() may already have built the body with the new type; the comparison
    // then skips the rest.
    if (b2Body* b = liveBody(); b && b->GetType() != toB2Type(type)) {
        b->SetType(toB2Type(type));
        b->SetAwake(true);
        // Box2D's SetType recomputes the mass from the fixtures, so a mass set by hand has to be
        // applied again.
        m_service->m_impl->applyMass(*this);
    }
}

void Rigidbody2D::setKinematic(bool kinematic) {
    setBodyType(kinematic ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic);
}

Vec2 Rigidbody2D::velocity() const {
    b2Body* b = liveBody();
    return b ? fromB2(b->GetLinearVelocity()) : m_velocity;
}

void Rigidbody2D::setVelocity(Vec2 velocity) {
    m_velocity = velocity;
    if (b2Body* b = liveBody()) {
        b->SetLinearVelocity(toB2(velocity));
    }
}

float Rigidbody2D::angularVelocity() const {
    b2Body* b = liveBody();
    return b ? b->GetAngularVelocity() * kRadToDeg : m_angularVelocity;
}

void Rigidbody2D::setAngularVelocity(float degreesPerSecond) {
    m_angularVelocity = degreesPerSecond;
    if (b2Body* b = liveBody()) {
        // The limit is applied after the conversion, so it holds for radians per second, while
        // m_angularVelocity keeps the caller's degrees.
        b->SetAngularVelocity(physics_limits::clampFinite(degreesPerSecond * kDegToRad));
    }
}

void Rigidbody2D::setGravityScale(float scale) {
    m_gravityScale = scale;
    if (b2Body* b = liveBody()) {
        b->SetGravityScale(physics_limits::clampFinite(scale));
        // Box2D does not wake a body when its gravity scale changes, and a sleeping one would stay
        // where it hangs.
        b->SetAwake(true);
    }
}

void Rigidbody2D::setSimulated(bool simulated) {
    m_simulated = simulated;
    if (b2Body* b = liveBody(); b && b->IsEnabled() != simulated) {
        // Box2D ends the body's contacts here; the exits are delivered after the next step.
        b->SetEnabled(simulated);
    }
}

void Rigidbody2D::setFreezeRotation(bool freeze) {
    m_freezeRotation = freeze;
    if (b2Body* b = liveBody()) {
        b->SetFixedRotation(freeze);
        // SetFixedRotation also resets the mass data from the fixtures, which would lose a mass
        // set by hand.
        m_service->m_impl->applyMass(*this);
    }
}

void Rigidbody2D::setLinearDrag(float drag) {
    m_linearDrag = drag;
    if (b2Body* b = liveBody()) {
        b->SetLinearDamping(checkedDrag("linearDrag", drag));
    }
}

void Rigidbody2D::setAngularDrag(float drag) {
    m_angularDrag = drag;
    if (b2Body* b = liveBody()) {
        b->SetAngularDamping(checkedDrag("angularDrag", drag));
    }
}

void Rigidbody2D::setSleepingAllowed(bool allowed) {
    m_sleepingAllowed = allowed;
    if (b2Body* b = liveBody()) {
        b->SetSleepingAllowed(allowed);
    }
}

void Rigidbody2D::setUseAutoMass(bool useAuto) {
    m_useAutoMass = useAuto;
    if (b2Body* b = liveBody()) {
        if (useAuto) {
            b->ResetMassData();
        } else {
            m_service->m_impl->applyMass(*this);
        }
    }
}

float Rigidbody2D::mass() const {
    b2Body* b = liveBody();
    if (b) {
        return b->GetMass();
    }
    // Without a body there are no fixtures to derive an automatic mass from, so 0 is returned; a
    // mass set by hand is known even then.
    return m_useAutoMass ? 0.0f : m_mass;
}

void Rigidbody2D::setMass(float mass) {
    // Written as a negated comparison so that NaN is refused along with zero and negatives.
    // Returning here leaves both the mass and the auto mass setting untouched.
    if (!(mass > 0.0f)) {
        logError("PHYSICS: [" + gameObject().name() + "/Rigidbody2D] mass must be above 0 (got " +
                 std::to_string(mass) + "); the mass is unchanged");
        return;
    }
    m_mass = mass;
    m_useAutoMass = false;
    if (liveBody()) {
        m_service->m_impl->applyMass(*this);
    }
}

float Rigidbody2D::inertia() const {
    b2Body* b = liveBody();
    // Box2D gives the inertia about the body's origin, not about its centre of mass.
    return b ? b->GetInertia() : 0.0f;
}

Vec2 Rigidbody2D::worldCenterOfMass() const {
    b2Body* b = liveBody();
    return b ? fromB2(b->GetWorldCenter()) : transform().position().xy();
}

Vec2 Rigidbody2D::position() const {
    b2Body* b = liveBody();
    return b ? fromB2(b->GetPosition()) : transform().position().xy();
}

float Rigidbody2D::rotation() const {
    b2Body* b = liveBody();
    return b ? b->GetAngle() * kRadToDeg : transform().rotation();
}

Vec2 Rigidbody2D::pointVelocity(Vec2 worldPoint) const {
    b2Body* b = liveBody();
    return b ? fromB2(b->GetLinearVelocityFromWorldPoint(toB2(worldPoint))) : m_velocity;
}

void Rigidbody2D::addForce(Vec2 force, ForceMode2D mode) {
    // Without a body the force is dropped, not kept for later. The true argument wakes a sleeping
    // body, which would otherwise ignore the push.
    if (b2Body* b = liveBody()) {
        if (mode == ForceMode2D::Impulse) {
            b->ApplyLinearImpulseToCenter(toB2(force), true);
        } else {
            b->ApplyForceToCenter(toB2(force), true);
        }
    }
}

void Rigidbody2D::addForceAtPosition(Vec2 force, Vec2 worldPoint, ForceMode2D mode) {
    if (b2Body* b = liveBody()) {
        if (mode == ForceMode2D::Impulse) {
            b->ApplyLinearImpulse(toB2(force), toB2(worldPoint), true);
        } else {
            b->ApplyForce(toB2(force), toB2(worldPoint), true);
        }
    }
}

void Rigidbody2D::addTorque(float torque, ForceMode2D mode) {
    if (b2Body* b = liveBody()) {
        if (mode == ForceMode2D::Impulse) {
            b->ApplyAngularImpulse(physics_limits::clampFinite(torque, physics_limits::kMaxCoordinate), true);
        } else {
            b->ApplyTorque(physics_limits::clampFinite(torque, physics_limits::kMaxCoordinate), true);
        }
    }
}

void Rigidbody2D::movePosition(Vec2 worldPosition) {
    // Only records the request, so a later call before the step overwrites an earlier one. The
    // service skips its move pass unless movesPending is set, so the flag must go with the target.
    m_moveTarget = worldPosition;
    m_hasMoveTarget = true;
    if (m_service) {
        m_service->m_impl->movesPending = true;
    }
}

void Rigidbody2D::moveRotation(float degrees) {
    m_moveRotation = degrees;
    m_hasMoveRotation = true;
    if (m_service) {
        m_service->m_impl->movesPending = true;
    }
}

bool Rigidbody2D::isAwake() const {
    b2Body* b = liveBody();
    return b && b->IsAwake();
}

void Rigidbody2D::wakeUp() {
    if (b2Body* b = liveBody()) {
        b->SetAwake(true);
    }
}

void Rigidbody2D::sleep() {
    if (b2Body* b = liveBody()) {
        // Box2D zeroes the velocities and pending forces of a body put to sleep, so velocity()
        // reads 0 afterwards and waking it does not resume the old motion.
        b->SetAwake(false);
    }
}

void Rigidbody2D::reflect(ComponentBuilder<Rigidbody2D>& b) {
    // Overlapping dynamic bodies cost Box2D memory by the square of their number: ten thousand
    // of them in one file took 7.9 GB. No scene of the game comes near this.
    b.perSceneLimit(kMaxBodiesPerScene);
    // The fields bind the members, not the setters: giving mass here does not turn auto mass off
    // as setMass does, so useAutoMass has to be given too.
    b.field("bodyType", &Rigidbody2D::m_bodyType)
        .field("velocity", &Rigidbody2D::m_velocity)
        .field("angularVelocity", &Rigidbody2D::m_angularVelocity)
        .field("gravityScale", &Rigidbody2D::m_gravityScale)
        .field("simulated", &Rigidbody2D::m_simulated)
        .field("freezeRotation", &Rigidbody2D::m_freezeRotation)
        .field("linearDrag", &Rigidbody2D::m_linearDrag)
        .field("angularDrag", &Rigidbody2D::m_angularDrag)
        .field("sleepingAllowed", &Rigidbody2D::m_sleepingAllowed)
        .field("useAutoMass", &Rigidbody2D::m_useAutoMass)
        .field("mass", &Rigidbody2D::m_mass)
        .op("wakeUp", &Rigidbody2D::wakeUp)
        .op("sleep", &Rigidbody2D::sleep);
}

QV_REGISTER_COMPONENT(Rigidbody2D);

} // namespace qv
