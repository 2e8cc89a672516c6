#pragma once

// Internal to the render service: rasters of SVG pictures kept on disk between runs, so that a
// start after the first reads the pictures it draws instead of rasterising them again.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SDL_Surface;

namespace qv {

/// What one raster is: which picture (its asset path and a hash of its bytes), at what size, and
/// made by which path of the decoder. A raster is only ever read back for the same key, and the key
/// also names the decoder (its version, and the pixels it makes of a probe picture) and the file
/// layout, so an updated picture or library, or another build of it, never draws an old raster.
struct RasterKey {
    std::string asset;
    uint64_t contentHash = 0;
    int w = 0;
    int h = 0;
    /// Made by the decoder at the picture's own size (its 1:1 path), not at a size asked for.
    bool ownSize = false;
};

/// A 64-bit hash of `size` bytes for telling contents apart and catching damaged files (not for
/// security: anyone who can write the cache folder can write the pictures too).
[[nodiscard]] uint64_t rasterHash(const void* data, size_t size, uint64_t seed = 0);

/// Counts of one cache's life, for benchmarks and tests.
struct RasterCacheStats {
    /// Rasters read back whole and checked.
    size_t read = 0;
    /// Lookups that found no file (the raster is then made and stored).
    size_t absent = 0;
    /// Files found damaged, truncated or written for another key or version: ignored, and replaced
    /// when the fresh raster is stored.
    size_t rejected = 0;
    /// Rasters written to disk.
    size_t written = 0;
    /// Files removed to stay within the budget.
    size_t evicted = 0;
    /// Rasters not kept: too large for the budget, or after a write failed.
    size_t notKept = 0;
};

/// A folder of raster files, one per `RasterKey`, each checked by its header, size and checksum on
/// every read. Files are written on a thread of the cache's own (a frame that made a raster does
/// not wait for the disk), each to a temporary name first and then renamed, so that two processes
/// sharing the folder, or a run killed mid-write, never leave a half file under a real name. The
/// folder is kept within a byte budget: after each write the least recently used files (by their
/// modification time, which a read renews) go first. A folder that cannot be made or written (a
/// read-only or full disk) only means that rasters are not kept: it is said once in the log.
/// Every call but `stats` comes from one thread (the renderer's).
class RasterCache {
public:
    /// Bounds of the budget the renderer sets by its target's size (`Renderer::setRasterCacheDir`).
    static constexpr uint64_t kMinByteBudget = uint64_t{32} << 20;
    static constexpr uint64_t kMaxByteBudget = uint64_t{192} << 20;

    /// The cache in `dir` (made when missing), or null when it cannot be made (logged).
    [[nodiscard]] static std::unique_ptr<RasterCache> open(const std::filesystem::path& dir,
                                                           uint64_t byteBudget = kMinByteBudget);
    /// Finishes the writes already asked for.
    ~RasterCache();
    RasterCache(const RasterCache&) = delete;
    RasterCache& operator=(const RasterCache&) = delete;

    /// The raster kept for `key`, as a new surface the caller frees, at the size and in the format
    /// it was stored in; null when there is none or the file does not pass every check.
    [[nodiscard]] SDL_Surface* load(const RasterKey& key);
    /// Keeps `surface` (32 bits a pixel, at most the key's size: the decoder keeps the picture's
    /// proportions, so one side may be a pixel short) as the raster of `key`, and takes it over: it
    /// is written on the cache's thread, and freed here once written.
    void store(const RasterKey& key, SDL_Surface* surface);
    /// Waits until every write asked for so far is done.
    void flush();
    /// Frees the surfaces already written (the writer hands them back: SDL's surface calls stay on
    /// the caller's thread). Cheap when there are none: the renderer calls it every frame.
    void releaseWritten();

    [[nodiscard]] RasterCacheStats stats() const;
    [[nodiscard]] const std::filesystem::path& directory() const { return m_dir; }
    /// The file that holds (or would hold) the raster of `key`.
    [[nodiscard]] std::filesystem::path fileFor(const RasterKey& key) const;

private:
    struct Job {
        RasterKey key;
        SDL_Surface* surface;
        uint32_t format;
        int w;
        int h;
        int pitch;
        const unsigned char* pixels;
    };

    RasterCache(std::filesystem::path dir, uint64_t byteBudget);
    void run();
    bool write(const Job& job);
    void keepWithinBudget(const std::filesystem::path& justWritten);
    /// Logs, on the caller's thread, what the writing thread had to say (log sinks are not
    /// shared between threads).
    void reportWarnings();

    std::filesystem::path m_dir;
    uint64_t m_budget;
    /// The decoder's version and a fingerprint of what it makes (see the file's header).
    uint32_t m_decoder;
    uint64_t m_tempSalt;
    uint64_t m_tempCounter = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    std::vector<SDL_Surface*> m_written;
    std::atomic<bool> m_hasWritten{false};
    bool m_busy = false;
    bool m_stopping = false;
    bool m_writeFailed = false;
    RasterCacheStats m_stats;
    std::string m_warning;
    std::thread m_thread;
};

} // namespace qv
