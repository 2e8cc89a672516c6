/*
 * Keeps a process-wide list of enabled cameras, sorted by creation sequence, and answers from it
 * which camera is main and in what order an engine's cameras draw. onEnable and onDisable edit the
 * list, and each edit bumps a change counter that tells main() when its kept answer is stale. The
 * geometry methods cache nothing: they take a fresh view() and targetSize() and hand them to the
 * free functions of camera_view, so a changed setting counts from the next call.
 */
#include "platform/render/camera.h"

#include "platform/render/render_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <algorithm>

namespace qv {
namespace {

// Active, enabled cameras of every engine in creation order. Main thread only.
std::vector<Camera*>& listedCameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}

// Counts every change of the list, so the main camera found in it is kept while nothing changes.
uint64_t& cameraListChanges() {
    static uint64_t changes = 0;
    return changes;
}

// The first number is 1 and none is handed out twice, so no two cameras tie in the sorted list.
uint64_t nextCameraSequence() {
    static uint64_t sequence = 0;
    return ++sequence;
}

} // namespace

void CameraViewportField::reflect(RecordBuilder<CameraViewportField>& b) {
    b.field("x", &CameraViewportField::x)
        .field("y", &CameraViewportField::y)
        .field("width", &CameraViewportField::width)
        .field("height", &CameraViewportField::height);
}

Camera::Camera() : m_sequence(nextCameraSequence()) {}

Camera::~Camera() {
    // A camera destroyed while listed would leave a dangling pointer in the list and perhaps in
    // the answer main() keeps; the bump forces a new search.
    if (m_listed) {
        std::erase(listedCameras(), this);
        ++cameraListChanges();
    }
}

Camera* Camera::main() { return Engine::hasCurrent() ? main(Engine::current()) : nullptr; }

Camera* Camera::main(Engine& engine) {
    // Asked every frame (input, screen fitting): the answer is kept until a camera is listed or
    // unlisted or some object's tag changes.
    struct Kept {
        Engine* engine = nullptr;
        uint64_t listChanges = 0;
        uint64_t tagChanges = 0;
        Camera* camera = nullptr;
    };
    // One slot serves all engines, so calls alternating between two engines search each time. The
    // initial null engine matches no real one, which forces the first search; a nullptr answer is
    // kept like any other.
    static Kept kept;
    if (kept.engine != &engine || kept.listChanges != cameraListChanges() ||
        kept.tagChanges != GameObject::tagChanges()) {
        kept =
            Kept{&engine, cameraListChanges(), GameObject::tagChanges(), findWithTag(engine, "MainCamera")};
    }
    return kept.camera;
}

Camera* Camera::findWithTag(Engine& engine, std::string_view tag) {
    for (Camera* c : listedCameras()) {
        if (&c->engine() == &engine && c->gameObject().compareTag(tag)) {
            return c;
        }
    }
    return nullptr;
}

std::vector<Camera*> Camera::allCameras(Engine& engine) {
    std::vector<Camera*> out;
    allCameras(engine, out);
    return out;
}

void Camera::allCameras(Engine& engine, std::vector<Camera*>& out) {
    out.clear();
    for (Camera* c : listedCameras()) {
        if (&c->engine() == &engine) {
            out.push_back(c);
        }
    }
    // The list is in creation order already; a stable sort keeps it for equal depths. An insertion
    // sort: a scene has a few cameras, and std::stable_sort takes a buffer from the heap each call.
    for (size_t i = 1; i < out.size(); ++i) {
        Camera* c = out[i];
        size_t j = i;
        // The strict comparison leaves equal depths in creation order. With A, B, C at depths 1,
        // 0, 0, B passes A, then C passes A but stops at B, giving B, C, A.
        for (; j > 0 && c->m_depth < out[j - 1]->m_depth; --j) {
            out[j] = out[j - 1];
        }
        out[j] = c;
    }
}

Rect Camera::viewport() const {
    return Rect{m_viewport.x, m_viewport.y, m_viewport.width, m_viewport.height};
}

void Camera::setViewport(const Rect& viewport) {
    // Fractions outside 0 to 1 are stored as given; viewportPixels clamps the edges when the
    // viewport is used.
    m_viewport = CameraViewportField{viewport.x, viewport.y, viewport.w, viewport.h};
}

CameraView Camera::view() const {
    CameraView v;
    v.position = transform().position().xy();
    v.orthographicSize = m_orthographicSize;
    v.viewport = viewport();
    v.background = m_backgroundColor;
    v.clear = m_clear;
    return v;
}

PixelSize Camera::targetSize() const {
    if (RenderService* service = RenderService::find(engine())) {
        return service->screenSize();
    }
    return kDefaultCameraTargetSize;
}

float Camera::aspect() const {
    const PixelViewport vp = pixelRect();
    // Uses the rounded pixel size: a full viewport on a 540 by 960 target gives 0.5625.
    return vp.h > 0 ? static_cast<float>(vp.w) / static_cast<float>(vp.h) : 0.0f;
}

PixelViewport Camera::pixelRect() const { return viewportPixels(view(), targetSize()); }
Rect Camera::visibleWorldRect() const { return qv::visibleWorldRect(view(), targetSize()); }
float Camera::pixelsPerUnit() const { return qv::pixelsPerUnit(view(), targetSize()); }
Vec2 Camera::screenToWorld(Vec2 screen) const { return qv::screenToWorld(view(), targetSize(), screen); }
Vec2 Camera::worldToScreen(Vec2 world) const { return qv::worldToScreen(view(), targetSize(), world); }
Vec2 Camera::pixelToWorld(Vec2 pixel) const { return qv::pixelToWorld(view(), targetSize(), pixel); }
Vec2 Camera::worldToPixel(Vec2 world) const { return qv::worldToPixel(view(), targetSize(), world); }

bool Camera::containsScreenPoint(Vec2 screen) const {
    const PixelSize size = targetSize();
    // The viewport test expects rows running down from the top, so y is flipped: on a target 960
    // high, screen y 100 becomes row 860.
    return viewportContainsPixel(view(), size, Vec2{screen.x, static_cast<float>(size.h) - screen.y});
}

void Camera::onEnable() {
    if (m_listed) {
        return;
    }
    auto& all = listedCameras();
    // A camera enabled again returns to its creation place, not to the end: with 1 and 3 listed, 2
    // goes between them. The search relies on the list staying sorted.
    auto at = std::lower_bound(all.begin(), all.end(), m_sequence,
                               [](const Camera* c, uint64_t seq) { return c->m_sequence < seq; });
    all.insert(at, this);
    m_listed = true;
    ++cameraListChanges();
}

void Camera::onDisable() {
    if (m_listed) {
        std::erase(listedCameras(), this);
        // Lets a later onEnable list the camera again and spares the destructor a second removal.
        m_listed = false;
        ++cameraListChanges();
    }
}

void Camera::reflect(ComponentBuilder<Camera>& b) {
    b.field("orthographicSize", &Camera::m_orthographicSize)
        .field("backgroundColor", &Camera::m_backgroundColor)
        .field("clear", &Camera::m_clear)
        .field("viewport", &Camera::m_viewport)
        .field("depth", &Camera::m_depth)
        .field("cullingMask", &Camera::m_cullingMask);
}

QV_REGISTER_COMPONENT(Camera);

} // namespace qv
