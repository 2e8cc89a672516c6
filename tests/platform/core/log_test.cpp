/*
 * Exercises the process-wide log sink: a scoped capture that takes it over and gives it back,
 * delivery from several threads at once, and the text the default sink prints. The first two tests
 * replace the sink and read what arrives. The last leaves the sink in place and points stderr at a
 * file, so it needs the default sink to be installed when it runs.
 */
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv {
namespace {

TEST(Log, CaptureSeesLevelsAndRestoresPreviousSink) {
    std::vector<LogLine> outer;
    LogSink previous = setLogSink([&](const LogLine& l) { outer.push_back(l); });
    {
        // The inner scope matters: its end destroys the capture, which puts the outer lambda back
        // before "after" is logged.
        LogCapture capture;
        logInfo("plain");
        logWarning("Sound: x not found!!!!");
        logError("broken");
        EXPECT_TRUE(capture.has(LogLevel::Warning, "Sound: x not found!!!!"));
        EXPECT_FALSE(capture.has(LogLevel::Plain, "Sound: x not found!!!!"));
        EXPECT_EQ(capture.count(LogLevel::Error), 1);
    }
    EXPECT_TRUE(outer.empty());
    logInfo("after");
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0].text, "after");
    // The installed lambda refers to the local vector, so it must be gone before the test returns.
    setLogSink(std::move(previous));
}

// Workers log too (the stores opening at start, WAL checkpoints): lines from several threads at
// once all reach the sink, whole and one at a time.
TEST(Log, LinesFromSeveralThreadsAllArriveWhole) {
    constexpr int kThreads = 4;
    constexpr int kLines = 2000;
    LogCapture capture;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                logWarning("worker " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    // A set drops repeats, so 4 * 2000 = 8000 entries mean that no text arrived twice or was
    // mangled into another.
    std::set<std::string> seen;
    for (const LogLine& line : capture.lines()) {
        seen.insert(line.text);
    }
    EXPECT_EQ(capture.lines().size(), static_cast<size_t>(kThreads * kLines));
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
    EXPECT_TRUE(seen.count("worker 3 line 1999"));
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A NUL used to end the printed line early, and an escape sequence reached the terminal as is.
TEST(Log, TheDefaultSinkWritesControlCharactersOut) {
    const std::string path = testing::TempDir() + "quarvel_log_sink.txt";
    std::fflush(stderr);
    const int saved = dup(fileno(stderr));
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    dup2(fileno(file), fileno(stderr));
    const char raw[] = "SCENE: [a\0b] \x1b[2J\r\x7f end";
    // The explicit length keeps the NUL in the middle and leaves out the terminator.
    logWarning(std::string(raw, sizeof raw - 1));
    // Text still buffered here would go to the real stderr after the switch back.
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    std::fclose(file);
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "warning: SCENE: [a\\x00b] \\x1B[2J\\x0D\\x7F end");
    std::remove(path.c_str());
    EXPECT_EQ(escapeControlCharacters("tab\tand\nnewline"), "tab\tand\nnewline");
    EXPECT_EQ(shortenedForLog(std::string(1000, 'x'), 10), "xxxxxxxxxx... (1000 bytes)");
    // Each character takes two bytes, so a limit of 3 would split the second; the cut falls back
    // to 2.
    EXPECT_EQ(shortenedForLog("\xc3\xa9\xc3\xa9", 3), "\xc3\xa9... (4 bytes)");
}

} // namespace
} // namespace qv
