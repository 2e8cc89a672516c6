/*
 * Finds and drives components through the names in the component registry instead of their C++
 * types. Lookups give a component or null, while a missing type, field or operation comes back as
 * nullopt or false. The widget helpers build on this: each finder picks a component by a member it
 * registers, and the matching getter, setter or play call then uses that member by name.
 */
#include "puzzle/session/collaborators.h"

#include "platform/data/fields.h"
#include "platform/data/load_context.h"
#include "platform/scene/component.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::puzzle {

namespace {

const FieldInfo* fieldOf(const Component& component, std::string_view field) {
    const ComponentType* type = component.type();
    return type ? type->findField(field) : nullptr;
}

} // namespace

Component* findComponentByTypeName(std::string_view typeName) {
    // Checked first because the search needs a current engine; without one the collaborator reads
    // as absent.
    if (!Engine::hasCurrent()) {
        return nullptr;
    }
    for (Component* c : Engine::current().findObjectsOfType<Component>()) {
        if (c->type() && c->type()->name == typeName) {
            return c;
        }
    }
    return nullptr;
}

Component* componentByTypeName(const GameObject& object, std::string_view typeName) {
    for (Component* c : object.getComponents<Component>()) {
        if (c->type() && c->type()->name == typeName) {
            return c;
        }
    }
    return nullptr;
}

std::optional<nlohmann::json> readField(const Component& component, std::string_view field) {
    const FieldInfo* info = fieldOf(component, field);
    if (!info) {
        return std::nullopt;
    }
    // Directions are named from the data's side: write turns the component's field into JSON, and
    // read, used by writeField, puts JSON into the component.
    return info->write(component);
}

std::optional<float> readFloatField(const Component& component, std::string_view field) {
    auto value = readField(component, field);
    // Accepts integers as well as fractions, so a stored 2 reads as 2.0; a string such as "2"
    // gives nullopt.
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<float>();
}

std::optional<bool> readBoolField(const Component& component, std::string_view field) {
    auto value = readField(component, field);
    // Only a JSON boolean passes; a number such as 1 gives nullopt rather than true.
    if (!value || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

bool writeField(Component& component, std::string_view field, const nlohmann::json& value) {
    const FieldInfo* info = fieldOf(component, field);
    if (!info) {
        return false;
    }
    // The field reader expects a load context, so one is built here with a label marking the value
    // as set at run time.
    LoadContext context(component.engine(), "(set at run time)");
    return info->read(component, value, context).ok();
}

bool callOperation(Component& component, std::string_view operation, const ArgValue& arg) {
    const ComponentType* type = component.type();
    const OperationInfo* op = type ? type->findOperation(operation) : nullptr;
    if (!op) {
        return false;
    }
    ArgValue converted;
    // Conversion happens before the call, so an argument that does not fit leaves the component
    // untouched.
    if (!convertArg(arg, op->argKind, converted)) {
        return false;
    }
    op->call(component, converted);
    return true;
}

namespace widget {

namespace {

Component* withField(const GameObject& object, std::string_view field, std::string_view typeName) {
    for (Component* c : object.getComponents<Component>()) {
        const FieldInfo* info = fieldOf(*c, field);
        // Both name and type must match, so a component whose "value" field is not a float is
        // passed over and the search continues with the next one.
        if (info && info->typeName == typeName) {
            return c;
        }
    }
    return nullptr;
}

} // namespace

Component* findSlider(const GameObject& object) { return withField(object, kSliderValue, "float"); }

Component* findToggle(const GameObject& object) { return withField(object, kToggleIsOn, "bool"); }

Component* findText(const GameObject& object) { return withField(object, kText, "string"); }

Component* findAnimator(const GameObject& object) {
    for (Component* c : object.getComponents<Component>()) {
        const OperationInfo* op = c->type() ? c->type()->findOperation(kAnimatorPlay) : nullptr;
        // An operation of the right name that takes no string is skipped, because
        // playAnimatorState passes the state name as a string.
        if (op && op->argKind == ArgKind::String) {
            return c;
        }
    }
    return nullptr;
}

std::optional<float> sliderValue(const Component& slider) { return readFloatField(slider, kSliderValue); }

bool setSliderValue(Component& slider, float value) { return writeField(slider, kSliderValue, value); }

std::optional<bool> toggleIsOn(const Component& toggle) { return readBoolField(toggle, kToggleIsOn); }

bool setToggleIsOn(Component& toggle, bool on) { return writeField(toggle, kToggleIsOn, on); }

bool setText(Component& text, const std::string& value) { return writeField(text, kText, value); }

bool playAnimatorState(Component& animator, const std::string& state) {
    return callOperation(animator, kAnimatorPlay, ArgValue{state});
}

} // namespace widget

} // namespace qv::puzzle
