/*
 * Keeps one bucket per key and refills it on demand from the time since its last use, so no timer
 * is needed. A new key starts with a full bucket, which is why nothing is lost by dropping a
 * refilled one. One mutex guards the table.
 */
#include "rate_limit.h"

#include <algorithm>

namespace qv::collector {

RateLimiter::RateLimiter(double perMinute, double burst, std::size_t maxKeys)
    : m_perSecond(perMinute / 60.0), m_burst(std::max(1.0, burst)),
      m_maxKeys(std::max<std::size_t>(1, maxKeys)) {}

// Call with m_mutex held.
void RateLimiter::forgetFull(double now) {
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        const double tokens = it->second.tokens + (now - it->second.at) * m_perSecond;
        it = tokens >= m_burst ? m_buckets.erase(it) : std::next(it);
    }
}

bool RateLimiter::take(const std::string& key, double now, double& retryAfter) {
    retryAfter = 0;
    if (!isOn()) {
        return true;
    }
    std::lock_guard lock(m_mutex);
    auto it = m_buckets.find(key);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= m_maxKeys) {
            forgetFull(now);
        }
        if (m_buckets.size() >= m_maxKeys) {
            retryAfter = 60;
            return false;
        }
        it = m_buckets.emplace(key, Bucket{m_burst, now}).first;
    }
    Bucket& b = it->second;
    b.tokens = std::min(m_burst, b.tokens + std::max(0.0, now - b.at) * m_perSecond);
    b.at = now;
    if (b.tokens < 1.0) {
        // The rate is above 0 here, as isOn was checked. At 30 a minute it is 0.5 a second, so a
        // bucket at 0.25 waits 0.75 / 0.5 = 1.5 seconds.
        retryAfter = (1.0 - b.tokens) / m_perSecond;
        return false;
    }
    b.tokens -= 1.0;
    return true;
}

void RateLimiter::giveBack(const std::string& key) {
    if (!isOn()) {
        return;
    }
    std::lock_guard lock(m_mutex);
    auto it = m_buckets.find(key);
    if (it != m_buckets.end()) {
        it->second.tokens = std::min(m_burst, it->second.tokens + 1.0);
    }
}

} // namespace qv::collector
