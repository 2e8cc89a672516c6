/*
 * Gives components their enable switch and their access to timed work. Routines and delayed calls
 * are passed to the engine's scheduler with this component as owner, which lets them be cancelled
 * together. Most calls go through `m_owner`, so the component must already belong to an object.
 */
#include "platform/scene/component.h"

#include "platform/core/log.h"
#include "platform/data/registry.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv {

Component::~Component() = default;

Transform& Component::transform() const { return m_owner->transform(); }

Engine& Component::engine() const { return m_owner->engine(); }

std::string_view Component::typeName() const { return m_type ? std::string_view(m_type->name) : std::string_view("?"); }

void Component::setEnabled(bool enabled) {
    if (m_enabled == enabled) {
        return;
    }
    m_enabled = enabled;
    // Before creation or on an inactive object only the flag changes, and no hook runs here.
    if (isDestroyRequested() || !m_created || !m_owner->activeInHierarchy()) {
        return;
    }
    if (enabled && !m_enabledCalled) {
        // Set before the hook, so an `onEnable` that disables the component again still gets its
        // matching `onDisable`.
        m_enabledCalled = true;
        engine().queueStart(*this);
        onEnable();
    } else if (!enabled && m_enabledCalled) {
        m_enabledCalled = false;
        onDisable();
    }
}

RoutineHandle Component::startRoutine(Routine routine) {
    // The component's own enabled flag is not tested. A refused routine is destroyed on return
    // without having run, and the caller gets the zero handle.
    if (isDestroyRequested() || !m_owner->activeInHierarchy()) {
        logWarning("ROUTINE: [" + m_owner->name() + "] cannot start a routine on an inactive or destroyed object");
        return {};
    }
    return engine().routines().start(*this, std::move(routine));
}

void Component::stopRoutine(RoutineHandle handle) { engine().routines().stop(handle); }

void Component::stopAllRoutines() { engine().routines().stopAll(handle()); }

void Component::invoke(std::function<void()> fn, float seconds) {
    engine().routines().invoke(*this, std::move(fn), seconds);
}

void Component::invoke(std::string_view operation, float seconds) {
    const OperationInfo* op = m_type ? m_type->findOperation(operation) : nullptr;
    if (!op || op->argKind != ArgKind::None) {
        logError("ROUTINE: [" + m_owner->name() + "] no operation '" + std::string(operation) + "' without argument on " +
                 std::string(typeName()));
        return;
    }
    // The name is resolved now, but the component is looked up again when the call is due, as it
    // may be gone by then.
    Ref<Component> self(this);
    const OperationInfo* chosen = op;
    invoke([self, chosen]() {
        if (Component* c = self.get()) {
            chosen->call(*c, ArgValue{});
        }
    }, seconds);
}

void Component::cancelInvokes() { engine().routines().cancelInvokes(handle()); }

} // namespace qv
