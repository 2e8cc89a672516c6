/*
 * Plays a controller's states and clips on a game object. The controller describes states,
 * transitions and parameters; the current values, state and clip time live here and are rebuilt
 * when another controller is set. An update tests transitions, advances time, gathers the events
 * passed, writes the pose and calls the events last, since they may change or destroy anything.
 * Two shortcuts let resting animators skip work. They depend on counters, so code that writes a
 * parameter or enters a state has to raise the parameter version, and each entry raises the entry
 * count.
 */
#include "platform/anim/animator.h"

#include "platform/core/log.h"
#include "platform/data/load_context.h"
#include "platform/scene/colorable.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

QV_REGISTER_COMPONENT(Animator);

namespace {
// Frame times are floats summed in double; a clip end or an event time this close counts as reached.
constexpr double kTimeTolerance = 1e-6;
// A frame never fires more than this many events of a looping clip (a very short loop and a stall).
constexpr size_t kMaxEventsPerUpdate = 256;

const char* kindName(AnimatorParameterType type) {
    switch (type) {
    case AnimatorParameterType::Trigger:
        return "a trigger";
    case AnimatorParameterType::Bool:
        return "a bool";
    case AnimatorParameterType::Int:
        return "an int";
    case AnimatorParameterType::Float:
        return "a float";
    }
    return "?";
}

// Relies on the colour channels standing last in the enumeration, from ColorR on; another kind of
// property added behind them would be taken for a colour.
bool isColor(AnimatedProperty p) { return p >= AnimatedProperty::ColorR; }
} // namespace

// Null clears the reference, a string loads a controller by name and an object is parsed in place.
// On an error v keeps what it held before.
Status FieldTraits<AnimatorControllerRef>::read(const nlohmann::json& j, AnimatorControllerRef& v,
                                                LoadContext& ctx) {
    if (j.is_null()) {
        v = {};
        return Ok{};
    }
    if (j.is_string()) {
        auto loaded = loadAnimatorController(j.get<std::string>());
        if (!loaded) {
            return Error{loaded.error()};
        }
        v = AnimatorControllerRef{loaded.value(), j.get<std::string>()};
        return Ok{};
    }
    if (j.is_object()) {
        auto parsed = parseAnimatorController(j, ctx.file().string() + " inline controller");
        if (!parsed) {
            return Error{parsed.error()};
        }
        v = AnimatorControllerRef{parsed.value(), {}};
        return Ok{};
    }
    return makeError("expected a controller name (resources/Animators/<name>.json) or a controller object");
}

nlohmann::json FieldTraits<AnimatorControllerRef>::write(const AnimatorControllerRef& v) {
    // An inline controller, or one set by pointer, has no resource name and is written as null,
    // just like no controller.
    return v.resource.empty() ? nlohmann::json() : nlohmann::json(v.resource);
}

void Animator::reflect(ComponentBuilder<Animator>& b) {
    b.field("controller", &Animator::m_ref)
        .field("speed", &Animator::m_speed)
        .field("unscaledTime", &Animator::m_unscaledTime)
        .field("keepStateOnDisable", &Animator::m_keepStateOnDisable)
        .op("Play", &Animator::play)
        .op("SetTrigger", &Animator::setTrigger)
        .op("ResetTrigger", &Animator::resetTrigger);
}

// --- Controller and runtime ----------------------------------------------------------------------

void Animator::setController(AnimatorControllerPtr controller) {
    m_ref = AnimatorControllerRef{std::move(controller), {}};
    // Restarting directly makes setting the same controller again start over too; ensureRuntime
    // compares pointers and would leave it running.
    restart();
}

// If loading fails, the present controller and its state go on untouched.
Status Animator::setController(const std::string& name) {
    auto loaded = loadAnimatorController(name);
    if (!loaded) {
        return Error{loaded.error()};
    }
    m_ref = AnimatorControllerRef{loaded.value(), name};
    restart();
    return Ok{};
}

// Cheap enough to call before each use: it rebuilds when nothing has been built yet or when the
// reference points to another controller than the one in use. The separate flag is needed because
// "not built" and "built without a controller" both have a null m_built.
void Animator::ensureRuntime() {
    if (!m_hasRuntime || m_built != m_ref.controller) {
        restart();
    }
}

void Animator::restart() {
    m_hasRuntime = true;
    m_restartPending = false;
    ++m_paramsVersion;
    m_built = m_ref.controller;
    m_params.clear();
    // Without a controller the state stays at -1, which currentClip and update test before they
    // index the state list.
    m_state = -1;
    m_stillState = false;
    m_bases.clear();
    if (!m_built) {
        return;
    }
    for (const AnimatorParameter& p : m_built->parameters) {
        // Values are stored in the order of the controller's parameters, so one index serves both
        // lists.
        m_params.push_back(ParamValue{p.defaultBool, p.defaultInt, p.defaultFloat});
    }
    enterState(m_built->defaultState);
}

// The default state's first pose is written already here, before the first update.
void Animator::onCreate() { ensureRuntime(); }

void Animator::onEnable() {
    // The restart put off by onDisable happens when the object comes back, so relative channels
    // take their bases from where it stands then.
    if (m_restartPending) {
        restart();
    } else {
        ensureRuntime();
    }
}

void Animator::onDisable() {
    // Only a deactivated object starts over; a disabled component just pauses.
    if (!m_keepStateOnDisable && !gameObject().activeInHierarchy()) {
        m_restartPending = true;
    }
}

const AnimationClip* Animator::currentClip() const {
    if (!m_built || m_state < 0) {
        return nullptr;
    }
    const int clip = m_built->states[static_cast<size_t>(m_state)].clip;
    // Null stands for two cases, no state at all and a state without a clip; callers treat both as
    // having no pose.
    return clip >= 0 ? &m_built->clips[static_cast<size_t>(clip)] : nullptr;
}

void Animator::enterState(int state) {
    m_state = state;
    ++m_paramsVersion;
    // Re-entering a state keeps the same clip but may change the relative bases, so
    // poseStillWritten compares this count as well as the clip.
    ++m_entries;
    m_time = 0.0;
    // Tells the next update that events at time 0 are still to be called.
    m_freshState = true;
    const AnimationClip* clip = currentClip();
    m_stillState = clip == nullptr;
    // One base per channel, by the same index; channels that are not relative keep an unused 0.
    m_bases.assign(clip ? clip->channels.size() : 0, 0.0f);
    if (!clip) {
        return;
    }
    for (size_t i = 0; i < clip->channels.size(); ++i) {
        const AnimationChannel& ch = clip->channels[i];
        if (ch.relative) {
            float base = currentValue(ch);
            if (ch.snap > 0.0f) {
                // Rounds the base to a whole step, so a turn cut short does not shift the ones
                // after it: with a snap of 90, a rotation of 87 becomes 90.
                base = std::round(base / ch.snap) * ch.snap;
            }
            m_bases[i] = base;
        }
    }
    // Has to follow the reading of the bases, since it overwrites the very values they are taken
    // from.
    applyPose(*clip, 0.0f);
}

// --- Parameters ----------------------------------------------------------------------------------

void Animator::warnOnce(const std::string& text) {
    // These messages can arise every frame; the set lets each distinct text through once per
    // animator.
    if (m_warned.insert(text).second) {
        logWarning(text);
    }
}

// The setters' lookup. It builds the runtime first, so a value set before the animator is created
// is not replaced by the default when onCreate runs. An unknown name or a wrong type is logged and
// gives null, which makes the setter do nothing.
Animator::ParamValue* Animator::param(const std::string& name, AnimatorParameterType type, const char* what) {
    ensureRuntime();
    const std::string subject = "ANIM: [" + gameObject().name() + "] ";
    if (!m_built) {
        logWarning(subject + what + " '" + name + "': no controller");
        return nullptr;
    }
    const int index = m_built->findParameter(name);
    if (index < 0) {
        logWarning(subject + "no parameter '" + name + "' in controller '" + m_built->name + "'");
        return nullptr;
    }
    const AnimatorParameter& p = m_built->parameters[static_cast<size_t>(index)];
    if (p.type != type) {
        logWarning(subject + "parameter '" + name + "' is " + kindName(p.type) + ", not " + kindName(type));
        return nullptr;
    }
    return &m_params[static_cast<size_t>(index)];
}

// The getters' lookup cannot build the runtime, as it is const. Null therefore has two meanings:
// no such parameter, which is logged, or no runtime for this controller yet, which is not.
const Animator::ParamValue* Animator::param(const std::string& name, AnimatorParameterType type) const {
    const AnimatorController* c = m_ref.controller.get();
    const int index = c ? c->findParameter(name) : -1;
    if (index < 0 || c->parameters[static_cast<size_t>(index)].type != type) {
        logWarning("ANIM: [" + gameObject().name() + "] no " + kindName(type) + " parameter '" + name + "'");
        return nullptr;
    }
    if (!m_hasRuntime || m_built != m_ref.controller) {
        return nullptr; // not started yet: the caller reads the default
    }
    return &m_params[static_cast<size_t>(index)];
}

// The trigger stays set until a transition that tests it is taken, resetTrigger clears it or a
// restart brings back the defaults. If no transition can use it now, it waits.
void Animator::setTrigger(const std::string& name) {
    if (ParamValue* p = param(name, AnimatorParameterType::Trigger, "setTrigger")) {
        p->b = true;
        // Without this, evaluateTransitions would trust its last failed look and overlook the new
        // value.
        ++m_paramsVersion;
    }
}

void Animator::resetTrigger(const std::string& name) {
    if (ParamValue* p = param(name, AnimatorParameterType::Trigger, "resetTrigger")) {
        p->b = false;
        ++m_paramsVersion;
    }
}

void Animator::setBool(const std::string& name, bool value) {
    if (ParamValue* p = param(name, AnimatorParameterType::Bool, "setBool")) {
        p->b = value;
        ++m_paramsVersion;
    }
}

void Animator::setInteger(const std::string& name, int value) {
    if (ParamValue* p = param(name, AnimatorParameterType::Int, "setInteger")) {
        p->i = value;
        ++m_paramsVersion;
    }
}

void Animator::setFloat(const std::string& name, float value) {
    if (ParamValue* p = param(name, AnimatorParameterType::Float, "setFloat")) {
        p->f = value;
        ++m_paramsVersion;
    }
}

bool Animator::getBool(const std::string& name) const {
    const ParamValue* p = param(name, AnimatorParameterType::Bool);
    // Before the runtime exists the default answers, which is the value restart will give the
    // parameter.
    if (!p && hasParameter(name)) {
        return m_ref.controller->parameters[static_cast<size_t>(m_ref.controller->findParameter(name))]
            .defaultBool;
    }
    return p && p->b;
}

int Animator::getInteger(const std::string& name) const {
    const ParamValue* p = param(name, AnimatorParameterType::Int);
    if (!p && hasParameter(name)) {
        return m_ref.controller->parameters[static_cast<size_t>(m_ref.controller->findParameter(name))]
            .defaultInt;
    }
    return p ? p->i : 0;
}

float Animator::getFloat(const std::string& name) const {
    const ParamValue* p = param(name, AnimatorParameterType::Float);
    if (!p && hasParameter(name)) {
        return m_ref.controller->parameters[static_cast<size_t>(m_ref.controller->findParameter(name))]
            .defaultFloat;
    }
    return p ? p->f : 0.0f;
}

bool Animator::isTriggerSet(const std::string& name) const {
    const ParamValue* p = param(name, AnimatorParameterType::Trigger);
    return p && p->b;
}

bool Animator::hasParameter(std::string_view name) const {
    return m_ref.controller && m_ref.controller->findParameter(name) >= 0;
}

// --- States --------------------------------------------------------------------------------------

void Animator::play(const std::string& state) {
    // Built first, because a later first build would enter the default state and discard the one
    // asked for.
    ensureRuntime();
    if (!m_built) {
        logWarning("ANIM: [" + gameObject().name() + "] play '" + state + "': no controller");
        return;
    }
    const int index = m_built->findState(state);
    if (index < 0) {
        logWarning("ANIM: [" + gameObject().name() + "] no state '" + state + "' in controller '" +
                   m_built->name + "'");
        return;
    }
    // Switches at once without regard to transitions or their conditions, and starts the state
    // over if it is already the current one.
    enterState(index);
}

std::string Animator::currentStateName() const {
    const AnimatorController* c = m_ref.controller.get();
    if (!c) {
        return {};
    }
    // Before the runtime is built this names the default state, the one restart will enter.
    if (!m_hasRuntime || m_built != m_ref.controller || m_state < 0) {
        return c->states[static_cast<size_t>(c->defaultState)].name;
    }
    return c->states[static_cast<size_t>(m_state)].name;
}

// Counted in clip lengths and neither wrapped nor held at the end: 2.5 seconds into a clip of 1
// second reads 2.5, looping or not. Without a clip of some length it reads 1, as if finished.
float Animator::normalizedTime() const {
    const AnimationClip* clip = (m_hasRuntime && m_built == m_ref.controller) ? currentClip() : nullptr;
    if (!clip || clip->length <= 0.0f) {
        return 1.0f;
    }
    return static_cast<float>(m_time / clip->length);
}

bool Animator::reached(float exitTime) const {
    const AnimationClip* clip = currentClip();
    if (!clip || clip->length <= 0.0f) {
        return true;
    }
    return m_time + kTimeTolerance >= static_cast<double>(exitTime) * clip->length;
}

// Values of each kind are compared as doubles, with a bool or trigger as 1 or 0, so a set bool
// equals 1 and is greater than 0. The condition's parameter index has to be valid for the
// controller in use.
bool Animator::holds(const AnimatorCondition& condition) const {
    const AnimatorParameter& p = m_built->parameters[static_cast<size_t>(condition.parameter)];
    const ParamValue& v = m_params[static_cast<size_t>(condition.parameter)];
    double value = 0.0;
    switch (p.type) {
    case AnimatorParameterType::Trigger:
    case AnimatorParameterType::Bool:
        value = v.b ? 1.0 : 0.0;
        break;
    case AnimatorParameterType::Int:
        value = v.i;
        break;
    case AnimatorParameterType::Float:
        value = v.f;
        break;
    }
    switch (condition.op) {
    // Looks at the flag alone, so it is meant for triggers and bools.
    case ConditionOp::IsSet:
        return v.b;
    case ConditionOp::Equal:
        return value == condition.value;
    case ConditionOp::NotEqual:
        return value != condition.value;
    case ConditionOp::Greater:
        return value > condition.value;
    case ConditionOp::Less:
        return value < condition.value;
    case ConditionOp::GreaterOrEqual:
        return value >= condition.value;
    case ConditionOp::LessOrEqual:
        return value <= condition.value;
    }
    return false;
}

// Takes at most one transition a call: the first that fires in list order, with those from any
// state ahead of the current state's own.
bool Animator::evaluateTransitions() {
    // What a failed look found stays so until a parameter or the state changes, or the clip's
    // time reaches an exit time not reached at that look.
    if (m_checkedVersion == m_paramsVersion && !(m_time + kTimeTolerance >= m_recheckAt)) {
        return false;
    }
    const AnimationClip* clip = currentClip();
    // Infinity means that no exit time is awaited, so after a failed look just a change of version
    // leads to another.
    double recheckAt = std::numeric_limits<double>::infinity();
    auto fires = [&](const AnimatorTransition& t) {
        // Tested before the conditions, so the earliest exit time still ahead is noted whether or
        // not its conditions hold. On a 2 second clip, exit times of 0.5 and 1.0 give the next
        // look at 1 second.
        if (t.exitTime && !reached(*t.exitTime)) {
            // `reached` is true without a clip of some length: here there is one.
            recheckAt = std::min(recheckAt, static_cast<double>(*t.exitTime) * clip->length);
            return false;
        }
        // An empty list counts as fulfilled: a transition with an exit time alone fires when that
        // is reached, and one with neither fires at the first look.
        return std::all_of(t.conditions.begin(), t.conditions.end(), [&](const auto& c) { return holds(c); });
    };
    const AnimatorTransition* chosen = nullptr;
    for (const AnimatorTransition& t : m_built->anyState) {
        // Unless it allows itself, a transition into the current state is passed over; a condition
        // that stays true would otherwise restart that state on each update.
        if ((t.target != m_state || t.canTransitionToSelf) && fires(t)) {
            chosen = &t;
            break;
        }
    }
    if (!chosen) {
        for (const AnimatorTransition& t : m_built->states[static_cast<size_t>(m_state)].transitions) {
            if (fires(t)) {
                chosen = &t;
                break;
            }
        }
    }
    if (!chosen) {
        // Noted for a failed look alone; a successful one ends in enterState, whose new version
        // asks for a fresh look.
        m_checkedVersion = m_paramsVersion;
        m_recheckAt = recheckAt;
        return false;
    }
    for (const AnimatorCondition& c : chosen->conditions) {
        // Just the triggers tested by the chosen transition are used up; others stay set for a
        // later one. Bools, ints and floats keep their values.
        if (m_built->parameters[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Trigger) {
            m_params[static_cast<size_t>(c.parameter)].b = false;
        }
    }
    enterState(chosen->target);
    return true;
}

// --- Frame ---------------------------------------------------------------------------------------

void Animator::update() {
    // A state without a clip has no pose and no time of its own (its normalised time reads 1,
    // its exit times are reached): while no transition can fire, an update changes nothing.
    if (m_stillState && m_checkedVersion == m_paramsVersion && m_hasRuntime && m_built == m_ref.controller) {
        // The last two tests of the condition make sure that a newly assigned controller is not
        // slept through.
        return;
    }
    ensureRuntime();
    if (!m_built || m_state < 0) {
        return;
    }
    const Clock& clock = engine().clock();
    const double dt =
        static_cast<double>(m_unscaledTime ? clock.unscaledDeltaTime() : clock.deltaTime()) * m_speed;
    // With the clock stopped, or a speed of zero or less, transitions rest as well: a trigger set
    // during a pause is acted on in the first running frame.
    if (dt <= 0.0) {
        return;
    }
    // Comes before time advances. If a transition fires, the new state begins at 0 and receives
    // this whole frame; nothing left over from the old state is carried across.
    evaluateTransitions();

    const AnimationClip* clip = currentClip();
    const double from = m_time;
    m_time += dt * m_built->states[static_cast<size_t>(m_state)].speed;
    const bool fresh = m_freshState;
    // Cleared before the events run, since one that calls play sets it again for the state it
    // enters.
    m_freshState = false;
    if (!clip) {
        return;
    }
    std::vector<DueEvent> due;
    // Gathered here but called after the pose is written, so receivers see the object as it stands
    // in this frame.
    collectEvents(*clip, from, m_time, fresh, due);
    float t = 0.0f;
    if (clip->length > 0.0f) {
        if (clip->loop) {
            // The running time itself is left unwrapped, since events and exit times count passes
            // by it: at 2.5 seconds a clip of 1 second is sampled at 0.5.
            t = static_cast<float>(std::fmod(m_time, static_cast<double>(clip->length)));
        } else {
            // At the end t takes the clip's length itself, because the test for an ended clip
            // below compares for equality.
            t = m_time + kTimeTolerance >= clip->length ? clip->length : static_cast<float>(m_time);
        }
    }
    // Past its end a clip's pose stands still: written again only when what it wrote was changed.
    const bool ended = clip->length <= 0.0f || (!clip->loop && t == clip->length);
    if (!ended) {
        applyPose(*clip, t);
        // The pose targets now describe a moving pose, so a note from an earlier rest no longer
        // fits them.
        m_rest.clip = nullptr;
    } else if (!poseStillWritten(*clip)) {
        applyPose(*clip, t);
        notePoseWritten(*clip);
    }

    if (due.empty()) {
        return;
    }
    // An event may destroy this object, switch the state or even the controller: the events
    // stay valid through `keep`, and the animator is looked up again after each call.
    const AnimatorControllerPtr keep = m_built;
    Ref<Animator> self(this);
    for (const DueEvent& d : due) {
        dispatch(*d.event);
        if (!self) {
            return;
        }
    }
}

void Animator::collectEvents(const AnimationClip& clip, double from, double to, bool fromStart,
                             std::vector<DueEvent>& due) const {
    // Occurrences of each event in (from, to] (shifted by the tolerance, so consecutive frames
    // split time without gaps or repeats); at a state's first step its start time 0 counts too.
    const double lo = from + kTimeTolerance;
    const double hi = to + kTimeTolerance;
    const double period = clip.loop && clip.length > 0.0f ? clip.length : 0.0;
    for (const AnimationEvent& ev : clip.events) {
        double k = 0.0;
        if (period > 0.0 && !(fromStart && from <= 0.0)) {
            // k is the pass of the loop, and this finds the first pass whose occurrence lies after
            // lo. For an event at 0.25 in a 1 second loop and a step starting at 2.3, floor(2.05)
            // + 1 gives 3, hence 3.25; the one at 2.25 belongs to an earlier step.
            k = std::max(0.0, std::floor((lo - ev.time) / period) + 1.0);
        }
        for (;; k += 1.0) {
            const double when = ev.time + k * period;
            // At a state's first step lo is already the tolerance above 0, so an event at time 0
            // would fail the comparison. Pass 0 is therefore let through untested.
            const bool afterStart = (fromStart && from <= 0.0 && k == 0.0) ? true : when > lo;
            // The limit counts the events of the clip together, not each by itself.
            if (when > hi || due.size() >= kMaxEventsPerUpdate) {
                break;
            }
            if (afterStart) {
                due.push_back(DueEvent{when, &ev});
            }
            // Without a loop an event occurs once. With a period of 0 its time would not advance,
            // and the loop would add it again until the limit stopped it.
            if (period <= 0.0) {
                break;
            }
        }
    }
    // In time order; at one instant the end of a pass comes before the start of the next.
    std::stable_sort(due.begin(), due.end(), [](const DueEvent& a, const DueEvent& b) {
        if (a.when != b.when) {
            return a.when < b.when;
        }
        // In a 1 second loop, an event at 1.0 of one pass and an event at 0.0 of the next both
        // fall due at 1.0. The greater time within the clip marks the end of the pass and goes
        // first.
        return a.event->time > b.event->time;
    });
}

// Calls the named operation on each component that has it, or just on those of one type if the
// event names a type. Components about to be destroyed are left out.
void Animator::dispatch(const AnimationEvent& event) {
    // Snapshot as handles: an operation may add or remove components.
    std::vector<Ref<Component>> receivers;
    for (const auto& c : gameObject().components()) {
        const ComponentType* type = c->type();
        if (!c->isDestroyRequested() && type &&
            (event.componentType.empty() || type->name == event.componentType) &&
            type->findOperation(event.operation)) {
            receivers.emplace_back(c.get());
        }
    }
    const std::string subject = "ANIM: [" + gameObject().name() + "] event '" + event.operation + "'";
    if (receivers.empty()) {
        warnOnce(subject + ": no component on the object has this operation");
        return;
    }
    for (const Ref<Component>& ref : receivers) {
        Component* c = ref.get();
        // An earlier receiver may have removed this one since the snapshot; its handle then yields
        // null.
        if (!c) {
            continue;
        }
        // Found for certain, since the snapshot took just components whose type has the operation.
        const OperationInfo* op = c->type()->findOperation(event.operation);
        ArgValue arg;
        // An operation without a parameter runs whatever the event carries. One with a parameter
        // needs an argument that converts to its kind; failing that, this receiver is skipped and
        // the rest still run.
        if (op->argKind != ArgKind::None &&
            !(event.hasArgument && convertArg(event.argument, op->argKind, arg))) {
            warnOnce(subject + ": operation of " + c->type()->name + " needs " + argKindName(op->argKind));
            continue;
        }
        op->call(*c, arg);
    }
}

// --- Pose ----------------------------------------------------------------------------------------

void Animator::notePoseWritten(const AnimationClip& clip) {
    m_rest.clip = &clip;
    m_rest.entry = m_entries;
    // The counter is not tied to this object, so it is compared just for clips that reach
    // children; a clip on the object alone need not care about changes elsewhere in the tree.
    m_rest.hierarchy = Transform::hierarchyChanges();
    m_rest.childPaths = std::any_of(clip.channels.begin(), clip.channels.end(),
                                    [](const AnimationChannel& ch) { return !ch.path.empty(); });
}

// Tells whether the ended clip's pose still stands as last written, so update can leave it alone.
// Any doubt answers false, which costs no more than writing the pose again.
bool Animator::poseStillWritten(const AnimationClip& clip) {
    if (m_rest.clip != &clip || m_rest.entry != m_entries) {
        return false;
    }
    // A child's transform stays where it was found (and alive) while the tree is unchanged.
    if (m_rest.childPaths && m_rest.hierarchy != Transform::hierarchyChanges()) {
        return false;
    }
    // The transform pointers are followed only after the hierarchy check above, since a child
    // removed in the meantime would leave them dangling.
    for (const PoseTarget& t : m_poseTargets) {
        // The version differs once something else has written the transform. Objects whose colour
        // alone is animated are not held to it.
        if ((t.moved || t.turned || t.scaled) && t.transform->version() != t.writtenVersion) {
            return false;
        }
        // Physics takes every placement of a body's object as a move that wakes it and what it
        // touches: an animated body (a key after its turn) keeps being placed, as before.
        if ((t.moved || t.turned || t.scaled) && t.transform->isMirrored()) {
            return false;
        }
        if (t.colorLooked) {
            // Looked at again as a write would: a part may have come or gone, or been recoloured.
            Colorable* now = colorableOf(t.transform->gameObject());
            if (!now || now != t.colorable || !(now->color() == t.color)) {
                return false;
            }
        }
    }
    return true;
}

// Remembers each object's colour part, so a pose need not search the components every frame.
// Entries of objects that are gone are reused, which keeps the list from growing as children come
// and go.
Colorable* Animator::colorableOf(GameObject& object) {
    ColorablePart* part = nullptr;
    ColorablePart* gone = nullptr; // the entry of an object that no longer lives, to reuse
    for (ColorablePart& p : m_colorables) {
        if (p.object == object.handle()) {
            // The plain pointer beside it cannot show whether the part still lives; this handle
            // can, so it is asked first.
            if (p.owner) {
                return p.colorable;
            }
            part = &p;
            break;
        }
        if (!gone && !handleTable().get(p.object)) {
            gone = &p;
        }
    }
    // Not held yet, or the part held has gone (an object without one is looked at each time).
    Colorable* found = object.getComponent<Colorable>();
    if (!part) {
        part = gone ? gone : &m_colorables.emplace_back();
        part->object = object.handle();
    }
    part->colorable = found;
    // The handle needs the Component side of the part, hence the cast across. If nothing was found
    // it stays empty, and the next call searches again.
    part->owner = Ref<Component>(dynamic_cast<Component*>(found));
    return found;
}

// An empty path means the animator's own object; other paths are searched from it downwards.
Transform* Animator::resolve(const std::string& path) {
    if (path.empty()) {
        return &transform();
    }
    Transform* t = transform().find(path);
    if (!t) {
        warnOnce("ANIM: [" + gameObject().name() + "] no child '" + path + "' to animate");
    }
    return t;
}

float Animator::currentValue(const AnimationChannel& ch) {
    Transform* t = resolve(ch.path);
    if (!t) {
        // The base of a missing child is 0 and holds until the state is entered again, as bases
        // are read on entry alone.
        return 0.0f;
    }
    switch (ch.property) {
    case AnimatedProperty::PositionX:
        return t->localPosition().x;
    case AnimatedProperty::PositionY:
        return t->localPosition().y;
    case AnimatedProperty::PositionZ:
        return t->localPosition().z;
    case AnimatedProperty::Rotation:
        return t->localRotation();
    case AnimatedProperty::ScaleX:
        return t->localScale().x;
    case AnimatedProperty::ScaleY:
        return t->localScale().y;
    default:
        return 0.0f; // colours are never relative
    }
}

// Works in two passes: the channels are first gathered by object, then each object is written.
// Separate channels for x and y thus end in one placement instead of two.
void Animator::applyPose(const AnimationClip& clip, float time) {
    using Target = PoseTarget;
    std::vector<Target>& targets = m_poseTargets;
    targets.clear();
    for (size_t i = 0; i < clip.channels.size(); ++i) {
        const AnimationChannel& ch = clip.channels[i];
        auto found =
            std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return *t.path == ch.path; });
        if (found == targets.end()) {
            Transform* t = resolve(ch.path);
            if (!t) {
                continue;
            }
            Target made;
            // Points into the clip rather than copying the path, so the clip has to outlive the
            // use of this entry's path.
            made.path = &ch.path;
            made.transform = t;
            // Starting from the present values keeps the parts that no channel drives: a clip that
            // moves x leaves y and z as they are.
            made.position = t->localPosition();
            made.rotation = t->localRotation();
            made.scale = t->localScale();
            targets.push_back(made);
            // Adding an element may move the list's storage, so the iterator is taken afresh.
            found = targets.end() - 1;
        }
        Target& target = *found;
        float v = ch.sample(time);
        if (ch.relative) {
            const bool scale =
                ch.property == AnimatedProperty::ScaleX || ch.property == AnimatedProperty::ScaleY;
            // A scale multiplies its base and the others add to it: a sample of 1.5 on a base of 2
            // gives a scale of 3 but a position of 3.5.
            v = scale ? m_bases[i] * v : m_bases[i] + v;
        }
        if (isColor(ch.property)) {
            // Looked up once per object and pose, even if nothing is found, so four colour
            // channels do not search four times.
            if (!target.colorLooked) {
                target.colorLooked = true;
                target.colorable = colorableOf(target.transform->gameObject());
                if (target.colorable) {
                    // Read before the channels change it, so a clip that fades alpha keeps the
                    // object's red, green and blue.
                    target.color = target.colorable->color();
                } else {
                    warnOnce("ANIM: [" + gameObject().name() + "] '" + target.transform->gameObject().name() +
                             "' has no sprite, image or text to colour");
                }
            }
            if (!target.colorable) {
                continue;
            }
            target.colored = true;
        }
        switch (ch.property) {
        case AnimatedProperty::PositionX:
            target.position.x = v;
            target.moved = true;
            break;
        case AnimatedProperty::PositionY:
            target.position.y = v;
            target.moved = true;
            break;
        case AnimatedProperty::PositionZ:
            target.position.z = v;
            target.moved = true;
            break;
        case AnimatedProperty::Rotation:
            target.rotation = v;
            target.turned = true;
            break;
        case AnimatedProperty::ScaleX:
            target.scale.x = v;
            target.scaled = true;
            break;
        case AnimatedProperty::ScaleY:
            target.scale.y = v;
            target.scaled = true;
            break;
        case AnimatedProperty::ColorR:
            target.color.r = v;
            break;
        case AnimatedProperty::ColorG:
            target.color.g = v;
            break;
        case AnimatedProperty::ColorB:
            target.color.b = v;
            break;
        case AnimatedProperty::ColorA:
            target.color.a = v;
            break;
        }
    }
    for (Target& t : targets) {
        // Each part is written just when a channel drives it, which leaves the others free for
        // other code to set.
        if (t.moved) {
            t.transform->setLocalPosition(t.position);
        }
        if (t.turned) {
            t.transform->setLocalRotation(t.rotation);
        }
        if (t.scaled) {
            t.transform->setLocalScale(t.scale);
        }
        if (t.colored) {
            t.colorable->setColor(t.color);
        }
        // Taken after the writes above, so it includes them, and a different version later points
        // to another writer.
        t.writtenVersion = t.transform->version();
    }
}

} // namespace qv
