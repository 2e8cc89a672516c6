// The media demo scene loads from its file, draws headless without a missing picture, and is
// written beside the build (media_demo.png, and a later frame) to be looked at.

#include "render_scene_fixture.h"

#include <string>

namespace qv::test {
namespace {

TEST_F(RenderSceneTest, MediaDemoDrawsItsCamerasSpritesShapesAndParticles) {
    open(540, 960);
    LogCapture log;
    ASSERT_TRUE(engine->loadSceneNow(std::string(QUARVEL_ASSETS_DIR) + "/scenes/media_demo.json").ok());
    Camera* main = Camera::main(*engine);
    ASSERT_NE(main, nullptr);
    EXPECT_NEAR(main->aspect(), 9.0f / 16.0f, 1e-3f);
    EXPECT_NE(Camera::findWithTag(*engine, "BackgroundCamera"), nullptr);

    frames(44);
    render->requestScreenshot(outputPath("media_demo.png"));
    frames(1); // the sparks burst at 0.2 s and are in flight at 0.75 s
    EXPECT_TRUE(render->lastScreenshotStatus().ok());
    auto* sparks = find("Dock Sparks")->getComponent<ParticleSystem>();
    auto* bubbles = find("Bubbles")->getComponent<ParticleSystem>();
    EXPECT_EQ(sparks->particleCount(), 70);
    EXPECT_GT(bubbles->particleCount(), 26);
    EXPECT_GT(render->stats().sprites, 10);
    EXPECT_GT(render->stats().particles, 90);
    frames(119);
    render->requestScreenshot(outputPath("media_demo_late.png"));
    frames(1);
    EXPECT_EQ(sparks->particleCount(), 0);
    EXPECT_TRUE(bubbles->isPlaying());
    EXPECT_EQ(log.count(LogLevel::Warning), 0);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

} // namespace
} // namespace qv::test
