// Telemetry: what queuing a finished round costs the frame it ends in (back to back, and paced as
// rounds really end), the worst frame while a backlog of 1,000 rounds drains to a loopback
// collector, and the collector's throughput with eight senders at once, its limits on, with and
// without a flood of slow clients beside them.

#include "collector_db.h"
#include "collector_server.h"

#include "platform/core/log.h"
#include "platform/net/http_client.h"
#include "platform/outbox/outbox_store.h"
#include "telemetry/dataquarvel.h"
#include "telemetry/telemetry_uploader.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A directory on the same disk as the build (not a RAM disk), so commits pay for real syncs.
class BenchDir {
public:
    BenchDir() {
        m_path = fs::current_path() / ("telemetry-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_path);
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;
    [[nodiscard]] const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

qv::telemetry::Dataquarvel sampleRound(int n) {
    qv::telemetry::Dataquarvel r;
    r.random_id = 48213;
    r.key_id_1 = 11;
    r.key_id_2 = 12;
    r.key_id_3 = 13;
    r.dock_id = 12;
    r.key_id_2_rot_z = 90.0f;
    r.key_id_1_pos_x = -1.5f;
    r.current_round = n;
    r.docked = 1;
    r.time_completed_round = 12.34f;
    r.drag_average = 10.0f / 3.0f;
    r.drag_std = 7.071068f;
    r.how_many_drags = 3;
    r.timer_of_level = 60.0f;
    return r;
}

// The collector's limits with the post rates off: one benchmark client sends more than any pupil.
qv::collector::CollectorOptions unlimitedPosts() {
    qv::collector::CollectorOptions options;
    options.postsPerMinutePerAddress = 0;
    options.roundsPerMinutePerPlayer = 0;
    return options;
}

// A collector running in this process on a free loopback port.
class LoopbackCollector {
public:
    explicit LoopbackCollector(const fs::path& db,
                               qv::collector::CollectorOptions options = unlimitedPosts()) {
        auto opened = qv::collector::CollectorDb::open(db);
        if (!opened) {
            return;
        }
        m_db = std::move(opened.value());
        options.port = 0;
        m_server = std::make_unique<qv::collector::CollectorServer>(*m_db, options);
        auto port = m_server->bind();
        if (!port) {
            return;
        }
        m_port = port.value();
        m_thread = std::thread([this] { m_server->run(); });
    }
    ~LoopbackCollector() {
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }
    LoopbackCollector(const LoopbackCollector&) = delete;
    LoopbackCollector& operator=(const LoopbackCollector&) = delete;
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] std::size_t rows() const { return m_db ? m_db->count().value() : 0; }

private:
    std::unique_ptr<qv::collector::CollectorDb> m_db;
    std::unique_ptr<qv::collector::CollectorServer> m_server;
    std::thread m_thread;
    int m_port = 0;
};

// The round end's share of a frame: the 43 values copied and formatted, the row committed with
// synchronous=FULL, to an outbox file that already holds a backlog.
void BM_EnqueueRound(benchmark::State& state) {
    qv::LogCapture quiet;
    BenchDir dir;
    auto store = qv::OutboxStore::openInDataDir(dir.path());
    if (!store || !store->isPersistent()) {
        state.SkipWithError("no outbox file");
        return;
    }
    qv::telemetry::TelemetryUploader uploader(store.value());
    const qv::telemetry::Dataquarvel record = sampleRound(1);
    for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
        (void)uploader.queueRound(qv::telemetry::toForm(record), 0.0);
    }
    // Each call is timed on its own too: the mean hides the rare commit that used to run SQLite's WAL
    // checkpoint before it returned.
    std::vector<double> calls;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto id = uploader.queueRound(qv::telemetry::toForm(record), 0.0);
        calls.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        benchmark::DoNotOptimize(id);
    }
    std::sort(calls.begin(), calls.end());
    state.counters["backlog"] = static_cast<double>(state.range(0));
    state.counters["median_us"] = calls[calls.size() / 2];
    state.counters["p99_us"] = calls[calls.size() * 99 / 100];
    state.counters["worst_us"] = calls.back();
}
BENCHMARK(BM_EnqueueRound)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Rounds end seconds apart in the game, not back to back: 2,000 rounds queued with a pause between
// them, each call timed. About every 250th commit grows the WAL by SQLite's checkpoint threshold.
void BM_EnqueueRoundPaced(benchmark::State& state) {
    qv::LogCapture quiet;
    for (auto _ : state) {
        BenchDir dir;
        auto store = qv::OutboxStore::openInDataDir(dir.path());
        if (!store || !store->isPersistent()) {
            state.SkipWithError("no outbox file");
            return;
        }
        qv::telemetry::TelemetryUploader uploader(store.value());
        const qv::telemetry::Dataquarvel record = sampleRound(1);
        std::vector<double> calls;
        for (int i = 0; i < 2000; ++i) {
            const auto t0 = Clock::now();
            auto id = uploader.queueRound(qv::telemetry::toForm(record), 0.0);
            calls.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            benchmark::DoNotOptimize(id);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::sort(calls.begin(), calls.end());
        state.counters["median_us"] = calls[calls.size() / 2];
        state.counters["p99_us"] = calls[calls.size() * 99 / 100];
        state.counters["worst_us"] = calls.back();
        state.counters["over_4ms"] = static_cast<double>(
            std::count_if(calls.begin(), calls.end(), [](double us) { return us > 4000.0; }));
    }
}
BENCHMARK(BM_EnqueueRoundPaced)->Iterations(1)->Unit(benchmark::kSecond);

// The snapshot alone, without the commit.
void BM_SnapshotRound(benchmark::State& state) {
    const qv::telemetry::Dataquarvel record = sampleRound(1);
    for (auto _ : state) {
        auto payload = qv::telemetry::encodeRoundPayload(qv::telemetry::toForm(record));
        benchmark::DoNotOptimize(payload);
    }
}
BENCHMARK(BM_SnapshotRound)->Unit(benchmark::kMicrosecond);

// 1,000 queued rounds drain while the game runs frames at 60 Hz; only the uploader's share of each
// frame (its beginFrame: poll, settle, start) is timed.
void BM_WorstFrameWhileDraining(benchmark::State& state) {
    qv::LogCapture quiet;
    for (auto _ : state) {
        BenchDir dir;
        LoopbackCollector collector(dir.path() / "collector.sqlite");
        auto store = qv::OutboxStore::openInDataDir(dir.path());
        if (collector.port() == 0 || !store) {
            state.SkipWithError("no collector or no outbox");
            return;
        }
        qv::telemetry::UploaderSettings settings;
        settings.endpoint = "http://127.0.0.1:" + std::to_string(collector.port());
        qv::telemetry::TelemetryUploader uploader(store.value(), settings);
        for (int i = 0; i < 1000; ++i) {
            (void)store->enqueue(qv::telemetry::makeIdempotencyKey(),
                                 qv::telemetry::encodeRoundPayload(qv::telemetry::toForm(sampleRound(i))),
                                 0.0, 0.0);
        }
        std::vector<double> frames;
        const auto begin = Clock::now();
        auto nextFrame = begin;
        while (store->queuedCount().value() > 0 && Clock::now() - begin < std::chrono::seconds(60)) {
            const auto t0 = Clock::now();
            uploader.pump();
            frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            nextFrame += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(nextFrame);
        }
        const double drainSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
        // A quarter of a 60 Hz frame: anything longer is a hitch someone could see.
        state.counters["over_4ms"] = static_cast<double>(
            std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 4.0; }));
        std::sort(frames.begin(), frames.end());
        state.counters["worst_ms"] = frames.back();
        state.counters["p99_ms"] = frames[frames.size() * 99 / 100];
        state.counters["median_ms"] = frames[frames.size() / 2];
        state.counters["frames"] = static_cast<double>(frames.size());
        state.counters["drain_s"] = drainSeconds;
        state.counters["left"] = static_cast<double>(store->queuedCount().value());
        state.counters["stored"] = static_cast<double>(collector.rows());
    }
}
BENCHMARK(BM_WorstFrameWhileDraining)->Iterations(1)->Unit(benchmark::kSecond);

// Slow clients: each connects from one of several loopback addresses, sends the start of a post's
// head and then a byte every 100 ms, and connects again whenever the collector cuts it off.
class SlowClientFlood {
public:
    SlowClientFlood(int port, int clients) : m_port(port) {
        if (clients <= 0) {
            return;
        }
        m_thread = std::thread([this, clients] { run(clients); });
    }
    ~SlowClientFlood() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    SlowClientFlood(const SlowClientFlood&) = delete;
    SlowClientFlood& operator=(const SlowClientFlood&) = delete;
    [[nodiscard]] int reconnects() const { return m_reconnects.load(); }

private:
    int open(int index) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        // 30 per address, under the collector's default cap of 32.
        from.sin_addr.s_addr = htonl(0x7f000000u + 100u + static_cast<unsigned>(index / 30));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(m_port));
        to.sin_addr.s_addr = htonl(0x7f000001u);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            return -1;
        }
        const char head[] = "POST /quarvel2halfD/AddToDB.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        (void)::send(fd, head, sizeof head - 1, MSG_NOSIGNAL);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        return fd;
    }
    void run(int clients) {
        std::vector<int> fds(static_cast<std::size_t>(clients), -1);
        while (!m_stop) {
            for (std::size_t i = 0; i < fds.size(); ++i) {
                char drop[512];
                if (fds[i] >= 0 &&
                    (::recv(fds[i], drop, sizeof drop, 0) == 0 || ::send(fds[i], "X", 1, MSG_NOSIGNAL) < 0)) {
                    ::close(fds[i]);
                    fds[i] = -1;
                    ++m_reconnects;
                }
                if (fds[i] < 0) {
                    fds[i] = open(static_cast<int>(i));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (int fd : fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    int m_port;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_reconnects{0};
    std::thread m_thread;
};

// Eight senders post distinct rounds (each its own player number) as fast as the collector answers;
// every answer is a committed row (synchronous=FULL). The collector's limits are all on, its rates
// raised past what the senders post (a benchmark host sends more than a school); the second
// argument is a flood of slow clients beside them.
void BM_CollectorThroughput(benchmark::State& state) {
    const int senders = static_cast<int>(state.range(0));
    const int slowClients = static_cast<int>(state.range(1));
    constexpr int kPerSender = 250;
    for (auto _ : state) {
        BenchDir dir;
        qv::collector::CollectorOptions options;
        options.postsPerMinutePerAddress = 1e7;
        options.postBurstPerAddress = 1e5;
        // Slow clients are cut off and come back within the run.
        options.loop.headSeconds = 2;
        LoopbackCollector collector(dir.path() / "collector.sqlite", options);
        if (collector.port() == 0) {
            state.SkipWithError("no collector");
            return;
        }
        SlowClientFlood flood(collector.port(), slowClients);
        std::this_thread::sleep_for(std::chrono::milliseconds(slowClients > 0 ? 500 : 0));
        std::atomic<int> failures{0};
        const auto begin = Clock::now();
        std::vector<std::thread> threads;
        for (int s = 0; s < senders; ++s) {
            threads.emplace_back([&, s] {
                httplib::Client client("127.0.0.1", collector.port());
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                for (int i = 0; i < kPerSender; ++i) {
                    qv::telemetry::Dataquarvel r = sampleRound(i);
                    r.random_id = 100000 + s * 1000 + i;
                    httplib::Headers headers{
                        {"Idempotency-Key", std::to_string(s) + "-" + std::to_string(i)}};
                    auto res = client.Post("/quarvel2halfD/AddToDB.php", headers,
                                           qv::encodeForm(qv::telemetry::toForm(r)).value(),
                                           "application/x-www-form-urlencoded");
                    if (!res || res->status != 200) {
                        ++failures;
                    }
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        state.SetIterationTime(seconds);
        state.counters["records_per_s"] = senders * kPerSender / seconds;
        state.counters["failures"] = failures.load();
        state.counters["stored"] = static_cast<double>(collector.rows());
        state.counters["slow_clients"] = slowClients;
        state.counters["slow_cut_off"] = flood.reconnects();
    }
}
BENCHMARK(BM_CollectorThroughput)
    ->Args({8, 0})
    ->Args({8, 600})
    ->Args({1, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
