#pragma once

#include "platform/data/component_builder.h"
#include "platform/render/draw_list.h"
#include "platform/scene/component.h"

#include <cstdint>
#include <vector>

namespace qv {

class Engine;
class Renderer;

/// What a drawable gets when the render service collects a frame.
struct DrawContext {
    Renderer& renderer;
    /// Changes whenever the renderer is a different one (a new render service), so that texture
    /// handles cached by a component are known to be stale.
    uint64_t rendererSerial = 0;
};

/// Base of the components the render service draws through the cameras: sprites, shapes, lines,
/// particles. While active and enabled it is listed with the service; each frame the service asks
/// it for its draws (`collect`) with a key made of its sorting layer and order and its object's
/// layer (which cameras see it through their culling masks). Draws with equal keys keep the
/// order the components were created in.
///
/// Subclasses that override `onEnable`/`onDisable` must call these.
class Drawable : public Component {
public:
    Drawable();
    ~Drawable() override;
    Drawable(const Drawable&) = delete;
    Drawable& operator=(const Drawable&) = delete;

    /// Coarse drawing order: lower layers draw first (further back).
    [[nodiscard]] int sortingLayer() const { return m_sortingLayer; }
    void setSortingLayer(int layer) { m_sortingLayer = layer; }
    /// Drawing order inside the sorting layer: lower first.
    [[nodiscard]] int sortingOrder() const { return m_sortingOrder; }
    void setSortingOrder(int order) { m_sortingOrder = order; }
    /// Creation order of drawables, the last tie-breaker of the drawing order.
    [[nodiscard]] uint64_t creationSequence() const { return m_sequence; }

    /// The key this component's draws go under this frame.
    [[nodiscard]] DrawKey drawKey() const;
    /// Adds this frame's world-space draws to `list` under `key`. Called once per frame by the
    /// render service, after every update, for active and enabled drawables only.
    virtual void collect(DrawList& list, DrawKey key, DrawContext& context) = 0;

    void onEnable() override;
    void onDisable() override;

    /// Drawables active and enabled right now, in every engine, in creation order.
    [[nodiscard]] static const std::vector<Drawable*>& enabledDrawables();

protected:
    /// Authored fields every drawable shares: "sortingLayer", "sortingOrder".
    template <class T> static void reflectSorting(ComponentBuilder<T>& b) {
        b.field("sortingLayer", static_cast<int T::*>(&Drawable::m_sortingLayer))
            .field("sortingOrder", static_cast<int T::*>(&Drawable::m_sortingOrder));
    }

    int m_sortingLayer = 0;
    int m_sortingOrder = 0;

private:
    uint64_t m_sequence;
    bool m_listed = false;
};

} // namespace qv
