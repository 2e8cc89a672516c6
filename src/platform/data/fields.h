/*
 * Converts authored values between JSON and C++ through a static read and a static write per type,
 * picked at compile time by FieldTraits. A read checks the JSON before it assigns and reports a
 * mismatch as an error Status; the scalar, Vec2 and Vec3 forms leave the target untouched when
 * they fail. Lists and records call the traits of their elements, so nested types compose, and an
 * error gains its index or key on the way out. References, templates and bindings go through the
 * functions in detail with the LoadContext, because ids belong to the file being read.
 */
#pragma once

#include "platform/core/math.h"
#include "platform/data/binding.h"
#include "platform/data/load_context.h"
#include "platform/data/registry.h"
#include "platform/data/template_ref.h"
#include "platform/scene/game_object.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace qv {

// Declared early because the Record concept names it before its definition.
template <class R> class RecordBuilder;

/// How a field type is read from and written to JSON. Specialised for every authorable type.
template <class M, class Enable = void> struct FieldTraits;

namespace detail {
/// A finite JSON number that fits a float; false otherwise (never an out-of-range conversion).
inline bool toFloat(const nlohmann::json& j, float& out) {
    // get<double> throws on a value that is not a number, so the kind is tested first.
    if (!j.is_number()) {
        return false;
    }
    const double d = j.get<double>();
    // The limit sits a little below the largest float, about 3.4e38, so the cast below stays in
    // range: 1e39 is refused, 2.9e38 passes. out is written only on success.
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) {
        return false;
    }
    out = static_cast<float>(d);
    return true;
}
Status expect(bool ok, const char* what);
/// The registered name of a component type, else its C++ name (for errors).
std::string componentTypeName(const std::type_info& type);
Status readColor(const nlohmann::json& j, Color& out);
nlohmann::json writeColor(const Color& c);
Status readTemplateRef(const nlohmann::json& j, TemplateRef& out, LoadContext& ctx);
Status readBinding(const nlohmann::json& j, Binding& out, LoadContext& ctx);
nlohmann::json writeBinding(const Binding& b);
Status resolveObject(const nlohmann::json& j, Ref<GameObject>& out, LoadContext& ctx);
Result<Component*> resolveComponentId(const nlohmann::json& j, LoadContext& ctx,
                                      const std::function<Component*(GameObject&)>& pick,
                                      const std::function<bool(Component&)>& accepts, const char* typeName);
} // namespace detail

template <> struct FieldTraits<bool> {
    static const char* name() { return "bool"; }
    static Status read(const nlohmann::json& j, bool& v, LoadContext&) {
        if (!j.is_boolean()) {
            return makeError("expected true or false");
        }
        v = j.get<bool>();
        return Ok{};
    }
    static nlohmann::json write(const bool& v) { return v; }
};

template <> struct FieldTraits<int> {
    static const char* name() { return "int"; }
    static Status read(const nlohmann::json& j, int& v, LoadContext&) {
        if (!j.is_number()) {
            return makeError("expected a whole number");
        }
        const double d = j.get<double>();
        // Going through double lets 3.0 pass as 3 while 3.5 fails the floor comparison. 2147483648
        // fails the upper bound, so neither cast below can overflow.
        if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0) {
            return makeError("expected a whole number");
        }
        // Integers are taken directly; a whole number written as a float, such as 3.0, is cast
        // from d, which the test above has already bounded.
        v = j.is_number_integer() ? static_cast<int>(j.get<int64_t>()) : static_cast<int>(d);
        return Ok{};
    }
    static nlohmann::json write(const int& v) { return v; }
};

template <> struct FieldTraits<float> {
    static const char* name() { return "float"; }
    static Status read(const nlohmann::json& j, float& v, LoadContext&) {
        if (!detail::toFloat(j, v)) {
            return makeError("expected a number");
        }
        return Ok{};
    }
    static nlohmann::json write(const float& v) { return v; }
};

template <> struct FieldTraits<std::string> {
    static const char* name() { return "string"; }
    static Status read(const nlohmann::json& j, std::string& v, LoadContext&) {
        if (!j.is_string()) {
            return makeError("expected a string");
        }
        v = j.get<std::string>();
        return Ok{};
    }
    static nlohmann::json write(const std::string& v) { return v; }
};

template <> struct FieldTraits<Vec2> {
    static const char* name() { return "vec2"; }
    static Status read(const nlohmann::json& j, Vec2& v, LoadContext&) {
        // Parsed into a local so that a bad second element, as in [1, "a"], does not leave v half
        // updated.
        Vec2 r;
        if (!j.is_array() || j.size() != 2 || !detail::toFloat(j[0], r.x) || !detail::toFloat(j[1], r.y)) {
            return makeError("expected [x, y]");
        }
        v = r;
        return Ok{};
    }
    static nlohmann::json write(const Vec2& v) { return nlohmann::json::array({v.x, v.y}); }
};

template <> struct FieldTraits<Vec3> {
    static const char* name() { return "vec3"; }
    static Status read(const nlohmann::json& j, Vec3& v, LoadContext&) {
        if (!j.is_array() || (j.size() != 2 && j.size() != 3)) {
            return makeError("expected [x, y] or [x, y, z]");
        }
        // Starts at zero so that the two-number form leaves z at 0: [4, 5] gives (4, 5, 0).
        float c[3] = {0, 0, 0};
        for (size_t i = 0; i < j.size(); ++i) {
            if (!detail::toFloat(j[i], c[i])) {
                return makeError("expected [x, y] or [x, y, z]");
            }
        }
        v = {c[0], c[1], c[2]};
        return Ok{};
    }
    static nlohmann::json write(const Vec3& v) { return nlohmann::json::array({v.x, v.y, v.z}); }
};

template <> struct FieldTraits<Color> {
    static const char* name() { return "color"; }
    static Status read(const nlohmann::json& j, Color& v, LoadContext&) { return detail::readColor(j, v); }
    static nlohmann::json write(const Color& v) { return detail::writeColor(v); }
};

template <> struct FieldTraits<TemplateRef> {
    static const char* name() { return "template"; }
    static Status read(const nlohmann::json& j, TemplateRef& v, LoadContext& ctx) {
        return detail::readTemplateRef(j, v, ctx);
    }
    // An empty reference is written as null, not as an empty path.
    static nlohmann::json write(const TemplateRef& v) {
        return v.empty() ? nlohmann::json() : nlohmann::json(v.path);
    }
};

template <> struct FieldTraits<Binding> {
    static const char* name() { return "binding"; }
    static Status read(const nlohmann::json& j, Binding& v, LoadContext& ctx) {
        return detail::readBinding(j, v, ctx);
    }
    static nlohmann::json write(const Binding& v) { return detail::writeBinding(v); }
};

template <> struct FieldTraits<Ref<GameObject>> {
    static const char* name() { return "object"; }
    static Status read(const nlohmann::json& j, Ref<GameObject>& v, LoadContext& ctx) {
        return detail::resolveObject(j, v, ctx);
    }
    // The target is not written: a reference comes out as null whatever it points to, so the
    // output cannot restore it.
    static nlohmann::json write(const Ref<GameObject>&) { return nullptr; }
};

/// A reference to a component of type T: the id of a component, or of an object whose first T
/// is taken.
template <class T> struct FieldTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static const char* name() { return "component"; }
    static Status read(const nlohmann::json& j, Ref<T>& v, LoadContext& ctx) {
        // The lambdas carry T into a function that is not a template: the first takes an object's
        // T, the second tests whether a given component is a T. The temporary string behind
        // c_str() lives only until this call returns, so the callee must not keep the pointer.
        auto found = detail::resolveComponentId(
            j, ctx, [](GameObject& o) -> Component* { return o.getComponent<T>(); },
            [](Component& c) {
                // Any component satisfies Ref<Component>, so no cast is needed to accept it.
                if constexpr (std::is_same_v<T, Component>) {
                    (void)c;
                    return true;
                } else {
                    return dynamic_cast<T*>(&c) != nullptr;
                }
            },
            detail::componentTypeName(typeid(T)).c_str());
        if (!found) {
            return Error{found.error()};
        }
        // static_cast does no check of its own; it relies on the two lambdas above having limited
        // the result to a T.
        v = Ref<T>(static_cast<T*>(found.value()));
        return Ok{};
    }
    static nlohmann::json write(const Ref<T>&) { return nullptr; }
};

/// Enumerations are authored as their integer value.
template <class E> struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static const char* name() { return "enum"; }
    // Only JSON integers are accepted, so 1.0 is refused here although an int field takes it. The
    // separate unsigned test is needed because 18446744073709551615 read as int64_t becomes -1,
    // which would pass the first two comparisons.
    static Status read(const nlohmann::json& j, E& v, LoadContext&) {
        // Range first: a value beyond int would wrap into some other enumerator.
        if (!j.is_number_integer() || j.get<int64_t>() < INT32_MIN || j.get<int64_t>() > INT32_MAX ||
            (j.is_number_unsigned() && j.get<uint64_t>() > INT32_MAX)) {
            return makeError("expected the enumeration's integer value");
        }
        v = static_cast<E>(static_cast<int>(j.get<int64_t>()));
        return Ok{};
    }
    static nlohmann::json write(const E& v) { return static_cast<int>(v); }
};

template <class T> struct FieldTraits<std::vector<T>> {
    static const char* name() { return "list"; }
    static Status read(const nlohmann::json& j, std::vector<T>& v, LoadContext& ctx) {
        if (!j.is_array()) {
            return makeError("expected a list");
        }
        // Sized up front, so T must be default constructible, and each element is read in place.
        // The result replaces v instead of adding to it, and only once every element has been
        // read; an empty JSON list gives an empty vector.
        std::vector<T> out(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            Status s = FieldTraits<T>::read(j[i], out[i], ctx);
            if (!s) {
                // Prefixes the failing index, counted from 0. Nested lists stack them: [[1, 2],
                // [3, "x"]] read as lists of int reports "[1] [1] expected a whole number".
                std::string message = "[";
                message += std::to_string(i);
                message += "] ";
                message += s.error();
                return makeError(std::move(message));
            }
        }
        v = std::move(out);
        return Ok{};
    }
    static nlohmann::json write(const std::vector<T>& v) {
        nlohmann::json a = nlohmann::json::array();
        for (const auto& e : v) {
            a.push_back(FieldTraits<T>::write(e));
        }
        return a;
    }
};

// Satisfied by a type whose static reflect accepts its builder. This is what selects the record
// form of FieldTraits at the end of the file.
template <class T>
concept Record = requires(RecordBuilder<T>& b) {
    T::reflect(b);
};

/// A plain record (e.g. one entry of a sound catalogue) with its own `reflect`.
template <class R> class RecordBuilder {
public:
    struct Field {
        std::string name;
        std::function<Status(R&, const nlohmann::json&, LoadContext&)> read;
        std::function<nlohmann::json(const R&)> write;
    };
    // Called from reflect, and chainable. M is deduced from the member pointer, which fixes the
    // traits used. The closures hold only that pointer and receive the record on each call, so
    // they stay valid when the builder is copied or returned.
    template <class M> RecordBuilder& field(const char* fieldName, M R::*member) {
        m_fields.push_back(Field{fieldName,
                                 [member](R& r, const nlohmann::json& j, LoadContext& ctx) {
                                     return FieldTraits<M>::read(j, r.*member, ctx);
                                 },
                                 [member](const R& r) { return FieldTraits<M>::write(r.*member); }});
        return *this;
    }
    [[nodiscard]] const std::vector<Field>& fields() const { return m_fields; }

private:
    std::vector<Field> m_fields;
};

template <Record R> struct FieldTraits<R> {
    static const RecordBuilder<R>& layout() {
        // Built on first use and then shared by later reads and writes of R, so reflect runs once
        // per record type and should describe fields only, not depend on changing state.
        static const RecordBuilder<R> built = [] {
            RecordBuilder<R> b;
            R::reflect(b);
            return b;
        }();
        return built;
    }
    static const char* name() { return "record"; }
    static Status read(const nlohmann::json& j, R& v, LoadContext& ctx) {
        if (!j.is_object()) {
            return makeError("expected an object");
        }
        // Driven by the keys present, so a field missing from the JSON keeps the value v already
        // had. Fields are written straight into v: if a later key fails, the earlier ones stay
        // changed. Inside a list this does not show, since the list reads into a temporary.
        for (auto it = j.begin(); it != j.end(); ++it) {
            const auto& fields = layout().fields();
            auto f =
                std::find_if(fields.begin(), fields.end(), [&](const auto& x) { return x.name == it.key(); });
            if (f == fields.end()) {
                // Comment keys get no exemption here: "_note" inside a record is an unknown field,
                // unlike in a scene object or component.
                return makeError("unknown field '" + it.key() + "'");
            }
            Status s = f->read(v, it.value(), ctx);
            if (!s) {
                // Adds the key in front of the inner error, giving for example "'clips': [2]
                // expected a string".
                return makeError("'" + it.key() + "': " + s.error());
            }
        }
        return Ok{};
    }
    // Writes every reflected field, including those still at their default, so the output shows
    // the full layout.
    static nlohmann::json write(const R& v) {
        nlohmann::json o = nlohmann::json::object();
        for (const auto& f : layout().fields()) {
            o[f.name] = f.write(v);
        }
        return o;
    }
};

} // namespace qv
