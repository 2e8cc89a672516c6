// The game run from inside a package: every asset it needs (scenes, the build list, templates,
// tables, settings, animator files, sprites, fonts, sounds) packed into one archive in memory and
// installed as the asset source, with the asset roots pointing at a folder that does not exist, so
// that no file-system call can find them. From the title menu's Play to a round in play, nothing
// may be missing, and everything read must have come from the archive.

#include "game_app.h"

#include "platform/assets/asset_archive.h"
#include "platform/core/log.h"
#include "platform/input/input_script.h"
#include "platform/input/input_service.h"
#include "platform/render/render_service.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_rect.h"
#include "puzzle/hud/count_down.h"
#include "puzzle/round/spawn_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv::puzzle::test {
namespace {

namespace fs = std::filesystem;

/// Every file under `root` as (path relative to it, bytes).
void collect(const fs::path& root, std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        files.emplace_back(fs::relative(entry.path(), root).generic_string(), bytes.str());
    }
}

class PackageAssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_authored = assetsRoot();
        m_generated = generatedAssetsRoot();
        std::vector<std::pair<std::string, std::string>> files;
        collect(m_authored, files);
        collect(m_generated, files);
        auto archive = ArchiveAssetSource::fromBytes(ArchiveAssetSource::pack(files));
        ASSERT_TRUE(archive.ok()) << archive.error();
        source = archive.value();
        installAssetSource(source);
        setAssetsRoot("/nonexistent/quarvel-package/assets");
        setGeneratedAssetsRoot("/nonexistent/quarvel-package/generated");
    }
    void TearDown() override {
        app.reset();
        installAssetSource(nullptr);
        setAssetsRoot(m_authored);
        setGeneratedAssetsRoot(m_generated);
    }

    std::shared_ptr<ArchiveAssetSource> source;
    std::unique_ptr<GameApp> app;

private:
    fs::path m_authored;
    fs::path m_generated;
};

TEST_F(PackageAssetsTest, TheGameRunsFromAnArchiveTheFileSystemCannotSee) {
    ASSERT_FALSE(fs::exists(assetsRoot()));
    LogCapture log;
    AppOptions options;
    options.headless = true;
    options.size = PixelSize{540, 960};
    app = std::make_unique<GameApp>(options);
    const Status started = app->start();
    ASSERT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
    Engine& engine = app->engine();
    const auto runUntil = [&](const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) {
            engine.frame(1.0f / 30.0f);
        }
        return done();
    };
    ASSERT_TRUE(runUntil([&] { return engine.activeSceneName() == "Menu"; }, 300));
    runUntil([] { return false; }, 15);

    // Play, by a finger on the button, as a pupil would.
    GameObject* play = engine.find("PlayButton");
    ASSERT_NE(play, nullptr);
    const PixelSize screen = engine.service<InputService>()->screenSize();
    const auto placement = ui::placementOf(*play, screen);
    ASSERT_TRUE(placement.has_value());
    const float scale = play->getComponentInParent<ui::Canvas>()->rootCanvas()->scaleFor(screen);
    const Rect r = placement->canvasRect();
    auto script = parseInputScript("frame 0 touch down 1 " + std::to_string((r.x + r.w / 2) * scale) + " " +
                                       std::to_string((r.y + r.h / 2) * scale) + "\nframe 3 touch up 1",
                                   "play");
    ASSERT_TRUE(script.ok()) << script.error();
    engine.service<InputService>()->playScript(std::move(script.value()));
    ASSERT_TRUE(runUntil(
        [&] {
            auto* spawner = engine.findObjectOfType<SpawnManager>();
            auto* clock = engine.findObjectOfType<CountDown>();
            return spawner && spawner->roundsSpawned() > 0 && clock && clock->canCount;
        },
        900))
        << "no round in play; scene " << engine.activeSceneName();
    runUntil([] { return false; }, 30);
    // A frame drawn: sprites and text of the round come from the archive too.
    RenderService* render = RenderService::find(engine);
    ASSERT_NE(render, nullptr);
    auto image = render->renderToImage(engine);
    ASSERT_TRUE(image.ok());

    EXPECT_EQ(engine.activeSceneName(), "Level01");
    for (const char* missing :
         {"texture not found", "font not found", "cannot load clip", "cannot read", "no template",
          "no text resource", "no animator controller", "could not read"}) {
        EXPECT_FALSE(log.contains(missing)) << "\"" << missing << "\" was logged";
    }
    for (const LogLine& line : log.lines()) {
        EXPECT_NE(line.level, LogLevel::Error) << line.text;
    }
    EXPECT_GT(source->opens(), 100u);
}

TEST(AssetArchive, RefusesMalformedBlocksAndPathsThatLeaveTheRoot) {
    const std::string good = ArchiveAssetSource::pack({{"scenes/a.json", "{}"}, {"fonts/f.ttf", "xyz"}});
    auto archive = ArchiveAssetSource::fromBytes(good);
    ASSERT_TRUE(archive.ok()) << archive.error();
    EXPECT_EQ(archive.value()->fileCount(), 2u);
    auto text = readAsset("fonts/f.ttf", archive.value().get());
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value(), "xyz");
    for (const char* refused :
         {"../fonts/f.ttf", "fonts/../fonts/f.ttf", "fonts//f.ttf", "", "fonts\\f.ttf"}) {
        EXPECT_FALSE(assetExists(refused, archive.value().get())) << refused;
    }
    EXPECT_FALSE(assetExists("fonts/missing.ttf", archive.value().get()));

    struct Case {
        std::string bytes;
        const char* error;
    };
    std::string outside = good;
    outside[4 + 4 + 4 + 13] = '\x7f'; // the first entry's offset far past the end
    const Case cases[] = {
        {"PK\x03\x04", "ASSETS: [archive] not an asset archive (no \"QVA1\" at its start)"},
        {good.substr(0, 6), "ASSETS: [archive] cut short in its entry count"},
        {good.substr(0, 14), "ASSETS: [archive] entry 0: cut short in its path"},
        {good.substr(0, 30), "ASSETS: [archive] entry 0 (scenes/a.json): cut short"},
        {outside, "ASSETS: [archive] entry 0 (scenes/a.json): its bytes lie outside the archive"},
        {ArchiveAssetSource::pack({{"a", "1"}, {"a", "2"}}), "ASSETS: [archive] entry 1: a path given twice"},
    };
    for (const Case& c : cases) {
        auto refused = ArchiveAssetSource::fromBytes(c.bytes);
        ASSERT_FALSE(refused.ok()) << c.error;
        EXPECT_EQ(refused.error(), c.error);
    }
}

} // namespace
} // namespace qv::puzzle::test
