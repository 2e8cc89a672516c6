// The start from launch to the title menu with the shipped assets and a player's data folder, as a
// player's second start goes. The start leaves for later what its first frames do not need (curl
// until the first post, clip decoding until after the menu's first frame, no schema write to a
// current outbox); none of that may leave undone what the boot scene sets up: the stored music
// level is on the theme, last run's queued record is in the outbox and the catalogue is complete.

#include "game_app.h"

#include "audio/audio_manager.h"
#include "platform/audio/audio_service.h"
#include "platform/net/http_service.h"
#include "platform/outbox/outbox_service.h"
#include "puzzle/session/player_persistence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace qv {
namespace {

namespace fs = std::filesystem;

class ColdStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quarvel-start-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dataDir = pattern;
    }
    void TearDown() override {
        m_app.reset();
        std::error_code ec;
        fs::remove_all(m_dataDir, ec);
    }

    /// Starts the game on the data folder, from the boot scene as a player's start goes.
    void launch() {
        m_app.reset();
        AppOptions options;
        options.headless = true;
        options.dataDir = m_dataDir;
        m_app = std::make_unique<GameApp>(options);
        const Status started = m_app->start();
        ASSERT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
    }
    Engine& engine() { return m_app->engine(); }
    void frame() { engine().frame(1.0f / 60.0f); }

    fs::path m_dataDir;
    std::unique_ptr<GameApp> m_app;
};

TEST_F(ColdStartTest, TheTitleMenuComesUpWithEverythingTheBootSceneSetsUp) {
    // A first run stores a music level and leaves a record queued.
    launch();
    frame();
    puzzle::PlayerData data = puzzle::PlayerPersistence::LoadData();
    data.MusicLevel = 0.3f;
    puzzle::PlayerPersistence::SaveData(data);
    auto* outbox = engine().service<OutboxService>();
    ASSERT_NE(outbox, nullptr);
    ASSERT_TRUE(outbox->store().isPersistent());
    ASSERT_TRUE(outbox->store().enqueue("last-run", "round=1", 1.0, 1.0).ok());

    launch();
    auto* audio = engine().service<AudioService>();
    auto* http = engine().service<HttpService>();
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(http, nullptr);
    frame();
    EXPECT_EQ(engine().activeSceneName(), "Boot");
    EXPECT_EQ(audio->device().decodedClips(), 0u) << "the boot scene's frame decodes no clip";
    frame();
    ASSERT_EQ(engine().activeSceneName(), "Menu");
    EXPECT_EQ(audio->device().decodedClips(), 0u) << "the title menu's first frame decodes no clip";
    EXPECT_FALSE(http->client().isCurlStarted()) << "nothing was posted, so curl has not started";

    const AudioManager* catalogue = AudioManager::instance();
    ASSERT_NE(catalogue, nullptr);
    const auto theme = std::find_if(catalogue->sounds.begin(), catalogue->sounds.end(),
                                    [](const Sound& s) { return s.name == "ThemeMusic"; });
    ASSERT_NE(theme, catalogue->sounds.end());
    ASSERT_NE(theme->audioSource.get(), nullptr);
    EXPECT_TRUE(theme->audioSource->isPlaying());
    EXPECT_FLOAT_EQ(theme->audioSource->volume(), 0.3f) << "the stored level is on the theme as it plays";

    outbox = engine().service<OutboxService>();
    ASSERT_NE(outbox, nullptr);
    EXPECT_TRUE(outbox->store().isPersistent());
    EXPECT_EQ(outbox->store().queuedCount().value(), 1u) << "last run's record waits in the outbox";

    frame();
    EXPECT_EQ(audio->device().decodedClips(), 1u) << "the warm-up begins the frame after";
}

} // namespace
} // namespace qv
