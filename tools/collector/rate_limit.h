#pragma once

// Token buckets by key (a client address, a player's random number): each key may spend `burst`
// at once and gets `perMinute` back over a minute.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qv::collector {

class RateLimiter {
public:
    /// `perMinute` 0 switches the limit off (every take succeeds). At most `maxKeys` keys are
    /// tracked; past that, keys whose buckets have refilled are forgotten, and while none has, a
    /// new key is refused (a flood of new keys cannot grow the table without bound).
    RateLimiter(double perMinute, double burst, std::size_t maxKeys = 100000);

    /// Spends one token of `key` at `now` (seconds, any steady clock). False when there is none;
    /// `retryAfter` is then the seconds until there is one.
    [[nodiscard]] bool take(const std::string& key, double now, double& retryAfter);
    /// Gives back the token a take spent (a post that turned out to store nothing).
    void giveBack(const std::string& key);
    [[nodiscard]] bool isOn() const { return m_perSecond > 0; }

private:
    struct Bucket {
        double tokens = 0;
        double at = 0;
    };
    void forgetFull(double now);

    double m_perSecond;
    double m_burst;
    std::size_t m_maxKeys;
    std::mutex m_mutex;
    std::unordered_map<std::string, Bucket> m_buckets;
};

} // namespace qv::collector
