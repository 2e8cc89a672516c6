#include "platform/core/log.h"
#include "platform/prefs/prefs_store.h"
#include "platform/prefs/prefs_test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 200;
constexpr uint64_t kKeys = 24;
// Each child numbers its writes from its own block, so a number names one write of the whole run.
constexpr uint64_t kWritesPerChild = 1'000'000;

// Write number `seq` goes to key k<seq % kKeys>; the key's index also fixes its kind.
std::string keyOf(uint64_t seq) { return "k" + std::to_string(seq % kKeys); }
int kindOf(uint64_t seq) { return static_cast<int>(seq % kKeys % 3); }
int intOf(uint64_t seq) { return static_cast<int>(seq); }
// Exact in a float: below 2^24.
float floatOf(uint64_t seq) { return static_cast<float>(seq % kWritesPerChild) + 0.5f; }
std::string stringOf(uint64_t seq) { return "v" + std::to_string(seq); }

Status writeNumbered(PrefsStore& store, uint64_t seq) {
    switch (kindOf(seq)) {
    case 0:
        return store.setInt(keyOf(seq), intOf(seq));
    case 1:
        return store.setFloat(keyOf(seq), floatOf(seq));
    default:
        return store.setString(keyOf(seq), stringOf(seq));
    }
}

// True when the store holds exactly what write `seq` put under its key.
bool holds(const PrefsStore& store, uint64_t seq) {
    switch (kindOf(seq)) {
    case 0:
        return store.hasInt(keyOf(seq)) && store.getInt(keyOf(seq)) == intOf(seq);
    case 1:
        return store.hasFloat(keyOf(seq)) && store.getFloat(keyOf(seq)) == floatOf(seq);
    default:
        return store.hasString(keyOf(seq)) && store.getString(keyOf(seq)) == stringOf(seq);
    }
}

// The child writes numbered values from `first` on and sends each number down the pipe only once
// its set call has returned: a number in the pipe is a write the store promised to keep.
[[noreturn]] void runWriter(const fs::path& dir, uint64_t first, int ackFd) {
    LogCapture quiet;
    Result<PrefsStore> store = PrefsStore::openInDataDir(dir);
    if (!store.ok() || !store->isPersistent()) {
        ::_exit(3);
    }
    for (uint64_t seq = first; seq < first + kWritesPerChild; ++seq) {
        if (!writeNumbered(*store, seq).ok()) {
            ::_exit(4);
        }
        if (::write(ackFd, &seq, sizeof seq) != sizeof seq) {
            ::_exit(5);
        }
    }
    ::_exit(0);
}

bool readAck(int fd, uint64_t& seq) {
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&seq);
    while (got < sizeof seq) {
        const ssize_t n = ::read(fd, bytes + got, sizeof seq - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// A writer is killed at random moments (while opening the store, between writes, in the middle of
// a commit) 200 times; after each kill every acknowledged value must read back from a reopened
// store and the file must pass SQLite's integrity check.
TEST(PrefsKill, AcknowledgedWritesSurviveSigkill) {
    test::TempDir dir;
    const fs::path file = dir.path() / "prefs.sqlite";
    std::mt19937 random(20240611);
    // The last acknowledged write of each key, across all children.
    std::optional<uint64_t> acked[kKeys];
    bool anyAcked = false;

    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const uint64_t first = static_cast<uint64_t>(kill) * kWritesPerChild;
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            runWriter(dir.path(), first, fds[1]);
        }
        ::close(fds[1]);

        // A quarter of the kills land while the child is still opening the store; the rest after a
        // random number of acknowledged writes plus a random delay, often mid-commit.
        uint64_t seq = 0;
        std::optional<uint64_t> lastAck;
        if (random() % 4 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        } else {
            const uint32_t wanted = 1 + random() % 60;
            for (uint32_t i = 0; i < wanted && readAck(fds[0], seq); ++i) {
                lastAck = seq;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with code " << WEXITSTATUS(status);
        // Acknowledgements still in the pipe were sent before the kill: they count too.
        while (readAck(fds[0], seq)) {
            lastAck = seq;
        }
        ::close(fds[0]);

        // Writes before the last acknowledged one were all acknowledged; the one after it may have
        // committed without its acknowledgement getting out.
        if (lastAck) {
            for (uint64_t s = first; s <= *lastAck; ++s) {
                acked[s % kKeys] = s;
            }
            anyAcked = true;
        }
        const uint64_t unacked = lastAck ? *lastAck + 1 : first;

        LogCapture log;
        {
            Result<PrefsStore> store = PrefsStore::openInDataDir(dir.path());
            ASSERT_TRUE(store.ok());
            ASSERT_TRUE(store->isPersistent());
            if (anyAcked) {
                // Only a store killed before its first commit may be found damaged (empty).
                ASSERT_TRUE(log.lines().empty()) << log.lines()[0].text;
            }
            if (holds(*store, unacked)) {
                acked[unacked % kKeys] = unacked;
            }
            for (uint64_t key = 0; key < kKeys; ++key) {
                if (acked[key]) {
                    ASSERT_TRUE(holds(*store, *acked[key])) << "lost acknowledged write " << *acked[key];
                }
            }
        }
        ASSERT_EQ(test::integrityCheck(file), "ok");
    }
    EXPECT_TRUE(anyAcked);
}

} // namespace
} // namespace qv
