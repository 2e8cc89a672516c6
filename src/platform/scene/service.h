#pragma once

#include "platform/core/app_event.h"

namespace qv {

class Engine;
class Scene;

/// An engine service (input, physics, tweens, rendering, audio, HTTP...). The engine calls every
/// registered service at its points of the frame, in the order the services were added.
class Service {
public:
    virtual ~Service() = default;
    /// First thing in a frame: read input, poll network transfers.
    virtual void beginFrame(Engine& /*engine*/) {}
    /// One fixed 50 Hz step, after the components' fixedUpdate.
    virtual void fixedStep(Engine& /*engine*/, float /*dt*/) {}
    /// After lateUpdate, before destroyed objects are freed.
    virtual void lateUpdate(Engine& /*engine*/) {}
    /// Draws the frame.
    virtual void render(Engine& /*engine*/) {}
    /// Called before a scene's objects are destroyed on unload.
    virtual void sceneUnloading(Engine& /*engine*/, Scene& /*scene*/) {}
    /// Called after a scene was loaded and its objects created.
    virtual void sceneLoaded(Engine& /*engine*/, Scene& /*scene*/) {}
    /// The app goes to the background, comes back, is ending or short of memory (see `AppEvent`):
    /// stores commit, caches are released. Called before the game's components hear of it.
    virtual void appEvent(Engine& /*engine*/, AppEvent /*event*/) {}
};

} // namespace qv
