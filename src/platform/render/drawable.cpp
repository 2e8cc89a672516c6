#include "platform/render/drawable.h"

#include "platform/scene/game_object.h"

#include <algorithm>

namespace qv {
namespace {

// Main thread only, like every component. Kept sorted by creation sequence so that the frame's
// drawing order does not depend on when a component was last switched on.
std::vector<Drawable*>& listedDrawables() {
    static std::vector<Drawable*> drawables;
    return drawables;
}

uint64_t nextDrawableSequence() {
    static uint64_t sequence = 0;
    return ++sequence;
}

} // namespace

Drawable::Drawable() : m_sequence(nextDrawableSequence()) {}

Drawable::~Drawable() {
    if (m_listed) {
        std::erase(listedDrawables(), this);
    }
}

DrawKey Drawable::drawKey() const {
    const int layer = std::clamp(gameObject().layer(), 0, 31);
    return DrawKey{m_sortingLayer, m_sortingOrder, 1u << static_cast<uint32_t>(layer)};
}

void Drawable::onEnable() {
    if (m_listed) {
        return;
    }
    auto& all = listedDrawables();
    auto at = std::lower_bound(all.begin(), all.end(), m_sequence,
                               [](const Drawable* d, uint64_t seq) { return d->m_sequence < seq; });
    all.insert(at, this);
    m_listed = true;
}

void Drawable::onDisable() {
    if (!m_listed) {
        return;
    }
    std::erase(listedDrawables(), this);
    m_listed = false;
}

const std::vector<Drawable*>& Drawable::enabledDrawables() { return listedDrawables(); }

} // namespace qv
