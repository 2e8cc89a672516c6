// The game as a player meets it, measured: the puzzle bot plays the shipped levels from the title
// menu, and this program reports what a frame costs.
//
//   game_bench frames [--levels N] [--mode solve|timeout] [--render]
//       Plays N levels (rendering off unless --render) and prints, for the frames in which a round
//       is being played (the countdown running), the heap allocations made on the main thread
//       inside Engine::frame (a counting allocator replaces operator new in this program): the
//       total, the mean per frame, the share of frames with none, the worst frame. It also prints
//       the peak resident set of the run. Each in-round frame runs inside
//       `qv_bench_in_round_frame`, so that `valgrind --tool=callgrind
//       --toggle-collect=qv_bench_in_round_frame` counts the instructions of those frames only
//       (tools/bench/game_callgrind.sh does that and sets them against b2World::Step).
//       Where the resident set lay at its peak is printed by kind (rss_at_peak_kib); with
//       QV_BENCH_SMAPS=FILE the process's /proc/self/smaps at the end is copied to FILE, mapping by
//       mapping.
//
//   game_bench coldstart [--data-dir DIR]
//       Starts the game headless and rendered, as a player's start goes (boot scene, then the
//       title menu), and prints the wall-clock moment (CLOCK_REALTIME, ns) at which the title
//       menu's first frame has been drawn, then leaves at once; also the moments main was entered,
//       the engine was built, the game had started (services, boot scene) and the boot scene's
//       first frame was drawn. tools/bench/game_coldstart.sh sets them against the launch
//       moment, beside sdl_baseline. With --data-dir DIR the player's store and raster cache are
//       in DIR (without it, in memory and none, as a headless run's); the rasters made are
//       written to the cache after that moment, before leaving.

#include "game_app.h"
#include "rss_kinds.h"

#include "platform/render/render_service.h"
#include "platform/scene/engine.h"
#include "puzzle/bot/puzzle_bot.h"
#include "puzzle/hud/count_down.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <new>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// --- Counting allocator -------------------------------------------------------------------------
// Counts the allocations made on the thread that set `t_counting` (the main thread, inside a
// measured frame); other threads (audio, the stores' checkpoints) are not the frame's.

namespace {
thread_local bool t_counting = false;
std::atomic<uint64_t> g_allocations{0};

// With QV_BENCH_ALLOC_STACKS set, the call sites of counted allocations are kept (a fixed table,
// so that keeping them allocates nothing) and printed at the end, most frequent first, as
// addresses in the program for addr2line.
constexpr int kStackDepth = 6;
constexpr size_t kStackSlots = 4096;
struct StackSlot {
    std::array<void*, kStackDepth> frames{};
    uint64_t count = 0;
};
bool g_keepStacks = false;
StackSlot g_stacks[kStackSlots];

void keepStack() {
    t_counting = false; // backtrace may allocate on its first call
    std::array<void*, kStackDepth + 2> raw{};
    const int n = backtrace(raw.data(), static_cast<int>(raw.size()));
    std::array<void*, kStackDepth> key{};
    for (int i = 2; i < n && i - 2 < kStackDepth; ++i) {
        key[static_cast<size_t>(i - 2)] = raw[static_cast<size_t>(i)];
    }
    size_t h = 0;
    for (void* f : key) {
        h = h * 1000003u ^ reinterpret_cast<uintptr_t>(f);
    }
    for (size_t probe = 0; probe < kStackSlots; ++probe) {
        StackSlot& slot = g_stacks[(h + probe) % kStackSlots];
        if (slot.count == 0 || slot.frames == key) {
            slot.frames = key;
            ++slot.count;
            break;
        }
    }
    t_counting = true;
}

void* countedAlloc(std::size_t size) {
    if (t_counting) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
        if (g_keepStacks) {
            keepStack();
        }
    }
    if (size == 0) {
        size = 1;
    }
    if (void* p = std::malloc(size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* countedAlignedAlloc(std::size_t size, std::align_val_t align) {
    if (t_counting) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    const auto a = static_cast<std::size_t>(align);
    size = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, size == 0 ? a : size)) {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) { return countedAlignedAlloc(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return countedAlignedAlloc(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// --- Measured frames ----------------------------------------------------------------------------

extern "C" {
/// One in-round frame; the callgrind script collects inside this function only.
__attribute__((noinline)) void qv_bench_in_round_frame(qv::Engine* engine, float dt) { engine->frame(dt); }
/// Any other frame (menus, loads, level-completed screens, quizzes).
__attribute__((noinline)) void qv_bench_other_frame(qv::Engine* engine, float dt) { engine->frame(dt); }
}

namespace {

long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void printStacks() {
    std::vector<const StackSlot*> used;
    for (const StackSlot& slot : g_stacks) {
        if (slot.count > 0) {
            used.push_back(&slot);
        }
    }
    std::sort(used.begin(), used.end(),
              [](const StackSlot* a, const StackSlot* b) { return a->count > b->count; });
    std::printf(
        "allocation call sites (program-relative addresses, for addr2line -f -C -i -e game_bench):\n");
    for (size_t i = 0; i < used.size() && i < 25; ++i) {
        std::printf("%8llu", static_cast<unsigned long long>(used[i]->count));
        for (void* f : used[i]->frames) {
            Dl_info info{};
            if (f && dladdr(f, &info) && info.dli_fbase) {
                std::printf(" %s+0x%lx",
                            info.dli_fname == nullptr           ? "?"
                            : std::strrchr(info.dli_fname, '/') ? std::strrchr(info.dli_fname, '/') + 1
                                                                : info.dli_fname,
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(f) -
                                                       reinterpret_cast<uintptr_t>(info.dli_fbase)));
            }
        }
        std::printf("\n");
    }
}

// Where the resident set lay when it was at its largest (the resident set is sampled after every
// frame).
// Reading the whole map costs about a millisecond, so it is read again only once the resident set
// has grown by another kRssStepKiB: the kinds shown are those of a moment at most that far below
// the sampled peak.
constexpr size_t kRssStepKiB = 256;
size_t g_rssPeakSeen = 0;
qv::bench::RssKinds g_rssAtPeak;

void noteRss() {
    const size_t now = qv::bench::currentRssKiB();
    if (now > g_rssPeakSeen) {
        g_rssPeakSeen = now;
        if (now >= g_rssAtPeak.totalKiB + kRssStepKiB) {
            g_rssAtPeak = qv::bench::readRssKinds();
        }
    }
}

// The most the renderer's textures held at once over the run (each kind's own peak).
qv::TextureUsage g_texturePeak;
qv::TextUsage g_textPeak;

void noteTextureUsage(qv::Engine& engine) {
    auto* rs = engine.service<qv::RenderService>();
    if (rs == nullptr) {
        return;
    }
    const qv::TextureUsage u = rs->renderer().textureUsage();
    g_texturePeak.rasterPixels = std::max(g_texturePeak.rasterPixels, u.rasterPixels);
    g_texturePeak.copyPixels = std::max(g_texturePeak.copyPixels, u.copyPixels);
    g_texturePeak.svgBytes = std::max(g_texturePeak.svgBytes, u.svgBytes);
    g_texturePeak.copiesMade = u.copiesMade;
    const qv::TextUsage t = rs->renderer().textUsage();
    g_textPeak.texturePixels = std::max(g_textPeak.texturePixels, t.texturePixels);
    g_textPeak.textures = std::max(g_textPeak.textures, t.textures);
    g_textPeak.openFonts = std::max(g_textPeak.openFonts, t.openFonts);
    g_textPeak.fontsOpened = t.fontsOpened;
    g_textPeak.texturesMade = t.texturesMade;
}

void printTextureUsage() {
    std::printf("texture_peak: rasters=%.1f MiB copies=%.1f MiB svg_files=%.0f KiB copies_made=%zu\n",
                static_cast<double>(g_texturePeak.rasterPixels) * 4.0 / 1048576.0,
                static_cast<double>(g_texturePeak.copyPixels) * 4.0 / 1048576.0,
                static_cast<double>(g_texturePeak.svgBytes) / 1024.0, g_texturePeak.copiesMade);
    std::printf("text_peak: textures=%.1f MiB (%zu) open_fonts=%zu fonts_opened=%zu textures_made=%zu\n",
                static_cast<double>(g_textPeak.texturePixels) * 4.0 / 1048576.0, g_textPeak.textures,
                g_textPeak.openFonts, g_textPeak.fontsOpened, g_textPeak.texturesMade);
}

struct FramesArgs {
    int levels = 5;
    std::string mode = "solve";
    bool render = false;
};

int runFrames(const FramesArgs& args) {
    g_keepStacks = std::getenv("QV_BENCH_ALLOC_STACKS") != nullptr;
    qv::AppOptions options;
    options.headless = true;
    options.noRender = !args.render;
    options.seed = 1;
    qv::GameApp app(options);
    if (qv::Status s = app.start(); !s) {
        std::fprintf(stderr, "game_bench: %s\n", s.error().c_str());
        return 1;
    }
    qv::Engine& engine = app.engine();
    auto modes = qv::puzzle::PuzzleBotModes::parse(args.mode);
    if (!modes) {
        std::fprintf(stderr, "game_bench: %s\n", modes.error().c_str());
        return 2;
    }
    qv::puzzle::PuzzleBotOptions botOptions;
    botOptions.modes = modes.value();
    botOptions.levels = args.levels;
    auto& bot = qv::puzzle::PuzzleBot::install(engine, botOptions, [](const std::string&) {});
    qv::Ref<qv::puzzle::PuzzleBot> botRef(&bot);
    const auto dt = static_cast<float>(botOptions.dt);

    std::vector<uint32_t> perFrame;
    perFrame.reserve(1 << 16);
    int64_t otherFrames = 0;
    qv::Ref<qv::puzzle::CountDown> countDown;
    int64_t frames = 0;
    while (botRef && !botRef->isDone() && frames < botOptions.maxFrames && !engine.quitRequested()) {
        if (!countDown) {
            countDown = qv::Ref<qv::puzzle::CountDown>(engine.findObjectOfType<qv::puzzle::CountDown>());
        }
        const bool inRound = countDown && countDown->state() == qv::puzzle::CountDown::State::Counting;
        if (inRound) {
            const uint64_t before = g_allocations.load();
            t_counting = true;
            qv_bench_in_round_frame(&engine, dt);
            t_counting = false;
            perFrame.push_back(static_cast<uint32_t>(g_allocations.load() - before));
        } else {
            qv_bench_other_frame(&engine, dt);
            ++otherFrames;
        }
        ++frames;
        noteTextureUsage(engine);
        noteRss();
    }
    const bool finished = botRef && botRef->isDone() && botRef->result().finished;
    const qv::puzzle::PuzzleBotResult result = botRef ? botRef->result() : qv::puzzle::PuzzleBotResult{};

    uint64_t total = 0;
    size_t zero = 0;
    uint32_t worst = 0;
    for (uint32_t n : perFrame) {
        total += n;
        zero += n == 0 ? 1 : 0;
        worst = std::max(worst, n);
    }
    std::vector<uint32_t> sorted = perFrame;
    std::sort(sorted.begin(), sorted.end());
    const auto pick = [&](double q) {
        return sorted.empty() ? 0u
                              : sorted[std::min(sorted.size() - 1,
                                                static_cast<size_t>(q * static_cast<double>(sorted.size())))];
    };
    std::printf(
        "run: mode=%s levels=%d render=%s rounds=%d docked=%d timed_out=%d levels_completed=%d finished=%s\n",
        args.mode.c_str(), args.levels, args.render ? "on" : "off", result.rounds, result.docked,
        result.timedOut, result.levelsCompleted, finished ? "yes" : "no");
    std::printf("frames: in_round=%zu other=%lld\n", perFrame.size(), static_cast<long long>(otherFrames));
    std::printf("allocations in round frames: total=%llu mean=%.2f median=%u p99=%u worst=%u "
                "frames_with_none=%.1f%%\n",
                static_cast<unsigned long long>(total),
                perFrame.empty() ? 0.0 : static_cast<double>(total) / static_cast<double>(perFrame.size()),
                pick(0.5), pick(0.99), worst,
                perFrame.empty() ? 0.0
                                 : 100.0 * static_cast<double>(zero) / static_cast<double>(perFrame.size()));
    std::printf("peak_rss_kib=%ld\n", peakRssKiB());
    qv::bench::printRssKinds("rss_at_peak_kib", g_rssAtPeak);
    qv::bench::printRssKinds("rss_at_end_kib", qv::bench::readRssKinds());
    if (const char* copy = std::getenv("QV_BENCH_SMAPS")) {
        qv::bench::copySmaps(copy);
    }
    printTextureUsage();
    if (g_keepStacks) {
        printStacks();
    }
    std::fflush(stdout);
    return finished ? 0 : 1;
}

long long realtimeNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

int runColdStart(const char* dataDir) {
    // Wall-clock moments of the start's stages, so that the launch-to-frame time can be split
    // into the loader (launch to main), building the engine, starting it (services, boot scene)
    // and each frame.
    const long long mainNs = realtimeNs();
    qv::AppOptions options;
    options.headless = true;
    options.seed = 1;
    if (dataDir != nullptr) {
        // A player's start: the store and the raster cache in this folder.
        options.dataDir = dataDir;
    }
    qv::GameApp app(options);
    const long long builtNs = realtimeNs();
    if (qv::Status s = app.start(); !s) {
        std::fprintf(stderr, "game_bench: %s\n", s.error().c_str());
        return 1;
    }
    const long long startedNs = realtimeNs();
    long long bootFrameNs = 0;
    qv::Engine& engine = app.engine();
    for (int frame = 0; frame < 600; ++frame) {
        // The frame that loads the menu draws it: the load happens before the frame is drawn.
        engine.frame(1.0f / 60.0f);
        if (frame == 0) {
            bootFrameNs = realtimeNs();
        }
        if (engine.activeSceneName() == "Menu") {
            const long long menuNs = realtimeNs();
            std::printf("first_frame_ns=%lld frames=%d peak_rss_kib=%ld main_ns=%lld built_ns=%lld "
                        "started_ns=%lld boot_frame_ns=%lld\n",
                        menuNs, frame + 1, peakRssKiB(), mainNs, builtNs, startedNs, bootFrameNs);
            qv::bench::printRssKinds("rss_kib", qv::bench::readRssKinds());
            noteTextureUsage(engine);
            printTextureUsage();
            if (auto* rs = engine.service<qv::RenderService>()) {
                // After the moment taken above: the next start reads what this one made.
                rs->renderer().finishRasterCacheWrites();
                const qv::TextureUsage u = rs->renderer().textureUsage();
                std::printf("raster_cache: read=%zu written=%zu\n", u.rastersFromCache, u.rastersToCache);
            }
            std::fflush(stdout);
            // Leaving is not part of a start.
            _exit(0);
        }
    }
    std::fprintf(stderr, "game_bench: the title menu never came\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "coldstart") == 0) {
        if (argc == 4 && std::strcmp(argv[2], "--data-dir") == 0) {
            return runColdStart(argv[3]);
        }
        if (argc != 2) {
            std::fprintf(stderr, "usage: game_bench coldstart [--data-dir DIR]\n");
            return 2;
        }
        return runColdStart(nullptr);
    }
    if (argc >= 2 && std::strcmp(argv[1], "frames") == 0) {
        FramesArgs args;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--levels") == 0 && i + 1 < argc) {
                args.levels = std::atoi(argv[++i]);
            } else if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc) {
                args.mode = argv[++i];
            } else if (std::strcmp(argv[i], "--render") == 0) {
                args.render = true;
            } else {
                std::fprintf(stderr, "game_bench: unknown argument %s\n", argv[i]);
                return 2;
            }
        }
        return runFrames(args);
    }
    std::fprintf(stderr, "usage: game_bench frames [--levels N] [--mode solve|timeout] [--render] | "
                         "coldstart [--data-dir DIR]\n");
    return 2;
}
