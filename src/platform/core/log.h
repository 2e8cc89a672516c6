#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class LogLevel { Plain, Warning, Error };

/// One line of the log as a sink receives it.
struct LogLine {
    LogLevel level;
    std::string text;
};

/// Replaceable destination of log lines. The default sink prints plain lines to stdout and
/// warnings and errors to stderr.
using LogSink = std::function<void(const LogLine&)>;

/// Sends a line to the current sink. Game code passes its exact texts; engine code shapes its
/// lines "MODULE: [subject] message".
void log(LogLevel level, std::string_view text);
inline void logInfo(std::string_view text) { log(LogLevel::Plain, text); }
inline void logWarning(std::string_view text) { log(LogLevel::Warning, text); }
inline void logError(std::string_view text) { log(LogLevel::Error, text); }

/// `text` as it can be shown on a terminal: control characters other than newline and tab, DEL
/// among them, written as \xNN, so that a NUL does not cut a line short and an escape sequence
/// from a file or a server does not drive the terminal. The default sink prints through this.
[[nodiscard]] std::string escapeControlCharacters(std::string_view text);

/// At most `limit` bytes of `text` (cut on a UTF-8 character boundary), with "... (N bytes)" after
/// a cut: for values echoed in error lines, which may be as long as the file they came from.
[[nodiscard]] std::string shortenedForLog(std::string_view text, std::size_t limit = 300);

/// Replaces the sink; returns the previous one. An empty sink restores the default.
LogSink setLogSink(LogSink sink);

/// Captures every line for as long as it lives (tests), restoring the previous sink after.
/// Lines still go to the previous sink when `echo` is set.
class LogCapture {
public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] const std::vector<LogLine>& lines() const { return m_lines; }
    /// True when some line of the given level has exactly this text.
    [[nodiscard]] bool has(LogLevel level, std::string_view text) const;
    /// True when some line of any level contains the fragment.
    [[nodiscard]] bool contains(std::string_view fragment) const;
    [[nodiscard]] int count(LogLevel level) const;
    void clear() { m_lines.clear(); }

private:
    std::vector<LogLine> m_lines;
    LogSink m_previous;
    bool m_echo;
};

} // namespace qv
