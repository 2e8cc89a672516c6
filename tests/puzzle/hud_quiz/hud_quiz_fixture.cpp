/*
 * Gives each test its own engine and assets root and undoes both afterwards. SetUp switches the
 * global assets root to a fresh folder before the engine exists, so what the test loads resolves
 * there; TearDown destroys the engine first, then restores the root and deletes the folder. The
 * template cache and the shared question pool do not belong to the engine, so both are reset
 * before and after a test.
 */
#include "hud_quiz_fixture.h"

#include "platform/audio/audio_service.h"
#include "platform/data/assets.h"
#include "platform/data/scene_loader.h"
#include "platform/input/input_service.h"
#include "platform/prefs/prefs_service.h"
#include "puzzle/quiz/question_manager_puzzle.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace qv::puzzle::test {

std::filesystem::path gameAssets() { return std::filesystem::path(QUARVEL_ASSETS_DIR); }

namespace {

std::filesystem::path dataDir() { return std::filesystem::path(QV_HUD_QUIZ_TEST_DATA); }

std::filesystem::path freshAssetsFolder() {
    static std::atomic<int> serial{0};
    // Process id plus counter keeps parallel processes and successive tests apart: the first call
    // in process 4321 gives quarvel_hud_quiz_4321_1.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("quarvel_hud_quiz_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
    // Process ids get reused, so a killed run may have left this folder behind; creating the
    // symlinks over existing entries would throw.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "resources");
    for (const char* linked : {"Prefabs", "Animators", "AnswerImages"}) {
        std::filesystem::create_directory_symlink(gameAssets() / "resources" / linked,
                                                  dir / "resources" / linked);
    }
    // Sprites for the renderer, which looks under the assets root.
    std::filesystem::create_directory_symlink(gameAssets() / "sprites", dir / "sprites");
    // Copied rather than linked, because writeTable truncates its target and would write through a
    // link into the source tree.
    for (const char* table : {"Alevel.csv", "GCSE.csv"}) {
        std::filesystem::copy_file(gameAssets() / "resources" / table, dir / "resources" / table);
    }
    return dir;
}

} // namespace

void HudQuizTest::SetUp() {
    m_previousRoot = assetsRoot();
    assets = freshAssetsFolder();
    setAssetsRoot(assets);
    clearTemplateCache();
    QuestionManagerPuzzle::resetSharedPool();
    AudioService::recorder().clearHistory();

    engine = std::make_unique<Engine>();
    input = &engine->addService(std::make_unique<InputService>());
    input->setScreenSize(PixelSize{1080, 1920});
    auto store = PrefsStore::openInMemory();
    ASSERT_TRUE(store.ok());
    engine->addService(std::make_unique<PrefsService>(std::move(store.value())));
    Status list = engine->loadBuildList(dataDir() / "scenes" / "build.json");
    ASSERT_TRUE(list.ok()) << list.error();
}

void HudQuizTest::TearDown() {
    engine.reset();
    QuestionManagerPuzzle::resetSharedPool();
    setAssetsRoot(m_previousRoot);
    clearTemplateCache();
    std::error_code ignored;
    // Removes the links themselves, not the assets they point to; the error_code overload keeps a
    // failed delete from throwing.
    std::filesystem::remove_all(assets, ignored);
}

void HudQuizTest::writeTable(const std::string& name, const std::string& text) const {
    std::ofstream out(assets / "resources" / (name + ".csv"), std::ios::binary | std::ios::trunc);
    out << text;
}

void HudQuizTest::removeTable(const std::string& name) const {
    std::filesystem::remove(assets / "resources" / (name + ".csv"));
}

void HudQuizTest::enter(const std::string& scene) {
    Status loaded = engine->loadSceneNow(scene);
    // A failed ASSERT returns from this function only; the calling test carries on.
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    frames(1);
}

GameManagerPuzzle& HudQuizTest::session() {
    GameManagerPuzzle* live = GameManagerPuzzle::Instance();
    if (!live) {
        ADD_FAILURE() << "no session is alive";
        // A reference cannot be null, and ASSERT macros need a void function, so the failure is
        // recorded and the process stops.
        std::abort();
    }
    return *live;
}

int HudQuizTest::sounds(const std::string& name) { return AudioService::recorder().countEvents(name); }

} // namespace qv::puzzle::test
