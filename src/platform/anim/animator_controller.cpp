#include "platform/anim/animator_controller.h"

#include "platform/data/assets.h"
#include "platform/data/binding.h"
#include "platform/data/fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <initializer_list>
#include <locale>
#include <map>
#include <sstream>

namespace qv {

namespace {
// Clip time is a sum of float frame times: a key this close counts as reached.
constexpr float kKeyTolerance = 1e-6f;
} // namespace

float AnimationChannel::sample(float time) const {
    if (keys.empty()) {
        return 0.0f;
    }
    if (keys.size() == 1 || time <= keys.front().time) {
        return keys.front().value;
    }
    if (time + kKeyTolerance >= keys.back().time) {
        return keys.back().value;
    }
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const Keyframe& a = keys[i];
        const Keyframe& b = keys[i + 1];
        if (time + kKeyTolerance < b.time) {
            if (a.stepped) {
                return a.value;
            }
            const float u = (time - a.time) / (b.time - a.time);
            return a.value + (b.value - a.value) * ease(a.curve, u);
        }
    }
    return keys.back().value;
}

int AnimatorController::findState(std::string_view state) const {
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == state) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int AnimatorController::findParameter(std::string_view parameter) const {
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name == parameter) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

namespace {

using nlohmann::json;

bool isNoteKey(const std::string& k) { return k.starts_with("_") || k.starts_with("//") || k == "comment"; }

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

std::string at(const std::string& path, size_t index) { return path + "[" + std::to_string(index) + "]"; }

std::string dot(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }

struct PropertyInfo {
    const char* name;
    std::vector<AnimatedProperty> channels; // empty: one of the vector forms handled by the parser
    bool relativeAllowed;
};

const std::vector<PropertyInfo>& properties() {
    using P = AnimatedProperty;
    static const std::vector<PropertyInfo> list = {
        {"position", {P::PositionX, P::PositionY, P::PositionZ}, true},
        {"position.x", {P::PositionX}, true},
        {"position.y", {P::PositionY}, true},
        {"position.z", {P::PositionZ}, true},
        {"rotation", {P::Rotation}, true},
        {"scale", {P::ScaleX, P::ScaleY}, true},
        {"scale.x", {P::ScaleX}, true},
        {"scale.y", {P::ScaleY}, true},
        {"color", {P::ColorR, P::ColorG, P::ColorB, P::ColorA}, false},
        {"alpha", {P::ColorA}, false},
    };
    return list;
}

struct Interpolation {
    bool stepped = false;
    Ease curve = Ease::Linear;
};

class Parser {
public:
    explicit Parser(std::string where) : m_where(std::move(where)) {}

    Result<AnimatorControllerPtr> parse(const json& doc) {
        auto c = std::make_shared<AnimatorController>();
        c->name = m_where;
        if (!doc.is_object()) {
            return fail("", "an animator controller is a JSON object {\"states\": [...]}");
        }
        if (Status s = checkKeys(doc, "", {"parameters", "defaultState", "clips", "states", "anyState"});
            !s) {
            return Error{s.error()};
        }
        if (Status s = parseParameters(doc, *c); !s) {
            return Error{s.error()};
        }
        // State names first: transitions may point forwards.
        if (!doc.contains("states") || !doc["states"].is_array() || doc["states"].empty()) {
            return fail("states", "expected a non-empty list of states");
        }
        const json& states = doc["states"];
        for (size_t i = 0; i < states.size(); ++i) {
            const std::string path = at("states", i);
            const json& sj = states[i];
            if (!sj.is_object() || !sj.contains("name") || !sj["name"].is_string() ||
                sj["name"].get<std::string>().empty()) {
                return fail(path, "a state is an object with a non-empty \"name\"");
            }
            AnimatorState st;
            st.name = sj["name"].get<std::string>();
            if (c->findState(st.name) >= 0) {
                return fail(path, "state " + inQuotes(st.name) + " is listed twice");
            }
            c->states.push_back(std::move(st));
        }
        std::map<std::string, int> shared;
        if (doc.contains("clips")) {
            const json& clips = doc["clips"];
            if (!clips.is_object()) {
                return fail("clips", "expected {\"ClipName\": clip}");
            }
            for (auto it = clips.begin(); it != clips.end(); ++it) {
                auto index = parseClip(it.value(), "clips." + it.key(), *c, it.key());
                if (!index) {
                    return Error{index.error()};
                }
                shared[it.key()] = index.value();
            }
        }
        for (size_t i = 0; i < states.size(); ++i) {
            AnimatorState& st = c->states[i];
            const std::string path = at("states", i) + " " + inQuotes(st.name);
            const json& sj = states[i];
            if (Status s = checkKeys(sj, path, {"name", "clip", "speed", "transitions"}); !s) {
                return Error{s.error()};
            }
            if (sj.contains("clip")) {
                const json& cj = sj["clip"];
                if (cj.is_string()) {
                    auto found = shared.find(cj.get<std::string>());
                    if (found == shared.end()) {
                        return fail(dot(path, "clip"),
                                    "no clip " + inQuotes(cj.get<std::string>()) + " in \"clips\"");
                    }
                    st.clip = found->second;
                } else {
                    auto index = parseClip(cj, dot(path, "clip"), *c, st.name);
                    if (!index) {
                        return Error{index.error()};
                    }
                    st.clip = index.value();
                }
            }
            if (sj.contains("speed")) {
                if (!sj["speed"].is_number() || sj["speed"].get<float>() < 0.0f) {
                    return fail(dot(path, "speed"), "expected a number of 0 or more");
                }
                st.speed = sj["speed"].get<float>();
            }
            if (sj.contains("transitions")) {
                auto list = parseTransitions(sj["transitions"], dot(path, "transitions"), *c, false);
                if (!list) {
                    return Error{list.error()};
                }
                st.transitions = std::move(list.value());
            }
        }
        if (doc.contains("anyState")) {
            auto list = parseTransitions(doc["anyState"], "anyState", *c, true);
            if (!list) {
                return Error{list.error()};
            }
            c->anyState = std::move(list.value());
        }
        if (doc.contains("defaultState")) {
            const json& d = doc["defaultState"];
            const int index = d.is_string() ? c->findState(d.get<std::string>()) : -1;
            if (index < 0) {
                return fail("defaultState", "expected the name of one of the states");
            }
            c->defaultState = index;
        }
        return AnimatorControllerPtr(std::move(c));
    }

private:
    [[nodiscard]] Error fail(const std::string& path, const std::string& message) const {
        return makeError("ANIM: [" + m_where + "] " + (path.empty() ? "" : path + ": ") + message);
    }

    Status checkKeys(const json& j, const std::string& path, std::initializer_list<const char*> known) const {
        if (!j.is_object()) {
            return fail(path, "expected an object");
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& k = it.key();
            const bool ok = std::any_of(known.begin(), known.end(), [&](const char* n) { return k == n; });
            if (!ok && !isNoteKey(k)) {
                return fail(path, "unknown key '" + k + "'");
            }
        }
        return Ok{};
    }

    Status parseParameters(const json& doc, AnimatorController& c) const {
        if (!doc.contains("parameters")) {
            return Ok{};
        }
        const json& list = doc["parameters"];
        if (!list.is_array()) {
            return fail("parameters", "expected a list of {\"name\", \"type\"}");
        }
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string path = at("parameters", i);
            const json& pj = list[i];
            if (Status s = checkKeys(pj, path, {"name", "type", "default"}); !s) {
                return s;
            }
            if (!pj.contains("name") || !pj["name"].is_string() || pj["name"].get<std::string>().empty()) {
                return fail(dot(path, "name"), "expected a non-empty string");
            }
            AnimatorParameter p;
            p.name = pj["name"].get<std::string>();
            if (c.findParameter(p.name) >= 0) {
                return fail(path, "parameter " + inQuotes(p.name) + " is listed twice");
            }
            const std::string type =
                pj.contains("type") && pj["type"].is_string() ? pj["type"].get<std::string>() : "";
            if (type == "trigger") {
                p.type = AnimatorParameterType::Trigger;
            } else if (type == "bool") {
                p.type = AnimatorParameterType::Bool;
            } else if (type == "int") {
                p.type = AnimatorParameterType::Int;
            } else if (type == "float") {
                p.type = AnimatorParameterType::Float;
            } else {
                return fail(dot(path, "type"), "expected \"trigger\", \"bool\", \"int\" or \"float\"");
            }
            if (pj.contains("default")) {
                const json& d = pj["default"];
                const std::string where = dot(path, "default");
                switch (p.type) {
                case AnimatorParameterType::Trigger:
                    return fail(where, "a trigger has no default; it starts unset");
                case AnimatorParameterType::Bool:
                    if (!d.is_boolean()) {
                        return fail(where, "expected true or false");
                    }
                    p.defaultBool = d.get<bool>();
                    break;
                case AnimatorParameterType::Int:
                    if (!d.is_number_integer()) {
                        return fail(where, "expected a whole number");
                    }
                    p.defaultInt = d.get<int>();
                    break;
                case AnimatorParameterType::Float:
                    if (!d.is_number()) {
                        return fail(where, "expected a number");
                    }
                    p.defaultFloat = d.get<float>();
                    break;
                }
            }
            c.parameters.push_back(std::move(p));
        }
        return Ok{};
    }

    Result<Interpolation> parseInterpolation(const json& j, const std::string& path) const {
        if (!j.is_string()) {
            return fail(path, "expected \"linear\", \"stepped\" or an easing name such as \"easeOutBack\"");
        }
        const std::string name = j.get<std::string>();
        if (name == "stepped") {
            return Interpolation{true, Ease::Linear};
        }
        if (auto curve = easeFromName(name)) {
            return Interpolation{false, *curve};
        }
        return fail(path, "unknown interpolation " + inQuotes(name) +
                              " (\"linear\", \"stepped\" or an easing name such as \"easeOutBack\")");
    }

    /// The numbers of one key value for `property`; `arity` is fixed by the first key of a curve.
    Result<std::vector<float>> parseValue(const json& v, const std::string& property, size_t& arity,
                                          const std::string& path) const {
        if (property == "color") {
            Color color;
            if (Status s = detail::readColor(v, color); !s) {
                return fail(path, s.error());
            }
            return std::vector<float>{color.r, color.g, color.b, color.a};
        }
        if (property == "position" || property == "scale") {
            std::vector<float> out;
            if (property == "scale" && v.is_number()) {
                out = {v.get<float>(), v.get<float>()};
            } else if (v.is_array() && (v.size() == 2 || (property == "position" && v.size() == 3))) {
                for (const auto& e : v) {
                    if (!e.is_number()) {
                        return fail(path, "the value's components must be numbers");
                    }
                    out.push_back(e.get<float>());
                }
            } else {
                return fail(path, property == "position" ? "expected [x, y] or [x, y, z]"
                                                         : "expected a number or [x, y]");
            }
            if (arity == 0) {
                arity = out.size();
            } else if (out.size() != arity) {
                return fail(path, "every key of a curve has the same number of components");
            }
            return out;
        }
        if (!v.is_number()) {
            return fail(path, "expected a number");
        }
        return std::vector<float>{v.get<float>()};
    }

    Status parseCurve(const json& j, const std::string& path, AnimationClip& clip, float& lastTime) const {
        if (Status s = checkKeys(j, path, {"property", "path", "interpolation", "relative", "snap", "keys"});
            !s) {
            return s;
        }
        const std::string property = j.contains("property") && j["property"].is_string()
                                         ? j["property"].get<std::string>()
                                         : std::string();
        const auto& props = properties();
        auto info = std::find_if(props.begin(), props.end(),
                                 [&](const PropertyInfo& p) { return property == p.name; });
        if (info == props.end()) {
            return fail(dot(path, "property"),
                        "expected one of \"position\", \"position.x\", \"position.y\", "
                        "\"position.z\", \"rotation\", \"scale\", \"scale.x\", \"scale.y\", "
                        "\"color\", \"alpha\"");
        }
        std::string target;
        if (j.contains("path")) {
            if (!j["path"].is_string()) {
                return fail(dot(path, "path"), "expected a child path such as \"Body/Outline\"");
            }
            target = j["path"].get<std::string>();
        }
        Interpolation curveInterp;
        if (j.contains("interpolation")) {
            auto parsed = parseInterpolation(j["interpolation"], dot(path, "interpolation"));
            if (!parsed) {
                return Error{parsed.error()};
            }
            curveInterp = parsed.value();
        }
        bool relative = false;
        if (j.contains("relative")) {
            if (!j["relative"].is_boolean()) {
                return fail(dot(path, "relative"), "expected true or false");
            }
            relative = j["relative"].get<bool>();
            if (relative && !info->relativeAllowed) {
                return fail(dot(path, "relative"),
                            "only position, rotation and scale curves can be relative");
            }
        }
        float snap = 0.0f;
        if (j.contains("snap")) {
            if (!j["snap"].is_number() || j["snap"].get<float>() <= 0.0f) {
                return fail(dot(path, "snap"), "expected a number above 0");
            }
            if (!relative) {
                return fail(dot(path, "snap"),
                            "snap rounds the start of a relative curve; set \"relative\": true");
            }
            snap = j["snap"].get<float>();
        }
        if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty()) {
            return fail(dot(path, "keys"), "expected a non-empty list of [time, value] keys");
        }
        const json& keys = j["keys"];
        size_t arity = 0;
        std::vector<std::vector<Keyframe>> perChannel;
        float previous = -1.0f;
        for (size_t k = 0; k < keys.size(); ++k) {
            const std::string kpath = at(dot(path, "keys"), k);
            const json& kj = keys[k];
            const json* timeJ = nullptr;
            const json* valueJ = nullptr;
            Interpolation interp = curveInterp;
            if (kj.is_array() && kj.size() == 2) {
                timeJ = &kj[0];
                valueJ = &kj[1];
            } else if (kj.is_object()) {
                if (Status s = checkKeys(kj, kpath, {"time", "value", "interpolation"}); !s) {
                    return s;
                }
                if (!kj.contains("time") || !kj.contains("value")) {
                    return fail(kpath, "a key needs \"time\" and \"value\"");
                }
                timeJ = &kj["time"];
                valueJ = &kj["value"];
                if (kj.contains("interpolation")) {
                    auto parsed = parseInterpolation(kj["interpolation"], dot(kpath, "interpolation"));
                    if (!parsed) {
                        return Error{parsed.error()};
                    }
                    interp = parsed.value();
                }
            } else {
                return fail(kpath, "expected [time, value] or {\"time\", \"value\", \"interpolation\"}");
            }
            if (!timeJ->is_number() || timeJ->get<float>() < 0.0f) {
                return fail(kpath, "the time must be a number of seconds, 0 or more");
            }
            const float time = timeJ->get<float>();
            if (time <= previous) {
                return fail(kpath, "key times must increase");
            }
            previous = time;
            auto value = parseValue(*valueJ, property, arity, kpath);
            if (!value) {
                return Error{value.error()};
            }
            perChannel.resize(value.value().size());
            for (size_t c = 0; c < value.value().size(); ++c) {
                perChannel[c].push_back(Keyframe{time, value.value()[c], interp.stepped, interp.curve});
            }
        }
        lastTime = std::max(lastTime, previous);
        for (size_t c = 0; c < perChannel.size(); ++c) {
            AnimationChannel ch;
            ch.path = target;
            ch.property = info->channels[c];
            ch.keys = std::move(perChannel[c]);
            ch.relative = relative;
            ch.snap = snap;
            clip.channels.push_back(std::move(ch));
        }
        return Ok{};
    }

    Status parseEvent(const json& j, const std::string& path, AnimationClip& clip, float& lastTime) const {
        if (Status s = checkKeys(j, path, {"time", "op", "component", "arg"}); !s) {
            return s;
        }
        AnimationEvent ev;
        if (!j.contains("time") || !j["time"].is_number() || j["time"].get<float>() < 0.0f) {
            return fail(dot(path, "time"), "expected a number of seconds, 0 or more");
        }
        ev.time = j["time"].get<float>();
        if (!j.contains("op") || !j["op"].is_string() || j["op"].get<std::string>().empty()) {
            return fail(dot(path, "op"), "expected the name of a bindable operation");
        }
        ev.operation = j["op"].get<std::string>();
        if (j.contains("arg")) {
            const json& a = j["arg"];
            if (a.is_boolean()) {
                ev.argument = a.get<bool>();
            } else if (a.is_number_integer()) {
                ev.argument = a.get<int>();
            } else if (a.is_number()) {
                ev.argument = a.get<float>();
            } else if (a.is_string()) {
                ev.argument = a.get<std::string>();
            } else {
                return fail(dot(path, "arg"), "an event argument is a number, true/false or a string");
            }
            ev.hasArgument = true;
        }
        const ComponentRegistry& registry = ComponentRegistry::instance();
        if (j.contains("component")) {
            const ComponentType* type =
                j["component"].is_string() ? registry.find(j["component"].get<std::string>()) : nullptr;
            if (!type) {
                return fail(dot(path, "component"), "expected the name of a registered component type");
            }
            ev.componentType = type->name;
            const OperationInfo* op = type->findOperation(ev.operation);
            if (!op) {
                return fail(dot(path, "op"),
                            "component '" + type->name + "' has no operation '" + ev.operation + "'");
            }
            if (op->argKind == ArgKind::None && ev.hasArgument) {
                return fail(dot(path, "arg"), "operation '" + ev.operation + "' takes no argument");
            }
            if (op->argKind != ArgKind::None) {
                ArgValue converted;
                if (!ev.hasArgument || !convertArg(ev.argument, op->argKind, converted)) {
                    return fail(dot(path, "arg"),
                                "operation '" + ev.operation + "' takes " + argKindName(op->argKind));
                }
                ev.argument = std::move(converted);
            }
        } else {
            bool known = false;
            for (const std::string& name : registry.names()) {
                known = known || registry.find(name)->findOperation(ev.operation) != nullptr;
            }
            if (!known) {
                return fail(dot(path, "op"),
                            "no registered component has an operation '" + ev.operation + "'");
            }
        }
        lastTime = std::max(lastTime, ev.time);
        clip.events.push_back(std::move(ev));
        return Ok{};
    }

    Result<int> parseClip(const json& j, const std::string& path, AnimatorController& c,
                          const std::string& name) const {
        if (Status s = checkKeys(j, path, {"length", "loop", "curves", "events"}); !s) {
            return Error{s.error()};
        }
        AnimationClip clip;
        clip.name = name;
        float last = 0.0f;
        if (j.contains("loop")) {
            if (!j["loop"].is_boolean()) {
                return fail(dot(path, "loop"), "expected true or false");
            }
            clip.loop = j["loop"].get<bool>();
        }
        if (j.contains("curves")) {
            const json& curves = j["curves"];
            if (!curves.is_array()) {
                return fail(dot(path, "curves"), "expected a list of curves");
            }
            for (size_t i = 0; i < curves.size(); ++i) {
                if (Status s = parseCurve(curves[i], at(dot(path, "curves"), i), clip, last); !s) {
                    return Error{s.error()};
                }
            }
        }
        if (j.contains("events")) {
            const json& events = j["events"];
            if (!events.is_array()) {
                return fail(dot(path, "events"), "expected a list of events");
            }
            for (size_t i = 0; i < events.size(); ++i) {
                if (Status s = parseEvent(events[i], at(dot(path, "events"), i), clip, last); !s) {
                    return Error{s.error()};
                }
            }
        }
        clip.length = last;
        if (j.contains("length")) {
            if (!j["length"].is_number() || j["length"].get<float>() < 0.0f) {
                return fail(dot(path, "length"), "expected a number of seconds, 0 or more");
            }
            clip.length = j["length"].get<float>();
            if (clip.length < last) {
                std::ostringstream at;
                at.imbue(std::locale::classic());
                at << last;
                return fail(dot(path, "length"),
                            "the clip is shorter than its last key or event (" + at.str() + " s)");
            }
        }
        std::sort(clip.events.begin(), clip.events.end(),
                  [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
        c.clips.push_back(std::move(clip));
        return static_cast<int>(c.clips.size() - 1);
    }

    Result<std::vector<AnimatorTransition>> parseTransitions(const json& j, const std::string& path,
                                                             const AnimatorController& c,
                                                             bool anyState) const {
        if (!j.is_array()) {
            return fail(path, "expected a list of transitions");
        }
        std::vector<AnimatorTransition> out;
        for (size_t i = 0; i < j.size(); ++i) {
            const std::string tpath = at(path, i);
            const json& tj = j[i];
            Status keys = anyState ? checkKeys(tj, tpath, {"to", "conditions", "canTransitionToSelf"})
                                   : checkKeys(tj, tpath, {"to", "conditions", "exitTime"});
            if (!keys) {
                return Error{keys.error()};
            }
            AnimatorTransition t;
            t.canTransitionToSelf = !anyState;
            t.target =
                tj.contains("to") && tj["to"].is_string() ? c.findState(tj["to"].get<std::string>()) : -1;
            if (t.target < 0) {
                return fail(dot(tpath, "to"), "expected the name of one of the states");
            }
            if (tj.contains("exitTime")) {
                if (!tj["exitTime"].is_number() || tj["exitTime"].get<float>() < 0.0f) {
                    return fail(dot(tpath, "exitTime"),
                                "expected a normalised time, 0 or more (1 = the clip's end)");
                }
                t.exitTime = tj["exitTime"].get<float>();
            }
            if (anyState && tj.contains("canTransitionToSelf")) {
                if (!tj["canTransitionToSelf"].is_boolean()) {
                    return fail(dot(tpath, "canTransitionToSelf"), "expected true or false");
                }
                t.canTransitionToSelf = tj["canTransitionToSelf"].get<bool>();
            }
            if (tj.contains("conditions")) {
                const json& conds = tj["conditions"];
                if (!conds.is_array()) {
                    return fail(dot(tpath, "conditions"), "expected a list of conditions");
                }
                for (size_t k = 0; k < conds.size(); ++k) {
                    auto cond = parseCondition(conds[k], at(dot(tpath, "conditions"), k), c);
                    if (!cond) {
                        return Error{cond.error()};
                    }
                    t.conditions.push_back(cond.value());
                }
            }
            if (t.conditions.empty() && !t.exitTime) {
                return fail(tpath, anyState ? "an any-state transition needs conditions"
                                            : "a transition needs conditions or an exit time");
            }
            out.push_back(std::move(t));
        }
        return out;
    }

    Result<AnimatorCondition> parseCondition(const json& j, const std::string& path,
                                             const AnimatorController& c) const {
        if (Status s = checkKeys(j, path, {"param", "op", "value"}); !s) {
            return Error{s.error()};
        }
        AnimatorCondition cond;
        cond.parameter = j.contains("param") && j["param"].is_string()
                             ? c.findParameter(j["param"].get<std::string>())
                             : -1;
        if (cond.parameter < 0) {
            return fail(dot(path, "param"), "expected the name of one of the parameters");
        }
        const AnimatorParameter& p = c.parameters[static_cast<size_t>(cond.parameter)];
        switch (p.type) {
        case AnimatorParameterType::Trigger:
            if (j.contains("op") || j.contains("value")) {
                return fail(path, "trigger " + inQuotes(p.name) + " is tested by {\"param\"} alone");
            }
            cond.op = ConditionOp::IsSet;
            return cond;
        case AnimatorParameterType::Bool:
            if (j.contains("op") || !j.contains("value") || !j["value"].is_boolean()) {
                return fail(path, "bool " + inQuotes(p.name) +
                                      " is tested by {\"param\", \"value\": true or false}");
            }
            cond.op = ConditionOp::Equal;
            cond.value = j["value"].get<bool>() ? 1.0 : 0.0;
            return cond;
        case AnimatorParameterType::Int:
        case AnimatorParameterType::Float: {
            static const std::pair<const char*, ConditionOp> ops[] = {
                {"==", ConditionOp::Equal},          {"!=", ConditionOp::NotEqual},
                {">", ConditionOp::Greater},         {"<", ConditionOp::Less},
                {">=", ConditionOp::GreaterOrEqual}, {"<=", ConditionOp::LessOrEqual}};
            const std::string op = j.contains("op") && j["op"].is_string() ? j["op"].get<std::string>() : "";
            auto found =
                std::find_if(std::begin(ops), std::end(ops), [&](const auto& o) { return op == o.first; });
            if (found == std::end(ops)) {
                return fail(dot(path, "op"), "expected \"==\", \"!=\", \">\", \"<\", \">=\" or \"<=\"");
            }
            cond.op = found->second;
            const bool whole = p.type == AnimatorParameterType::Int;
            if (!j.contains("value") || !(whole ? j["value"].is_number_integer() : j["value"].is_number())) {
                return fail(dot(path, "value"), whole ? "expected a whole number" : "expected a number");
            }
            cond.value = j["value"].get<double>();
            return cond;
        }
        }
        return cond;
    }

    std::string m_where;
};

/// Finds where a JSON text stops parsing, without exceptions.
struct SyntaxLocator {
    std::string message;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        message = ex.what();
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." -> from "parse error".
        if (auto pos = message.find("] "); pos != std::string::npos) {
            message = message.substr(pos + 2);
        }
        return false;
    }
};

std::map<std::string, AnimatorControllerPtr, std::less<>>& cache() {
    static std::map<std::string, AnimatorControllerPtr, std::less<>> kept;
    return kept;
}

} // namespace

Result<AnimatorControllerPtr> parseAnimatorController(const nlohmann::json& doc, const std::string& where) {
    return Parser(where).parse(doc);
}

Result<AnimatorControllerPtr> parseAnimatorControllerText(const std::string& text, const std::string& file) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        SyntaxLocator locator;
        (void)json::sax_parse(text, &locator);
        return makeError("ANIM: [" + file + "] " +
                         (locator.message.empty() ? "not valid JSON" : locator.message));
    }
    return parseAnimatorController(doc, file);
}

Result<AnimatorControllerPtr> loadAnimatorControllerFile(const std::string& path) {
    auto text = readFile(path);
    if (!text) {
        return makeError("ANIM: [" + path + "] " + text.error());
    }
    return parseAnimatorControllerText(text.value(), path);
}

Result<AnimatorControllerPtr> loadAnimatorController(const std::string& name) {
    auto& kept = cache();
    if (auto it = kept.find(name); it != kept.end()) {
        return it->second;
    }
    auto file = name.empty() ? std::nullopt
                             : findAsset(std::filesystem::path("resources/Animators") / (name + ".json"));
    if (!file) {
        return makeError("ANIM: [" + name + "] no animator controller (looked for resources/Animators/" +
                         name + ".json)");
    }
    auto loaded = loadAnimatorControllerFile(file->string());
    if (!loaded) {
        return loaded;
    }
    // Named by its resource name from here on; errors above named the file.
    auto named = std::make_shared<AnimatorController>(*loaded.value());
    named->name = name;
    AnimatorControllerPtr ptr = std::move(named);
    kept[name] = ptr;
    return ptr;
}

void clearAnimatorControllerCache() { cache().clear(); }

} // namespace qv
