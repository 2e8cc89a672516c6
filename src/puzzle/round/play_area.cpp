/*
 * Confines each key in play to a rectangle, once per frame in lateUpdate. For every key found it
 * fetches cached parts, skips the key if nothing has changed since it was last settled, and
 * otherwise turns the outline into a range of allowed origins. That range limits dragging and
 * clamps the current position. settle then records the inputs that stillSettled compares on later
 * frames, so a new input to the range must be added to both.
 */
#include "puzzle/round/play_area.h"

#include "platform/input/draggable.h"
#include "platform/physics/polygon_collider2d.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/protein_puzzle.h"

#include <algorithm>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(PlayArea);

void PlayArea::reflect(ComponentBuilder<PlayArea>& b) {
    b.field("min", &PlayArea::min).field("max", &PlayArea::max);
}

bool PlayArea::inPlay(const ProteinPuzzle& key) {
    return key.positioned && !key.docked && !key.moveleft && !key.moveright && key.isActiveAndEnabled();
}

void PlayArea::originRange(Vec2 position, const Bounds2D& outline, Vec2& lo, Vec2& hi) const {
    const Vec2 below = position - outline.min(); // from the outline's low corner to the origin
    const Vec2 above = outline.max() - position;
    // With x limits of -4.45 and 4.45, a key at x = 4 whose outline spans 3 to 4.5 has 1 below and
    // 0.5 above, so its origin may lie from -3.45 to 3.95.
    lo = min + below;
    hi = max - above;
    if (lo.x > hi.x) {
        // Too wide to fit: with 6 below and 4 above the range would be 1.55 to 0.45, so both ends
        // become 1, which puts the outline at -5 to 5.
        lo.x = hi.x = (min.x + max.x) * 0.5f + (below.x - above.x) * 0.5f;
    }
    if (lo.y > hi.y) {
        lo.y = hi.y = (min.y + max.y) * 0.5f + (below.y - above.y) * 0.5f;
    }
}

namespace {

// The part a key holds, found again when it is missing or gone (a key without one asks every frame).
template <class T> T* playAreaHeldPart(Ref<T>& held, ProteinPuzzle& key) {
    T* part = held.get();
    if (!part) {
        part = key.getComponent<T>();
        held = Ref<T>(part);
    }
    return part;
}

// A missing part maps to the empty handle, so having none compares equal from frame to frame.
Handle playAreaHandleOf(const Object* part) { return part ? part->handle() : Handle{}; }

} // namespace

// The returned reference lasts only until the next call, which may resize the vector.
PlayArea::KeyParts& PlayArea::partsOf(size_t index, ProteinPuzzle& key) {
    if (m_parts.size() <= index) {
        m_parts.resize(index + 1);
    }
    KeyParts& parts = m_parts[index];
    // Slots go by position in m_keys, so when another key takes this index the old key's parts
    // must not be reused.
    if (parts.key != key.handle()) {
        parts = KeyParts{};
        parts.key = key.handle();
    }
    return parts;
}

bool PlayArea::stillSettled(const KeyParts& parts, const Transform& t, const PolygonCollider2D* outline,
                            const Draggable* drag) const {
    return parts.settled && t.version() == parts.placedVersion &&
           parts.settledOutline == playAreaHandleOf(outline) &&
           (!outline || outline->shapeVersion() == parts.shapeVersion) &&
           parts.settledDrag == playAreaHandleOf(drag) && (!drag || drag->hasLimits()) &&
           parts.areaMin == min && parts.areaMax == max;
}

void PlayArea::settle(KeyParts& parts, const Transform& t, const PolygonCollider2D* outline,
                      const Draggable* drag) {
    parts.settled = true;
    parts.placedVersion = t.version();
    parts.shapeVersion = outline ? outline->shapeVersion() : 0;
    parts.settledOutline = playAreaHandleOf(outline);
    parts.settledDrag = playAreaHandleOf(drag);
    parts.areaMin = min;
    parts.areaMax = max;
}

void PlayArea::lateUpdate() {
    engine().findObjectsOfType<ProteinPuzzle>(m_keys);
    if (m_parts.size() > m_keys.size()) {
        m_parts.resize(m_keys.size());
    }
    for (size_t i = 0; i < m_keys.size(); ++i) {
        ProteinPuzzle* key = m_keys[i];
        KeyParts& parts = partsOf(i, *key);
        Draggable* drag = playAreaHeldPart(parts.drag, *key);
        if (!inPlay(*key)) {
            if (drag) {
                drag->clearLimits();
            }
            // Forces a fresh measurement, and new drag limits, once the key is in play again.
            parts.settled = false;
            continue;
        }
        Transform& t = key->transform();
        const PolygonCollider2D* outline = playAreaHeldPart(parts.outline, *key);
        if (stillSettled(parts, t, outline, drag)) {
            continue; // a key at rest inside needs no outline worked out every frame
        }
        const Vec2 position = t.position().xy();
        // Without an outline the box shrinks to the origin, which alone is then kept inside.
        const Bounds2D box = outline ? outline->bounds() : Bounds2D{position, Vec2{}};
        Vec2 lo;
        Vec2 hi;
        originRange(position, box, lo, hi);
        // A drag in the coming frames stops at the edge.
        if (drag) {
            drag->setLimits(lo, hi);
        }
        const Vec2 inside{std::clamp(position.x, lo.x, hi.x), std::clamp(position.y, lo.y, hi.y)};
        if (inside.x == position.x && inside.y == position.y) {
            settle(parts, t, outline, drag);
            continue;
        }
        t.setPosition(Vec3{inside.x, inside.y, t.position().z});
        // Must follow setPosition, so that the recorded version is that of the corrected place.
        settle(parts, t, outline, drag);
        if (Rigidbody2D* body = playAreaHeldPart(parts.body, *key); body && !body->isKinematic()) {
            Vec2 v = body->velocity();
            // Only speed pointing further out is removed: a key put back from x = 4 to 3.95 loses
            // a v.x of 2 but keeps one of -2, and its y speed is judged separately.
            if ((inside.x > position.x && v.x < 0.0f) || (inside.x < position.x && v.x > 0.0f)) {
                v.x = 0.0f;
            }
            if ((inside.y > position.y && v.y < 0.0f) || (inside.y < position.y && v.y > 0.0f)) {
                v.y = 0.0f;
            }
            body->setVelocity(v);
        }
    }
}

} // namespace qv::puzzle
