#pragma once

#include "platform/physics/collider2d.h"

namespace qv {

/// A rectangle of `size` (local units) centred on the offset, turned with its object.
class BoxCollider2D : public Collider2D {
public:
    [[nodiscard]] Vec2 size() const { return m_size; }
    void setSize(Vec2 size);
    [[nodiscard]] ColliderGeometry geometry() const override;
    [[nodiscard]] Bounds2D bounds() const override;

    static void reflect(ComponentBuilder<BoxCollider2D>& b);

private:
    Vec2 m_size{1.0f, 1.0f};
};

} // namespace qv
