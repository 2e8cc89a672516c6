// The 16 drug cards as data: one template per level, each naming the riddle of its own level word
// for word, with a structure picture that the renderer loads as a vector picture of real paths
// (letters included: no <text>, which the SVG loader would drop) and a text to read.

#include "blocks/shell/riddles.h"
#include "blocks/shell_fixture.h"
#include "platform/data/assets.h"
#include "platform/render/renderer.h"
#include "platform/scene/game_object.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

#include <cstdio>
#include <string>

namespace qv::blocks::test {
namespace {

class DrugCardsTest : public ShellTest {};

std::string cardPath(int level) {
    char path[48];
    std::snprintf(path, sizeof path, "Prefabs/DrugCards/Drug_%02d", level);
    return path;
}

TEST_F(DrugCardsTest, EveryLevelHasACardThatAnswersItsRiddle) {
    RenderTargetOptions target;
    target.size = PixelSize{64, 64};
    auto renderer = Renderer::create(target);
    ASSERT_TRUE(renderer.ok()) << (renderer.ok() ? "" : renderer.error());
    renderer.value()->setAssetRoots({assets.string()});
    engine->createEmptyScene("cards");
    for (int level = 1; level <= 16; ++level) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(templateExists(cardPath(level)));
        auto spawned = instantiate(cardPath(level));
        ASSERT_TRUE(spawned.ok()) << (spawned.ok() ? "" : spawned.error());
        GameObject& card = *spawned.value();
        EXPECT_FALSE(card.activeSelf()) << "a card waits hidden until its level is solved";
        std::string riddle;
        std::string description;
        std::string sprite;
        for (ui::Text* t : card.getComponentsInChildren<ui::Text>(true)) {
            if (t->gameObject().name() == "Riddle") {
                riddle = t->text();
            } else if (t->gameObject().name() == "Description") {
                description = t->text();
            }
        }
        for (ui::Image* image : card.getComponentsInChildren<ui::Image>(true)) {
            if (image->gameObject().name() == "Structure") {
                sprite = image->sprite();
            }
        }
        std::string expected(riddleTextFor(level));
        while (!expected.empty() && expected.back() == ' ') {
            expected.pop_back();
        }
        EXPECT_EQ(riddle, "\u201c" + expected + "\u201d");
        EXPECT_GT(description.size(), 120u);
        ASSERT_FALSE(sprite.empty());
        const auto file = assets / "sprites" / (sprite + ".svg");
        auto svg = readFile(file);
        ASSERT_TRUE(svg.ok()) << file;
        EXPECT_EQ(svg.value().find("<text"), std::string::npos) << "atom letters must be paths";
        const TextureInfo info = renderer.value()->textureInfo(renderer.value()->loadTexture(sprite));
        EXPECT_FALSE(info.missing);
        EXPECT_TRUE(info.vector);
        engine->destroy(&card);
    }
}

} // namespace
} // namespace qv::blocks::test
