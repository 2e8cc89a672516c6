#pragma once

// What the screen-fitting components ask of the engine: the screen's size in pixels and the
// cameras by tag. Shared by the components of this folder; not a component itself.

#include "platform/render/render_types.h"

#include <string_view>

namespace qv {

class Camera;
class Engine;

/// The screen's size in pixels: the render service's drawable (read live) when one is installed,
/// else the input service's screen (a window, or the size a headless run gave it), else the
/// portrait default 540 x 960.
[[nodiscard]] PixelSize screenPixelSize(Engine& engine);

/// The first active, enabled camera tagged `tag`. Also finds a camera whose object is active but
/// whose component has not been switched on yet (an object further down a scene file that is being
/// woken), so a component may look for the cameras in its own creation.
[[nodiscard]] Camera* findTaggedCamera(Engine& engine, std::string_view tag);

} // namespace qv
