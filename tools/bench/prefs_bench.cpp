// Costs of the preference store: cached-statement reads (the game reads settings every scene load
// and some every frame), committed writes on a real file, and opening with the integrity check.
#include "platform/core/log.h"
#include "platform/prefs/prefs_store.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 100;

class BenchDir {
public:
    BenchDir() {
        std::string pattern = (fs::temp_directory_path() / "quarvel-prefs-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;
    [[nodiscard]] fs::path file() const { return m_path / "prefs.sqlite"; }

private:
    fs::path m_path;
};

std::vector<std::string> keys() {
    std::vector<std::string> names;
    for (int i = 0; i < kKeys; ++i) {
        names.push_back("drug_" + std::to_string(i) + "_unlocked");
    }
    return names;
}

qv::PrefsStore filledStore(const fs::path& file) {
    qv::Result<qv::PrefsStore> store = qv::PrefsStore::open(file);
    int i = 0;
    for (const std::string& key : keys()) {
        (void)store->setInt(key, i);
        (void)store->setFloat(key, static_cast<float>(i) * 0.5f);
        ++i;
    }
    return std::move(*store);
}

void BM_GetIntHit(benchmark::State& state) {
    BenchDir dir;
    const qv::PrefsStore store = filledStore(dir.file());
    const std::vector<std::string> names = keys();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.getInt(names[i++ % names.size()]));
    }
}
BENCHMARK(BM_GetIntHit);

void BM_GetIntMissing(benchmark::State& state) {
    BenchDir dir;
    const qv::PrefsStore store = filledStore(dir.file());
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.getInt("never_written"));
    }
}
BENCHMARK(BM_GetIntMissing);

void BM_GetFloatHit(benchmark::State& state) {
    BenchDir dir;
    const qv::PrefsStore store = filledStore(dir.file());
    const std::vector<std::string> names = keys();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.getFloat(names[i++ % names.size()]));
    }
}
BENCHMARK(BM_GetFloatHit);

void BM_HasKey(benchmark::State& state) {
    BenchDir dir;
    const qv::PrefsStore store = filledStore(dir.file());
    const std::vector<std::string> names = keys();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.hasKey(names[i++ % names.size()]));
    }
}
BENCHMARK(BM_HasKey);

// One committed transaction per call, in WAL mode with synchronous=NORMAL.
void BM_SetIntCommitted(benchmark::State& state) {
    BenchDir dir;
    qv::PrefsStore store = filledStore(dir.file());
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.setInt("high_score", ++value).ok());
    }
}
BENCHMARK(BM_SetIntCommitted);

// The write a frame waits for, one at a time over 5,000 writes back to back: the mean above hides
// the rare write that runs a WAL checkpoint (a copy into the file and two disk syncs) before it
// returns. A burst this long outruns the checkpoint thread, so a few writes still checkpoint.
void BM_SetIntWorstOfMany(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int writes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BenchDir dir;
        qv::PrefsStore store = filledStore(dir.file());
        std::vector<double> times;
        times.reserve(static_cast<size_t>(writes));
        for (int i = 0; i < writes; ++i) {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(store.setInt("high_score", i).ok());
            times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        std::sort(times.begin(), times.end());
        state.counters["median_us"] = times[times.size() / 2];
        state.counters["p99_us"] = times[times.size() * 99 / 100];
        state.counters["p999_us"] = times[times.size() * 999 / 1000];
        state.counters["worst_us"] = times.back();
    }
}
BENCHMARK(BM_SetIntWorstOfMany)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same writes a millisecond apart, as a game saves settings and scores between frames rather than
// in one burst: the checkpoint thread keeps up, so no write has to checkpoint.
void BM_SetIntPacedWorst(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        BenchDir dir;
        qv::PrefsStore store = filledStore(dir.file());
        std::vector<double> times;
        for (int i = 0; i < 3000; ++i) {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(store.setInt("high_score", i).ok());
            times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::sort(times.begin(), times.end());
        state.counters["median_us"] = times[times.size() / 2];
        state.counters["p99_us"] = times[times.size() * 99 / 100];
        state.counters["p999_us"] = times[times.size() * 999 / 1000];
        state.counters["worst_us"] = times.back();
    }
}
BENCHMARK(BM_SetIntPacedWorst)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SetIntInMemory(benchmark::State& state) {
    qv::Result<qv::PrefsStore> store = qv::PrefsStore::openInMemory();
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->setInt("high_score", ++value).ok());
    }
}
BENCHMARK(BM_SetIntInMemory);

// Opening an existing store of 200 values: quick_check, pragmas and statement preparation.
void BM_OpenExisting(benchmark::State& state) {
    BenchDir dir;
    { (void)filledStore(dir.file()); }
    for (auto _ : state) {
        qv::Result<qv::PrefsStore> store = qv::PrefsStore::open(dir.file());
        benchmark::DoNotOptimize(store.ok());
    }
}
BENCHMARK(BM_OpenExisting);

} // namespace

BENCHMARK_MAIN();
