#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace qv {

/// The error half of a `Result`: a readable message for the boundary to log once.
struct Error {
    std::string message;
};

/// A value or an error with a message. Data, file and network failures travel as this to the
/// boundary; nothing is thrown across a module.
template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : m_data(std::move(value)) {}
    Result(Error error) : m_data(std::move(error)) {}

    [[nodiscard]] bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    [[nodiscard]] T& value() {
        assert(ok());
        return std::get<0>(m_data);
    }
    [[nodiscard]] const T& value() const {
        assert(ok());
        return std::get<0>(m_data);
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }

    [[nodiscard]] const std::string& error() const {
        assert(!ok());
        return std::get<1>(m_data).message;
    }

private:
    std::variant<T, Error> m_data;
};

/// Result of an operation with no value.
struct Ok {};
using Status = Result<Ok>;

inline Error makeError(std::string message) { return Error{std::move(message)}; }

} // namespace qv
