#include "platform/render/camera.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The main camera is asked every frame and kept between asks: each change that can move the answer
// comes right after an ask, so a kept answer that missed the change shows.
TEST(CameraMain, FollowsEveryChangeOfCamerasAndTags) {
    Engine engine;
    engine.createEmptyScene("Cameras");
    GameObject* firstObject = engine.createObject("First");
    firstObject->setTag("MainCamera");
    Camera* first = firstObject->addComponent<Camera>();
    GameObject* secondObject = engine.createObject("Second");
    secondObject->setTag("MainCamera");
    Camera* second = secondObject->addComponent<Camera>();
    ASSERT_EQ(Camera::main(engine), first);

    struct Step {
        const char* change;
        void (*apply)(GameObject& firstObject, Camera& first);
        bool firstIsMain;
    };
    const Step steps[] = {
        {"camera disabled", [](GameObject&, Camera& c) { c.setEnabled(false); }, false},
        {"camera enabled again", [](GameObject&, Camera& c) { c.setEnabled(true); }, true},
        {"tag taken away", [](GameObject& o, Camera&) { o.setTag("Untagged"); }, false},
        {"tag given back", [](GameObject& o, Camera&) { o.setTag("MainCamera"); }, true},
        {"object deactivated", [](GameObject& o, Camera&) { o.setActive(false); }, false},
        {"object active again", [](GameObject& o, Camera&) { o.setActive(true); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        ASSERT_NE(Camera::main(engine), nullptr); // the answer is kept from here
        step.apply(*firstObject, *first);
        EXPECT_EQ(Camera::main(engine), step.firstIsMain ? first : second);
    }

    // Another engine has its own main camera, and a destroyed one is never answered.
    {
        Engine other;
        other.createEmptyScene("Other");
        GameObject* otherObject = other.createObject("Other");
        otherObject->setTag("MainCamera");
        Camera* otherCamera = otherObject->addComponent<Camera>();
        EXPECT_EQ(Camera::main(other), otherCamera);
        EXPECT_EQ(Camera::main(engine), first);
    }
    EXPECT_EQ(Camera::main(engine), first);
    engine.destroyImmediate(firstObject);
    EXPECT_EQ(Camera::main(engine), second);
    secondObject->setTag("Untagged");
    EXPECT_EQ(Camera::main(engine), nullptr);
    GameObject* lateObject = engine.createObject("Late");
    Camera* late = lateObject->addComponent<Camera>();
    EXPECT_EQ(Camera::main(engine), nullptr);
    lateObject->setTag("MainCamera");
    EXPECT_EQ(Camera::main(engine), late);
}

} // namespace
} // namespace qv
