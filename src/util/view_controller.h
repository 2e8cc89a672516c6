#pragma once

#include "platform/scene/singleton.h"

namespace qv {

/// Publishes how much of the world the main camera shows: `BoundHeight` from the centre to the top
/// edge and `BoundWidth` from the centre to a side edge, in world units.
///
/// One for the run of the app: the first copy becomes `VC()`, its object is kept across scene loads
/// and it measures at once (a later copy destroys its own object at creation). Measuring reads the
/// screen's size in pixels into `mWidth`, `mHeight`, takes `BoundHeight` as the main camera's
/// orthographic size and `BoundWidth` as (screen width / screen height) times that size. Every
/// frame it measures again when the screen's width or height in pixels changed. The camera's size
/// is read only then: a camera zoomed later keeps the old bounds until the screen changes. Without
/// a main camera the bounds keep their values (warned once) and the next frame measures again.
///
/// No authored fields.
class ViewController : public SingletonComponent<ViewController> {
public:
    /// The live instance, or nullptr.
    [[nodiscard]] static ViewController* VC() { return instance(); }

    /// World units from the centre of the view to its top edge (0 before the first measure).
    [[nodiscard]] float BoundHeight() const { return m_boundHeight; }
    /// World units from the centre of the view to its side edge (0 before the first measure).
    [[nodiscard]] float BoundWidth() const { return m_boundWidth; }

    /// The screen's size in pixels when last measured; -1 before the first measure.
    float mWidth = -1.0f;
    float mHeight = -1.0f;

    /// Reads the screen and the main camera (see the class comment).
    void Measure();

    void onCreate() override;
    void update() override;

private:
    float m_boundHeight = 0.0f;
    float m_boundWidth = 0.0f;
    bool m_warnedNoCamera = false;
};

} // namespace qv
