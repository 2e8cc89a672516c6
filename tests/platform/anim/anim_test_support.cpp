/*
 * Gives each animator test its own engine, an empty scene and a scratch folder, and builds objects
 * that are ready to animate. The components registered here supply the operations that clip events
 * and bindings call by name. The controller cache outlives an engine, so it is cleared before and
 * after each test, and a controller read by one test is not handed to the next.
 */
#include "anim_test_support.h"

#include "platform/data/assets.h"

#include <fstream>

namespace qv {

QV_REGISTER_COMPONENT(AnimProbe);
QV_REGISTER_COMPONENT(AnimRelay);

void AnimProbe::reflect(ComponentBuilder<AnimProbe>& b) {
    b.op("Ping", &AnimProbe::ping)
        .op("Say", &AnimProbe::say)
        .op("Count", &AnimProbe::count)
        .op("Vanish", &AnimProbe::vanish);
}

namespace test {

void AnimatorTest::SetUp() {
    engine = std::make_unique<Engine>();
    engine->createEmptyScene("Animators");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch = std::filesystem::temp_directory_path() / "quarvel-anim-tests" /
              (std::string(info->test_suite_name()) + "." + info->name());
    // A run that ended before TearDown leaves its folder behind; removing a folder that does not
    // exist is not an error.
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    clearAnimatorControllerCache();
}

void AnimatorTest::TearDown() {
    engine.reset();
    clearAnimatorControllerCache();
    std::filesystem::remove_all(scratch);
}

Animator* AnimatorTest::animated(const std::string& name, const std::string& controllerJson) {
    auto parsed = parseAnimatorControllerText(controllerJson, name + " controller");
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error());
    GameObject* o = engine->createObject(name);
    o->addComponent<AnimProbe>();
    auto* animator = o->addComponent<Animator>();
    // A text that does not parse fails the test but still returns an animator, only without a
    // controller.
    if (parsed) {
        animator->setController(parsed.value());
    }
    return animator;
}

Animator* AnimatorTest::animatedFromResource(const std::string& name, const std::string& controller) {
    GameObject* o = engine->createObject(name);
    o->addComponent<AnimProbe>();
    auto* animator = o->addComponent<Animator>();
    Status s = animator->setController(controller);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
    return animator;
}

std::filesystem::path AnimatorTest::writeFile(const std::string& relative, const std::string& text) {
    const auto path = scratch / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path;
}

} // namespace test
} // namespace qv
