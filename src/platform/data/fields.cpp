/*
 * Reads and writes the field values that need more than a plain JSON conversion: colours, template
 * paths, references by id and operation bindings. References are resolved through the LoadContext,
 * so the objects and components they name must be known to it before these functions run. Bindings
 * are checked against the component registry while loading, so a misspelt operation or unsuitable
 * argument fails there with the index of the call. Problems are returned as error messages rather
 * than thrown or logged.
 */
#include "platform/data/fields.h"

#include "platform/core/log.h"
#include "platform/data/assets.h"
#include "platform/scene/engine.h"

#include <cstdint>

namespace qv::detail {

Status expect(bool ok, const char* what) { return ok ? Status(Ok{}) : Status(makeError(what)); }

std::string componentTypeName(const std::type_info& type) {
    const ComponentType* registered = ComponentRegistry::instance().findByType(type);
    // An unregistered type falls back to the compiler's own name for it, which is meant for
    // messages and differs between compilers.
    return registered ? registered->name : std::string(type.name());
}

Status readColor(const nlohmann::json& j, Color& out) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        // Exactly two hex digits a channel: sscanf's %x would also take signs and spaces ("#-1 2+3").
        auto hex = [](char ch) -> int {
            if (ch >= '0' && ch <= '9') {
                return ch - '0';
            }
            if (ch >= 'a' && ch <= 'f') {
                return ch - 'a' + 10;
            }
            if (ch >= 'A' && ch <= 'F') {
                return ch - 'A' + 10;
            }
            return -1;
        };
        // Alpha starts at 255, so the six-digit form is opaque.
        uint8_t bytes[4] = {0, 0, 0, 255};
        // The length is tested first, so s[0] is not read from an empty string.
        bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#';
        // Steps over digit pairs after the '#': i = 1, 3, 5, 7 maps to bytes 0, 1, 2, 3 through i
        // / 2. "#FF8000" gives 255, 128, 0 and keeps alpha 255. The first bad pair ends the loop.
        for (size_t i = 1; ok && i + 1 < s.size(); i += 2) {
            const int hi = hex(s[i]);
            const int lo = hex(s[i + 1]);
            ok = hi >= 0 && lo >= 0;
            bytes[i / 2] = static_cast<uint8_t>(ok ? hi * 16 + lo : 0);
        }
        if (!ok) {
            return makeError("expected a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a]");
        }
        out = Color::fromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
        return Ok{};
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        // A three-element array leaves alpha at 1. The values are gathered here first so that
        // `out` stays untouched if a later component fails.
        float v[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < j.size(); ++i) {
            if (!toFloat(j[i], v[i])) {
                return makeError("colour components must be numbers from 0 to 1");
            }
        }
        out = Color{v[0], v[1], v[2], v[3]};
        return Ok{};
    }
    return makeError("expected a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a]");
}

// Writes the array form even for a colour that was read from hex; `readColor` accepts both.
nlohmann::json writeColor(const Color& c) { return nlohmann::json::array({c.r, c.g, c.b, c.a}); }

// Null clears the reference. A path is checked for existence but the template is not loaded here,
// so mistakes inside it do not show up at this point.
Status readTemplateRef(const nlohmann::json& j, TemplateRef& out, LoadContext&) {
    if (j.is_null()) {
        out = {};
        return Ok{};
    }
    if (!j.is_string()) {
        return makeError("expected a template path such as \"Prefabs/Name\"");
    }
    std::string path = j.get<std::string>();
    if (!templateExists(path)) {
        return makeError("no template \"" + path + "\" (looked for resources/" + path + ".json)");
    }
    out = TemplateRef{std::move(path)};
    return Ok{};
}

Status resolveObject(const nlohmann::json& j, Ref<GameObject>& out, LoadContext& ctx) {
    if (j.is_null()) {
        out = nullptr;
        return Ok{};
    }
    if (!j.is_string()) {
        return makeError("expected the id of an object in this file");
    }
    const std::string id = j.get<std::string>();
    if (GameObject* o = ctx.object(id)) {
        out = Ref<GameObject>(o);
        return Ok{};
    }
    // A component id is accepted too and stands for the object that owns it. Object ids are tried
    // first, the reverse of `resolveComponentId`.
    if (Component* c = ctx.component(id)) {
        out = Ref<GameObject>(&c->gameObject());
        return Ok{};
    }
    return makeError("no object with id \"" + id + "\" in this file");
}

// Resolves an id to a component without knowing its class: `accepts` tests a component named
// directly, and `pick` chooses one from an object named instead. JSON null is a success holding a
// null pointer, so callers must check the pointer as well as the result.
Result<Component*> resolveComponentId(const nlohmann::json& j, LoadContext& ctx,
                                      const std::function<Component*(GameObject&)>& pick,
                                      const std::function<bool(Component&)>& accepts, const char* typeName) {
    if (j.is_null()) {
        return static_cast<Component*>(nullptr);
    }
    if (!j.is_string()) {
        return makeError("expected the id of an object or component in this file");
    }
    const std::string id = j.get<std::string>();
    if (Component* c = ctx.component(id)) {
        if (!accepts(*c)) {
            return makeError("component \"" + id + "\" is not a " + std::string(typeName));
        }
        return c;
    }
    if (GameObject* o = ctx.object(id)) {
        Component* c = pick(*o);
        if (!c) {
            return makeError("object \"" + id + "\" has no " + std::string(typeName));
        }
        return c;
    }
    return makeError("no object or component with id \"" + id + "\" in this file");
}

namespace {
Result<ArgValue> argFromJson(const nlohmann::json& j, LoadContext& ctx) {
    if (j.is_boolean()) {
        return ArgValue{j.get<bool>()};
    }
    // Integers that do not fit an int, such as 3000000000, go on to the float branch and may lose
    // precision there.
    if (j.is_number_integer() && j.get<int64_t>() >= INT32_MIN && j.get<int64_t>() <= INT32_MAX) {
        return ArgValue{static_cast<int>(j.get<int64_t>())};
    }
    if (float f = 0.0f; toFloat(j, f)) {
        return ArgValue{f};
    }
    if (j.is_string()) {
        return ArgValue{j.get<std::string>()};
    }
    if (j.is_object() && j.contains("ref") && j["ref"].is_string()) {
        const std::string id = j["ref"].get<std::string>();
        // The kind of thing the id names decides the kind of argument. `convertArg` does not turn
        // one into the other, so an operation taking a component needs a component's id, not that
        // of its object.
        if (Component* c = ctx.component(id)) {
            return ArgValue{Ref<Component>(c)};
        }
        if (GameObject* o = ctx.object(id)) {
            return ArgValue{Ref<GameObject>(o)};
        }
        return makeError("no object or component with id \"" + id + "\" in this file");
    }
    return makeError("an argument is a number, true/false, a string or {\"ref\": id}");
}
} // namespace

// Replaces the contents of `out` with the calls in `j`, which may be null, one call or an array of
// calls. On an error, the calls before the bad one are already in `out`.
Status readBinding(const nlohmann::json& j, Binding& out, LoadContext& ctx) {
    out.clear();
    if (j.is_null()) {
        return Ok{};
    }
    // Wraps a single call in an array so that both forms share the loop; its errors then say "call
    // 0".
    const nlohmann::json list = j.is_array() ? j : nlohmann::json::array({j});
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& call = list[i];
        const std::string where = "call " + std::to_string(i) + ": ";
        if (!call.is_object()) {
            return makeError(where +
                             "expected {\"target\": id, \"op\": name} or {\"find\": type, \"op\": name}");
        }
        // Refuses unknown keys so that a typo is reported instead of being ignored.
        for (auto it = call.begin(); it != call.end(); ++it) {
            const std::string& k = it.key();
            if (k != "target" && k != "component" && k != "find" && k != "op" && k != "arg") {
                return makeError(where + "unknown key '" + k + "'");
            }
        }
        if (!call.contains("op") || !call["op"].is_string()) {
            return makeError(where + "missing \"op\"");
        }
        BindingCall bc;
        bc.operation = call["op"].get<std::string>();
        const ComponentType* type = nullptr;
        if (call.contains("find")) {
            if (!call["find"].is_string() ||
                !(type = ComponentRegistry::instance().find(call["find"].get<std::string>()))) {
                return makeError(where + "\"find\" must name a registered component type");
            }
            // With "find", any "target" key is ignored. Just the type name is kept, because the
            // component is looked up when the binding fires and need not exist yet.
            bc.findType = type->name;
        } else {
            if (!call.contains("target") || !call["target"].is_string()) {
                return makeError(where + "missing \"target\" (an id in this file) or \"find\" (a type)");
            }
            const std::string id = call["target"].get<std::string>();
            Component* target = ctx.component(id);
            // A component id wins over an object id, and the "component" key matters just for
            // objects.
            GameObject* object = target ? nullptr : ctx.object(id);
            if (!target && !object) {
                return makeError(where + "no object or component with id \"" + id + "\" in this file");
            }
            if (object) {
                std::string wanted = call.contains("component") && call["component"].is_string()
                                         ? call["component"].get<std::string>()
                                         : std::string();
                // Takes the first match in component order. With a "component" name the type must
                // match exactly, and whether it has the operation is checked further down. Without
                // a name, the first component that offers the operation is taken, so two
                // components sharing an operation name need the key to tell them apart.
                for (const auto& c : object->components()) {
                    const ComponentType* t = c->type();
                    if (t &&
                        (wanted.empty() ? t->findOperation(bc.operation) != nullptr : t->name == wanted)) {
                        target = c.get();
                        break;
                    }
                }
                if (!target) {
                    return makeError(
                        where + "object \"" + id + "\" has no component " +
                        (wanted.empty() ? "with operation '" + bc.operation + "'" : "'" + wanted + "'"));
                }
            }
            type = target->type();
            bc.target = Ref<Component>(target);
        }
        // Both ways of naming a target meet here, so the operation is checked in one place.
        const OperationInfo* op = type ? type->findOperation(bc.operation) : nullptr;
        if (!op) {
            return makeError(where + "component '" + (type ? type->name : std::string("?")) +
                             "' has no operation '" + bc.operation + "'");
        }
        // A missing argument is not an error even if the operation takes one: `hasArg` stays false
        // and `Binding::invoke` converts the event's value instead.
        if (call.contains("arg")) {
            // Has to be tested here because `convertArg` accepts any input for None and would
            // silently drop the argument.
            if (op->argKind == ArgKind::None) {
                return makeError(where + "operation '" + bc.operation + "' takes no argument");
            }
            auto arg = argFromJson(call["arg"], ctx);
            if (!arg) {
                return makeError(where + arg.error());
            }
            ArgValue converted;
            // Converting now means `invoke` can pass the stored value straight on: 3 for a Float
            // operation is kept as 3.0f, and 2.7 for an Int one as 2. The order of the tests
            // matters, since `convertArg` refuses a null component before the reference is
            // dereferenced for `acceptsComponent`.
            if (!convertArg(arg.value(), op->argKind, converted) ||
                (op->argKind == ArgKind::Component &&
                 !op->acceptsComponent(*std::get<Ref<Component>>(converted)))) {
                return makeError(where + "operation '" + bc.operation + "' takes " +
                                 argKindName(op->argKind));
            }
            bc.arg = std::move(converted);
            bc.hasArg = true;
        }
        out.add(std::move(bc));
    }
    return Ok{};
}

nlohmann::json writeBinding(const Binding& b) {
    // An empty binding is written as [], which `readBinding` reads back as no calls.
    nlohmann::json a = nlohmann::json::array();
    for (const auto& c : b.calls()) {
        nlohmann::json o;
        o["op"] = c.operation;
        if (!c.findType.empty()) {
            o["find"] = c.findType;
        }
        a.push_back(o);
    }
    return a;
}

} // namespace qv::detail
