// Research sharing as the game sets it up: a copy of the game with no research endpoint queues no
// round whatever the switch says, and its settings screen shows the switch off, locked, with the
// reason; with an endpoint the switch is the player's. The endpoint may come from the command line
// or from the shipped settings file, whose bad value stops the start with the file and field named.

#include "game_app.h"

#include "platform/data/assets.h"
#include "platform/scene/game_object.h"
#include "platform/ui/toggle.h"
#include "telemetry/dataquarvel.h"
#include "telemetry/research_sharing.h"
#include "telemetry/telemetry_uploader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

struct SharingCase {
    const char* name;
    const char* endpoint; // on the command line; "" for none
    bool available;
};

class SharingSettingTest : public ::testing::TestWithParam<SharingCase> {
protected:
    void SetUp() override {
        AppOptions options;
        options.headless = true;
        options.scene = "Boot";
        options.researchEndpoint = GetParam().endpoint;
        app = std::make_unique<GameApp>(options);
        const Status started = app->start();
        ASSERT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
        engine = &app->engine();
        frames(2);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine->frame(1.0f / 30.0f);
        }
    }
    [[nodiscard]] GameObject* object(const std::string& name) const {
        for (ui::Toggle* t : engine->findObjectsOfType<ui::Toggle>(true)) {
            for (Transform* p = &t->transform(); p; p = p->parent()) {
                for (Transform* c : p->children()) {
                    if (c->gameObject().name() == name) {
                        return &c->gameObject();
                    }
                }
            }
        }
        return nullptr;
    }

    std::unique_ptr<GameApp> app;
    Engine* engine = nullptr;
};

TEST_P(SharingSettingTest, TheSwitchIsThePlayersOnlyWhenThereIsSomewhereToSend) {
    const SharingCase c = GetParam();
    auto* uploader = engine->service<telemetry::TelemetryUploader>();
    ASSERT_NE(uploader, nullptr);
    // The research build shares by default.
    ASSERT_TRUE(telemetry::isResearchSharingEnabled());
    EXPECT_EQ(uploader->isSharingEnabled(), c.available);
    EXPECT_EQ(telemetry::isResearchSharingAvailable(), c.available);
    EXPECT_EQ(uploader->queueRound(telemetry::toForm(telemetry::Dataquarvel{}), 0.0).ok(), c.available)
        << "a round is queued only when it has somewhere to go";

    ASSERT_TRUE(engine->loadSceneNow("Settings").ok());
    frames(2);
    GameObject* toggleObject = object("Research Toggle");
    ASSERT_NE(toggleObject, nullptr);
    auto* toggle = toggleObject->getComponent<ui::Toggle>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->isOn(), c.available);
    EXPECT_EQ(toggle->interactable(), c.available);
    GameObject* label = object("Research Label");
    GameObject* note = object("Research Unavailable");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(label->activeInHierarchy(), c.available);
    EXPECT_EQ(note->activeInHierarchy(), !c.available);

    // Switching on by any other way stores the choice but sends nothing where nothing is set.
    telemetry::setResearchSharingEnabled(false);
    telemetry::setResearchSharingEnabled(true);
    EXPECT_TRUE(telemetry::isResearchSharingEnabled());
    EXPECT_EQ(uploader->isSharingEnabled(), c.available);
}

INSTANTIATE_TEST_SUITE_P(Sharing, SharingSettingTest,
                         ::testing::Values(SharingCase{"NoEndpoint", "", false},
                                           SharingCase{"LocalEndpoint", "http://127.0.0.1:9", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SharingSettingFile, ABadEndpointInTheSettingsFileNamesTheFileAndField) {
    const fs::path dir = fs::temp_directory_path() / ("quarvel-settings-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream(dir / "settings.json")
            << R"({"webHost": "quarvel.example.org", "researchEndpoint": "ftp://x"})";
    }
    const fs::path shipped = assetsRoot();
    AppOptions options;
    options.headless = true;
    options.assetsDir = dir;
    Status started = Ok{};
    {
        GameApp app(options);
        started = app.start();
    }
    setAssetsRoot(shipped);
    fs::remove_all(dir);
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.error().find("settings.json] field 'researchEndpoint'"), std::string::npos)
        << started.error();
}

} // namespace
} // namespace qv
