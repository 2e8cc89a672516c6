#pragma once

#include "platform/core/math.h"

namespace qv {

/// Something drawn with a colour that animation and effects may drive: sprites, UI images and
/// texts. Components that draw implement it; animators and tweens find it on their object.
class Colorable {
public:
    virtual ~Colorable() = default;
    [[nodiscard]] virtual Color color() const = 0;
    virtual void setColor(Color color) = 0;
};

} // namespace qv
