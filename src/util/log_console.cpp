#include "util/log_console.h"

#include "platform/render/render_service.h"
#include "platform/render/renderer.h"
#include "platform/scene/engine.h"

#include <algorithm>
#include <string>

namespace qv {

QV_REGISTER_COMPONENT(LogConsole);

/// The console's share of the log chain. Outlives the console when something installed after it
/// still passes lines through it.
struct LogConsole::Tap {
    std::deque<LogLine> lines;
    bool listening = true;
    LogSink next;
};

namespace {

struct ConsoleSink {
    std::shared_ptr<LogConsole::Tap> tap;
    void operator()(const LogLine& line) const {
        if (tap->listening) {
            tap->lines.push_back(line);
            if (tap->lines.size() > LogConsole::kHistory) {
                tap->lines.pop_front();
            }
        }
        if (tap->next) {
            tap->next(line);
        }
    }
};

Color lineColour(LogLevel level) {
    switch (level) {
    case LogLevel::Warning:
        return Color{1.0f, 0.85f, 0.3f, 1.0f};
    case LogLevel::Error:
        return Color{1.0f, 0.45f, 0.4f, 1.0f};
    case LogLevel::Plain:
        break;
    }
    return Color{0.85f, 0.85f, 0.85f, 1.0f};
}

} // namespace

LogConsole::LogConsole() : m_tap(std::make_shared<Tap>()) {}

LogConsole::~LogConsole() { stopListening(); }

const std::deque<LogLine>& LogConsole::lines() const { return m_tap->lines; }

void LogConsole::reflect(ComponentBuilder<LogConsole>& b) {
    b.field("show", &LogConsole::show).field("maxLines", &LogConsole::maxLines);
}

void LogConsole::onCreate() {
    m_tap->listening = true;
    m_tap->next = setLogSink(ConsoleSink{m_tap});
}

void LogConsole::onDestroy() { stopListening(); }

void LogConsole::stopListening() {
    if (!m_tap->listening) {
        return;
    }
    m_tap->listening = false;
    if (!m_tap->next) {
        return; // never created, so never in the chain
    }
    LogSink front = setLogSink({});
    const auto* ours = front.target<ConsoleSink>();
    if (ours && ours->tap == m_tap) {
        setLogSink(std::move(m_tap->next));
    } else {
        setLogSink(std::move(front));
    }
}

void LogConsole::onEnable() {
    RenderService* service = RenderService::find(engine());
    if (!service) {
        return; // nothing to draw on; the lines are still heard
    }
    Ref<LogConsole> self = ref<LogConsole>();
    m_overlayService = service;
    m_overlaySerial = service->serial();
    m_overlayId = service->addOverlay(
        [self](Renderer& renderer) {
            if (const LogConsole* console = self.get()) {
                console->draw(renderer);
            }
        },
        kOverlayOrder);
}

void LogConsole::onDisable() {
    // The service may have been replaced since (tests open several); only the one that holds the
    // overlay is asked to drop it.
    if (m_overlayId != 0 && m_overlayService == RenderService::find(engine()) && m_overlayService &&
        m_overlayService->serial() == m_overlaySerial) {
        m_overlayService->removeOverlay(m_overlayId);
    }
    m_overlayService = nullptr;
    m_overlayId = 0;
}

void LogConsole::draw(Renderer& renderer) const {
    if (!show) {
        return;
    }
    const PixelSize screen = renderer.pixelSize();
    const float w = static_cast<float>(screen.w);
    const float h = static_cast<float>(screen.h);
    const Rect panel{0.0f, h * 0.6f, w, h * 0.4f};
    renderer.fillRect(panel, Color{0.05f, 0.05f, 0.08f, 0.8f});

    const int shown = std::max(1, maxLines);
    const float margin = std::max(4.0f, h * 0.01f);
    // Rows share the panel, but a short console keeps a console's small type and spacing.
    const float rowHeight =
        std::min((panel.h - 2.0f * margin) / static_cast<float>(shown), std::max(10.0f, h / 34.0f));
    TextStyle style;
    style.size = std::max(8.0f, rowHeight * 0.75f);
    style.wrap = false;
    style.richText = false; // log lines are shown as they are, tags and all
    style.vAlign = VAlign::Middle;

    // The newest line sits on the bottom row, older ones above it.
    const auto& all = m_tap->lines;
    const size_t count = std::min(all.size(), static_cast<size_t>(shown));
    float y = panel.y + panel.h - margin - rowHeight * static_cast<float>(count);
    for (size_t i = all.size() - count; i < all.size(); ++i) {
        style.color = lineColour(all[i].level);
        renderer.drawText(all[i].text, style, Rect{margin, y, w - 2.0f * margin, rowHeight});
        y += rowHeight;
    }
}

} // namespace qv
