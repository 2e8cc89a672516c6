// The three screens drawn off-screen at a 5-inch phone (1080 x 1920), a tall phone (1080 x 2400) and
// a 10-inch tablet (1536 x 2048), saved as PNGs for people to look at (build folder
// tests/puzzle/hud_quiz/screens/), and checked for what a picture cannot be trusted to show: every
// sprite found, every text inside its box, the screens' parts inside the screen and not overlapping.

#include "hud_quiz_fixture.h"

#include "platform/input/input_service.h"
#include "platform/render/render_service.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_rect.h"
#include "puzzle/hud/new_best.h"
#include "puzzle/quiz/question_manager_puzzle.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::puzzle::test {
namespace {

// `name` goes into both the test's name and the file name of each picture, so it must be unique
// and fit for both.
struct ScreenSize {
    const char* name;
    PixelSize pixels;
};

const ScreenSize kSizes[] = {{"phone_1080x1920", {1080, 1920}},
                             {"tall_phone_1080x2400", {1080, 2400}},
                             {"tablet_1536x2048", {1536, 2048}}};

class ScreensTest : public HudQuizTest, public ::testing::WithParamInterface<ScreenSize> {
protected:
    void SetUp() override {
        // The base set-up comes first because the input service and the engine used below are the
        // fixture's.
        HudQuizTest::SetUp();
        // Input, render target and the checks below all take the size from the same parameter; if
        // they differed, the boxes would be measured against another screen than the one drawn.
        input->setScreenSize(GetParam().pixels);
        RenderServiceOptions options;
        options.target.size = GetParam().pixels;
        options.clearColor = Color::fromBytes(70, 84, 110, 255);
        options.sketchUnseenFrames = true; // only the saved frames are looked at
        auto installed = RenderService::install(*engine, options);
        // The error is read only when the installation failed, and the ASSERT stops before value()
        // is taken from a failed result.
        ASSERT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error());
        render = installed.value();
    }

    /// Draws the frame, saves it, and checks the sprites and texts of every active canvas.
    void snapshot(const std::string& screen) {
        const std::filesystem::path dir = std::filesystem::path(QV_HUD_QUIZ_SCREENS_DIR);
        const std::string file = (dir / (screen + "_" + GetParam().name + ".png")).string();
        // The request has to come before the frame that fulfils it. That frame has zero length, so
        // taking a picture does not move the animations on, and two pictures of one test stay the
        // stated time apart.
        render->requestScreenshot(file);
        frames(1, 0.0f);
        EXPECT_TRUE(render->lastScreenshotStatus().ok());
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
        // Runs after the drawing, because the text check reads the metrics of the last drawn
        // frame.
        checkGraphics(screen);
    }

    void checkGraphics(const std::string& screen) {
        const PixelSize size = GetParam().pixels;
        for (ui::Image* image : engine->findObjectsOfType<ui::Image>()) {
            // An image without a sprite has no texture to look for.
            if (!image->sprite().empty()) {
                const TextureInfo info =
                    render->renderer().textureInfo(render->renderer().loadTexture(image->sprite()));
                // A sprite that cannot be found shows up as a flag in the texture's info, so the
                // flag is what gets tested.
                EXPECT_FALSE(info.missing)
                    << screen << ": sprite " << image->sprite() << " of " << image->gameObject().name();
            }
        }
        for (ui::Text* text : engine->findObjectsOfType<ui::Text>()) {
            if (text->text().empty()) {
                continue;
            }
            const auto placement = ui::placementOf(text->gameObject(), size);
            ASSERT_TRUE(placement.has_value());
            // Boxes are in canvas units and drawn texts in screen pixels; the root canvas's scale
            // converts between them. At a scale of 1.5, a box 200 units wide would allow a text of
            // up to 301 pixels, slack included.
            const float scale =
                text->gameObject().getComponentInParent<ui::Canvas>()->rootCanvas()->scaleFor(size);
            const Rect box = placement->canvasRect();
            const TextMetrics& drawn = text->lastMetrics();
            const std::string what =
                screen + ": text \"" + text->text() + "\" of " + text->gameObject().name();
            // One pixel of slack here and in the edge checks below keeps rounding from failing a
            // text that fits exactly.
            EXPECT_LE(drawn.width, box.w * scale + 1.0f) << what;
            EXPECT_LE(drawn.height, box.h * scale + 1.0f) << what;
            // Inside the screen.
            EXPECT_GE(box.x * scale, -1.0f) << what;
            EXPECT_GE(box.y * scale, -1.0f) << what;
            EXPECT_LE((box.x + box.w) * scale, static_cast<float>(size.w) + 1.0f) << what;
            EXPECT_LE((box.y + box.h) * scale, static_cast<float>(size.h) + 1.0f) << what;
            // Readable: no text smaller than 11 pixels per 1000 pixels of screen height.
            EXPECT_GE(static_cast<float>(drawn.fontSize), 0.011f * static_cast<float>(size.h)) << what;
        }
    }

    /// The canvas rectangle of the named object.
    [[nodiscard]] Rect rectOf(const std::string& name) const {
        GameObject* object = engine->find(name);
        EXPECT_NE(object, nullptr) << name;
        // A missing object is reported by name and then gives an empty rectangle, so the caller's
        // comparison can still run.
        const auto placement = object ? ui::placementOf(*object, GetParam().pixels) : std::nullopt;
        return placement ? placement->canvasRect() : Rect{};
    }

    static bool overlap(const Rect& a, const Rect& b) {
        // The comparisons are strict, so rectangles that merely share an edge do not overlap: with
        // one spanning 0 to 100 and the next starting at 100, 100 < 100 is false.
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    }

    RenderService* render = nullptr;
};

TEST_P(ScreensTest, HudFollowsTheSession) {
    boot();
    // A best of 57 stays above the 12 points scored below; a score above the best would bring up
    // the badge that the next test covers.
    session().UpdateHighScoreFromPreviousGame(57);
    enter("Level1");
    // These changes come after the scene is entered, so the picture shows whether the display
    // follows the session while it is on screen.
    session().IncreasePlayerScore(12);
    session().UpdateRoundsCompleted();
    session().TimeOverCountDownKillPlayer();
    session().UpdateScoreDockingGamePlay(62.5f);
    seconds(2.0f);
    snapshot("hud");

    const std::vector<std::string> cards{"ScoreCard", "BestCard", "LivesCard", "RoundsCard", "DockingCard"};
    for (size_t i = 0; i < cards.size(); ++i) {
        // Starting at i + 1 compares each pair once and no card with itself: ten pairs for five
        // cards.
        for (size_t j = i + 1; j < cards.size(); ++j) {
            EXPECT_FALSE(overlap(rectOf(cards[i]), rectOf(cards[j]))) << cards[i] << " and " << cards[j];
        }
    }
}

TEST_P(ScreensTest, HudWithTheNewBestBadge) {
    boot();
    session().IncreasePlayerScore(12); // above the best the play-through began with
    enter("Level1");
    seconds(0.75f); // the badge is due after 0.5 s and pops in 0.4 s
    // Without this check a missing badge would go unnoticed, and the saved picture would just be
    // the plain display.
    ASSERT_TRUE(engine->find("Badge"));
    snapshot("hud_new_best");
}

TEST_P(ScreensTest, LevelCompletedCountsUp) {
    boot();
    session().IncreasePlayerScore(23);
    // Three rounds with five attempts between them, recorded before the scene is entered so that
    // the screen finds them there.
    for (int attempts : {1, 2, 2}) {
        session().PopulateListOfAttempts(attempts);
    }
    session().CalculateTotalCompletedInTimePercentage(20.0f, 13.0f);
    enter("Level1Completed");
    seconds(1.0f);
    snapshot("level_completed_dials");
    // Same run, second picture: 2.75 s after entering, following the one at 1 s.
    seconds(1.75f);
    snapshot("level_completed_total");
    EXPECT_FALSE(overlap(rectOf("Title"), rectOf("Card")));
    GameObject* badge = the<NewBest>().NewBestImage.get();
    ASSERT_NE(badge, nullptr);
    // The badge is reached through the component's reference and not by name, so its rectangle is
    // worked out here instead of with rectOf().
    const auto badgePlacement = ui::placementOf(*badge, GetParam().pixels);
    ASSERT_TRUE(badgePlacement.has_value());
    EXPECT_FALSE(overlap(rectOf("Card"), badgePlacement->canvasRect()));
}

TEST_P(ScreensTest, QuizQuestionAndFollowUp) {
    boot();
    // Type 1 shows the GCSE marker, which the overlap check below looks up by name; with type 0
    // that object would not be found.
    session().SetQuestionsType(1);
    enter("Level1Quiz");
    seconds(0.75f);
    QuestionManagerPuzzle& quiz = the<QuestionManagerPuzzle>();
    ASSERT_FALSE(quiz.currentQuestion.question.empty());
    snapshot("quiz_question");
    for (const char* a : {"QuestionCard", "Answer1", "Answer2", "Answer3"}) {
        for (const char* b : {"GCSEMarker", "QuestionCard", "Answer1", "Answer2", "Answer3"}) {
            // Compares the characters, not the pointers. Without this test every card would be
            // found to overlap itself.
            if (std::string(a) != b) {
                EXPECT_FALSE(overlap(rectOf(a), rectOf(b))) << a << " and " << b;
            }
        }
    }
    // Selects the first button whether or not it holds the right answer, so the pictures may show
    // either verdict.
    quiz.UserSelection(quiz.a1.get());
    seconds(0.25f);
    snapshot("quiz_answered");
    seconds(1.0f);
    snapshot("quiz_follow_up");
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreensTest, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) {
                             // A full stop is not allowed in a GoogleTest name; a size called
                             // "5.5" would become "5_5".
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

} // namespace
} // namespace qv::puzzle::test
