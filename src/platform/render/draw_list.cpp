/*
 * Records world-space draws as variant items and replays them through a Renderer in sorted order.
 * The add functions wrap their arguments in an item and mark the order stale. A flush rebuilds the
 * order if needed, skips items the camera's mask does not match, and sends the rest to the
 * renderer call for their payload type. Only a list of indices is sorted, so several cameras can
 * replay one list for the price of one sort, until it is cleared.
 */
#include "platform/render/draw_list.h"

#include "platform/render/particles.h"
#include "platform/render/renderer.h"

#include <algorithm>
#include <utility>

namespace qv {
namespace {

// Merges several lambdas into one callable, so that std::visit picks the one matching the
// payload's type. A payload type without a matching lambda fails to compile.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

void DrawList::add(DrawKey key, Payload payload) {
    // The sequence equals the item's index, which stays true because items are only appended or
    // cleared all together.
    m_items.push_back(Item{key, static_cast<uint32_t>(m_items.size()), std::move(payload)});
    m_sorted = false;
}

void DrawList::addSprite(DrawKey key, const SpriteDraw& sprite) { add(key, sprite); }

void DrawList::addFilledRect(DrawKey key, const Rect& rect, Color color) { add(key, RectItem{rect, color}); }

void DrawList::addFilledCircle(DrawKey key, Vec2 centre, float radius, Color color) {
    // Width 0 marks the circle as filled; flush tests for it.
    add(key, CircleItem{centre, radius, 0.0f, color});
}

void DrawList::addCircle(DrawKey key, Vec2 centre, float radius, float widthPixels, Color color) {
    // An outline is held to at least 1 pixel, since a width of 0 would be drawn as a filled
    // circle: 0.25 becomes 1.
    add(key, CircleItem{centre, radius, std::max(widthPixels, 1.0f), color});
}

void DrawList::addPolygon(DrawKey key, std::vector<Vec2> points, Color color) {
    add(key, PolygonItem{std::move(points), color});
}

void DrawList::addLine(DrawKey key, Vec2 from, Vec2 to, float widthPixels, Color color) {
    add(key, LineItem{{from, to}, false, widthPixels, color});
}

void DrawList::addPolyline(DrawKey key, std::vector<Vec2> points, bool closed, float widthPixels,
                           Color color) {
    add(key, LineItem{std::move(points), closed, widthPixels, color});
}

void DrawList::addTriangles(DrawKey key, std::vector<Vertex> vertices, std::vector<int> indices,
                            TextureHandle texture) {
    add(key, TrianglesItem{std::move(vertices), std::move(indices), texture});
}

void DrawList::addParticles(DrawKey key, const ParticleEmitter* emitter, TextureHandle texture) {
    // Dropped here because flush dereferences the emitter without a check.
    if (emitter != nullptr) {
        add(key, ParticlesItem{emitter, texture});
    }
}

void DrawList::addText(DrawKey key, std::string text, const TextStyle& style, const Rect& box,
                       float rotation) {
    add(key, TextItem{std::move(text), style, box, rotation});
}

void DrawList::addCustom(DrawKey key, std::function<void(Renderer&)> draw) {
    // Calling an empty std::function throws, so it never enters the list.
    if (draw) {
        add(key, std::move(draw));
    }
}

void DrawList::sort() {
    if (m_sorted && m_order.size() == m_items.size()) {
        return;
    }
    // Indices are sorted instead of items, which spares moving payloads that hold vectors and
    // strings.
    m_order.resize(m_items.size());
    for (uint32_t i = 0; i < m_order.size(); ++i) {
        m_order[i] = i;
    }
    // The insertion sequence breaks ties, so equal keys keep the order they were added in.
    std::sort(m_order.begin(), m_order.end(), [this](uint32_t a, uint32_t b) {
        const Item& x = m_items[a];
        const Item& y = m_items[b];
        // Keys (layer 0, order 5), (1, -3) and (0, 2) draw as third, first, second: order counts
        // only within a layer.
        if (x.key.layer != y.key.layer) {
            return x.key.layer < y.key.layer;
        }
        if (x.key.order != y.key.order) {
            return x.key.order < y.key.order;
        }
        return x.sequence < y.sequence;
    });
    m_sorted = true;
}

void DrawList::flush(Renderer& renderer, uint32_t cameraMask) {
    sort();
    // A custom draw must not add to or clear this list, because the loop holds references into
    // both vectors.
    for (uint32_t index : m_order) {
        const Item& item = m_items[index];
        // Item mask 4 against camera mask 3 shares no bit and is skipped; an item mask of 0 is
        // never drawn.
        if ((item.key.cameraMask & cameraMask) == 0) {
            continue;
        }
        std::visit(
            Overloaded{
                [&](const SpriteDraw& s) { renderer.drawSprite(s); },
                [&](const RectItem& r) { renderer.fillRect(r.rect, r.color); },
                [&](const CircleItem& c) {
                    if (c.width > 0.0f) {
                        renderer.drawCircle(c.centre, c.radius, c.width, c.color);
                    } else {
                        renderer.fillCircle(c.centre, c.radius, c.color);
                    }
                },
                [&](const PolygonItem& p) { renderer.fillPolygon(p.points, p.color); },
                [&](const LineItem& l) { renderer.drawPolyline(l.points, l.closed, l.width, l.color); },
                [&](const TrianglesItem& t) { renderer.drawTriangles(t.vertices, t.indices, t.texture); },
                [&](const ParticlesItem& p) { renderer.drawParticles(*p.emitter, p.texture); },
                [&](const TextItem& t) { renderer.drawText(t.text, t.style, t.box, t.rotation); },
                [&](const std::function<void(Renderer&)>& f) { f(renderer); },
            },
            item.payload);
    }
}

void DrawList::render(Renderer& renderer, const CameraView& view, uint32_t cameraMask) {
    // Comes first because flush draws in whatever space is current.
    renderer.beginCamera(view);
    flush(renderer, cameraMask);
}

void DrawList::clear() {
    m_items.clear();
    m_order.clear();
    m_sorted = true;
}

} // namespace qv
