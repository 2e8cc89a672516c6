#pragma once

// The engine-side rendering pieces in one include: the render service and the components it draws.

#include "platform/render/camera.h"
#include "platform/render/drawable.h"
#include "platform/render/line_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_service.h"
#include "platform/render/shape_renderer.h"
#include "platform/render/sprite_renderer.h"
