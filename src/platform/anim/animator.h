#pragma once

#include "platform/anim/animator_controller.h"
#include "platform/data/component_builder.h"
#include "platform/scene/colorable.h"
#include "platform/scene/component.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class Transform;

/// The controller field of an `Animator` in scene data: a resource name ("FadePanel" reads
/// assets/resources/Animators/FadePanel.json) or an inline controller object.
struct AnimatorControllerRef {
    AnimatorControllerPtr controller;
    /// The resource name, empty for an inline controller.
    std::string resource;
};

template <> struct FieldTraits<AnimatorControllerRef> {
    static const char* name() { return "animator controller"; }
    static Status read(const nlohmann::json& j, AnimatorControllerRef& v, LoadContext& ctx);
    static nlohmann::json write(const AnimatorControllerRef& v);
};

/// Plays an animator controller (see animator_controller.h for the data) on its object: one
/// current state whose clip writes the object's local position, rotation, scale and the colour
/// of its Colorable (or of named children), transitions on parameters and on clip end, and
/// clip events that call bindable operations of the object's components.
///
/// Time: the animator advances in `update` by the frame's scaled game time times `speed` (times
/// the state's speed), so a time scale of 0 freezes it, transitions included; with
/// `unscaledTime` it runs on unscaled time instead. Its writes happen in `update`, before
/// tweens (late in the frame), so a tween on the same value wins.
///
/// Each update: transitions are checked first (any-state ones, then the current state's, in
/// data order; the first that holds fires), then the current state's time advances, the pose
/// is written and the events passed are called. A transition is an immediate switch: there is
/// no cross-fade, and `isInTransition()` is always false. Entering a state restarts its clip
/// at time 0 and writes its first pose at once; its events at time 0 fire on the next update.
///
/// `enabled == false` pauses the animator where it is (parameters may still be set; triggers
/// wait). Deactivating the object resets it: when the object is active again the controller
/// starts over from its default state with default parameters (unless `keepStateOnDisable`).
///
/// Scene fields: "controller" (name or object), "speed" (1), "unscaledTime" (false),
/// "keepStateOnDisable" (false). Bindable operations: "Play"(string state),
/// "SetTrigger"(string), "ResetTrigger"(string).
class Animator : public Component {
public:
    static void reflect(ComponentBuilder<Animator>& b);

    /// Plays `controller` from its default state with default parameters (nullptr: none).
    void setController(AnimatorControllerPtr controller);
    /// Plays the controller resource `name`; on error nothing changes and the error is returned.
    Status setController(const std::string& name);
    /// The controller played, or nullptr.
    [[nodiscard]] const AnimatorController* controller() const { return m_ref.controller.get(); }

    /// Switches to the state at once and restarts its clip, even when it is the current state.
    /// An unknown state is logged as a warning and changes nothing.
    void play(const std::string& state);
    /// Sets a trigger; it stays set until a transition testing it fires or `resetTrigger`.
    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);
    void setBool(const std::string& name, bool value);
    void setInteger(const std::string& name, int value);
    void setFloat(const std::string& name, float value);
    /// Unknown names (or the wrong kind) are logged as warnings and read false / 0.
    [[nodiscard]] bool getBool(const std::string& name) const;
    [[nodiscard]] int getInteger(const std::string& name) const;
    [[nodiscard]] float getFloat(const std::string& name) const;
    [[nodiscard]] bool isTriggerSet(const std::string& name) const;
    [[nodiscard]] bool hasParameter(std::string_view name) const;

    /// The current state's name; empty without a controller.
    [[nodiscard]] std::string currentStateName() const;
    [[nodiscard]] bool isInState(std::string_view state) const { return currentStateName() == state; }
    /// Time in the current state over its clip's length (passes of a looping clip count on;
    /// 1 for a state without a clip or with a clip of length 0).
    [[nodiscard]] float normalizedTime() const;
    /// Always false: transitions switch at once.
    [[nodiscard]] bool isInTransition() const { return false; }

    [[nodiscard]] float speed() const { return m_speed; }
    /// Playback speed factor, 0 or more (0 pauses; reverse play is not supported).
    void setSpeed(float speed) { m_speed = speed > 0.0f ? speed : 0.0f; }
    [[nodiscard]] bool usesUnscaledTime() const { return m_unscaledTime; }
    void setUnscaledTime(bool unscaled) { m_unscaledTime = unscaled; }
    [[nodiscard]] bool keepsStateOnDisable() const { return m_keepStateOnDisable; }
    void setKeepStateOnDisable(bool keep) { m_keepStateOnDisable = keep; }

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    struct ParamValue {
        bool b = false;
        int i = 0;
        float f = 0.0f;
    };
    struct DueEvent {
        double when;
        const AnimationEvent* event;
    };

    void ensureRuntime();
    void restart();
    void enterState(int state);
    [[nodiscard]] const AnimationClip* currentClip() const;
    [[nodiscard]] bool reached(float exitTime) const;
    [[nodiscard]] bool holds(const AnimatorCondition& condition) const;
    bool evaluateTransitions();
    void collectEvents(const AnimationClip& clip, double from, double to, bool fromStart,
                       std::vector<DueEvent>& due) const;
    void applyPose(const AnimationClip& clip, float time);
    [[nodiscard]] float currentValue(const AnimationChannel& channel);
    [[nodiscard]] Transform* resolve(const std::string& path);
    void dispatch(const AnimationEvent& event);
    /// The parameter's slot, after checking its kind; nullptr (logged) otherwise.
    ParamValue* param(const std::string& name, AnimatorParameterType type, const char* what);
    [[nodiscard]] const ParamValue* param(const std::string& name, AnimatorParameterType type) const;
    void warnOnce(const std::string& text);

    AnimatorControllerRef m_ref;
    float m_speed = 1.0f;
    bool m_unscaledTime = false;
    bool m_keepStateOnDisable = false;

    // What is playing: built for `m_built`, rebuilt when the controller changes.
    AnimatorControllerPtr m_built;
    bool m_hasRuntime = false;
    bool m_restartPending = false;
    std::vector<ParamValue> m_params;
    int m_state = -1;
    double m_time = 0.0;
    bool m_freshState = true;
    std::vector<float> m_bases;
    /// Counts changes of the parameters and the state; a look at the transitions that found
    /// none to fire holds while it stands at `m_checkedVersion` and the clip's time stays short
    /// of `m_recheckAt` (the first exit time not reached then).
    uint64_t m_paramsVersion = 0;
    /// The current state has no clip.
    bool m_stillState = false;
    uint64_t m_checkedVersion = ~uint64_t{0};
    double m_recheckAt = 0.0;
    /// applyPose's storage, kept between frames: one entry per animated object of the clip.
    struct PoseTarget {
        const std::string* path = nullptr;
        Transform* transform = nullptr;
        Vec3 position;
        float rotation = 0.0f;
        Vec2 scale;
        Colorable* colorable = nullptr;
        Color color;
        bool moved = false, turned = false, scaled = false, colored = false, colorLooked = false;
        /// The transform's version once the pose was written.
        uint64_t writtenVersion = 0;
    };
    std::vector<PoseTarget> m_poseTargets;
    /// A pose that can no longer change (a clip that has ended, or one without length) is
    /// written once and then only when something else changed what it wrote: the clip and state
    /// entry it was written for, and the tree of objects at that time.
    struct RestingPose {
        const AnimationClip* clip = nullptr;
        uint64_t entry = 0;
        uint64_t hierarchy = 0;
        bool childPaths = false;
    };
    RestingPose m_rest;
    /// States entered so far.
    uint64_t m_entries = 0;
    [[nodiscard]] bool poseStillWritten(const AnimationClip& clip);
    void notePoseWritten(const AnimationClip& clip);
    /// The colourable part of each object coloured so far, found once and held while it lives:
    /// a pose is applied every frame, and finding it means a cast through the object's parts.
    struct ColorablePart {
        Handle object;
        Ref<Component> owner;
        Colorable* colorable = nullptr;
    };
    std::vector<ColorablePart> m_colorables;
    [[nodiscard]] Colorable* colorableOf(GameObject& object);
    std::set<std::string> m_warned;
};

} // namespace qv
