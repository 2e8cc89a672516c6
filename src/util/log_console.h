#pragma once

#include "platform/core/log.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <deque>
#include <memory>

namespace qv {

class Renderer;
class RenderService;

/// The developer's log console: the most recent log lines, drawn over everything (UI included) in
/// a dark panel across the bottom 40 % of the screen while `show` is on. Plain lines are light
/// grey, warnings yellow, errors red; the newest line is at the bottom. `DebugCanvas` switches it.
///
/// It listens to the log from its creation to its destruction, whether shown or not, so opening it
/// shows what happened before. It listens by putting itself in front of the current log sink and
/// passing every line on to it; when it goes it takes itself out again if it is still the sink in
/// front (otherwise it stays in the chain as a plain pass-through, so a sink installed after it,
/// such as a test's `LogCapture`, keeps working).
///
/// Authored fields: "show" (false), "maxLines" (14, the lines shown; at least 1).
class LogConsole : public Component {
public:
    /// Above every canvas.
    static constexpr int kOverlayOrder = 1000000;
    /// Lines kept, shown or not.
    static constexpr size_t kHistory = 200;

    LogConsole();
    ~LogConsole() override;

    bool show = false;
    int maxLines = 14;

    /// The lines heard so far, oldest first (at most `kHistory`).
    [[nodiscard]] const std::deque<LogLine>& lines() const;

    /// Draws the panel in screen space when `show` is on (what its overlay does every frame).
    void draw(Renderer& renderer) const;

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    static void reflect(ComponentBuilder<LogConsole>& b);

    struct Tap;

private:
    void stopListening();

    std::shared_ptr<Tap> m_tap;
    RenderService* m_overlayService = nullptr;
    uint64_t m_overlaySerial = 0;
    int m_overlayId = 0;
};

} // namespace qv
