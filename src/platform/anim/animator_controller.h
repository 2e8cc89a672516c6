#pragma once

#include "platform/core/result.h"
#include "platform/data/registry.h"
#include "platform/tween/easing.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// An animator controller is read-only data shared by every `Animator` that plays it: parameters,
// states with their clips, and transitions. It is read from JSON, either a resource file
// `assets/resources/Animators/<Name>.json` or inline in a scene's Animator component.
//
// Format (unknown keys are refused; keys starting with "_" or "//" and "comment" are notes):
//
//   {
//     "parameters": [{"name": "turn", "type": "trigger"},            // trigger | bool | int | float
//                    {"name": "makeRotate", "type": "int", "default": 0}],
//     "defaultState": "Idle",                                        // optional: the first state
//     "clips": {"Spin": <clip>},                                     // optional shared clips
//     "states": [
//       {"name": "Idle"},                                            // no clip: holds the pose
//       {"name": "Turn", "clip": <clip> or "Spin", "speed": 1.0,
//        "transitions": [<transition>...]}],
//     "anyState": [<transition>...]                                  // checked before the state's own
//   }
//
//   <transition>: {"to": "State", "conditions": [<condition>...], "exitTime": 1.0,
//                  "canTransitionToSelf": false}                     // the last only in "anyState"
//     A transition fires when all its conditions hold and, with "exitTime", once the state's
//     normalised time (time in state / clip length; passes of a looping clip count on) reached
//     it. It needs at least one of the two. Triggers named in the conditions of a transition
//     that fires are reset.
//   <condition>: {"param": "turn"}                                  trigger set
//                {"param": "visible", "value": true}                bool equals
//                {"param": "makeRotate", "op": "==", "value": 1}    int / float: == != > < >= <=
//
//   <clip>: {"length": 0.3, "loop": false, "curves": [<curve>...], "events": [<event>...]}
//     "length" defaults to the last key or event time.
//   <curve>: {"property": "rotation", "path": "Child/Grandchild", "interpolation": "linear",
//             "relative": false, "snap": 0, "keys": [[0, 0], [0.3, 90]]}
//     property: "position" ([x, y] or [x, y, z] values, local), "position.x", "position.y",
//       "position.z", "rotation" (degrees, local), "scale" (number or [x, y], local),
//       "scale.x", "scale.y", "color" ("#RRGGBB", "#RRGGBBAA" or [r, g, b(, a)]) and "alpha" —
//       colour of the Colorable (sprite, UI image, text) on the target object.
//     path: child of the animated object by name path; empty for the object itself.
//     interpolation: "linear", "stepped" (hold each key until the next), or an easing name
//       ("easeOutBack"...); a key given as {"time": t, "value": v, "interpolation": ...}
//       overrides it for the segment that starts at that key.
//     relative: values are offsets from the value the property has when the state is entered
//       (added for position and rotation, multiplied for scale). snap (relative only): that
//       entry value is first rounded to the nearest multiple of snap, so a +90 turn always ends
//       on a multiple of 90.
//   <event>: {"time": 0.5, "op": "DestroyThisGO", "component": "DestroyME", "arg": value}
//     Calls the bindable operation on the animated object's components that have it (only the
//     named component type when given), once per pass of the clip that crosses its time.

/// Kinds of animator parameter.
enum class AnimatorParameterType { Trigger, Bool, Int, Float };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Trigger;
    bool defaultBool = false;
    int defaultInt = 0;
    float defaultFloat = 0.0f;
};

enum class ConditionOp { IsSet, Equal, NotEqual, Greater, Less, GreaterOrEqual, LessOrEqual };

struct AnimatorCondition {
    int parameter = 0;
    ConditionOp op = ConditionOp::IsSet;
    double value = 0.0;
};

struct AnimatorTransition {
    int target = 0;
    std::vector<AnimatorCondition> conditions;
    std::optional<float> exitTime;
    bool canTransitionToSelf = true;
};

/// One animated number: a component of a transform value or of a colour.
enum class AnimatedProperty {
    PositionX,
    PositionY,
    PositionZ,
    Rotation,
    ScaleX,
    ScaleY,
    ColorR,
    ColorG,
    ColorB,
    ColorA
};

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    /// How the segment from this key to the next goes.
    bool stepped = false;
    Ease curve = Ease::Linear;
};

struct AnimationChannel {
    std::string path;
    AnimatedProperty property = AnimatedProperty::PositionX;
    std::vector<Keyframe> keys;
    bool relative = false;
    float snap = 0.0f;

    /// The value at `time` seconds into the clip (held before the first and after the last key).
    [[nodiscard]] float sample(float time) const;
};

struct AnimationEvent {
    float time = 0.0f;
    std::string operation;
    std::string componentType;
    ArgValue argument;
    bool hasArgument = false;
};

struct AnimationClip {
    std::string name;
    float length = 0.0f;
    bool loop = false;
    std::vector<AnimationChannel> channels;
    std::vector<AnimationEvent> events;
};

struct AnimatorState {
    std::string name;
    int clip = -1;
    float speed = 1.0f;
    std::vector<AnimatorTransition> transitions;
};

/// A parsed controller. Immutable once built; shared between animators.
struct AnimatorController {
    /// The resource name ("FadePanel"), or a description of where an inline one was written.
    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorState> states;
    std::vector<AnimationClip> clips;
    std::vector<AnimatorTransition> anyState;
    int defaultState = 0;

    /// Index of the state or parameter; -1 when there is none of that name.
    [[nodiscard]] int findState(std::string_view state) const;
    [[nodiscard]] int findParameter(std::string_view parameter) const;
};

using AnimatorControllerPtr = std::shared_ptr<const AnimatorController>;

/// Builds a controller from JSON. `where` names the source in error messages (a file, or a
/// scene file's inline controller); errors read "ANIM: [where] <field path>: <what is wrong>",
/// e.g. "ANIM: [.../Animators/Turn.json] states[1] \"Turn\".clip.curves[0].keys[2]: key times must
/// increase".
[[nodiscard]] Result<AnimatorControllerPtr> parseAnimatorController(const nlohmann::json& doc,
                                                                    const std::string& where);
/// As above from text; a syntax error names the line and column.
[[nodiscard]] Result<AnimatorControllerPtr> parseAnimatorControllerText(const std::string& text,
                                                                        const std::string& file);
/// Reads a controller file.
[[nodiscard]] Result<AnimatorControllerPtr> loadAnimatorControllerFile(const std::string& path);
/// The controller resource `name` (assets/resources/Animators/<name>.json), read once and kept.
[[nodiscard]] Result<AnimatorControllerPtr> loadAnimatorController(const std::string& name);
/// Forgets the kept controller resources (tests that rewrite them).
void clearAnimatorControllerCache();

} // namespace qv
