#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <string>

namespace qv {
class Animator;
class Collider2D;
class GameObject;
class ParticleSystem;
class Rigidbody2D;
class SoundPlayer;
class SpriteRenderer;
struct Touch;
} // namespace qv

namespace qv::modes {

class GameManager;
class ProteinDock;
class UIManager;

/// A protein of the physics docking mode, at the root of each protein template (with its dynamic
/// body and solid collider). It drifts down at `speed`; a finger on it (read from the raw touch
/// list, not the touch package) drags it, and a touch shorter than `kTapSeconds` turns its
/// picture a quarter turn. Entering a free dock (a trigger tagged "ProteinDock") of another kind
/// gets it pushed away with lightning on the dock; of its own kind it is drawn in to the dock's
/// two stops and counts as a correct dock only when its `rotation` equals the dock's. Either way
/// the dock and the protein go and the next set starts. A protein that leaves the screen without
/// entering the dock is handed back to the spawner (`GameManager::ProteinLeftScreen`).
///
/// Collaborators, found when it starts: the spawner ("GameManager" tag), the names display
/// ("UIManager" tag, optional), the docking burst ("ParticleSystem" tag, optional), its own body
/// and collider (required for movement and touch). Touches are read every frame rather than every
/// physics step: a touch's began and ended phases last one frame, and a frame may hold no physics
/// step or two.
class Protein : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// Falling speed, world units per second; the approach to the dock moves speed x 0.06 a step.
    float speed = 1.0f;
    /// Strength of the push away from a dock of another kind.
    float repulsionForce = 100.0f;
    /// Orientation in quarter turns 0..3; the template gives the start value.
    int rotation = 0;
    /// Shown in the names display while the protein is dragged.
    std::string name;
    /// The charge glow and its two looks (sprite names).
    Ref<SpriteRenderer> glow;
    std::string redGlow;
    std::string blueGlow;
    /// Plays "CorrectDock", "MoveRight", "MovelLeft".
    Ref<Animator> anim;
    /// The visible picture, turned by `Rotate`; its first child marks the glow position.
    Ref<GameObject> SpriteChild;
    /// The protein's own sound player and its two clips.
    Ref<SoundPlayer> audioS;
    std::string rightDockMusic;
    std::string wrongDockMusic;

    // --- State ---------------------------------------------------------------------------------
    /// Kind: 3 x template index + charge; set by the spawner.
    int ID = 0;
    /// Game time of the last finger down on it.
    float lastTouchTime = 0.0f;
    bool isDocking = false;
    bool isCorrectDock = false;
    bool isBeingTouched = false;
    bool target1Reached = false;
    bool target2Reached = false;
    bool eliminated = false;
    Vec3 targetPos1;
    Vec3 targetPos2;
    /// The dock object it entered, and that dock's component.
    Ref<GameObject> closestDock;
    Ref<ProteinDock> dock;

    // --- Collaborators -------------------------------------------------------------------------
    Ref<ParticleSystem> dockingParticlesEffect;
    Ref<GameManager> gManager;
    Ref<UIManager> UImanag;
    Ref<Rigidbody2D> rBody;
    Ref<Collider2D> proteinCollider;

    static void reflect(ComponentBuilder<Protein>& b);
    void onStart() override;
    void update() override;
    void fixedUpdate() override;
    void onTriggerEnter(Collider2D& other) override;

    /// Velocity (0, -speed).
    void MoveDown();
    /// Reads the raw touch list (see the class comment for when).
    void DetectTouch();
    /// Began: remember the time; moved: move the body to `world` and show the name; ended: a
    /// touch shorter than `kTapSeconds` turns the protein.
    void HandleTouch(const Touch& touch, Vec2 world);
    /// Turns the picture by +90 degrees; `rotation` counts 0..3.
    void Rotate();
    /// One physics step of the approach to the dock's two stops.
    void MoveToDock();
    /// Sends the protein off sideways and destroys it 1.5 seconds later.
    void DiscardProtein();
    /// Removes the dock and the protein (3 seconds later) and starts the next set.
    void DiscardDockAndProtein();
    /// Shows the charge glow by `ID` mod 3: 1 blue, 2 red, 0 none.
    void selectGlow();
    /// After the approach: a correct dock (kind and orientation) or a wrong orientation.
    Routine CheckDockCorrection();
    /// The push away from a dock of another kind.
    Routine ApplyRepulsionForce();

    /// A touch shorter than this turns the protein, seconds.
    static constexpr float kTapSeconds = 0.5f;
    /// Distance at which a stop of the approach counts as reached, world units.
    static constexpr float kStopReach = 0.02f;
    /// The approach moves speed x this much per physics step.
    static constexpr float kApproachStep = 0.06f;

protected:
    /// What differs in the variant `ProteinPhysics`.
    virtual void showDraggedName();
    virtual void pushAwayFromDock();
    virtual void rejectOrientation();
    /// The correct dock's sound, played before the discard.
    virtual void playDockSound();
    virtual void playDiscardSound() {}
    [[nodiscard]] Vec2 glowPosition() const;
    void keepGlowUpright();
    [[nodiscard]] bool isOffScreen() const;
    void setClipAndPlay(const std::string& clip);

    Ref<GameObject> m_glowMarker;
    bool m_repulsionStarted = false;
    bool m_checkStarted = false;
};

} // namespace qv::modes
