#pragma once

#include "platform/render/render_types.h"
#include "platform/ui/graphic.h"

#include <string>

namespace qv::ui {

/// A UI text in its object's rectangle: DejaVu Sans (bold on request) through the renderer's text
/// setting, with alignment, wrapping at the rectangle's width, best fit, and the rich tags
/// <color=#RRGGBB>..</color> and <b>..</b>. Sizes are canvas units (so text scales with the canvas
/// like everything else).
///
/// Authored fields: "text", "fontSize" (36), "color" (dark grey), "hAlign" (enum: 0 left, 1 centre,
/// 2 right), "vAlign" (0 top, 1 middle, 2 bottom), "wrap" (true), "bestFit" (false), "minSize" (10),
/// "maxSize" (40: with best fit, the largest size that fits between these is used), "richText"
/// (true), "bold" (false), "lineSpacing" (1), "raycastTarget" (false: a label does not catch the
/// pointer unless asked).
///
/// Operations for data: "SetText" (string).
class Text : public Graphic {
public:
    Text();

    [[nodiscard]] const std::string& text() const { return m_text; }
    void setText(std::string text) { m_text = std::move(text); }
    [[nodiscard]] float fontSize() const { return m_fontSize; }
    void setFontSize(float size) { m_fontSize = size; }
    [[nodiscard]] HAlign hAlign() const { return m_hAlign; }
    void setHAlign(HAlign align) { m_hAlign = align; }
    [[nodiscard]] VAlign vAlign() const { return m_vAlign; }
    void setVAlign(VAlign align) { m_vAlign = align; }
    [[nodiscard]] bool wrap() const { return m_wrap; }
    void setWrap(bool wrap) { m_wrap = wrap; }
    [[nodiscard]] bool bestFit() const { return m_bestFit; }
    void setBestFit(bool fit) { m_bestFit = fit; }
    [[nodiscard]] float minSize() const { return m_minSize; }
    void setMinSize(float size) { m_minSize = size; }
    /// The best-fit ceiling.
    [[nodiscard]] float maxSize() const { return m_maxSize; }
    void setMaxSize(float size) { m_maxSize = size; }
    [[nodiscard]] bool richText() const { return m_richText; }
    void setRichText(bool rich) { m_richText = rich; }
    [[nodiscard]] bool bold() const { return m_bold; }
    void setBold(bool bold) { m_bold = bold; }
    [[nodiscard]] float lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(float spacing) { m_lineSpacing = spacing; }

    /// The style in canvas units (sizes as authored).
    [[nodiscard]] TextStyle style() const;
    /// What the last draw set: pixel sizes, line count, the font size best fit chose (pixels). Zero
    /// before the first draw.
    [[nodiscard]] const TextMetrics& lastMetrics() const { return m_lastMetrics; }

    void draw(const UIDrawContext& context) override;

    static void reflect(ComponentBuilder<Text>& b);

private:
    std::string m_text;
    float m_fontSize = 36.0f;
    HAlign m_hAlign = HAlign::Left;
    VAlign m_vAlign = VAlign::Top;
    bool m_wrap = true;
    bool m_bestFit = false;
    float m_minSize = 10.0f;
    float m_maxSize = 40.0f;
    bool m_richText = true;
    bool m_bold = false;
    float m_lineSpacing = 1.0f;
    TextMetrics m_lastMetrics;
};

} // namespace qv::ui
