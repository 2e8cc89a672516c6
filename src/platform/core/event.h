#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qv {

/// Identifies one handler added to an `Event`; zero is none.
struct EventToken {
    uint64_t id = 0;
    [[nodiscard]] bool valid() const { return id != 0; }
    bool operator==(const EventToken&) const = default;
};

/// A multicast callback with one argument (or none). Raising without handlers does nothing.
/// Handlers added during a raise are first called by the next raise; a handler removed during a
/// raise is not called again, even later in the same raise.
template <class... Args> class Event {
public:
    using Handler = std::function<void(Args...)>;

    [[nodiscard]] EventToken add(Handler handler) {
        auto slot = std::make_shared<Slot>(Slot{++m_nextId, std::move(handler), false});
        m_slots.push_back(slot);
        return EventToken{slot->id};
    }

    /// Removes the handler; removing a token twice or a stale token does nothing.
    void remove(EventToken token) {
        for (auto& slot : m_slots) {
            if (slot->id == token.id && !slot->removed) {
                slot->removed = true;
                m_dirty = true;
            }
        }
        compact();
    }

    void raise(Args... args) {
        if (m_slots.empty()) {
            return;
        }
        ++m_raising;
        const size_t count = m_slots.size();
        for (size_t i = 0; i < count; ++i) {
            std::shared_ptr<Slot> slot = m_slots[i];
            if (!slot->removed) {
                slot->handler(args...);
            }
        }
        --m_raising;
        compact();
    }

    [[nodiscard]] bool hasHandlers() const {
        for (const auto& slot : m_slots) {
            if (!slot->removed) {
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] size_t handlerCount() const {
        size_t n = 0;
        for (const auto& slot : m_slots) {
            n += slot->removed ? 0 : 1;
        }
        return n;
    }

    void clear() {
        for (auto& slot : m_slots) {
            slot->removed = true;
        }
        m_dirty = true;
        compact();
    }

private:
    struct Slot {
        uint64_t id;
        Handler handler;
        bool removed;
    };

    void compact() {
        if (m_raising > 0 || !m_dirty) {
            return;
        }
        std::erase_if(m_slots, [](const std::shared_ptr<Slot>& s) { return s->removed; });
        m_dirty = false;
    }

    std::vector<std::shared_ptr<Slot>> m_slots;
    uint64_t m_nextId = 0;
    int m_raising = 0;
    bool m_dirty = false;
};

} // namespace qv
