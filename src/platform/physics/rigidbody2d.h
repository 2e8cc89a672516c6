#pragma once

#include "platform/data/component_builder.h"
#include "platform/physics/physics_types.h"
#include "platform/scene/component.h"

#include <cstdint>

class b2Body;

namespace qv {

class PhysicsService;
struct PhysicsWorld;

/// How a body moves. Dynamic: forces, gravity and collisions move it. Kinematic: moves only by
/// its velocity and `movePosition`, pushes dynamic bodies, is pushed by nothing. Static: never
/// moves by physics.
/// Most bodies one scene file (templates expanded) may make; the loader refuses a file past it.
inline constexpr std::size_t kMaxBodiesPerScene = 2'000;

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };

/// Force: newtons, applied over the next step. Impulse: newton seconds, applied at once.
enum class ForceMode2D { Force = 0, Impulse = 1 };

/// A 2D rigid body on its object. The colliders on the object and on its children (up to the next
/// body down the tree) move with it. The body follows outside moves of the transform (teleport),
/// and after each physics step dynamic and kinematic bodies write their pose into the transform.
/// Units: world units (metres), seconds, degrees; angular velocity in degrees per second.
/// Settings may be changed at any time; before the body is built they are kept and applied then.
class Rigidbody2D : public Component {
public:
    Rigidbody2D();
    ~Rigidbody2D() override;

    [[nodiscard]] RigidbodyType2D bodyType() const { return m_bodyType; }
    void setBodyType(RigidbodyType2D type);
    [[nodiscard]] bool isKinematic() const { return m_bodyType == RigidbodyType2D::Kinematic; }
    /// Kinematic when true, dynamic when false.
    void setKinematic(bool kinematic);

    [[nodiscard]] Vec2 velocity() const;
    void setVelocity(Vec2 velocity);
    /// Degrees per second, counter-clockwise.
    [[nodiscard]] float angularVelocity() const;
    void setAngularVelocity(float degreesPerSecond);

    /// Multiplies the world's gravity for this body; 0 floats.
    [[nodiscard]] float gravityScale() const { return m_gravityScale; }
    void setGravityScale(float scale);
    /// A body that is not simulated keeps its place and settings but takes no part in physics:
    /// no movement, no contacts (touching contacts end with exit hooks), not found by queries.
    [[nodiscard]] bool isSimulated() const { return m_simulated; }
    void setSimulated(bool simulated);
    [[nodiscard]] bool freezeRotation() const { return m_freezeRotation; }
    void setFreezeRotation(bool freeze);
    /// Linear and angular damping (per second).
    [[nodiscard]] float linearDrag() const { return m_linearDrag; }
    void setLinearDrag(float drag);
    [[nodiscard]] float angularDrag() const { return m_angularDrag; }
    void setAngularDrag(float drag);
    /// Whether the body may fall asleep when it comes to rest (default true).
    [[nodiscard]] bool sleepingAllowed() const { return m_sleepingAllowed; }
    void setSleepingAllowed(bool allowed);

    /// With auto mass (the default) the mass comes from the solid colliders' areas and densities;
    /// otherwise `mass` is used and the colliders only give the centre and the inertia's shape.
    [[nodiscard]] bool useAutoMass() const { return m_useAutoMass; }
    void setUseAutoMass(bool useAuto);
    /// Mass in kilograms (1 for a dynamic body without solid colliders; 0 when not dynamic).
    [[nodiscard]] float mass() const;
    /// Sets the mass and turns auto mass off.
    void setMass(float mass);
    [[nodiscard]] float inertia() const;
    [[nodiscard]] Vec2 worldCenterOfMass() const;

    /// The body's world position and rotation (degrees), as of the last step or teleport.
    [[nodiscard]] Vec2 position() const;
    [[nodiscard]] float rotation() const;
    /// Velocity of a world point fixed to the body.
    [[nodiscard]] Vec2 pointVelocity(Vec2 worldPoint) const;

    void addForce(Vec2 force, ForceMode2D mode = ForceMode2D::Force);
    /// A force at a world point also turns the body.
    void addForceAtPosition(Vec2 force, Vec2 worldPoint, ForceMode2D mode = ForceMode2D::Force);
    void addImpulse(Vec2 impulse) { addForce(impulse, ForceMode2D::Impulse); }
    /// Torque in newton metres (force) or angular impulse (impulse).
    void addTorque(float torque, ForceMode2D mode = ForceMode2D::Force);
    /// Moves the body to a world position during the next step, sweeping through what lies
    /// between (a kinematic body pushes dynamic ones aside); the velocity is kept. The last call
    /// before a step wins. For dragging kinematic bodies.
    void movePosition(Vec2 worldPosition);
    /// As `movePosition`, for the rotation in degrees.
    void moveRotation(float degrees);

    [[nodiscard]] bool isAwake() const;
    void wakeUp();
    void sleep();

    void onEnable() final;
    void onDisable() final;

    static void reflect(ComponentBuilder<Rigidbody2D>& b);

private:
    // The drag Box2D is given: `drag` held within its range, with a warning naming the field when
    // it had to be changed (Box2D asserts on a negative damping).
    [[nodiscard]] float checkedDrag(const char* field, float drag) const;

    friend class PhysicsService;
    friend class Collider2D;

    [[nodiscard]] b2Body* liveBody() const;

    RigidbodyType2D m_bodyType = RigidbodyType2D::Dynamic;
    Vec2 m_velocity;
    float m_angularVelocity = 0.0f;
    float m_gravityScale = 1.0f;
    bool m_simulated = true;
    bool m_freezeRotation = false;
    float m_linearDrag = 0.0f;
    float m_angularDrag = 0.05f;
    bool m_sleepingAllowed = true;
    bool m_useAutoMass = true;
    float m_mass = 1.0f;

    // Owned by PhysicsService.
    PhysicsService* m_service = nullptr;
    size_t m_registryIndex = static_cast<size_t>(-1);
    b2Body* m_body = nullptr;
    PhysicsWorld* m_world = nullptr;
    uint64_t m_syncedVersion = 0; // transform version last written or read by physics
    Vec2 m_writtenPosition;       // pose last written into the transform
    float m_writtenAngle = 0.0f;  // radians
    Vec2 m_savedVelocity;         // velocity to restore after a move step
    float m_savedAngularVelocity = 0.0f;
    Vec2 m_builtScale{1.0f, 1.0f};
    bool m_dirty = true;
    bool m_massDirty = false;
    bool m_hasMoveTarget = false;
    bool m_hasMoveRotation = false;
    bool m_gliding = false; // the move target is where its object was placed (see teleport)
    // A dynamic body moved by its object glides there: m_glideShare is the part of its velocity
    // that the glide added for the step (after damping), taken away again after it.
    bool m_dynamicGlide = false;
    Vec2 m_glideShare;
    float m_glideStep = 0.0f; // the step's length, seconds
    Vec2 m_moveTarget;
    float m_moveRotation = 0.0f;
};

} // namespace qv
