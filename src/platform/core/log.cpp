/*
 * Passes log lines to one replaceable sink, which prints to the standard streams by default. log()
 * and setLogSink() share a mutex, held while the sink runs, so a slow sink delays other logging
 * threads. LogCapture swaps itself in as the sink and puts the former one back when it ends.
 */
#include "platform/core/log.h"

#include <cstdio>
#include <mutex>

namespace qv {
namespace {

void defaultSink(const LogLine& line) {
    const std::string text = escapeControlCharacters(line.text);
    switch (line.level) {
    case LogLevel::Plain:
        std::fprintf(stdout, "%s\n", text.c_str());
        // Stdout may be buffered when it is not a terminal; flushing makes the line appear at
        // once.
        std::fflush(stdout);
        break;
    case LogLevel::Warning:
        std::fprintf(stderr, "warning: %s\n", text.c_str());
        break;
    case LogLevel::Error:
        std::fprintf(stderr, "error: %s\n", text.c_str());
        break;
    }
}

LogSink& currentSink() {
    // Built on first use, so logging also works during static initialisation of other files.
    static LogSink sink = defaultSink;
    return sink;
}

// Lines may come from workers (the stores opening at start, WAL checkpoints): one at a time, and
// never while the sink is being replaced. Recursive, for a sink that logs.
std::recursive_mutex& sinkMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace

std::string escapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; unsigned, they leave UTF-8 intact.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string shortenedForLog(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return std::string(text);
    }
    std::size_t end = limit;
    // Tests the first byte to be dropped. With limit 300 and a two-byte character at 299 and 300,
    // byte 300 is a continuation byte, so the cut moves back to 299 and the character goes whole.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(text.substr(0, end)) + "... (" + std::to_string(text.size()) + " bytes)";
}

void log(LogLevel level, std::string_view text) {
    LogLine line{level, std::string(text)};
    const std::lock_guard<std::recursive_mutex> lock(sinkMutex());
    currentSink()(line);
}

LogSink setLogSink(LogSink sink) {
    const std::lock_guard<std::recursive_mutex> lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = sink ? std::move(sink) : LogSink(defaultSink);
    return previous;
}

LogCapture::LogCapture(bool echo) : m_echo(echo) {
    // The lambda holds this, so nested captures must end in reverse order of creation, or a
    // restored sink would point to a destroyed capture.
    m_previous = setLogSink([this](const LogLine& line) {
        m_lines.push_back(line);
        if (m_echo && m_previous) {
            m_previous(line);
        }
    });
}

LogCapture::~LogCapture() { setLogSink(std::move(m_previous)); }

bool LogCapture::has(LogLevel level, std::string_view text) const {
    for (const auto& line : m_lines) {
        if (line.level == level && line.text == text) {
            return true;
        }
    }
    return false;
}

bool LogCapture::contains(std::string_view fragment) const {
    for (const auto& line : m_lines) {
        if (line.text.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

int LogCapture::count(LogLevel level) const {
    int n = 0;
    for (const auto& line : m_lines) {
        n += line.level == level ? 1 : 0;
    }
    return n;
}

} // namespace qv
