// The render service's own work around the cameras: screen-space overlays in order, screenshots
// one at a time and in series, the physics outlines switch, and the screen size it reports.

#include "render_scene_fixture.h"

#include "platform/physics/physics.h"

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

constexpr Pixel kRedPx{255, 0, 0, 255};
constexpr Pixel kBluePx{0, 0, 255, 255};

const char* kCameraOnly =
    R"({"objects": [{"name": "Main", "tag": "MainCamera", "components": [{"type": "Camera", "backgroundColor": "#202020"}]}]})";

/// Pixel (x, y) of a PNG file, read with SDL_image independently of the renderer.
Pixel pngPixel(const std::string& path, int x, int y) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) {
        ADD_FAILURE() << path << ": " << IMG_GetError();
        return {};
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
    const Pixel p{row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
    SDL_FreeSurface(rgba);
    return p;
}

std::filesystem::path freshDir(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(QV_RENDER_TEST_OUTPUT_DIR) / name;
    std::filesystem::remove_all(dir);
    return dir;
}

TEST_F(RenderSceneTest, OverlaysDrawOverTheCamerasByOrder) {
    open(100, 100);
    ASSERT_TRUE(loadScene(kCameraOnly).ok());
    std::vector<std::string> calls;
    auto fill = [&](const char* name, Color c, Rect r) {
        return [&calls, name, c, r](Renderer& g) {
            calls.emplace_back(name);
            EXPECT_EQ(g.space(), DrawSpace::Screen);
            g.fillRect(r, c);
        };
    };
    const Rect left{0, 0, 60, 100};
    const int red = render->addOverlay(fill("red", Color(1, 0, 0), left), 5);
    render->addOverlay(fill("blue", Color(0, 0, 1), Rect{0, 0, 100, 100}), 1);
    // Same order as red, added later: drawn after it.
    const int green = render->addOverlay(fill("green", Color(0, 1, 0), Rect{50, 0, 50, 100}), 5);
    Image image = frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"blue", "red", "green"}));
    EXPECT_TRUE(nearRgb(image.at(20, 50), kRedPx));
    EXPECT_TRUE(nearRgb(image.at(55, 50), kGreen));
    EXPECT_TRUE(nearRgb(image.at(90, 50), kGreen));

    // Removed from inside an overlay (a canvas closing itself): the rest of this frame still runs,
    // the removed one is gone from the next frame on.
    int selfRemoving = 0;
    selfRemoving = render->addOverlay(
        [&](Renderer&) {
            calls.emplace_back("once");
            render->removeOverlay(selfRemoving);
        },
        0);
    EXPECT_TRUE(render->removeOverlay(red));
    EXPECT_FALSE(render->removeOverlay(red));
    EXPECT_FALSE(render->removeOverlay(0));
    calls.clear();
    image = frame();
    calls.clear();
    image = frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"blue", "green"}));
    EXPECT_TRUE(nearRgb(image.at(20, 50), kBluePx));
    EXPECT_EQ(render->overlayCount(), 2u);
    (void)green;
}

TEST_F(RenderSceneTest, ScreenshotsSaveTheFrameAndEveryKthInASeries) {
    open(64, 48);
    ASSERT_TRUE(loadScene(kCameraOnly).ok());
    const std::filesystem::path dir = freshDir("series");
    const std::string single = (freshDir("single") / "nested" / "shot.png").string();
    render->addOverlay([&](Renderer& g) { g.fillRect(Rect{0, 0, 8, 8}, Color(1, 0, 0)); });
    render->requestScreenshot(single);
    render->setScreenshotEvery(3, dir.string());
    frames(7); // frames 1, 4 and 7 of the series are saved
    ASSERT_TRUE(std::filesystem::exists(single));
    EXPECT_TRUE(nearRgb(pngPixel(single, 2, 2), kRedPx));
    EXPECT_TRUE(nearRgb(pngPixel(single, 30, 30), kBackdrop));
    for (const char* name : {"frame_00000.png", "frame_00001.png", "frame_00002.png"}) {
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "frame_00003.png"));
    EXPECT_EQ(render->screenshotSeriesCount(), 3);
    render->setScreenshotEvery(0, "");
    frames(3);
    EXPECT_FALSE(std::filesystem::exists(dir / "frame_00003.png"));
    EXPECT_TRUE(render->lastScreenshotStatus().ok());
}

// Sketched frames run every drawing step but fill next to no pixels; a frame that is saved (one
// screenshot, a frame of a series) and renderToImage are drawn whole, byte for byte as without
// sketching.
TEST_F(RenderSceneTest, SketchedFramesDrawEveryStepAndSavedFramesWhole) {
    const auto run = [&](bool sketch, const std::string& name) {
        open(64, 48);
        render->setSketchUnseenFrames(sketch);
        EXPECT_TRUE(loadScene(kCameraOnly, name).ok());
        int overlayCalls = 0;
        render->addOverlay([&](Renderer& g) {
            ++overlayCalls;
            g.fillRect(Rect{0, 0, 40, 40}, Color(1, 0, 0));
        });
        const Image unseen = frame();
        EXPECT_EQ(overlayCalls, 1);
        EXPECT_EQ(nearRgb(unseen.at(20, 20), kRedPx), !sketch) << "an unseen frame, sketching " << sketch;
        const std::filesystem::path dir = freshDir("sketch_" + name);
        render->requestScreenshot((dir / "shot.png").string());
        frame();
        render->setScreenshotEvery(2, (dir / "series").string());
        frames(3); // the first and third are saved
        render->setScreenshotEvery(0, "");
        EXPECT_EQ(overlayCalls, 5);
        EXPECT_TRUE(nearRgb(pngPixel((dir / "shot.png").string(), 20, 20), kRedPx));
        EXPECT_TRUE(nearRgb(pngPixel((dir / "series" / "frame_00001.png").string(), 20, 20), kRedPx));
        frame();
        auto image = render->renderToImage(*engine);
        EXPECT_TRUE(image.ok() && nearRgb(image->at(20, 20), kRedPx));
        EXPECT_TRUE(nearRgb(image->at(50, 44), kBackdrop));
        return dir;
    };
    const auto bytes = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::filesystem::path whole = run(false, "whole");
    const std::filesystem::path sketched = run(true, "sketched");
    for (const char* file : {"shot.png", "series/frame_00000.png", "series/frame_00001.png"}) {
        EXPECT_FALSE(bytes(whole / file).empty()) << file;
        EXPECT_EQ(bytes(whole / file), bytes(sketched / file)) << file;
    }
}

TEST_F(RenderSceneTest, PicturesAndTextsAreLetGoAfterTheirSceneAndOnLowMemory) {
    open(64, 64);
    const auto sceneWith = [](const char* sprite) {
        return std::string(R"({"objects": [)") + mainCamera() +
               R"(, {"name": "Picture", "components": [{"type": "SpriteRenderer", "sprite": ")" + sprite +
               R"("}]}]})";
    };
    // Each scene also shows a caption of its own (an overlay, as the UI canvas draws).
    std::string caption = "Key";
    render->addOverlay([&caption](Renderer& r) {
        TextStyle style;
        style.size = 12.0f;
        r.drawText(caption, style, Rect{0.0f, 0.0f, 64.0f, 20.0f});
    });
    ASSERT_TRUE(loadScene(sceneWith("demo/key"), "_first").ok());
    const Image first = frame();
    Renderer& r = render->renderer();
    const TextureHandle key = r.loadTexture("demo/key");
    EXPECT_EQ(r.textureInfo(key).rasterCount, 1);
    EXPECT_EQ(r.textUsage().textures, 1u);

    // The system is short of memory: everything goes, and what is on screen comes back as it was.
    engine->notifyAppEvent(AppEvent::LowMemory);
    EXPECT_EQ(r.textureInfo(key).rasterCount, 0);
    EXPECT_EQ(r.textUsage().textures, 0u);
    const Image again = frame();
    EXPECT_EQ(r.textureInfo(key).rasterCount, 1);
    EXPECT_TRUE(first.pixels == again.pixels);

    // A scene that does not draw the key: it goes a few frames in; the new scene's picture stays.
    ASSERT_TRUE(loadScene(sceneWith("demo/disc"), "_second").ok());
    caption = "Disc";
    const TextureHandle disc = r.loadTexture("demo/disc");
    frames(2);
    EXPECT_EQ(r.textureInfo(key).rasterCount, 1) << "not while the new scene settles";
    EXPECT_EQ(r.textUsage().textures, 2u);
    frames(3);
    EXPECT_EQ(r.textureInfo(key).rasterCount, 0);
    EXPECT_EQ(r.textureInfo(disc).rasterCount, 1);
    EXPECT_EQ(r.textUsage().textures, 1u) << "the last scene's caption goes with its pictures";
}

TEST_F(RenderSceneTest, AScreenshotThatCannotBeWrittenIsLoggedAndTheFrameGoesOn) {
    open(32, 32);
    ASSERT_TRUE(loadScene(kCameraOnly).ok());
    // A file where a folder should be.
    const std::filesystem::path blocker = freshDir("blocked");
    std::filesystem::create_directories(blocker.parent_path());
    std::ofstream(blocker) << "not a folder";
    LogCapture log;
    render->requestScreenshot((blocker / "shot.png").string());
    frames(2);
    EXPECT_FALSE(render->lastScreenshotStatus().ok());
    EXPECT_TRUE(
        log.contains("RENDER: [" + (blocker / "shot.png").string() + "] screenshot could not be written"));
    EXPECT_EQ(render->framesDrawn(), 2);
}

// --- Physics outlines --------------------------------------------------------------------------

struct OutlineCase {
    const char* name;
    std::string components; // body and collider of the object at the origin
    int framesBefore;       // frames run before looking (sleep takes a while)
    Pixel expected;         // physics' colour for this kind of collider
};

class PhysicsOutlines : public RenderSceneTest, public ::testing::WithParamInterface<OutlineCase> {};

// A 2 x 2 box at the origin on a 200 x 400 target (40 pixels a unit): its right edge is column
// 140, drawn 2 pixels wide.
TEST_P(PhysicsOutlines, ShowInThePictureOnlyWhenSwitchedOn) {
    const OutlineCase& c = GetParam();
    open(200, 400);
    engine->addService(std::make_unique<PhysicsService>());
    ASSERT_TRUE(loadScene(std::string(R"({"objects": [)") + mainCamera() +
                          R"(, {"name": "Box", "components": [)" + c.components + "]}]}")
                    .ok());
    frames(c.framesBefore);
    EXPECT_TRUE(nearRgb(frame().at(140, 200), kBackdrop)) << c.name << ": off by default";
    render->setDebugDrawPhysics(true);
    const Image on = frame();
    EXPECT_TRUE(nearRgb(on.at(140, 200), c.expected, 4)) << c.name;
    EXPECT_TRUE(nearRgb(on.at(100, 160), c.expected, 4)) << c.name << ": top edge";
    EXPECT_TRUE(nearRgb(on.at(120, 210), kBackdrop)) << c.name << ": inside stays clear";
    // Physics' own switch is read too.
    render->setDebugDrawPhysics(false);
    engine->service<PhysicsService>()->setDebugDraw(true);
    EXPECT_TRUE(nearRgb(frame().at(140, 200), c.expected, 4)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsOutlines,
    ::testing::Values(
        OutlineCase{"static solid", R"({"type": "BoxCollider2D", "size": [2, 2]})", 0,
                    Pixel{128, 230, 128, 255}},
        OutlineCase{"trigger", R"({"type": "BoxCollider2D", "size": [2, 2], "isTrigger": true})", 0,
                    Pixel{242, 217, 77, 255}},
        OutlineCase{
            "dynamic awake",
            R"({"type": "Rigidbody2D", "gravityScale": 0}, {"type": "BoxCollider2D", "size": [2, 2]})", 0,
            Pixel{230, 179, 179, 255}},
        OutlineCase{
            "dynamic asleep",
            R"({"type": "Rigidbody2D", "gravityScale": 0}, {"type": "BoxCollider2D", "size": [2, 2]})", 90,
            Pixel{153, 153, 153, 255}}),
    caseName<OutlineCase>);

// --- Screen ------------------------------------------------------------------------------------

TEST_F(RenderSceneTest, ReportsTheTargetsSizeAndDrawsAFrameToAnImage) {
    open(90, 160);
    std::vector<PixelSize> sizes;
    auto token = render->screenResized.add([&](PixelSize s) { sizes.push_back(s); });
    ASSERT_TRUE(loadScene(kCameraOnly).ok());
    EXPECT_EQ(render->screenSize(), (PixelSize{90, 160}));
    EXPECT_EQ(render->windowSize(), (PixelSize{90, 160}));
    EXPECT_FALSE(render->isScreenDpiReported());
    EXPECT_FLOAT_EQ(render->screenDpi(), 96.0f);
    frames(2);
    EXPECT_EQ(sizes, (std::vector<PixelSize>{{90, 160}})); // once, on the first frame
    auto image = render->renderToImage(*engine);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->width, 90);
    EXPECT_TRUE(nearRgb(image->at(45, 80), kBackdrop));
    EXPECT_EQ(render->framesDrawn(), 3);
    EXPECT_EQ(RenderService::find(*engine), render);
    render->screenResized.remove(token);
}

TEST(RenderServiceCreate, RefusesABadTargetWithAClearError) {
    RenderServiceOptions options;
    options.target.size = PixelSize{0, 100};
    auto made = RenderService::create(options);
    ASSERT_FALSE(made.ok());
    EXPECT_NE(made.error().find("size must be positive"), std::string::npos) << made.error();
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// Under SDL's dummy video driver a window has a software back buffer: enough to see that the
// service follows a resized window from one frame to the next and takes screenshots from it.
TEST(RenderServiceWindow, FollowsAResizedWindowAndSavesItsFrames) {
    Engine engine;
    RenderServiceOptions options;
    options.target.kind = TargetKind::Window;
    options.target.size = PixelSize{120, 200};
    options.target.vsync = false;
    auto installed = RenderService::install(engine, options);
    ASSERT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error());
    RenderService& render = *installed.value();
    std::vector<PixelSize> sizes;
    auto token = render.screenResized.add([&](PixelSize s) { sizes.push_back(s); });
    engine.createEmptyScene("Window");
    GameObject* cameraObject = engine.createObject("Main");
    cameraObject->setTag("MainCamera");
    cameraObject->addComponent<Camera>()->setBackgroundColor(Color(0.0f, 0.0f, 1.0f));

    engine.frame(1.0f / 60.0f);
    ASSERT_NE(render.target().sdlWindow(), nullptr);
    SDL_SetWindowSize(render.target().sdlWindow(), 160, 240);
    engine.frame(1.0f / 60.0f);
    EXPECT_EQ(render.screenSize(), (PixelSize{160, 240}));
    EXPECT_EQ(sizes, (std::vector<PixelSize>{{120, 200}, {160, 240}}));
    Camera* camera = Camera::main(engine);
    EXPECT_NEAR(camera->aspect(), 160.0f / 240.0f, 1e-4f);

    const std::string shot = (freshDir("window") / "frame.png").string();
    render.requestScreenshot(shot);
    engine.frame(1.0f / 60.0f);
    ASSERT_TRUE(render.lastScreenshotStatus().ok());
    EXPECT_TRUE(nearRgb(pngPixel(shot, 150, 230), kBluePx));
    render.screenResized.remove(token);
}

} // namespace
} // namespace qv::test
