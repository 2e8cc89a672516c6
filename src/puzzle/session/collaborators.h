#pragma once

// Reaching components that this chapter does not include: the round's dock and spawner, the touch
// package's manager and the UI widgets and animators. They are found and driven through the
// component registry, by the names their own code registers, so the level flow builds and runs
// whether or not those pieces are linked in; a missing one reads as absent.

#include "platform/data/registry.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace qv {
class Component;
class GameObject;
} // namespace qv

namespace qv::puzzle {

/// Registered type names of the collaborators the level flow looks for.
namespace collaborator {
/// The round's dock (authored field "Play3Danimation", bool).
inline constexpr std::string_view kDock = "DockingLogicPuzzle";
/// The round's spawner (authored fields "timeDelayFor3Danimation", "timeDelayFor3DRevealing", float).
inline constexpr std::string_view kSpawner = "SpawnManager";
/// The touch package's manager; its enabled flag is the input switch.
inline constexpr std::string_view kTouchManager = "FingerManager";
} // namespace collaborator

/// The first component whose registered type is `typeName` on an active object of any loaded
/// scene (persistent scene first), or nullptr.
[[nodiscard]] Component* findComponentByTypeName(std::string_view typeName);
/// The first component of `object` whose registered type is `typeName`, or nullptr.
[[nodiscard]] Component* componentByTypeName(const GameObject& object, std::string_view typeName);

/// The current value of an authored field as JSON; nullopt when the type has no such field.
[[nodiscard]] std::optional<nlohmann::json> readField(const Component& component, std::string_view field);
/// The field as a float / bool; nullopt when absent or of another kind.
[[nodiscard]] std::optional<float> readFloatField(const Component& component, std::string_view field);
[[nodiscard]] std::optional<bool> readBoolField(const Component& component, std::string_view field);
/// Sets an authored field as data would; false when there is no such field or the value does not fit.
bool writeField(Component& component, std::string_view field, const nlohmann::json& value);
/// Calls a bindable operation by name; false when the type has none of that name or `arg` does
/// not convert to its argument.
bool callOperation(Component& component, std::string_view operation, const ArgValue& arg = {});

/// The widget members the session's screens drive, by the names the widget library registers:
/// a slider's float field "value", a toggle's bool field "isOn", a text's string field "text", and
/// an animator's operation "Play" taking a state name. Screens name the objects carrying the
/// widgets; the widget is the first component of that object with the member.
namespace widget {
inline constexpr std::string_view kSliderValue = "value";
inline constexpr std::string_view kToggleIsOn = "isOn";
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kAnimatorPlay = "Play";

/// The slider / toggle / text / animator on `object`, or nullptr.
[[nodiscard]] Component* findSlider(const GameObject& object);
[[nodiscard]] Component* findToggle(const GameObject& object);
[[nodiscard]] Component* findText(const GameObject& object);
[[nodiscard]] Component* findAnimator(const GameObject& object);

[[nodiscard]] std::optional<float> sliderValue(const Component& slider);
bool setSliderValue(Component& slider, float value);
[[nodiscard]] std::optional<bool> toggleIsOn(const Component& toggle);
bool setToggleIsOn(Component& toggle, bool on);
bool setText(Component& text, const std::string& value);
/// Plays the animator state `state`; false when the component cannot play states.
bool playAnimatorState(Component& animator, const std::string& state);
} // namespace widget

} // namespace qv::puzzle
