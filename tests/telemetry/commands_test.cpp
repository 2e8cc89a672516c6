// `quarvel telemetry status` and `quarvel telemetry export --csv FILE`, on an outbox file.

#include "telemetry_test_support.h"

#include "platform/core/log.h"
#include "platform/outbox/outbox_salvage.h"
#include "telemetry/telemetry_commands.h"
#include "telemetry/telemetry_uploader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qv::telemetry {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string csvLine(const Dataquarvel& record) {
    std::string line;
    for (const std::string& text : test::wireTexts(record)) {
        line += (line.empty() ? "" : ",") + text;
    }
    return line + "\r\n";
}

TEST(TelemetryCommands, StatusAndExportReadTheOutbox) {
    TempDir dir;
    Dataquarvel first;
    first.random_id = 11111;
    first.drag_average = 10.0f / 3.0f;
    Dataquarvel second = first;
    second.current_round = 2;
    {
        auto store = OutboxStore::openInDataDir(dir.path());
        ASSERT_TRUE(store.ok());
        ASSERT_TRUE(store->enqueue("a", encodeRoundPayload(toForm(first)), 1.7e9, 1.7e9).ok());
        ASSERT_TRUE(store->enqueue("b", encodeRoundPayload(toForm(second)), 1.7e9 + 1, 1.7e9 + 5).ok());
        const int64_t refused = store->enqueue("c", encodeRoundPayload(toForm(first)), 1.7e9, 1.7e9).value();
        ASSERT_TRUE(
            store->reject(refused, 400, "HTTP 400: field 34 (drag_average): \"NaN\"\nmore", 1.7e9 + 9).ok());
        // A hostile server's answer with terminal escapes: shown, never obeyed.
        const int64_t hostile = store->enqueue("d", encodeRoundPayload(toForm(first)), 1.7e9, 1.7e9).value();
        ASSERT_TRUE(store->reject(hostile, 403, "\x1b]0;owned\x07\x1b[2Jbye", 1.7e9 + 10).ok());
    }
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runTelemetryStatus(dir.path(), out, err), 0) << err.str();
    const std::string status = out.str();
    EXPECT_NE(status.find("queued: 2 (oldest queued 2023-11-14 22:13:20 UTC"), std::string::npos) << status;
    EXPECT_NE(
        status.find("rejected: 2\n  record 3: status 400 at 2023-11-14 22:13:29 UTC: HTTP 400: field 34"),
        std::string::npos)
        << status;
    EXPECT_NE(status.find("status 403 at 2023-11-14 22:13:30 UTC: \\x1B]0;owned\\x07\\x1B[2Jbye\n"),
              std::string::npos)
        << status;
    EXPECT_EQ(status.find('\x1b'), std::string::npos);

    const fs::path csv = dir.path() / "queued.csv";
    out.str("");
    ASSERT_EQ(runTelemetryExportCsv(dir.path(), csv, out, err), 0) << err.str();
    const std::string text = readFile(csv);
    EXPECT_EQ(text.substr(0, text.find("\r\n")).substr(0, 30), "random_id,key_id_1,key_id_2,ke");
    EXPECT_EQ(text.substr(text.find("\r\n") + 2), csvLine(first) + csvLine(second));
    EXPECT_NE(out.str().find("wrote 2 queued records"), std::string::npos);

    // The records the endpoint refused (the round and the hostile answer's) are exported on their
    // own, with the same header.
    const fs::path refusedCsv = dir.path() / "rejected.csv";
    out.str("");
    ASSERT_EQ(runTelemetryExportCsv(dir.path(), refusedCsv, out, err, true), 0) << err.str();
    const std::string refusedText = readFile(refusedCsv);
    EXPECT_EQ(refusedText.substr(0, refusedText.find("\r\n")), text.substr(0, text.find("\r\n")));
    EXPECT_EQ(refusedText.substr(refusedText.find("\r\n") + 2), csvLine(first) + csvLine(first));
    EXPECT_NE(out.str().find("wrote 2 rejected records"), std::string::npos) << out.str();
}

TEST(TelemetryCommands, ForeignRowsAndMissingOutboxes) {
    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    // No outbox yet: zero records, and nothing is made.
    ASSERT_EQ(runTelemetryStatus(dir.path(), out, err), 0);
    EXPECT_NE(out.str().find("(not made yet)\nqueued: 0\nrejected: 0"), std::string::npos) << out.str();
    EXPECT_FALSE(fs::exists(dir.path() / kOutboxFileName));

    {
        auto store = OutboxStore::openInDataDir(dir.path());
        ASSERT_TRUE(store->enqueue("a", encodeRoundPayload(toForm(Dataquarvel{})), 0, 0).ok());
        ASSERT_TRUE(store->enqueue("b", "[[\"x\",\"1\"]]", 0, 0).ok());
    }
    const fs::path csv = dir.path() / "queued.csv";
    EXPECT_EQ(runTelemetryExportCsv(dir.path(), csv, out, err), 1);
    EXPECT_NE(err.str().find("queued records 2 are not rounds of the 43 fields"), std::string::npos)
        << err.str();
    const std::string text = readFile(csv);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << "the good record is still written";
    // A target that cannot be written leaves nothing behind.
    err.str("");
    EXPECT_EQ(runTelemetryExportCsv(dir.path(), dir.path() / "missing" / "x.csv", out, err), 1);
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

// A damaged outbox: `status` looks and changes nothing; the game's next open moves it aside and
// takes over every record SQLite can still read; `status` then reports the file kept aside.
TEST(TelemetryCommands, ADamagedOutboxIsReportedThenSalvaged) {
    TempDir dir;
    const fs::path file = dir.path() / kOutboxFileName;
    constexpr int kRecords = 60;
    {
        auto store = OutboxStore::open(file);
        ASSERT_TRUE(store.ok() && store->isPersistent());
        for (int i = 0; i < kRecords; ++i) {
            // About a page each, so that damage to one page loses few records.
            const std::string payload =
                "[[\"n\",\"" + std::to_string(i) + "\"],[\"pad\",\"" + std::string(1500, 'p') + "\"]]";
            ASSERT_TRUE(store->enqueue("key-" + std::to_string(i), payload, i, i).ok());
        }
    }
    // Garbage over one page near the end: the last leaves of the table live there.
    const auto size = fs::file_size(file);
    {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(static_cast<std::streamoff>(size - 3 * 4096));
        const std::string garbage(4096, '\xA5');
        bytes.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const std::string damaged = readFile(file);

    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runTelemetryStatus(dir.path(), out, err), 1);
    EXPECT_NE(err.str().find("is damaged: check:"), std::string::npos) << err.str();
    EXPECT_NE(out.str().find("queued and 0 rejected records readable"), std::string::npos) << out.str();
    EXPECT_EQ(readFile(file), damaged) << "a read command changed the outbox";
    EXPECT_TRUE(filesMovedAside(file).empty());
    std::ostringstream exportErr;
    EXPECT_EQ(runTelemetryExportCsv(dir.path(), dir.path() / "q.csv", out, exportErr), 1);
    EXPECT_EQ(readFile(file), damaged);

    LogCapture log;
    std::size_t salvaged = 0;
    {
        auto store = OutboxStore::open(file);
        ASSERT_TRUE(store.ok() && store->isPersistent());
        auto records = store->queued();
        ASSERT_TRUE(records.ok());
        salvaged = records->size();
        EXPECT_GT(salvaged, kRecords / 2u);
        EXPECT_LT(salvaged, std::size_t{kRecords});
        for (const OutboxRecord& r : records.value()) {
            EXPECT_EQ(r.key, "key-" + std::to_string(r.id - 1)) << "ids and keys are kept";
        }
        EXPECT_EQ(store->integrityCheck().value(), "ok");
    }
    EXPECT_TRUE(log.contains(std::to_string(salvaged) + " records salvaged from it into a fresh outbox"));
    ASSERT_EQ(filesMovedAside(file).size(), 1u);

    out.str("");
    EXPECT_EQ(runTelemetryStatus(dir.path(), out, err), 0);
    EXPECT_NE(out.str().find("queued: " + std::to_string(salvaged)), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("moved aside: " + filesMovedAside(file).front().string() + ": " +
                             std::to_string(salvaged) + " queued and 0 rejected records readable"),
              std::string::npos)
        << out.str();
}

} // namespace
} // namespace qv::telemetry
