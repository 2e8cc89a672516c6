/*
 * Fills a TextStyle from a text component's fields and hands it to the renderer, keeping the
 * metrics of the latest draw. style() leaves the sizes in canvas units; draw() converts its own
 * copy to pixels, so the authored sizes stay the same at every canvas scale.
 */
#include "platform/ui/text.h"

#include "platform/render/renderer.h"

namespace qv::ui {

Text::Text() : Graphic(false) { m_color = Color{0.2f, 0.2f, 0.2f, 1.0f}; }

TextStyle Text::style() const {
    TextStyle s;
    s.size = m_fontSize;
    s.color = drawColor();
    s.hAlign = m_hAlign;
    s.vAlign = m_vAlign;
    s.wrap = m_wrap;
    s.bestFit = m_bestFit;
    s.minSize = m_minSize;
    s.maxSize = m_maxSize;
    s.bold = m_bold;
    s.richText = m_richText;
    s.lineSpacing = m_lineSpacing;
    return s;
}

void Text::draw(const UIDrawContext& context) {
    if (m_text.empty()) {
        // Without this reset, lastMetrics() would go on describing the text shown before it was
        // emptied.
        m_lastMetrics = TextMetrics{};
        return;
    }
    // Font sizes follow the vertical scale: a text squashed sideways keeps its height.
    const float k = context.unitScale().y;
    TextStyle s = style();
    // The best-fit limits must scale with the font size: at a vertical scale of 0.5, size 36
    // becomes 18 and the range 10 to 40 becomes 5 to 20.
    s.size *= k;
    s.minSize *= k;
    s.maxSize *= k;
    m_lastMetrics = context.renderer.drawText(m_text, s, context.pixelRect());
}

void Text::reflect(ComponentBuilder<Text>& b) {
    reflectGraphic(b);
    b.field("text", &Text::m_text)
        .field("fontSize", &Text::m_fontSize)
        .field("hAlign", &Text::m_hAlign)
        .field("vAlign", &Text::m_vAlign)
        .field("wrap", &Text::m_wrap)
        .field("bestFit", &Text::m_bestFit)
        .field("minSize", &Text::m_minSize)
        .field("maxSize", &Text::m_maxSize)
        .field("richText", &Text::m_richText)
        .field("bold", &Text::m_bold)
        .field("lineSpacing", &Text::m_lineSpacing);
    b.op("SetText", &Text::setText);
}

QV_REGISTER_COMPONENT(Text);

} // namespace qv::ui
