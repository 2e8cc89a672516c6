/*
 * Runs a bot inside the engine for a set number of frames and gives it the finger gestures it
 * plays with. runModesBot creates the bot, hands it its options and output, then steps frames; the
 * bot's coroutine advances within those frames and injects touches into the input service. World
 * positions are converted to screen pixels on the way in, while UI buttons are located through
 * their canvas. Touch ids come from one shared counter, so a gesture must lift with the id it
 * pressed with.
 */
#include "modes/bot/modes_bot.h"

#include "modes/bot/physics_bot.h"
#include "modes/bot/rna_bot.h"
#include "platform/input/input_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_rect.h"

namespace qv::modes {

Result<bool> ModesBotOptions::parseBump(std::string_view text) {
    if (text == "solve") {
        return false;
    }
    if (text == "bump") {
        return true;
    }
    return makeError("BOT: [--mode] unknown mode '" + std::string(text) +
                     "' for this bot; known: solve, bump");
}

std::optional<Vec2> modesScreenCentreOfUi(GameObject& object, PixelSize screen) {
    auto placement = ui::placementOf(object, screen);
    if (!placement) {
        return std::nullopt;
    }
    const ui::Canvas* canvas = nullptr;
    // Starts at the object itself and climbs to the nearest ancestor with a Canvas; the loop stops
    // as soon as one is found.
    for (Transform* t = &object.transform(); t && !canvas; t = t->parent()) {
        canvas = t->gameObject().getComponent<ui::Canvas>();
    }
    if (!canvas) {
        return std::nullopt;
    }
    const Rect r = placement->canvasRect();
    // The centre is taken in canvas units before conversion: x = 100 with width 40 gives 120.
    return canvas->rootCanvas()->canvasToScreen(Vec2{r.x + r.w * 0.5f, r.y + r.h * 0.5f});
}

void ModesBot::setup(ModesBotOptions options, std::function<void(const std::string&)> line) {
    m_options = options;
    m_line = std::move(line);
}

void ModesBot::onStart() { startRoutine(play()); }

void ModesBot::emit(const std::string& text) {
    if (m_line) {
        m_line(text);
    }
}

Routine ModesBot::waitFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        co_await nextFrame();
    }
}

int64_t ModesBot::fingerDown(Vec2 world) {
    // Incremented before use, so the first id is 7001. An id is returned even when there is no
    // input service to receive the touch.
    const int64_t id = ++m_nextTouch;
    if (InputService* in = engine().service<InputService>()) {
        in->injectTouchDown(id, in->worldToScreen(world));
    }
    return id;
}

void ModesBot::fingerMove(int64_t touch, Vec2 world) {
    if (InputService* in = engine().service<InputService>()) {
        in->injectTouchMove(touch, in->worldToScreen(world));
    }
}

void ModesBot::fingerUp(int64_t touch, Vec2 world) {
    if (InputService* in = engine().service<InputService>()) {
        in->injectTouchUp(touch, in->worldToScreen(world));
    }
}

Routine ModesBot::tapWorld(Vec2 world) {
    const int64_t id = fingerDown(world);
    // The press and the lift fall in different frames, so a frame runs with the finger down.
    co_await nextFrame();
    fingerUp(id, world);
    co_await nextFrame();
}

Routine ModesBot::tapButton(std::string name) {
    InputService* in = engine().service<InputService>();
    ui::Button* found = nullptr;
    for (ui::Button* button : engine().findObjectsOfType<ui::Button>()) {
        // There is no early exit, so with several buttons of the same name the last one listed is
        // used.
        if (button->gameObject().name() == name) {
            found = button;
        }
    }
    if (!in || !found) {
        emit("BOT: no button " + name + " in scene " + engine().activeSceneName());
        co_await nextFrame();
        co_return;
    }
    const auto at = modesScreenCentreOfUi(found->gameObject(), in->screenSize());
    if (!at) {
        emit("BOT: cannot find button " + name + " on screen");
        co_await nextFrame();
        co_return;
    }
    // Injected directly rather than through fingerDown, because the position is already in screen
    // pixels and fingerDown expects world coordinates.
    const int64_t id = ++m_nextTouch;
    in->injectTouchDown(id, *at);
    co_await nextFrame();
    // A frame has passed since the press, so the service is looked up again instead of using the
    // earlier pointer.
    if (InputService* again = engine().service<InputService>()) {
        again->injectTouchUp(id, *at);
    }
    co_await nextFrame();
}

Routine ModesBot::enterScene(std::string button, std::string scene) {
    // Ends only once the wanted scene is active. After each press, 30 frames pass before the check
    // is repeated, which gives the load time to take effect before the button is pressed again.
    while (engine().activeSceneName() != scene) {
        bool present = false;
        for (ui::Button* b : engine().findObjectsOfType<ui::Button>()) {
            present = present || b->gameObject().name() == button;
        }
        if (present) {
            co_await tapButton(button);
            co_await waitFrames(30);
        } else {
            // The boot scene opens the menu by itself.
            co_await nextFrame();
        }
    }
    emit("scene=" + scene);
}

bool isModesBot(std::string_view kind) { return kind == "physics" || kind == "rna"; }

int runModesBot(Engine& engine, std::string_view kind, const ModesBotOptions& options,
                const std::function<void(const std::string&)>& line) {
    if (!isModesBot(kind)) {
        return 2;
    }
    GameObject* object = engine.createObject(kind == "physics" ? "PhysicsBot" : "RNABot");
    // The bot starts in the menu and plays in another scene, so its object has to outlive the
    // scene load.
    engine.keepAcrossScenes(*object);
    ModesBot* bot = nullptr;
    if (kind == "physics") {
        bot = object->addComponent<PhysicsBot>();
    } else {
        bot = object->addComponent<RNABot>();
    }
    bot->setup(options, line);
    // The raw pointer is not used after the loop: the handle tells whether the bot still exists
    // once the frames have run.
    Ref<ModesBot> handle(bot);
    for (int64_t frame = 0; frame < options.frames && !engine.quitRequested(); ++frame) {
        // With 600 frames this fires before frame index 599. If a quit is requested earlier, the
        // loop ends without calling it.
        if (frame + 1 == options.frames && options.beforeLastFrame) {
            options.beforeLastFrame();
        }
        engine.frame(static_cast<float>(options.dt));
    }
    if (ModesBot* b = handle.get()) {
        if (line) {
            line(b->summaryLine());
        }
        engine.destroy(&b->gameObject());
    }
    return 0;
}

} // namespace qv::modes
