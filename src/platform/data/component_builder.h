/*
 * Connects C++ component classes to the registry so that data can create them, set their fields
 * and call their operations by name. A `ComponentRegistration` adds a type entry with a factory,
 * then hands a builder for that entry to `T::reflect` if the class has one. The builder stores
 * type-erased lambdas that cast the Component back to T, so an entry must be used with components
 * of its own type. Operation arguments travel as an ArgValue and are unpacked by `argAs` just
 * before the call.
 */
#pragma once

#include "platform/data/fields.h"

#include <string>
#include <type_traits>

namespace qv {

namespace detail {
// Left undefined on purpose for other types: an operation with an unsupported parameter type fails
// to compile instead of failing when data is loaded.
template <class A> struct ArgKindOf;
template <> struct ArgKindOf<int> { static constexpr ArgKind kind = ArgKind::Int; };
template <> struct ArgKindOf<float> { static constexpr ArgKind kind = ArgKind::Float; };
template <> struct ArgKindOf<bool> { static constexpr ArgKind kind = ArgKind::Bool; };
template <> struct ArgKindOf<std::string> { static constexpr ArgKind kind = ArgKind::String; };
template <> struct ArgKindOf<Ref<GameObject>> { static constexpr ArgKind kind = ArgKind::Object; };
template <> struct ArgKindOf<GameObject*> { static constexpr ArgKind kind = ArgKind::Object; };

// Gives the held value when the variant holds the matching alternative, and otherwise a null
// pointer or a default value. It converts nothing itself, so `convertArg` has to run first: an int
// passed for a float would arrive as 0.
template <class A> A argAs(const ArgValue& v) {
    if constexpr (std::is_same_v<A, GameObject*>) {
        auto* r = std::get_if<Ref<GameObject>>(&v);
        return r ? r->get() : nullptr;
    } else if constexpr (std::is_pointer_v<A>) {
        auto* r = std::get_if<Ref<Component>>(&v);
        // The cast also yields null for a live component of another class, so operations with a
        // component parameter must cope with null.
        return r ? dynamic_cast<A>(r->get()) : nullptr;
    } else if constexpr (requires { typename A::element_type; }) {
        return A{};
    } else {
        auto* p = std::get_if<A>(&v);
        return p ? *p : A{};
    }
}
} // namespace detail

/// Describes a component type to the registry: authored fields (the code's member initialisers
/// are their defaults) and operations that data may bind by name.
template <class T> class ComponentBuilder {
public:
    // The builder does not own the type; it writes straight into the entry, which must outlive it.
    explicit ComponentBuilder(ComponentType& type) : m_type(&type) {}

    // Captures the member pointer, so the same entry reads and writes that field on whichever T it
    // is given. M needs a FieldTraits specialisation.
    template <class M> ComponentBuilder& field(const char* name, M T::*member) {
        m_type->fields.push_back(FieldInfo{name, FieldTraits<M>::name(),
                                           [member](Component& c, const nlohmann::json& j, LoadContext& ctx) {
                                               return FieldTraits<M>::read(j, static_cast<T&>(c).*member,
                                                                           ctx);
                                           },
                                           [member](const Component& c) {
                                               return FieldTraits<M>::write(static_cast<const T&>(c).*member);
                                           }});
        return *this;
    }

    /// At most `count` components of this type in one scene; the loader refuses a file past it.
    ComponentBuilder& perSceneLimit(std::size_t count) {
        m_type->perSceneLimit = count;
        return *this;
    }

    ComponentBuilder& op(const char* name, void (T::*fn)()) {
        m_type->operations.push_back(OperationInfo{
            name, ArgKind::None, {}, [fn](Component& c, const ArgValue&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }

    // Handles operations with one parameter. References and const are stripped from A, so a `const
    // std::string&` parameter is registered as String and bound to a temporary that lives until
    // the call returns.
    template <class A> ComponentBuilder& op(const char* name, void (T::*fn)(A)) {
        using Arg = std::remove_cvref_t<A>;
        OperationInfo info;
        info.name = name;
        // Component pointers share one kind whatever their class, so they need the extra class
        // check below. GameObject* is excluded because it has its own kind.
        if constexpr (std::is_pointer_v<Arg> && !std::is_same_v<Arg, GameObject*>) {
            using Target = std::remove_pointer_t<Arg>;
            static_assert(std::is_base_of_v<Component, Target>, "pointer arguments must be components");
            info.argKind = ArgKind::Component;
            // Lets the loader refuse a reference to the wrong component class, which would
            // otherwise reach the operation as null.
            info.acceptsComponent = [](const Component& c) {
                return dynamic_cast<const Target*>(&c) != nullptr;
            };
        } else {
            info.argKind = detail::ArgKindOf<Arg>::kind;
        }
        info.call = [fn](Component& c, const ArgValue& v) {
            (static_cast<T&>(c).*fn)(detail::argAs<Arg>(v));
        };
        m_type->operations.push_back(std::move(info));
        return *this;
    }

private:
    ComponentType* m_type;
};

template <class T>
concept Reflected = requires(ComponentBuilder<T>& b) {
    T::reflect(b);
};

/// Registers T under `name` when the program starts.
template <class T> struct ComponentRegistration {
    explicit ComponentRegistration(const char* name) {
        auto type = std::make_unique<ComponentType>();
        type->name = name;
        type->type = std::type_index(typeid(T));
        type->create = []() -> std::unique_ptr<Component> {
            auto c = std::make_unique<T>();
            // The concrete type has to be passed here, since callers receive a plain Component
            // pointer.
            c->template detectHooks<T>();
            return c;
        };
        // The registry takes ownership, so reflection below must fill the returned entry; `type`
        // has been moved from.
        ComponentType& registered = ComponentRegistry::instance().add(std::move(type));
        if constexpr (Reflected<T>) {
            ComponentBuilder<T> builder(registered);
            T::reflect(builder);
        }
    }
};

} // namespace qv

/// Registers a component type so that scene and template files can name it. Put it in the
/// component's .cpp file; the class may declare `static void reflect(qv::ComponentBuilder<T>&)`.
#define QV_REGISTER_COMPONENT(T) static const ::qv::ComponentRegistration<T> qvRegistration_##T(#T)
