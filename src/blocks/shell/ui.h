#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/singleton.h"

#include <string>

namespace qv::ui {
class Canvas;
class Text;
} // namespace qv::ui

namespace qv::blocks {

/// The developer overlay of the falling-block game: a canvas with two debug texts, its children
/// named "Debug1" and "Debug2", kept across scene loads (one live instance; a later copy destroys
/// its own object). The input controller writes the touches it sees into the second text.
class UI : public SingletonComponent<UI> {
public:
    static void reflect(ComponentBuilder<UI>& b);

    /// The live instance, or nullptr.
    [[nodiscard]] static UI* mUI() { return instance(); }

    Ref<ui::Canvas> mCanvas;
    Ref<ui::Text> mTextDebug1;
    Ref<ui::Text> mTextDebug2;

    void onCreate() override;

    /// Sets the first / second debug text (nothing when the overlay has no such text).
    void TextDebug1(std::string value);
    void TextDebug2(std::string value);
};

} // namespace qv::blocks
