#pragma once

#include "platform/core/handle.h"

#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <type_traits>

namespace qv {

namespace detail {
template <class T> struct IsNullable : std::is_pointer<T> {};
template <> struct IsNullable<std::nullptr_t> : std::true_type {};
template <class T> struct IsNullable<Ref<T>> : std::true_type {};
template <class T> struct IsNullable<std::optional<T>> : std::true_type {};
template <class T> struct IsNullable<std::shared_ptr<T>> : std::true_type {};
template <class T, class D> struct IsNullable<std::unique_ptr<T, D>> : std::true_type {};
template <class T> struct IsNullable<std::function<T>> : std::true_type {};
} // namespace detail

/// Helpers on arrays and other ranges.
struct ArrayExt {
    /// True when some element of `haystack` that is not empty equals `needle`. Empty means null for
    /// what can be null (pointers, `Ref`s, optionals, smart pointers): an empty needle is thus never
    /// found, not even among empty elements. Other elements (numbers, strings) are all compared.
    template <std::ranges::input_range R, class U>
    [[nodiscard]] static bool Contains(const R& haystack, const U& needle) {
        using Element = std::remove_cvref_t<std::ranges::range_reference_t<const R&>>;
        for (const auto& element : haystack) {
            if constexpr (detail::IsNullable<Element>::value) {
                if (!static_cast<bool>(element)) {
                    continue;
                }
            }
            if (element == needle) {
                return true;
            }
        }
        return false;
    }
};

} // namespace qv
