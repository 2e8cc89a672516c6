#include "render_fixture.h"

#include "platform/core/log.h"
#include "platform/render/raster_cache.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class RasterCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        m_dir = fs::path(test::outputPath("raster_cache")) / name;
        fs::remove_all(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    [[nodiscard]] const fs::path& dir() const { return m_dir; }

    fs::path m_dir;
};

// A w x h surface in the decoder's format whose every byte depends on its place and on `seed`.
SDL_Surface* patterned(int w, int h, uint8_t seed) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
        for (int x = 0; x < w * 4; ++x) {
            row[x] = static_cast<uint8_t>(x * 7 + y * 13 + seed);
        }
    }
    return s;
}

bool samePixels(SDL_Surface* a, SDL_Surface* b) {
    if (a == nullptr || b == nullptr || a->w != b->w || a->h != b->h ||
        a->format->format != b->format->format) {
        return false;
    }
    for (int y = 0; y < a->h; ++y) {
        if (std::memcmp(static_cast<uint8_t*>(a->pixels) + static_cast<ptrdiff_t>(y) * a->pitch,
                        static_cast<uint8_t*>(b->pixels) + static_cast<ptrdiff_t>(y) * b->pitch,
                        static_cast<size_t>(a->w) * 4) != 0) {
            return false;
        }
    }
    return true;
}

RasterKey keyOf(std::string asset, int w, int h, uint64_t content = 0x1234) {
    return RasterKey{std::move(asset), content, w, h, false};
}

std::vector<char> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(RasterCacheTest, AStoredRasterIsReadBackByteForByteByALaterRun) {
    const RasterKey key = keyOf("sprites/menu/backdrop.svg", 61, 37);
    SDL_Surface* original = patterned(61, 37, 5);
    {
        auto cache = RasterCache::open(dir());
        ASSERT_TRUE(cache);
        EXPECT_EQ(cache->load(key), nullptr);
        cache->store(key, patterned(61, 37, 5));
        cache->flush();
        EXPECT_EQ(cache->stats().written, 1u);
        EXPECT_EQ(cache->stats().absent, 1u);
    }
    // A later run: a cache of its own over the same folder.
    auto cache = RasterCache::open(dir());
    SDL_Surface* back = cache->load(key);
    EXPECT_TRUE(samePixels(back, original));
    EXPECT_EQ(cache->stats().read, 1u);
    // Any other size, content or decoder path is another raster.
    RasterKey own = key;
    own.ownSize = true;
    RasterKey edited = key;
    edited.contentHash ^= 1;
    for (const RasterKey& other :
         {keyOf(key.asset, 62, 37), own, edited, keyOf("sprites/other.svg", 61, 37)}) {
        EXPECT_EQ(cache->load(other), nullptr);
        EXPECT_NE(cache->fileFor(other), cache->fileFor(key));
    }
    SDL_FreeSurface(back);
    SDL_FreeSurface(original);
    // The decoder keeps a picture's proportions, so a side may come out a pixel short of the size
    // asked: that raster is kept for the size asked, at its own size.
    const RasterKey asked = keyOf("sprites/ring.svg", 40, 41);
    SDL_Surface* shortSide = patterned(40, 40, 6);
    cache->store(asked, patterned(40, 40, 6));
    cache->flush();
    SDL_Surface* kept = cache->load(asked);
    EXPECT_TRUE(samePixels(kept, shortSide));
    SDL_FreeSurface(kept);
    SDL_FreeSurface(shortSide);
    for (const auto& entry : fs::directory_iterator(dir())) {
        EXPECT_EQ(entry.path().extension(), ".raster") << "left behind: " << entry.path();
    }
}

TEST_F(RasterCacheTest, ADamagedOrStaleFileIsNeverDrawnAndIsReplaced) {
    const RasterKey key = keyOf("sprites/glow.svg", 20, 10);
    const RasterKey stale = keyOf("sprites/glow.svg", 20, 10, 0x9999); // the picture before an edit
    struct Damage {
        const char* what;
        std::function<void(std::vector<char>&)> apply;
    };
    const std::vector<Damage> damages = {
        {"empty", [](std::vector<char>& b) { b.clear(); }},
        {"cut inside the header", [](std::vector<char>& b) { b.resize(40); }},
        {"cut inside the pixels", [](std::vector<char>& b) { b.resize(b.size() - 1); }},
        {"bytes after the pixels", [](std::vector<char>& b) { b.push_back('x'); }},
        {"one pixel bit flipped", [](std::vector<char>& b) { b[b.size() - 100] ^= 0x10; }},
        {"checksum changed", [](std::vector<char>& b) { b[64] ^= 0x01; }},
        {"raster larger than asked", [](std::vector<char>& b) { b[24] ^= 0x40; }},
        {"another layout version", [](std::vector<char>& b) { b[8] ^= 0x02; }},
        {"made by another decoder", [](std::vector<char>& b) { b[12] ^= 0x01; }},
        {"width in the header changed", [](std::vector<char>& b) { b[16] ^= 0x01; }},
        {"not a raster file", [](std::vector<char>& b) { std::memcpy(b.data(), "PNG\r\n\x1a\n\0", 8); }},
        {"written for the picture before an edit", {}},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        fs::remove_all(dir());
        auto cache = RasterCache::open(dir());
        ASSERT_TRUE(cache);
        const fs::path file = cache->fileFor(key);
        if (damage.apply) {
            cache->store(key, patterned(20, 10, 1));
            cache->flush();
            std::vector<char> bytes = readAll(file);
            damage.apply(bytes);
            writeAll(file, bytes);
        } else {
            // A stale raster under this key's name: its header names other content.
            cache->store(stale, patterned(20, 10, 2));
            cache->flush();
            fs::rename(cache->fileFor(stale), file);
        }
        EXPECT_EQ(cache->load(key), nullptr);
        EXPECT_EQ(cache->stats().rejected, 1u);
        // The fresh raster replaces the bad file.
        SDL_Surface* fresh = patterned(20, 10, 3);
        cache->store(key, patterned(20, 10, 3));
        cache->flush();
        SDL_Surface* back = cache->load(key);
        EXPECT_TRUE(samePixels(back, fresh));
        SDL_FreeSurface(back);
        SDL_FreeSurface(fresh);
    }
}

TEST_F(RasterCacheTest, TheFolderStaysWithinItsBudgetLeastRecentlyUsedFirst) {
    // Each 32 x 32 raster is 4 KiB of pixels plus its header: three fit in 13 KiB, four do not.
    auto cache = RasterCache::open(dir(), 13 * 1024);
    ASSERT_TRUE(cache);
    const auto hoursAgo = [](int hours) {
        return fs::file_time_type::clock::now() - std::chrono::hours(hours);
    };
    const std::vector<RasterKey> keys = {keyOf("a.svg", 32, 32), keyOf("b.svg", 32, 32),
                                         keyOf("c.svg", 32, 32), keyOf("d.svg", 32, 32)};
    for (size_t i = 0; i < 3; ++i) {
        cache->store(keys[i], patterned(32, 32, static_cast<uint8_t>(i)));
        cache->flush();
        // Made three, two and one hours ago.
        fs::last_write_time(cache->fileFor(keys[i]), hoursAgo(3 - static_cast<int>(i)));
    }
    // Reading "a" makes it the most recently used: "b" is now the oldest.
    SDL_FreeSurface(cache->load(keys[0]));
    // Temporaries: one left by a run that died long ago, one another process is writing now.
    const fs::path deadTemp = cache->fileFor(keys[3]).string() + ".tmp-dead";
    const fs::path liveTemp = cache->fileFor(keys[3]).string() + ".tmp-live";
    writeAll(deadTemp, {'x'});
    writeAll(liveTemp, {'x'});
    fs::last_write_time(deadTemp, hoursAgo(1));
    cache->store(keys[3], patterned(32, 32, 3));
    cache->flush();
    EXPECT_TRUE(fs::exists(cache->fileFor(keys[0])));
    EXPECT_FALSE(fs::exists(cache->fileFor(keys[1])));
    EXPECT_TRUE(fs::exists(cache->fileFor(keys[2])));
    EXPECT_TRUE(fs::exists(cache->fileFor(keys[3])));
    EXPECT_EQ(cache->stats().evicted, 1u);
    EXPECT_FALSE(fs::exists(deadTemp));
    EXPECT_TRUE(fs::exists(liveTemp));
    // A raster larger than half the budget would push out most of the others: it is not kept.
    const RasterKey large = keyOf("large.svg", 64, 64);
    cache->store(large, patterned(64, 64, 4));
    cache->flush();
    EXPECT_FALSE(fs::exists(cache->fileFor(large)));
    EXPECT_TRUE(fs::exists(cache->fileFor(keys[3])));
}

TEST_F(RasterCacheTest, AFolderThatCannotBeWrittenOnlyMeansNoCache) {
    std::vector<std::string> warnings;
    const LogSink previous = setLogSink([&](const LogLine& line) {
        if (line.level == LogLevel::Warning) {
            warnings.push_back(line.text);
        }
    });
    // A file where the folder should be: no cache at all.
    fs::create_directories(dir());
    writeAll(dir() / "file", {'x'});
    EXPECT_EQ(RasterCache::open(dir() / "file"), nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("RENDER: [raster cache] cannot use"), std::string::npos) << warnings[0];
    // A folder that goes away under the cache (the tests run as root, for whom permissions do not
    // stop a write): the writes fail, once said, and nothing else happens.
    warnings.clear();
    const fs::path gone = dir() / "gone";
    auto cache = RasterCache::open(gone);
    ASSERT_TRUE(cache);
    fs::remove_all(gone);
    writeAll(gone, {'x'});
    for (int i = 0; i < 3; ++i) {
        cache->store(keyOf("a.svg", 8, 8 + i), patterned(8, 8 + i, 0));
        cache->flush();
    }
    EXPECT_EQ(cache->load(keyOf("a.svg", 8, 8)), nullptr);
    EXPECT_EQ(cache->stats().written, 0u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("cannot write"), std::string::npos) << warnings[0];
    cache.reset();
    setLogSink(previous);
}

TEST_F(RasterCacheTest, TwoWritersOfOneFolderNeverLeaveAPartFile) {
    // Two players' runs sharing a data folder write the same rasters at the same time; a reader
    // meanwhile sees a whole file or none.
    const RasterKey key = keyOf("sprites/shared.svg", 300, 200);
    SDL_Surface* expected = patterned(300, 200, 9);
    auto first = RasterCache::open(dir());
    auto second = RasterCache::open(dir());
    auto reader = RasterCache::open(dir());
    ASSERT_TRUE(first && second && reader);
    for (int round = 0; round < 20; ++round) {
        first->store(key, patterned(300, 200, 9));
        second->store(key, patterned(300, 200, 9));
        if (SDL_Surface* seen = reader->load(key)) {
            EXPECT_TRUE(samePixels(seen, expected));
            SDL_FreeSurface(seen);
        }
    }
    first->flush();
    second->flush();
    EXPECT_EQ(reader->stats().rejected, 0u);
    SDL_Surface* back = reader->load(key);
    EXPECT_TRUE(samePixels(back, expected));
    SDL_FreeSurface(back);
    SDL_FreeSurface(expected);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir())) {
        EXPECT_EQ(entry.path().extension(), ".raster") << "left behind: " << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(RasterCacheTest, ARendererDrawsTheSamePictureFromTheCacheAsFromTheFile) {
    // Sprites drawn at a size of their own and at the picture's own size (the decoder's 1:1 path).
    auto frame = [](Renderer& r) {
        const TextureHandle key = r.loadTexture("demo/key");
        const TextureHandle disc = r.loadTexture("demo/disc");
        r.beginFrame();
        r.clear(Color(0.2f, 0.3f, 0.4f));
        r.beginScreen();
        SpriteDraw a;
        a.texture = key;
        a.position = {50.0f, 60.0f};
        a.size = {70.0f, 95.0f};
        r.drawSprite(a);
        SpriteDraw b;
        b.texture = disc;
        b.position = {125.0f, 60.0f};
        b.size = {static_cast<float>(r.textureSize(disc).w), static_cast<float>(r.textureSize(disc).h)};
        r.drawSprite(b);
        return test::readBack(r);
    };
    // The first frame of a fresh renderer each time: a later frame may draw ready-made copies.
    struct Run {
        Image picture;
        TextureUsage usage;
    };
    auto run = [&](const fs::path& cacheDir) {
        auto r = test::offscreen(180, 120);
        if (!r) {
            return Run{};
        }
        r->setRasterCacheDir(cacheDir);
        Image picture = frame(*r);
        r->finishRasterCacheWrites();
        return Run{std::move(picture), r->textureUsage()};
    };
    const Image fromFiles = run({}).picture;
    ASSERT_FALSE(fromFiles.pixels.empty());

    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a damaged file in the cache" : "a sound cache");
        fs::remove_all(dir());
        const Run first = run(dir());
        EXPECT_TRUE(first.picture.pixels == fromFiles.pixels);
        EXPECT_EQ(first.usage.rastersToCache, 2u);
        if (damaged) {
            for (const auto& entry : fs::directory_iterator(dir())) {
                std::vector<char> bytes = readAll(entry.path());
                for (size_t i = 64 + 40; i < bytes.size(); i += 97) {
                    bytes[i] = static_cast<char>(~bytes[i]);
                }
                writeAll(entry.path(), bytes);
            }
        }
        const Run second = run(dir());
        EXPECT_TRUE(second.picture.pixels == fromFiles.pixels);
        EXPECT_EQ(second.usage.rastersFromCache, damaged ? 0u : 2u);
        EXPECT_EQ(second.usage.rastersToCache, damaged ? 2u : 0u);
    }
}

} // namespace
} // namespace qv
