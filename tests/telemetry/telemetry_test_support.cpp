/*
 * Gives the telemetry tests a game world inside the process, a real collector as a child process,
 * and raw sockets to talk to it. CollectorProcess::start runs the collector on a database file and
 * learns its port from its output; rawExchange or a RawConnection can then send bytes to that
 * port. What arrived is read back by two separate routes, a CSV export and a direct query.
 * TelemetryWorld joins preferences, outbox, uploader and the recording components in one engine,
 * with a clock that frames() moves. The shared record belongs to the whole process, so each new
 * world clears it and two worlds alive at once would write to the same one.
 */
#include "telemetry_test_support.h"

#include "platform/net/http_client.h"
#include "platform/outbox/outbox_service.h"
#include "platform/prefs/prefs_service.h"
#include "platform/scene/game_object.h"
#include "telemetry/round_record_schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::telemetry::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device source;
    for (int i = 0; i < 100; ++i) {
        fs::path candidate = fs::temp_directory_path() / ("quarvel-telemetry-" + std::to_string(source()));
        std::error_code ec;
        // create_directory returns false when the name already exists, so a directory left by
        // another run is never adopted; the loop tries another random name instead.
        if (fs::create_directory(candidate, ec)) {
            m_path = candidate;
            return;
        }
    }
    // Marks the test as failed but lets it run on, since gtest's fatal assertions cannot be used
    // in a constructor.
    ADD_FAILURE() << "no temporary directory could be made";
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form does not throw for file system errors, which matters in a destructor; a
    // failed removal is ignored.
    fs::remove_all(m_path, ec);
}

// Compares what would be sent, not the raw floats, so two values that agree in seven significant
// digits count as equal: a computed 7.0710678 matches an expected 7.071068. An empty result means
// no difference.
std::string recordDiff(const Dataquarvel& got, const Dataquarvel& want) {
    std::string out;
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        const std::string g = got.wireValue(i);
        const std::string w = want.wireValue(i);
        if (g != w) {
            out += std::string(kRoundFields[i].recordName) + ": got " + g + ", want " + w + "\n";
        }
    }
    return out;
}

std::vector<std::string> wireTexts(const Dataquarvel& record) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        texts.push_back(record.wireValue(i));
    }
    return texts;
}

int RawAnswer::status() const {
    // "HTTP/1.1 " is nine characters and the code three more, hence the minimum of 12. "HTTP/1.1
    // 200 OK" gives 200; an empty or cut answer gives 0.
    if (text.size() < 12 || text.rfind("HTTP/1.1 ", 0) != 0) {
        return 0;
    }
    return std::atoi(text.substr(9, 3).c_str());
}

std::string RawAnswer::body() const {
    const std::size_t end = text.find("\r\n\r\n");
    // Skips the four characters of the blank line that ends the headers. The rest is returned as
    // received, without decoding any transfer encoding.
    return end == std::string::npos ? std::string() : text.substr(end + 4);
}

RawConnection::RawConnection(int port, const std::string& from) {
    // Close-on-exec keeps a collector started later from inheriting this socket, which would hold
    // the connection open after the test closed it.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        return;
    }
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &source.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(m_fd);
        // -1 marks the connection as not open; sending, reading and the destructor all check for
        // it.
        m_fd = -1;
    }
}

RawConnection::~RawConnection() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool RawConnection::send(std::string_view bytes) {
    while (!bytes.empty() && m_fd >= 0) {
        // May take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns a
        // write to a closed connection into an error instead of a SIGPIPE that would end the test
        // process.
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return m_fd >= 0;
}

RawAnswer RawConnection::readUntilClosed(double seconds) {
    RawAnswer answer;
    // One deadline for the whole read, so a server that sends a byte now and then cannot extend
    // it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char buffer[8192];
    while (m_fd >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{m_fd, POLLIN, 0};
        // A timeout or a poll error leaves closed false, which is how a test tells a connection
        // kept open from one the server ended.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            answer.closed = true; // an orderly close or a reset: either way the server is done
            break;
        }
        m_got.append(buffer, static_cast<std::size_t>(n));
    }
    // m_got keeps growing over the life of the connection, so a second call returns the earlier
    // bytes again, followed by the new ones.
    answer.text = m_got;
    return answer;
}

std::string roundFormBody(int randomId) {
    Dataquarvel r;
    r.random_id = randomId;
    r.drag_average = 2.5f;
    r.timer_of_level = 60.0f;
    return encodeForm(toForm(r)).value();
}

RawAnswer rawExchange(int port, std::string_view bytes, const std::string& from, double seconds) {
    RawConnection c(port, from);
    if (!c.isOpen()) {
        // Without a connection the answer has no text, so its status reads 0.
        return {};
    }
    (void)c.send(bytes); // the server may answer and close before it has read everything
    return c.readUntilClosed(seconds);
}

fs::path collectorBinary() { return fs::path(QUARVEL_COLLECTOR_BINARY); }

std::unique_ptr<CollectorProcess>
CollectorProcess::start(const fs::path& db, const std::vector<std::string>& extraArgs, std::string& error) {
    int out[2];
    if (::pipe(out) != 0) {
        error = "pipe failed";
        return nullptr;
    }
    // Port 0 lets the system choose a free port, so collectors running side by side do not
    // collide. The list is built before the fork, leaving the child little to do before exec.
    std::vector<std::string> args{collectorBinary().string(), "--db", db.string(), "--port", "0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = "fork failed";
        return nullptr;
    }
    if (pid == 0) {
        // A test that dies must not leave its collector running.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        // execv needs a null pointer at the end of the list. The entries point into the strings of
        // args, which must stay unchanged until the call.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // From here the object owns the child: a return with an error below destroys it, and its
    // destructor stops the collector.
    std::unique_ptr<CollectorProcess> process(new CollectorProcess());
    process->m_pid = pid;

    // Wait for "listening on http://127.0.0.1:<port>/...".
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the first full line. The short poll lets the deadline be checked about ten times a
    // second, and a read of 0 means the child closed its output, usually by exiting.
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{out[0], POLLIN, 0};
        if (::poll(&pfd, 1, 100) > 0) {
            char buffer[256];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(out[0]);
    const std::string marker = "127.0.0.1:";
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) {
        error = "the collector did not report its port; it said: " + text;
        return nullptr;
    }
    process->m_port = std::atoi(text.c_str() + at + marker.size());
    return process;
}

std::string CollectorProcess::baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

bool CollectorProcess::stop() {
    if (m_pid <= 0) {
        return true;
    }
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would stay unreaped and status
    // unset.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the number may be given to another process, so it is forgotten and a second
    // stop() does nothing.
    m_pid = -1;
    // True only for a normal exit with code 0; a collector killed by a signal counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

CollectorProcess::~CollectorProcess() { stop(); }

std::vector<std::vector<std::string>> collectorRows(const fs::path& db, std::string& error) {
    // Written beside the database, so rounds.db is exported to rounds.db.export.csv.
    const fs::path csv = db.parent_path() / (db.filename().string() + ".export.csv");
    const std::string command = collectorBinary().string() + " --db '" + db.string() + "' --export-csv '" +
                                csv.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0) {
        error = "the offline export failed";
        return {};
    }
    std::ifstream in(csv, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::istringstream lines(all.str());
    while (std::getline(lines, line)) {
        // getline removes only the line feed, so the carriage return of a CRLF ending would
        // otherwise stick to the last cell.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream split(line);
        while (std::getline(split, cell, ',')) {
            cells.push_back(cell);
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::vector<std::string> collectorKeys(const fs::path& db) {
    std::vector<std::string> keys;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        // A missing key is turned into an empty text because a NULL column comes back as a null
        // pointer, from which no string may be built. Ordering by row_id fixes the order of the
        // result.
        if (sqlite3_prepare_v2(handle, "SELECT coalesce(idempotency_key, '') FROM rounds ORDER BY row_id", -1,
                               &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            }
        }
        sqlite3_finalize(stmt);
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths.
    sqlite3_close(handle);
    return keys;
}

TelemetryWorld::TelemetryWorld(UploaderSettings settings, std::optional<fs::path> outboxFile)
    : clock(std::make_shared<double>(kWorldEpoch)), countdown(std::make_shared<CountdownReading>()) {
    // Clears what an earlier test left in the shared record before any component can read it.
    Dataquarvel::Shared() = {};
    engine = std::make_unique<Engine>();
    auto prefs = PrefsStore::openInMemory();
    EXPECT_TRUE(prefs.ok());
    engine->addService(std::make_unique<PrefsService>(std::move(prefs.value())));
    // With a file, a second world can open the same outbox after the first is gone, as after a
    // restart; without one, the outbox ends with the world.
    auto store = outboxFile ? OutboxStore::open(*outboxFile) : OutboxStore::openInMemory();
    EXPECT_TRUE(store.ok());
    outbox = &engine->addService(std::make_unique<OutboxService>(std::move(store.value()))).store();
    if (!settings.clock) {
        // The lambda holds its own share of the clock, so it stays valid however long the uploader
        // lives. A clock set by the caller is kept, and then frames() does not move the uploader's
        // time.
        settings.clock = [c = clock] { return *c; };
    }
    uploader = &engine->addService(std::make_unique<TelemetryUploader>(*outbox, std::move(settings)));

    engine->createEmptyScene("Level", 1);
    recorder = engine->createObject("Recorder")->addComponent<CollectData>();
    // Reads the shared countdown at the moment of the call, so a test changes what the recorder
    // sees by writing to countdown.
    recorder->countDown = [c = countdown]() -> std::optional<CountdownReading> { return *c; };
    sender = engine->createObject("Uploader")->addComponent<SendDB>();
    manager = engine->createObject("Boot")->addComponent<DBManager>();
    // Starts the components, so the recorder has already read the player and countdown when the
    // constructor returns. A test that sets these later has to start it again.
    engine->frame(1.0f / 60.0f);
}

// The engine goes first, while the other members still exist, whatever order they are declared in.
TelemetryWorld::~TelemetryWorld() { engine.reset(); }

void TelemetryWorld::frames(int count) {
    for (int i = 0; i < count; ++i) {
        *clock += 1.0 / 60.0;
        // The clock has already moved when the frame runs, so the frame sees the new time; 60
        // frames make one second.
        engine->frame(1.0f / 60.0f);
    }
}

} // namespace qv::telemetry::test
