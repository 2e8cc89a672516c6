/*
 * Fires the operation calls that data has wired to an event, and converts arguments to the kind an
 * operation takes. `invoke` finds the target, looks up the operation on its registered type, picks
 * the argument and makes the call. A call that cannot be made is skipped and the loop goes on to
 * the next one. `convertArg` also serves the loader, which converts authored arguments before they
 * are stored.
 */
#include "platform/data/binding.h"

#include "platform/core/log.h"
#include "platform/scene/engine.h"

namespace qv {

const char* argKindName(ArgKind kind) {
    switch (kind) {
    case ArgKind::None:
        return "no argument";
    case ArgKind::Int:
        return "a whole number";
    case ArgKind::Float:
        return "a number";
    case ArgKind::Bool:
        return "true or false";
    case ArgKind::String:
        return "a string";
    case ArgKind::Object:
        return "an object reference";
    case ArgKind::Component:
        return "a component reference";
    }
    return "?";
}

bool convertArg(const ArgValue& in, ArgKind kind, ArgValue& out) {
    switch (kind) {
    case ArgKind::None:
        out = std::monostate{};
        return true;
    case ArgKind::Int:
        if (auto* i = std::get_if<int>(&in)) {
            out = *i;
        } else if (auto* f = std::get_if<float>(&in)) {
            // The cast drops the fraction instead of rounding: 2.9 becomes 2 and -2.9 becomes -2.
            out = static_cast<int>(*f);
        } else if (auto* b = std::get_if<bool>(&in)) {
            out = *b ? 1 : 0;
        } else {
            return false;
        }
        return true;
    case ArgKind::Float:
        if (auto* f = std::get_if<float>(&in)) {
            out = *f;
        } else if (auto* i = std::get_if<int>(&in)) {
            out = static_cast<float>(*i);
        } else {
            return false;
        }
        return true;
    case ArgKind::Bool:
        // Numbers are refused here although a bool converts to Int, so the conversion works in one
        // direction.
        if (auto* b = std::get_if<bool>(&in)) {
            out = *b;
            return true;
        }
        return false;
    case ArgKind::String:
        if (auto* s = std::get_if<std::string>(&in)) {
            out = *s;
            return true;
        }
        return false;
    case ArgKind::Object:
        if (auto* o = std::get_if<Ref<GameObject>>(&in)) {
            out = *o;
            return true;
        }
        return false;
    case ArgKind::Component:
        if (auto* c = std::get_if<Ref<Component>>(&in)) {
            out = *c;
            // A null component reference counts as a failure, so a caller may dereference the
            // result after true. Object references above may be null.
            return static_cast<bool>(*c);
        }
        return false;
    }
    return false;
}

void Binding::invoke(const ArgValue& value) const {
    for (const BindingCall& call : m_calls) {
        Component* target = call.target.get();
        if (!call.findType.empty() && Engine::hasCurrent()) {
            // Drops any stored target so that a failed search is reported as gone. The search runs
            // on each invoke, takes the first match and compares type entries by identity, so a
            // component registered as a derived type does not match its base.
            target = nullptr;
            const ComponentType* type = ComponentRegistry::instance().find(call.findType);
            for (Component* c : Engine::current().findObjectsOfType<Component>()) {
                if (c->type() == type) {
                    target = c;
                    break;
                }
            }
        }
        if (!target) {
            logWarning("BINDING: [" + call.operation + "] target is gone; call skipped");
            continue;
        }
        const OperationInfo* op = target->type() ? target->type()->findOperation(call.operation) : nullptr;
        if (!op) {
            continue;
        }
        ArgValue arg;
        // An authored argument wins over the event's value and was already converted at load.
        if (call.hasArg) {
            arg = call.arg;
        } else if (op->argKind != ArgKind::None && !convertArg(value, op->argKind, arg)) {
            logWarning("BINDING: [" + call.operation + "] needs " + argKindName(op->argKind) +
                       "; call skipped");
            continue;
        }
        op->call(*target, arg);
    }
}

} // namespace qv
