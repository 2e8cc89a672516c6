// The back key and the app's pause on a phone, through the game's own app set-up from the title
// menu, with input scripts as a headless run takes them: back asks before it leaves the game from
// the title menu, goes back one screen from the others, and pauses a round; the app going to the
// background pauses the round (countdown, physics, routines) behind a panel that resumes on a tap.

#include "game_app.h"

#include "platform/input/input_script.h"
#include "platform/input/input_service.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/ui_rect.h"
#include "puzzle/hud/count_down.h"
#include "puzzle/round/hints_display.h"
#include "puzzle/round/spawn_manager.h"
#include "telemetry/telemetry_commands.h"
#include "util/game_pause.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::puzzle::test {
namespace {

constexpr float kFrame = 1.0f / 30.0f;

class BackAndPauseTest : public ::testing::Test {
protected:
    void SetUp() override { boot({}); }

    /// Starts the game as a headless run does (with `dataDir`, its stores in files there) and
    /// waits for the title menu.
    void boot(const std::filesystem::path& dataDir) {
        AppOptions options;
        options.headless = true;
        options.size = PixelSize{540, 960};
        options.dataDir = dataDir;
        app.reset();
        app = std::make_unique<GameApp>(options);
        const Status started = app->start();
        ASSERT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
        engine = &app->engine();
        input = engine->service<InputService>();
        ASSERT_TRUE(runUntil([this] { return engine->activeSceneName() == "Menu"; }));
        seconds(0.5f);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine->frame(kFrame);
        }
    }
    void seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }
    bool runUntil(const std::function<bool()>& done, float limit = 10.0f) {
        for (int i = 0; i < static_cast<int>(limit / kFrame) && !done(); ++i) {
            engine->frame(kFrame);
        }
        return done();
    }

    /// Plays a script of one or more lines and runs until it is done.
    void play(const std::string& script) {
        auto parsed = parseInputScript(script, "test");
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        input->playScript(std::move(parsed.value()));
        ASSERT_TRUE(runUntil([this] { return !input->isPlayingScript(); }));
        frames(2);
    }
    void back() { play("frame 0 key down AC Back\nframe 2 key up AC Back"); }

    /// Taps the middle of the active object called `name` with a finger.
    void tap(const std::string& name) {
        GameObject* object = engine->find(name);
        ASSERT_NE(object, nullptr) << name;
        const auto placement = ui::placementOf(*object, input->screenSize());
        ASSERT_TRUE(placement.has_value()) << name;
        const float scale =
            object->getComponentInParent<ui::Canvas>()->rootCanvas()->scaleFor(input->screenSize());
        const Rect r = placement->canvasRect();
        const Vec2 centre{(r.x + r.w / 2) * scale, (r.y + r.h / 2) * scale};
        play("frame 0 touch down 7 " + std::to_string(centre.x) + " " + std::to_string(centre.y) +
             "\nframe 3 touch up 7");
    }

    /// Waits for `scene` to be the active scene and settle.
    [[nodiscard]] bool arrivesAt(const std::string& scene) {
        const bool there = runUntil([&] { return engine->activeSceneName() == scene; });
        seconds(0.5f);
        return there;
    }

    [[nodiscard]] bool shown(const std::string& name) const {
        GameObject* object = engine->find(name);
        return object != nullptr && object->activeInHierarchy();
    }

    /// Plays the round from the title menu's Play button until the keys are in and the clock runs.
    void startRound() {
        tap("PlayButton");
        ASSERT_TRUE(runUntil(
            [this] {
                auto* spawner = engine->findObjectOfType<SpawnManager>();
                return spawner && spawner->roundsSpawned() > 0 && engine->findObjectOfType<CountDown>() &&
                       engine->findObjectOfType<CountDown>()->canCount;
            },
            30.0f))
            << "the round never started; scene " << engine->activeSceneName();
        seconds(1.0f);
    }

    std::unique_ptr<GameApp> app;
    Engine* engine = nullptr;
    InputService* input = nullptr;
};

TEST_F(BackAndPauseTest, BackAsksBeforeLeavingTheTitleMenuAndGoesBackOneScreenElsewhere) {
    EXPECT_FALSE(shown("Leave Dialog"));
    back();
    ASSERT_TRUE(shown("Leave Dialog")) << "back on the title menu did not ask";
    EXPECT_FALSE(engine->quitRequested());
    back(); // back again keeps the game, like Stay
    EXPECT_FALSE(shown("Leave Dialog"));
    back();
    tap("Stay");
    EXPECT_FALSE(shown("Leave Dialog"));
    EXPECT_EQ(engine->activeSceneName(), "Menu");

    // Settings, and its privacy notice: back closes the notice, then leaves for the menu.
    tap("Settings");
    ASSERT_TRUE(runUntil([this] { return engine->activeSceneName() == "Settings"; }));
    seconds(0.5f);
    tap("Privacy");
    ASSERT_TRUE(shown("Privacy Notice"));
    back();
    EXPECT_FALSE(shown("Privacy Notice"));
    EXPECT_EQ(engine->activeSceneName(), "Settings");
    back();
    ASSERT_TRUE(runUntil([this] { return engine->activeSceneName() == "Menu"; }));
    seconds(0.5f);
    back();
    ASSERT_TRUE(shown("Leave Dialog"));
    tap("Leave");
    EXPECT_TRUE(engine->quitRequested());
}

TEST_F(BackAndPauseTest, BackPausesARoundAndTheAppLeavingPausesItBehindAPanel) {
    startRound();
    auto* clock = engine->findObjectOfType<CountDown>();
    auto* pause = engine->findObjectOfType<GamePause>();
    ASSERT_NE(pause, nullptr);
    EXPECT_FALSE(shown("Pause Panel"));

    // Back pauses: the panel is up and the countdown stands still; back again carries on.
    back();
    ASSERT_TRUE(pause->isPaused());
    EXPECT_TRUE(shown("Pause Panel"));
    const float left = clock->timer;
    seconds(2.0f);
    EXPECT_FLOAT_EQ(clock->timer, left);
    back();
    EXPECT_FALSE(pause->isPaused());
    EXPECT_FALSE(shown("Pause Panel"));
    seconds(1.0f);
    EXPECT_LT(clock->timer, left - 0.5f);

    // A call comes in: the app goes to the background and comes back much later.
    const float before = clock->timer;
    const double gameTime = engine->clock().timePrecise();
    play("frame 0 app will-enter-background\n"
         "frame 0 app did-enter-background\n"
         "frame 90 app will-enter-foreground\n"
         "frame 90 app did-enter-foreground");
    EXPECT_TRUE(pause->isPaused());
    EXPECT_TRUE(shown("Pause Panel"));
    EXPECT_FLOAT_EQ(clock->timer, before);
    EXPECT_DOUBLE_EQ(engine->clock().timePrecise(), gameTime);
    EXPECT_EQ(engine->activeSceneName(), "Level01");
    // A tap anywhere on the panel carries on, and the tap reaches no key.
    tap("Pause Panel");
    EXPECT_FALSE(pause->isPaused());
    EXPECT_FALSE(shown("Pause Panel"));
    seconds(1.0f);
    EXPECT_LT(clock->timer, before - 0.5f);

    // On desktop the window losing its focus does the same; going home from a paused round lets
    // the engine run again.
    play("frame 0 app focus-lost");
    EXPECT_TRUE(engine->isPaused());
    engine->loadScene("Menu");
    frames(2);
    EXPECT_FALSE(engine->isPaused());
}

TEST_F(BackAndPauseTest, TheFallingBlockLevelStandsStillWhileTheAppIsAway) {
    engine->loadScene("02 Level_01");
    ASSERT_TRUE(runUntil([this] { return engine->activeSceneName() == "02 Level_01"; }));
    seconds(0.5f);
    auto* pause = engine->findObjectOfType<GamePause>();
    ASSERT_NE(pause, nullptr) << "the falling-block level has no pause panel";
    EXPECT_FALSE(shown("Pause Panel"));

    // The board falls on game time: with the app away, none passes.
    play("frame 0 app focus-lost");
    EXPECT_TRUE(pause->isPaused());
    EXPECT_TRUE(shown("Pause Panel"));
    const double gameTime = engine->clock().timePrecise();
    seconds(2.0f);
    EXPECT_DOUBLE_EQ(engine->clock().timePrecise(), gameTime);
    tap("Pause Panel");
    EXPECT_FALSE(pause->isPaused());
    seconds(0.5f);
    EXPECT_GT(engine->clock().timePrecise(), gameTime + 0.3);
    EXPECT_EQ(engine->activeSceneName(), "02 Level_01");
}

// Every screen a pupil reaches from the title menu, walked with the finger and the back key as on a
// phone: back closes what is open over a screen first (a hint, a drop-down list, the shop), pauses
// a round, and otherwise goes back one screen: the puzzle's screens and the small modes to the
// title menu, the falling-block game's screens to its start menu, and that one to the title menu.
TEST_F(BackAndPauseTest, BackOnEveryScreenClosesWhatIsOpenFirstThenGoesBackOneScreen) {
    // A hint over a round closes on back without pausing; the next back pauses, then resumes.
    startRound();
    auto* hints = engine->findObjectOfType<HintsDisplay>();
    auto* pause = engine->findObjectOfType<GamePause>();
    ASSERT_NE(hints, nullptr);
    ASSERT_NE(pause, nullptr);
    tap("HintButton");
    ASSERT_TRUE(hints->isHintOpen());
    back();
    EXPECT_FALSE(hints->isHintOpen()) << "back left the hint open";
    EXPECT_FALSE(pause->isPaused()) << "back paused the round behind the hint instead of closing it";
    EXPECT_EQ(engine->clock().timeScale(), 1.0f) << "closing the hint by back left game time frozen";
    back();
    EXPECT_TRUE(pause->isPaused());
    back();
    EXPECT_FALSE(pause->isPaused());
    EXPECT_EQ(engine->activeSceneName(), "Level01");
    tap("HomeButton");
    ASSERT_TRUE(arrivesAt("Menu"));

    // The puzzle's other screens go back to the title menu (the first tutorial through Play).
    tap("PlayButton");
    ASSERT_TRUE(arrivesAt("TutorialDrag"));
    back();
    EXPECT_TRUE(arrivesAt("Menu")) << "back on the first tutorial";
    for (const char* screen : {"TutorialRotate", "TutorialCharges", "Level02Completed", "Level03Quiz",
                               "Level05Completed", "Level05Quiz", "zEnd"}) {
        engine->loadScene(screen);
        ASSERT_TRUE(arrivesAt(screen));
        back();
        EXPECT_TRUE(arrivesAt("Menu")) << "back on " << screen << " went to " << engine->activeSceneName();
    }

    // Settings: an open drop-down list closes first, the screen stays.
    tap("Settings");
    ASSERT_TRUE(arrivesAt("Settings"));
    auto* questions = engine->findObjectOfType<ui::Dropdown>();
    ASSERT_NE(questions, nullptr);
    tap(questions->gameObject().name());
    ASSERT_TRUE(questions->isExpanded());
    back();
    ASSERT_EQ(engine->activeSceneName(), "Settings") << "back left the screen with its drop-down list open";
    EXPECT_FALSE(questions->isExpanded()) << "back left the drop-down list open";
    back();
    ASSERT_TRUE(arrivesAt("Menu"));

    // The small modes: back leaves for the title menu.
    for (const auto& [button, screen] :
         {std::pair{"DriftButton", "DriftDocking"}, std::pair{"RNAButton", "Transcription"}}) {
        tap(button);
        ASSERT_TRUE(arrivesAt(screen));
        back();
        EXPECT_TRUE(arrivesAt("Menu")) << "back on " << screen;
    }

    // The falling-block game: its screens go back to its start menu, the shop closes first.
    tap("FallingBlocks");
    ASSERT_TRUE(arrivesAt("01a Start"));
    for (const auto& [button, screen] :
         {std::pair{"Options", "01b Options"}, std::pair{"LogBook", "01c LogBook"}}) {
        tap(button);
        ASSERT_TRUE(arrivesAt(screen));
        back();
        EXPECT_TRUE(arrivesAt("01a Start")) << "back on " << screen;
    }
    tap("NewGame");
    ASSERT_TRUE(arrivesAt("02 Level_01"));
    tap("StartButton");
    seconds(0.5f);
    tap("QuarkShop");
    ASSERT_TRUE(shown("BonusShop"));
    back();
    EXPECT_FALSE(shown("BonusShop")) << "back left the shop open";
    EXPECT_EQ(engine->activeSceneName(), "02 Level_01");
    back();
    EXPECT_TRUE(arrivesAt("01a Start"));
    for (const char* screen : {"GameOver", "03a EndGame", "Level"}) {
        engine->loadScene(screen);
        ASSERT_TRUE(arrivesAt(screen));
        back();
        EXPECT_TRUE(arrivesAt("01a Start"))
            << "back on " << screen << " went to " << engine->activeSceneName();
    }
    back();
    EXPECT_TRUE(arrivesAt("Menu"));
    EXPECT_FALSE(shown("Leave Dialog"));
    EXPECT_FALSE(engine->quitRequested());
}

// A pupil takes a call mid-round and the phone kills the game in the background. The round is not
// sent as if played out; `telemetry status` counts it, and the next start records it as
// interrupted. The game runs in a child process that is killed (SIGKILL, as the system does).
class KilledInTheBackgroundTest : public BackAndPauseTest {
protected:
    void SetUp() override {}
    void TearDown() override {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quarvel-killed-" + std::to_string(::getpid()));
};

TEST_F(KilledInTheBackgroundTest, ARoundInPlayIsCountedAsInterruptedAndNeverSent) {
    std::filesystem::create_directories(dir);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        boot(dir);
        startRound();
        play("frame 0 app will-enter-background\nframe 0 app did-enter-background");
        const char byte = ::testing::Test::HasFailure() ? 'f' : 'b';
        (void)!::write(ready[1], &byte, 1);
        for (;;) {
            engine->frame(kFrame); // in the background until the system kills it
        }
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_EQ(byte, 'b') << "the child did not reach the round";

    const auto report = [this] {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(telemetry::runTelemetryStatus(dir, out, err), 0) << err.str();
        return out.str();
    };
    std::string text = report();
    EXPECT_NE(text.find("queued: 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("interrupted: 1 (rounds in play when the app was killed: counted, never sent); "
                        "1 still noted as in play"),
              std::string::npos)
        << text;

    // The next start settles it: still nothing queued for it.
    boot(dir);
    text = report();
    EXPECT_NE(text.find("queued: 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("interrupted: 1 (rounds in play when the app was killed: counted, never sent)\n"),
              std::string::npos)
        << text;
}

} // namespace
} // namespace qv::puzzle::test
