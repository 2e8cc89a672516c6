#pragma once

#include "platform/scene/component.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv {

/// Base of a component with one live instance that outlives scene loads (a music player, a
/// session keeper). Derive as `class Music : public SingletonComponent<Music>` and call
/// `claimInstance()` first in `onCreate`:
///
///     void onCreate() override {
///         if (!claimInstance()) {
///             return; // a copy from an earlier scene lives on; this object is on its way out
///         }
///         ...
///     }
///
/// The first copy becomes the instance and its root object is kept across scene loads. A later
/// copy (say, in a scene loaded again) destroys its own object at creation and leaves the
/// instance alone. The instance is held by a handle, so `instance()` reads nullptr from the
/// moment the instance's destruction is requested.
template <class T> class SingletonComponent : public Component {
public:
    /// The live instance, or nullptr.
    [[nodiscard]] static T* instance() { return s_instance.get(); }

    /// A derived onDestroy must call this one.
    void onDestroy() override { releaseInstance(); }

protected:
    /// Makes this the instance, or, when another instance lives, destroys this object (at the end
    /// of the frame) and returns false.
    bool claimInstance() {
        T* self = static_cast<T*>(this);
        if (T* existing = s_instance.get(); existing && existing != self) {
            engine().destroy(&gameObject());
            return false;
        }
        s_instance = Ref<T>(self);
        engine().keepAcrossScenes(transform().root()->gameObject());
        return true;
    }

    /// Forgets the instance when it is this one (or already gone).
    void releaseInstance() {
        T* current = s_instance.get();
        if (!current || current == static_cast<T*>(this)) {
            s_instance.reset();
        }
    }

private:
    inline static Ref<T> s_instance;
};

} // namespace qv
