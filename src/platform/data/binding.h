#pragma once

#include "platform/data/registry.h"

#include <string>
#include <vector>

namespace qv {

/// An operation call wired in data: a button's press, a slider's change, an animation event.
/// Each call names its target component in the same file, or a component type to look up among
/// the live objects when it fires (for singletons that live in another scene).
struct BindingCall {
    Ref<Component> target;
    std::string findType;
    std::string operation;
    ArgValue arg;
    bool hasArg = false;
};

class Binding {
public:
    /// Calls every operation; calls whose target is gone are skipped with a warning.
    void invoke() const { invoke(ArgValue{}); }
    /// As `invoke`, passing `value` to operations whose call has no authored argument.
    void invoke(const ArgValue& value) const;
    [[nodiscard]] bool empty() const { return m_calls.empty(); }
    [[nodiscard]] const std::vector<BindingCall>& calls() const { return m_calls; }
    void add(BindingCall call) { m_calls.push_back(std::move(call)); }
    void clear() { m_calls.clear(); }

private:
    std::vector<BindingCall> m_calls;
};

/// Converts an argument for an operation of `kind`; false when it cannot be converted.
bool convertArg(const ArgValue& in, ArgKind kind, ArgValue& out);
const char* argKindName(ArgKind kind);

} // namespace qv
