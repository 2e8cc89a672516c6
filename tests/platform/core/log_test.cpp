#include "platform/core/log.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Log, CaptureSeesLevelsAndRestoresPreviousSink) {
    std::vector<LogLine> outer;
    LogSink previous = setLogSink([&](const LogLine& l) { outer.push_back(l); });
    {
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
    setLogSink(std::move(previous));
}

} // namespace
} // namespace qv
