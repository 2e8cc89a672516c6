/*
 * Expands a 64-bit seed into four state words and steps them to produce random numbers. The
 * integer and float helpers all draw from `next`, so the order and number of calls decide what
 * later calls return.
 */
#include "platform/core/random.h"

namespace qv {
namespace {

uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

} // namespace

void Random::setSeed(uint64_t seed) {
    m_seed = seed;
    uint64_t x = seed;
    for (auto& s : m_state) {
        s = splitmix(x);
    }
}

uint64_t Random::next() {
    // xoshiro256**
    const uint64_t result = rotl(m_state[1] * 5, 7) * 9;
    // Must be taken before m_state[1] changes below; the xor steps depend on their order too.
    const uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = rotl(m_state[3], 45);
    return result;
}

int Random::range(int a, int b) {
    // An empty range returns without drawing, so the sequence does not advance.
    if (b <= a) {
        return a;
    }
    // Widened first because b - a can overflow an int.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - static_cast<int64_t>(a));
    // Rejection keeps every value equally likely.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t r = next();
    while (r >= limit) {
        r = next();
    }
    return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(r % span));
}

float Random::value() {
    // 24 random bits over 2^24 - 1 steps reaches both 0 and 1.
    return static_cast<float>(next() >> 40) / 16777215.0f;
}

// The largest result is 16777215 / 16777216, which a float holds exactly.
float Random::unit() { return static_cast<float>(next() >> 40) / 16777216.0f; }

float Random::range(float a, float b) { return a + (b - a) * value(); }

} // namespace qv
