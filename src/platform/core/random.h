#pragma once

#include <cstdint>

namespace qv {

/// The game's one source of random numbers. The same seed gives the same sequence on every
/// platform (our own generator and ranges, not the standard library's distributions).
class Random {
public:
    explicit Random(uint64_t seed = 0x5eed5eedULL) { setSeed(seed); }

    void setSeed(uint64_t seed);
    [[nodiscard]] uint64_t seed() const { return m_seed; }

    /// Integer in [a, b). Returns a when b <= a.
    [[nodiscard]] int range(int a, int b);
    /// Float in [a, b], both ends included.
    [[nodiscard]] float range(float a, float b);
    /// Float in [0, 1].
    [[nodiscard]] float value();
    /// Float in [0, 1), for samplers that must never reach 1.
    [[nodiscard]] float unit();
    [[nodiscard]] uint64_t next();

private:
    uint64_t m_state[4]{};
    uint64_t m_seed = 0;
};

} // namespace qv
