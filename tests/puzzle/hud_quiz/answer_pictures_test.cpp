// The answer pictures the A-level table names (resources/AnswerImages/*.svg): each one loads as a
// vector picture of the agreed 4:3 size and draws a real picture through the renderer's SVG path.
// Every one is saved at 800 x 600 for people to look at (build folder screens/answer_*.png).

#include "hud_quiz_fixture.h"

#include "platform/data/assets.h"
#include "platform/render/render_service.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_rect.h"
#include "puzzle/quiz/question_table.h"

#include <filesystem>
#include <set>
#include <string>

namespace qv::puzzle::test {
namespace {

class AnswerPicturesTest : public HudQuizTest {};

/// The pictures the A-level table names.
std::set<std::string> namedPictures() {
    auto text = readFile(gameAssets() / "resources" / "Alevel.csv");
    EXPECT_TRUE(text.ok());
    std::set<std::string> names;
    const auto rows = question_table::parse(text.ok() ? text.value() : std::string());
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].fields.size() > 10 && rows[i].fields[10] != "n/a") {
            names.insert(rows[i].fields[10]);
        }
    }
    return names;
}

TEST_F(AnswerPicturesTest, EveryNamedPictureDraws) {
    const std::set<std::string> names = namedPictures();
    EXPECT_EQ(names.size(), 8u);

    // The renderer finds sprites under <root>/sprites/: give it the pictures folder there.
    const std::filesystem::path root = assets / "picture_root";
    std::filesystem::create_directories(root / "sprites");
    std::filesystem::create_directory_symlink(gameAssets() / "resources" / "AnswerImages",
                                              root / "sprites" / "AnswerImages");
    RenderServiceOptions options;
    options.target.size = PixelSize{800, 600};
    options.clearColor = Color::white();
    options.assetRoots = {root.string(), generatedAssetsRoot().string()};
    auto installed = RenderService::install(*engine, options);
    ASSERT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error());
    RenderService& render = *installed.value();

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string sprite = "AnswerImages/" + name;
        const TextureInfo info = render.renderer().textureInfo(render.renderer().loadTexture(sprite));
        ASSERT_FALSE(info.missing);
        EXPECT_TRUE(info.vector);
        EXPECT_EQ(info.size.w, 400);
        EXPECT_EQ(info.size.h, 300);

        engine->createEmptyScene(name);
        GameObject* canvas = engine->createObject("Canvas");
        canvas->addComponent<ui::Canvas>()->setReferenceResolution(Vec2{800.0f, 600.0f});
        GameObject* picture = engine->createObject("Picture", &canvas->transform());
        picture->addComponent<ui::UIRect>()->stretch();
        picture->addComponent<ui::Image>()->setSprite(sprite);
        render.requestScreenshot(
            (std::filesystem::path(QV_HUD_QUIZ_SCREENS_DIR) / ("answer_" + name + ".png")).string());
        frames(1);

        auto image = render.renderToImage(*engine);
        ASSERT_TRUE(image.ok());
        // Drawn: pixels away from the picture's own backdrop (its centre-top pixel is backdrop).
        const Pixel backdrop = image.value().at(400, 6);
        const auto differs = [](uint8_t a, uint8_t b) { return (a > b ? a - b : b - a) > 24; };
        int drawn = 0;
        int colours = 0;
        std::set<uint32_t> seen;
        for (const Pixel& p : image.value().pixels) {
            if (differs(p.r, backdrop.r) || differs(p.g, backdrop.g) || differs(p.b, backdrop.b)) {
                ++drawn;
            }
            if (seen.insert((uint32_t{p.r} >> 4) << 8 | (uint32_t{p.g} >> 4) << 4 | (uint32_t{p.b} >> 4))
                    .second) {
                ++colours;
            }
        }
        const double share = static_cast<double>(drawn) / static_cast<double>(image.value().pixels.size());
        EXPECT_GT(share, 0.08) << "a picture, not a few strokes";
        EXPECT_GT(colours, 8) << "a coloured diagram";
    }
}

} // namespace
} // namespace qv::puzzle::test
