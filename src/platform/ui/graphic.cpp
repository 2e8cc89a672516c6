/*
 * Combines colour and tint; a tint channel of 1 changes nothing.
 */
#include "platform/ui/graphic.h"

namespace qv::ui {

Color Graphic::drawColor() const {
    return Color{m_color.r * m_tint.r, m_color.g * m_tint.g, m_color.b * m_tint.b, m_color.a * m_tint.a};
}

} // namespace qv::ui
