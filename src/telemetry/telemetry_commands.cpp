/*
 * Looks into the outbox from the command line to print a status report or export rounds as CSV.
 * Both commands test for the file first, since a missing outbox is a normal state and not an
 * error. Queued and refused records go through one CSV writer, which decodes each payload with the
 * uploader's decodeRoundPayload and holds it against kRoundFields. Findings go to out, and
 * failures go to err with exit status 1.
 */
#include "telemetry/telemetry_commands.h"

#include "platform/core/log.h"
#include "platform/outbox/outbox_salvage.h"
#include "telemetry/research_endpoint.h"
#include "telemetry/round_record_schema.h"
#include "telemetry/telemetry_uploader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qv::telemetry {
namespace {

namespace fs = std::filesystem;

// The fraction of a second is cut, not rounded: 86399.9 gives 1970-01-01 23:59:59 UTC.
std::string utcText(double secondsSinceEpoch) {
    const auto whole = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    gmtime_r(&whole, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

// Quotes a value only when a comma, quote or line break in it would split the cell or row. Quotes
// inside are doubled as CSV readers expect, so a"b becomes "a""b" while 12.5 stays as it is.
std::string csvCell(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        return value;
    }
    std::string quoted = "\"";
    for (char c : value) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// The server's answer as it may be shown on a terminal: its first line, cut, escape sequences and
// other control characters written out rather than sent to the terminal.
std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find_first_of("\r\n"));
    // The cut counts raw bytes before escaping, so an answer with control characters can print
    // longer than 160 characters and the dots.
    line = line.size() > 160 ? line.substr(0, 160) + "..." : line;
    return escapeControlCharacters(line);
}

// Read commands look and never change: a damaged outbox stays where it is for the game to move
// aside (and salvage) when it next starts.
Result<OutboxStore> openExisting(const fs::path& dataDir) {
    const fs::path file = dataDir / kOutboxFileName;
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        return makeError("no outbox at " + file.string());
    }
    auto store = OutboxStore::openReadOnly(file);
    if (!store) {
        return makeError("the outbox at " + file.string() + " is " + store.error());
    }
    return store;
}

std::string readableCounts(const SalvagedRecords& found) {
    std::string text = std::to_string(found.queued.size()) + " queued and " +
                       std::to_string(found.rejected.size()) + " rejected records readable";
    if (!found.problem.empty()) {
        text += " (reading stopped at: " + found.problem + ")";
    }
    return text;
}

// The files earlier damaged outboxes were moved aside to, and what each still holds.
void printMovedAside(const fs::path& file, std::ostream& out) {
    for (const fs::path& aside : filesMovedAside(file)) {
        out << "moved aside: " << aside.string() << ": " << readableCounts(readSalvageable(aside)) << "\n";
    }
}

// A full disk is what stops rounds being saved; a game still running holds those in memory.
void printDiskSpace(const fs::path& dataDir, std::ostream& out) {
    // 1 MiB. The test below compares bytes, while the printed KiB figure is rounded down.
    constexpr std::uintmax_t kLowSpaceBytes = std::uintmax_t{1} << 20;
    std::error_code ec;
    const fs::space_info space = fs::space(dataDir, ec);
    if (ec) {
        out << "free space: unknown (" << ec.message() << ")\n";
        return;
    }
    out << "free space: " << space.available / 1024 << " KiB";
    if (space.available < kLowSpaceBytes) {
        out << " (too little: new rounds cannot be saved; a running game keeps them in memory and"
               " sends them from there, but loses those it has not sent when it exits)";
    }
    out << "\n";
}

} // namespace

namespace {

/// One exported row: the record's id (named in errors) and its payload.
struct CsvSource {
    int64_t id = 0;
    // Borrowed from the caller's record list, which has to stay alive and unmoved until the CSV is
    // written.
    const std::string* payload = nullptr;
};

// Checks each payload against kRoundFields before writing any of its cells, so a bad record adds
// no partial row. Ids of skipped records are gathered for one error at the end, where `which`
// names the kind of record.
Result<std::size_t> writeRoundsCsv(const std::vector<CsvSource>& records, std::string_view which,
                                   const fs::path& csvFile) {
    fs::path temp = csvFile;
    // Appends to the name, so rounds.csv becomes rounds.csv.part in the same directory and the
    // rename needs no copy across file systems.
    temp += ".part";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
        return makeError("cannot write " + temp.string());
    }
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        out << (i ? "," : "") << kRoundFields[i].wireName;
    }
    out << "\r\n";
    std::size_t rows = 0;
    std::string problems;
    for (const CsvSource& record : records) {
        auto fields = decodeRoundPayload(*record.payload);
        // The size is tested before any index is used, and the loop stops at the first name out of
        // place. The same 43 names in another order do not fit either, as the columns follow
        // kRoundFields.
        bool fits = fields && fields->size() == kRoundFieldCount;
        for (std::size_t i = 0; fits && i < kRoundFieldCount; ++i) {
            fits = (*fields)[i].first == kRoundFields[i].wireName;
        }
        if (!fits) {
            problems += (problems.empty() ? "" : ", ") + std::to_string(record.id);
            continue;
        }
        for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
            out << (i ? "," : "") << csvCell((*fields)[i].second);
        }
        out << "\r\n";
        ++rows;
    }
    // Closing flushes what is still buffered, so the test after it also catches a disk that fills
    // up on the last write.
    out.close();
    std::error_code ec;
    if (!out) {
        fs::remove(temp, ec);
        return makeError("writing " + temp.string() + " failed");
    }
    fs::rename(temp, csvFile, ec);
    if (ec) {
        fs::remove(temp, ec);
        return makeError("cannot move the export into place at " + csvFile.string() + ": " + ec.message());
    }
    // Tested after the rename: the rows that fit are already in csvFile when this error is
    // returned. With records 3 and 7 left out, the message names "3, 7".
    if (!problems.empty()) {
        return makeError(std::string(which) + " records " + problems +
                         " are not rounds of the 43 fields and were left out of " + csvFile.string());
    }
    return rows;
}

} // namespace

Result<std::size_t> writeQueuedCsv(const OutboxStore& store, const fs::path& csvFile) {
    auto records = store.queued();
    if (!records) {
        return Error{records.error()};
    }
    std::vector<CsvSource> sources;
    // The reference matters: with a copy per turn the stored payload address would dangle.
    for (const OutboxRecord& record : records.value()) {
        sources.push_back({record.id, &record.payload});
    }
    return writeRoundsCsv(sources, "queued", csvFile);
}

Result<std::size_t> writeRejectedCsv(const OutboxStore& store, const fs::path& csvFile) {
    auto records = store.rejected();
    if (!records) {
        return Error{records.error()};
    }
    std::vector<CsvSource> sources;
    for (const RejectedRecord& record : records.value()) {
        sources.push_back({record.id, &record.payload});
    }
    return writeRoundsCsv(sources, "rejected", csvFile);
}

int runTelemetryStatus(const fs::path& dataDir, std::ostream& out, std::ostream& err) {
    const fs::path file = dataDir / kOutboxFileName;
    const std::string_view endpoint = builtInResearchEndpoint();
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        out << "outbox: " << file.string() << " (not made yet)\nqueued: 0\nrejected: 0\ninterrupted: 0\n";
        printMovedAside(file, out);
        out << "built-in endpoint: " << (endpoint.empty() ? "none" : std::string(endpoint)) << "\n";
        return 0;
    }
    auto store = OutboxStore::openReadOnly(file);
    // The reason goes to err and the findings to out, so a damaged outbox still yields a report of
    // what can be salvaged, with exit status 1.
    if (!store) {
        err << "quarvel telemetry status: the outbox at " << file.string() << " is " << store.error() << "\n";
        out << "outbox: " << file.string() << " (" << store.error()
            << "; the game moves it aside and salvages its records when it next starts)\n";
        out << "in it: " << readableCounts(readSalvageable(file)) << "\n";
        printMovedAside(file, out);
        printDiskSpace(dataDir, out);
        return 1;
    }
    auto queued = store->queued();
    auto rejected = store->rejected();
    if (!queued || !rejected) {
        err << "quarvel telemetry status: " << (!queued ? queued.error() : rejected.error()) << "\n";
        return 1;
    }
    out << "outbox: " << file.string() << "\n";
    out << "queued: " << queued->size();
    if (!queued->empty()) {
        // The front is the oldest record but need not be the next one due, since each has its own
        // notBefore; hence the minimum over the queue. Due times of 500, 200 and 300 give 200.
        double nextTry = queued->front().notBefore;
        int failing = 0;
        for (const OutboxRecord& r : queued.value()) {
            nextTry = std::min(nextTry, r.notBefore);
            failing += r.attempts > 0 ? 1 : 0;
        }
        out << " (oldest queued " << utcText(queued->front().createdAt) << ", next try " << utcText(nextTry)
            << ", " << failing << " failed before)";
    }
    out << "\nrejected: " << rejected->size() << "\n";
    for (const RejectedRecord& r : rejected.value()) {
        out << "  record " << r.id << ": status " << r.status << " at " << utcText(r.rejectedAt) << ": "
            << firstLine(r.answer) << "\n";
    }
    // Rounds the app was killed in (a phone's background): never finished, so never sent. A round
    // still noted as in play is one of them unless the game is running now.
    auto interrupted = store->interruptedCount();
    auto open = store->openRoundCount();
    if (!interrupted || !open) {
        err << "quarvel telemetry status: " << (!interrupted ? interrupted.error() : open.error()) << "\n";
        return 1;
    }
    // Adds both counts: 2 settled earlier and 1 note still open print as 3, with the open one
    // named again after the semicolon.
    out << "interrupted: " << interrupted.value() + open.value()
        << " (rounds in play when the app was killed: counted, never sent)";
    if (open.value() > 0) {
        out << "; " << open.value()
            << " still noted as in play (interrupted, unless the game is running now)";
    }
    out << "\n";
    printMovedAside(file, out);
    printDiskSpace(dataDir, out);
    out << "built-in endpoint: " << (endpoint.empty() ? "none" : std::string(endpoint)) << "\n";
    return 0;
}

int runTelemetryExportCsv(const fs::path& dataDir, const fs::path& csvFile, std::ostream& out,
                          std::ostream& err, bool rejected) {
    std::error_code ec;
    // An in-memory store takes the place of a missing outbox, so the export still writes a file
    // with just the header and reports 0 records.
    Result<OutboxStore> store =
        fs::exists(dataDir / kOutboxFileName, ec) ? openExisting(dataDir) : OutboxStore::openInMemory();
    if (!store) {
        err << "quarvel telemetry export: " << store.error() << "\n";
        return 1;
    }
    auto rows = rejected ? writeRejectedCsv(store.value(), csvFile) : writeQueuedCsv(store.value(), csvFile);
    // Records left out also arrive here as an error, so the exit status is 1 although the CSV was
    // written.
    if (!rows) {
        err << "quarvel telemetry export: " << rows.error() << "\n";
        return 1;
    }
    out << "wrote " << rows.value() << (rejected ? " rejected" : " queued") << " records to "
        << csvFile.string() << "\n";
    return 0;
}

} // namespace qv::telemetry
