#pragma once

#include "platform/core/check.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace qv {

/// An opaque id of a live engine object: a slot index and its generation. Generation 0 is none.
/// A handle goes stale the moment its object is marked for destruction.
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;
    [[nodiscard]] bool isNone() const { return generation == 0; }
    bool operator==(const Handle&) const = default;
    [[nodiscard]] uint64_t packed() const { return (static_cast<uint64_t>(generation) << 32) | index; }
    [[nodiscard]] static Handle unpack(uint64_t v) {
        return Handle{static_cast<uint32_t>(v & 0xffffffffu), static_cast<uint32_t>(v >> 32)};
    }
};

class Object;

/// Slot table behind every handle; one per process, main thread only.
class HandleTable {
public:
    [[nodiscard]] Handle add(Object* object);
    /// Makes every handle to the slot stale; the slot is reused with a new generation.
    void release(Handle handle);
    [[nodiscard]] Object* get(Handle handle) const {
        if (handle.index >= m_slots.size()) {
            return nullptr;
        }
        const Slot& slot = m_slots[handle.index];
        return slot.generation == handle.generation ? slot.object : nullptr;
    }
    [[nodiscard]] size_t liveCount() const { return m_live; }
    /// Handles released so far (objects destroyed or marked for destruction): while it stands
    /// still, nothing has been marked, so a sweep for marked objects can be skipped.
    [[nodiscard]] uint64_t releaseCount() const { return m_releases; }

private:
    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
    };
    std::vector<Slot> m_slots; // slot 0, made by the first add, is never handed out
    std::vector<uint32_t> m_free;
    size_t m_live = 0;
    uint64_t m_releases = 0;
};

/// The process' table: built before any code runs (nothing to construct, so no first-use check
/// on each look-up) and gone after every other static object. Defined here so that every handle
/// look-up (each `Ref` dereference, each frame's walk over the components) is inlined.
inline constinit HandleTable g_processHandleTable;
inline HandleTable& handleTable() { return g_processHandleTable; }

/// Base of every engine object that can be held by a `Ref`.
class Object {
public:
    Object() : m_handle(handleTable().add(this)) {}
    virtual ~Object() { handleTable().release(m_handle); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    [[nodiscard]] Handle handle() const { return m_handle; }
    /// True from the moment destruction was requested.
    [[nodiscard]] bool isDestroyRequested() const { return m_destroyRequested; }

protected:
    /// Marks the object dead for every handle; the memory stays until the owner frees it.
    void releaseHandle() {
        if (!m_destroyRequested) {
            m_destroyRequested = true;
            handleTable().release(m_handle);
        }
    }

private:
    Handle m_handle;
    bool m_destroyRequested = false;
};

inline Handle HandleTable::add(Object* object) {
    if (m_slots.empty()) {
        m_slots.push_back(Slot{nullptr, 1});
    }
    uint32_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        index = static_cast<uint32_t>(m_slots.size());
        m_slots.push_back(Slot{});
    }
    m_slots[index].object = object;
    ++m_live;
    return Handle{index, m_slots[index].generation};
}

inline void HandleTable::release(Handle handle) {
    if (handle.index == 0 || handle.index >= m_slots.size()) {
        return;
    }
    Slot& slot = m_slots[handle.index];
    if (slot.generation != handle.generation) {
        return;
    }
    slot.object = nullptr;
    ++slot.generation;
    if (slot.generation == 0) {
        slot.generation = 1;
    }
    m_free.push_back(handle.index);
    --m_live;
    ++m_releases;
}

/// A weak handle to an engine object (a `GameObject` or a `Component`). It reads as none once the
/// object is destroyed or marked for destruction; dereferencing a none handle is a checked error.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : m_handle(object ? static_cast<const Object*>(object)->handle() : Handle{}) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.get()) {}

    /// The object, or nullptr when none.
    [[nodiscard]] T* get() const {
        Object* object = handleTable().get(m_handle);
        return object ? static_cast<T*>(object) : nullptr;
    }
    T* operator->() const {
        T* object = get();
        QV_CHECK(object != nullptr, "dereferenced a handle to a destroyed object");
        return object;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    template <class U> bool operator==(const Ref<U>& other) const {
        return static_cast<const void*>(get()) == static_cast<const void*>(other.get());
    }
    bool operator==(const T* other) const { return get() == other; }
    [[nodiscard]] Handle handle() const { return get() ? m_handle : Handle{}; }
    void reset() { m_handle = Handle{}; }

private:
    Handle m_handle;
};

} // namespace qv
