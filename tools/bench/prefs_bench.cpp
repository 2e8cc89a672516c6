// Costs of the preference store: cached-statement reads (the game reads settings every scene load
// and some every frame), committed writes on a real file, and opening with the integrity check.
#include "platform/core/log.h"
#include "platform/prefs/prefs_store.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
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
