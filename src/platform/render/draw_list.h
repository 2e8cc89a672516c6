#pragma once

#include "platform/render/camera_view.h"
#include "platform/render/render_types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace qv {

class ParticleEmitter;
class Renderer;

/// Where an item goes in the drawing order and which cameras see it. Items draw by layer, then
/// order inside the layer, then the order they were added.
struct DrawKey {
    int layer = 0;
    int order = 0;
    /// Drawn by a camera whose mask shares a bit with this.
    uint32_t cameraMask = 0xffffffffu;
};

/// One frame's world-space draws, collected in any order and drawn sorted, once per camera.
/// Owns copies of everything but particle emitters, which must outlive the flush.
class DrawList {
public:
    void addSprite(DrawKey key, const SpriteDraw& sprite);
    void addFilledRect(DrawKey key, const Rect& rect, Color color);
    void addFilledCircle(DrawKey key, Vec2 centre, float radius, Color color);
    void addCircle(DrawKey key, Vec2 centre, float radius, float widthPixels, Color color);
    void addPolygon(DrawKey key, std::vector<Vec2> points, Color color);
    void addLine(DrawKey key, Vec2 from, Vec2 to, float widthPixels, Color color);
    void addPolyline(DrawKey key, std::vector<Vec2> points, bool closed, float widthPixels, Color color);
    void addTriangles(DrawKey key, std::vector<Vertex> vertices, std::vector<int> indices = {},
                      TextureHandle texture = {});
    void addParticles(DrawKey key, const ParticleEmitter* emitter, TextureHandle texture = {});
    void addText(DrawKey key, std::string text, const TextStyle& style, const Rect& box,
                 float rotation = 0.0f);
    /// Anything else, drawn in its place in the order.
    void addCustom(DrawKey key, std::function<void(Renderer&)> draw);

    /// Draws the items a camera with `cameraMask` sees, sorted, in the renderer's current space.
    /// The list is kept, so several cameras can draw it.
    void flush(Renderer& renderer, uint32_t cameraMask = 0xffffffffu);
    /// `renderer.beginCamera(view)`, then `flush`.
    void render(Renderer& renderer, const CameraView& view, uint32_t cameraMask = 0xffffffffu);

    void clear();
    [[nodiscard]] size_t size() const { return m_items.size(); }
    [[nodiscard]] bool empty() const { return m_items.empty(); }

private:
    struct RectItem {
        Rect rect;
        Color color;
    };
    struct CircleItem {
        Vec2 centre;
        float radius;
        float width; // 0: filled
        Color color;
    };
    struct PolygonItem {
        std::vector<Vec2> points;
        Color color;
    };
    struct LineItem {
        std::vector<Vec2> points;
        bool closed;
        float width;
        Color color;
    };
    struct TrianglesItem {
        std::vector<Vertex> vertices;
        std::vector<int> indices;
        TextureHandle texture;
    };
    struct ParticlesItem {
        const ParticleEmitter* emitter;
        TextureHandle texture;
    };
    struct TextItem {
        std::string text;
        TextStyle style;
        Rect box;
        float rotation;
    };
    using Payload = std::variant<SpriteDraw, RectItem, CircleItem, PolygonItem, LineItem, TrianglesItem,
                                 ParticlesItem, TextItem, std::function<void(Renderer&)>>;
    struct Item {
        DrawKey key;
        uint32_t sequence;
        Payload payload;
    };

    void add(DrawKey key, Payload payload);
    void sort();

    std::vector<Item> m_items;
    std::vector<uint32_t> m_order;
    bool m_sorted = true;
};

} // namespace qv
