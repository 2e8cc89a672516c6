// Telemetry: what queuing a finished round costs the frame it ends in (back to back, and paced as
// rounds really end), the worst frame while a backlog of 1,000 rounds drains to a loopback
// collector, and the collector's throughput with eight senders at once.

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
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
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

// A collector running in this process on a free loopback port.
class LoopbackCollector {
public:
    explicit LoopbackCollector(const fs::path& db) {
        auto opened = qv::collector::CollectorDb::open(db);
        if (!opened) {
            return;
        }
        m_db = std::move(opened.value());
        qv::collector::CollectorOptions options;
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

// Eight senders post distinct rounds as fast as the collector answers; every answer is a committed
// row (synchronous=FULL).
void BM_CollectorThroughput(benchmark::State& state) {
    const int senders = static_cast<int>(state.range(0));
    constexpr int kPerSender = 250;
    const std::string body = qv::encodeForm(qv::telemetry::toForm(sampleRound(1))).value();
    for (auto _ : state) {
        BenchDir dir;
        LoopbackCollector collector(dir.path() / "collector.sqlite");
        if (collector.port() == 0) {
            state.SkipWithError("no collector");
            return;
        }
        std::atomic<int> failures{0};
        const auto begin = Clock::now();
        std::vector<std::thread> threads;
        for (int s = 0; s < senders; ++s) {
            threads.emplace_back([&, s] {
                httplib::Client client("127.0.0.1", collector.port());
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                for (int i = 0; i < kPerSender; ++i) {
                    httplib::Headers headers{
                        {"Idempotency-Key", std::to_string(s) + "-" + std::to_string(i)}};
                    auto res = client.Post("/quarvel2halfD/AddToDB.php", headers, body,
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
    }
}
BENCHMARK(BM_CollectorThroughput)->Arg(8)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
