#include "platform/render/raster_cache.h"

#include "platform/core/log.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

namespace qv {
namespace fs = std::filesystem;
namespace {

// Bumped whenever the file layout below changes: older files are then never read.
constexpr uint32_t kRasterFileLayout = 2;
constexpr char kRasterFileMagic[8] = {'Q', 'V', 'R', 'A', 'S', 'T', 'E', 'R'};
constexpr const char* kRasterFileSuffix = ".raster";
constexpr const char* kRasterTempMark = ".tmp-";
// A temporary this old was left by a run that died mid-write; younger ones may be another
// process's write in progress.
constexpr auto kStaleTempAge = std::chrono::minutes(10);
constexpr uint32_t kOwnSizeFlag = 1;

// The fixed start of a raster file; the asset path follows, then the rows of pixels, packed.
struct RasterFileHeader {
    char magic[8];
    uint32_t layout;
    uint32_t decoder;
    // The size asked of the decoder (the key's) and the raster's own: the decoder keeps the
    // picture's proportions, so one side may come out a pixel short of what was asked.
    uint32_t w;
    uint32_t h;
    uint32_t rasterW;
    uint32_t rasterH;
    uint32_t format;
    uint32_t flags;
    uint64_t contentHash;
    uint32_t assetBytes;
    uint32_t reserved;
    uint64_t pixelBytes;
    // rasterHash of the pixels, seeded with the hash of this header (this field zero) and the
    // asset path.
    uint64_t checksum;
};
static_assert(sizeof(RasterFileHeader) == 72);

uint64_t rasterRotl(uint64_t v, int s) { return (v << s) | (v >> (64 - s)); }

// A small picture with curves, a stroke, a gradient and partial alpha.
constexpr char kDecoderProbeSvg[] =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24">)svg"
    R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#f80"/>)svg"
    R"svg(<stop offset="1" stop-color="#08f" stop-opacity="0.5"/></linearGradient></defs>)svg"
    R"svg(<circle cx="12" cy="12" r="9.3" fill="url(#g)" stroke="#123" stroke-width="1.7"/>)svg"
    R"svg(<path d="M3 20 C 8 2, 16 2, 21 20" fill="none" stroke="#fff" stroke-width="0.9"/></svg>)svg";

// Which decoder makes the rasters: its version and the pixels it makes of the probe picture, so
// that another build of the same version (other options, another compiler, a patch), which may
// round differently, never reads this one's rasters.
uint32_t rasterDecoderIdentity() {
    const SDL_version* v = IMG_Linked_Version();
    uint64_t h = v == nullptr ? 0u : static_cast<uint64_t>(SDL_VERSIONNUM(v->major, v->minor, v->patch));
    SDL_RWops* rw = SDL_RWFromConstMem(kDecoderProbeSvg, static_cast<int>(sizeof kDecoderProbeSvg - 1));
    SDL_Surface* probe = rw == nullptr ? nullptr : IMG_LoadSizedSVG_RW(rw, 37, 37);
    if (rw != nullptr) {
        SDL_RWclose(rw);
    }
    if (probe != nullptr) {
        h = rasterHash(&probe->format->format, sizeof probe->format->format, h);
        for (int y = 0; y < probe->h; ++y) {
            h = rasterHash(static_cast<const unsigned char*>(probe->pixels) +
                               static_cast<ptrdiff_t>(y) * probe->pitch,
                           static_cast<size_t>(probe->w) * probe->format->BytesPerPixel, h);
        }
        SDL_FreeSurface(probe);
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// Kept rasters are never larger than asked, and at least a pixel.
bool rasterSizeFits(const RasterKey& key, uint32_t w, uint32_t h) {
    return w >= 1 && h >= 1 && w <= static_cast<uint32_t>(key.w) && h <= static_cast<uint32_t>(key.h);
}

RasterFileHeader rasterHeaderFor(const RasterKey& key, uint32_t decoder, uint32_t rasterW, uint32_t rasterH,
                                 uint32_t format) {
    RasterFileHeader h{};
    std::memcpy(h.magic, kRasterFileMagic, sizeof h.magic);
    h.layout = kRasterFileLayout;
    h.decoder = decoder;
    h.w = static_cast<uint32_t>(key.w);
    h.h = static_cast<uint32_t>(key.h);
    h.format = format;
    h.flags = key.ownSize ? kOwnSizeFlag : 0u;
    h.contentHash = key.contentHash;
    h.assetBytes = static_cast<uint32_t>(key.asset.size());
    h.rasterW = rasterW;
    h.rasterH = rasterH;
    h.pixelBytes = static_cast<uint64_t>(rasterW) * static_cast<uint64_t>(rasterH) * 4u;
    return h;
}

uint64_t rasterHeaderHash(RasterFileHeader header, const std::string& asset) {
    header.checksum = 0;
    std::vector<unsigned char> bytes(sizeof header + asset.size());
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, asset.data(), asset.size());
    return rasterHash(bytes.data(), bytes.size());
}

// w x h pixels of 4 bytes, `pitch` bytes a row, as one packed block: `pixels` themselves when the
// rows are packed, else `scratch`.
const unsigned char* packedPixels(const unsigned char* pixels, int w, int h, int pitch,
                                  std::vector<unsigned char>& scratch) {
    const size_t row = static_cast<size_t>(w) * 4u;
    if (static_cast<size_t>(pitch) == row) {
        return pixels;
    }
    scratch.resize(row * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        std::memcpy(scratch.data() + row * static_cast<size_t>(y), pixels + static_cast<ptrdiff_t>(y) * pitch,
                    row);
    }
    return scratch.data();
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using RasterFile = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

uint64_t rasterHash(const void* data, size_t size, uint64_t seed) {
    // Four independent lanes over 32-byte blocks (the rounds of the well-known 64-bit
    // multiply-rotate hashes), then a full avalanche: well under one instruction a byte, so a
    // screen-sized raster is checked in a fraction of a millisecond.
    constexpr uint64_t kP1 = 0x9E3779B185EBCA87ULL;
    constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4FULL;
    const auto* p = static_cast<const unsigned char*>(data);
    // Four named lanes rather than an array: they stay in registers.
    uint64_t a = seed + kP1 + kP2;
    uint64_t b = seed + kP2;
    uint64_t c = seed;
    uint64_t d = seed - kP1;
    const auto round = [](uint64_t lane, const unsigned char* at) {
        uint64_t word = 0;
        std::memcpy(&word, at, 8);
        return rasterRotl(lane + word * kP2, 31) * kP1;
    };
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        a = round(a, p + i);
        b = round(b, p + i + 8);
        c = round(c, p + i + 16);
        d = round(d, p + i + 24);
    }
    uint64_t h = rasterRotl(a, 1) + rasterRotl(b, 7) + rasterRotl(c, 12) + rasterRotl(d, 18) +
                 static_cast<uint64_t>(size);
    for (; i < size; ++i) {
        h = (h ^ p[i]) * 0x100000001B3ULL;
    }
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    h ^= h >> 31;
    return h;
}

std::unique_ptr<RasterCache> RasterCache::open(const fs::path& dir, uint64_t byteBudget) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        logWarning("RENDER: [raster cache] cannot use " + dir.string() + ": " +
                   (ec ? ec.message() : std::string("not a directory")) + "; pictures are not kept");
        return nullptr;
    }
    return std::unique_ptr<RasterCache>(new RasterCache(dir, byteBudget));
}

RasterCache::RasterCache(fs::path dir, uint64_t byteBudget)
    : m_dir(std::move(dir)), m_budget(byteBudget), m_decoder(rasterDecoderIdentity()) {
    // Temporaries of two processes writing the same raster at once must not share a name.
    std::random_device device;
    m_tempSalt = (static_cast<uint64_t>(device()) << 32) ^ device() ^
                 static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

RasterCache::~RasterCache() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    for (Job& job : m_jobs) {
        SDL_FreeSurface(job.surface);
    }
    m_jobs.clear();
    releaseWritten();
    reportWarnings();
    if (m_stats.read > 0 || m_stats.written > 0 || m_stats.notKept > 0) {
        logInfo("RENDER: [raster cache] read " + std::to_string(m_stats.read) + ", wrote " +
                std::to_string(m_stats.written) +
                (m_stats.notKept > 0 ? ", did not keep " + std::to_string(m_stats.notKept) : std::string()));
    }
}

void RasterCache::releaseWritten() {
    if (!m_hasWritten.load(std::memory_order_acquire)) {
        return;
    }
    std::vector<SDL_Surface*> written;
    {
        std::lock_guard lock(m_mutex);
        written.swap(m_written);
        m_hasWritten.store(false, std::memory_order_relaxed);
    }
    for (SDL_Surface* surface : written) {
        SDL_FreeSurface(surface);
    }
}

void RasterCache::reportWarnings() {
    std::string warning;
    {
        std::lock_guard lock(m_mutex);
        warning.swap(m_warning);
    }
    if (!warning.empty()) {
        logWarning(warning);
    }
}

fs::path RasterCache::fileFor(const RasterKey& key) const {
    const RasterFileHeader header = rasterHeaderFor(key, m_decoder, 0, 0, 0);
    uint64_t h = rasterHash(key.asset.data(), key.asset.size(), key.contentHash);
    const uint64_t fields[] = {header.layout, header.decoder, header.w, header.h, header.flags};
    h = rasterHash(fields, sizeof fields, h);
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
    return m_dir / (std::string(name) + kRasterFileSuffix);
}

SDL_Surface* RasterCache::load(const RasterKey& key) {
    releaseWritten();
    const fs::path path = fileFor(key);
    RasterFile file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        std::lock_guard lock(m_mutex);
        ++m_stats.absent;
        return nullptr;
    }
    const auto reject = [&] {
        std::lock_guard lock(m_mutex);
        ++m_stats.rejected;
        return nullptr;
    };
    RasterFileHeader header{};
    if (std::fread(&header, sizeof header, 1, file.get()) != 1) {
        return reject();
    }
    const RasterFileHeader expected =
        rasterHeaderFor(key, m_decoder, header.rasterW, header.rasterH, header.format);
    if (std::memcmp(header.magic, expected.magic, sizeof header.magic) != 0 ||
        header.layout != expected.layout || header.decoder != expected.decoder || header.w != expected.w ||
        header.h != expected.h || header.flags != expected.flags ||
        header.contentHash != expected.contentHash || header.assetBytes != expected.assetBytes ||
        !rasterSizeFits(key, header.rasterW, header.rasterH) || header.pixelBytes != expected.pixelBytes ||
        SDL_BYTESPERPIXEL(header.format) != 4) {
        return reject();
    }
    std::string asset(header.assetBytes, '\0');
    if (std::fread(asset.data(), 1, asset.size(), file.get()) != asset.size() || asset != key.asset) {
        return reject();
    }
    const int rw = static_cast<int>(header.rasterW);
    const int rh = static_cast<int>(header.rasterH);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, rw, rh, 32, header.format);
    if (surface == nullptr) {
        return reject();
    }
    const size_t row = static_cast<size_t>(rw) * 4u;
    auto* pixels = static_cast<unsigned char*>(surface->pixels);
    bool whole = true;
    uint64_t checksum = 0;
    if (static_cast<size_t>(surface->pitch) == row) {
        whole = std::fread(pixels, 1, header.pixelBytes, file.get()) == header.pixelBytes;
        checksum = whole ? rasterHash(pixels, header.pixelBytes, rasterHeaderHash(header, asset)) : 0;
    } else {
        std::vector<unsigned char> packed(header.pixelBytes);
        whole = std::fread(packed.data(), 1, packed.size(), file.get()) == packed.size();
        checksum = whole ? rasterHash(packed.data(), packed.size(), rasterHeaderHash(header, asset)) : 0;
        for (int y = 0; whole && y < rh; ++y) {
            std::memcpy(pixels + static_cast<ptrdiff_t>(y) * surface->pitch,
                        packed.data() + row * static_cast<size_t>(y), row);
        }
    }
    // Anything after the pixels means the file is not what its header says either.
    if (!whole || checksum != header.checksum || std::fgetc(file.get()) != EOF) {
        SDL_FreeSurface(surface);
        return reject();
    }
    file.reset();
    // Used now: the last to go when the folder is over its budget.
    std::error_code ec;
    fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
    std::lock_guard lock(m_mutex);
    ++m_stats.read;
    return surface;
}

void RasterCache::store(const RasterKey& key, SDL_Surface* surface) {
    if (surface == nullptr) {
        return;
    }
    releaseWritten();
    reportWarnings();
    std::unique_lock lock(m_mutex);
    if (m_writeFailed || surface->format->BytesPerPixel != 4 ||
        !rasterSizeFits(key, static_cast<uint32_t>(surface->w), static_cast<uint32_t>(surface->h))) {
        ++m_stats.notKept;
        lock.unlock();
        SDL_FreeSurface(surface);
        return;
    }
    // What the writer reads of the surface, taken here: SDL's surface calls stay on this thread.
    m_jobs.push_back(Job{key, surface, surface->format->format, surface->w, surface->h, surface->pitch,
                         static_cast<const unsigned char*>(surface->pixels)});
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error& e) {
            // No thread to write with: keep nothing this run rather than write on the frame.
            SDL_FreeSurface(m_jobs.back().surface);
            m_jobs.clear();
            m_writeFailed = true;
            lock.unlock();
            logWarning(std::string("RENDER: [raster cache] no thread to write with: ") + e.what() +
                       "; pictures are not kept this run");
            return;
        }
    }
    lock.unlock();
    m_wake.notify_one();
}

void RasterCache::flush() {
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    }
    releaseWritten();
    reportWarnings();
}

RasterCacheStats RasterCache::stats() const {
    std::lock_guard lock(m_mutex);
    return m_stats;
}

void RasterCache::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty()) {
            return; // stopping, and every write asked for is done
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        const bool skip = m_writeFailed;
        lock.unlock();
        const bool ok = !skip && write(job);
        lock.lock();
        // Freed by the renderer's thread (`releaseWritten`).
        m_written.push_back(job.surface);
        m_hasWritten.store(true, std::memory_order_release);
        m_busy = false;
        ++(ok ? m_stats.written : m_stats.notKept);
        if (m_jobs.empty()) {
            m_idle.notify_all();
        }
    }
}

bool RasterCache::write(const Job& job) {
    RasterFileHeader header = rasterHeaderFor(job.key, m_decoder, static_cast<uint32_t>(job.w),
                                              static_cast<uint32_t>(job.h), job.format);
    const uint64_t fileBytes = sizeof header + header.assetBytes + header.pixelBytes;
    if (fileBytes > m_budget / 2) {
        return false; // one raster may not push out most of the others
    }
    std::vector<unsigned char> scratch;
    const unsigned char* pixels = packedPixels(job.pixels, job.w, job.h, job.pitch, scratch);
    header.checksum = rasterHash(pixels, header.pixelBytes, rasterHeaderHash(header, job.key.asset));

    const fs::path target = fileFor(job.key);
    char mark[48];
    std::snprintf(mark, sizeof mark, "%s%016llx-%llu", kRasterTempMark,
                  static_cast<unsigned long long>(m_tempSalt),
                  static_cast<unsigned long long>(++m_tempCounter));
    fs::path temp = target;
    temp += mark;
    std::string failure;
    {
        RasterFile file(std::fopen(temp.c_str(), "wb"));
        if (!file) {
            failure = std::strerror(errno);
        } else {
            const bool written = std::fwrite(&header, sizeof header, 1, file.get()) == 1 &&
                                 std::fwrite(job.key.asset.data(), 1, job.key.asset.size(), file.get()) ==
                                     job.key.asset.size() &&
                                 std::fwrite(pixels, 1, header.pixelBytes, file.get()) == header.pixelBytes;
            const bool flushed = written && std::fflush(file.get()) == 0;
            if (!flushed) {
                failure = std::strerror(errno);
            }
            if (std::fclose(file.release()) != 0 && failure.empty()) {
                failure = std::strerror(errno);
            }
        }
    }
    std::error_code ec;
    if (failure.empty()) {
        // A rename replaces the old name at once: a reader in another process sees the old file
        // or the new one, never a part.
        fs::rename(temp, target, ec);
        if (ec) {
            failure = ec.message();
        }
    }
    if (!failure.empty()) {
        fs::remove(temp, ec);
        std::lock_guard lock(m_mutex);
        // A full or read-only disk: not worth trying every raster of the run.
        m_writeFailed = true;
        m_warning = "RENDER: [raster cache] cannot write " + m_dir.string() + ": " + failure +
                    "; pictures are not kept this run";
        return false;
    }
    keepWithinBudget(target);
    return true;
}

void RasterCache::keepWithinBudget(const fs::path& justWritten) {
    struct Kept {
        fs::file_time_type time;
        uint64_t bytes;
        fs::path path;
    };
    std::vector<Kept> kept;
    uint64_t total = 0;
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(m_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        const fs::file_time_type time = it->last_write_time(fileError);
        if (fileError) {
            continue;
        }
        if (name.find(kRasterTempMark) != std::string::npos) {
            if (now - time > kStaleTempAge) {
                fs::remove(it->path(), fileError);
            }
            continue;
        }
        if (name.size() <= std::strlen(kRasterFileSuffix) ||
            name.compare(name.size() - std::strlen(kRasterFileSuffix), std::string::npos,
                         kRasterFileSuffix) != 0) {
            continue; // not ours
        }
        const uint64_t bytes = it->file_size(fileError);
        if (fileError) {
            continue;
        }
        total += bytes;
        kept.push_back(Kept{time, bytes, it->path()});
    }
    if (total <= m_budget) {
        return;
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.time < b.time; });
    size_t evicted = 0;
    for (const Kept& k : kept) {
        if (total <= m_budget) {
            break;
        }
        if (k.path == justWritten) {
            continue;
        }
        if (fs::remove(k.path, ec)) {
            ++evicted;
        }
        // Gone either way (another process may have taken it first).
        total -= k.bytes;
    }
    std::lock_guard lock(m_mutex);
    m_stats.evicted += evicted;
}

} // namespace qv
