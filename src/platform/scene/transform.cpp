/*
 * Works out world position, rotation and scale on demand by walking up the parent chain from local
 * values. The world setters convert into the parent's space and hand over to the local setters.
 * Re-parenting reads the world values and activity under the old parent, relinks, moves the
 * subtree to the new scene if needed, and runs activity hooks last. A change is passed down the
 * subtree, since the children's world values depend on it.
 */
#include "platform/scene/transform.h"

#include "platform/scene/game_object.h"
#include "platform/scene/scene.h"

#include <algorithm>

namespace qv {

void Transform::touch() {
    ++m_version;
    noteMirroredChange();
    for (Transform* c : m_children) {
        c->touch();
    }
}

Vec3 Transform::position() const {
    if (!m_parent) {
        return m_localPosition;
    }
    Vec2 p = m_parent->transformPoint(m_localPosition.xy());
    // Depth just adds up along the chain; parent scale and rotation affect x and y only.
    return Vec3{p, m_parent->position().z + m_localPosition.z};
}

void Transform::setPosition(Vec3 world) {
    if (!m_parent) {
        setLocalPosition(world);
        return;
    }
    Vec2 local = m_parent->inverseTransformPoint(world.xy());
    setLocalPosition(Vec3{local, world.z - m_parent->position().z});
}

// Angles are summed without wrapping: a local 350 under a parent at 20 reads 370.
float Transform::rotation() const {
    return m_parent ? m_parent->rotation() + m_localRotation : m_localRotation;
}

void Transform::setRotation(float worldDegrees) {
    setLocalRotation(m_parent ? worldDegrees - m_parent->rotation() : worldDegrees);
}

Vec2 Transform::lossyScale() const {
    if (!m_parent) {
        return m_localScale;
    }
    Vec2 p = m_parent->lossyScale();
    return {p.x * m_localScale.x, p.y * m_localScale.y};
}

// Scales, rotates, then translates, and repeats in each ancestor. At a root with scale (2, 2),
// rotation 180 and position (5, 0), the point (1, 0) becomes (2, 0), (-2, 0) and then (3, 0).
Vec2 Transform::transformPoint(Vec2 local) const {
    Vec2 scaled{local.x * m_localScale.x, local.y * m_localScale.y};
    Vec2 inParent = scaled.rotated(m_localRotation) + m_localPosition.xy();
    return m_parent ? m_parent->transformPoint(inParent) : inParent;
}

Vec2 Transform::inverseTransformPoint(Vec2 world) const {
    Vec2 inParent = m_parent ? m_parent->inverseTransformPoint(world) : world;
    Vec2 unrotated = (inParent - m_localPosition.xy()).rotated(-m_localRotation);
    // A zero scale is divided as 1 to avoid infinities, so on that axis the point does not
    // round-trip through transformPoint.
    float sx = m_localScale.x != 0.0f ? m_localScale.x : 1.0f;
    float sy = m_localScale.y != 0.0f ? m_localScale.y : 1.0f;
    return {unrotated.x / sx, unrotated.y / sy};
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    // Parenting to itself or to a descendant would close a loop, and the walks up the parent chain
    // would never end.
    if (parent == m_parent || parent == this || (parent && parent->isChildOf(*this))) {
        return;
    }
    // Read before relinking, because all four depend on the current parent chain.
    const Vec3 worldPos = position();
    const float worldRot = rotation();
    const Vec2 worldScale = lossyScale();
    const bool wasActive = m_owner->activeInHierarchy();

    Transform::noteHierarchyChange();
    if (m_parent) {
        std::erase(m_parent->m_children, this);
    }
    m_parent = parent;
    GameObject::noteActivityChange();
    if (parent) {
        parent->m_children.push_back(this);
        if (&parent->gameObject().scene() != &m_owner->scene()) {
            m_owner->scene().moveSubtreeTo(*m_owner, parent->gameObject().scene());
        }
    }
    if (worldPositionStays) {
        m_localScale = worldScale;
        if (m_parent) {
            Vec2 ps = m_parent->lossyScale();
            // World scale 2 under a parent of scale 4 gives local 0.5; a parent scale of 0 keeps
            // the world value as the local one.
            m_localScale = {ps.x != 0 ? worldScale.x / ps.x : worldScale.x, ps.y != 0 ? worldScale.y / ps.y : worldScale.y};
        }
        setRotation(worldRot);
        setPosition(worldPos);
    }
    touch();
    // Last, so hooks see the final parent, scene and placement, and may re-parent again.
    m_owner->hierarchyActiveChanged(wasActive);
}

// Takes the first child matching each name and never backtracks: with two children "a", "a/b"
// looks only in the first. An empty path returns this transform.
Transform* Transform::find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : current->m_children) {
            if (c->gameObject().name() == name) {
                next = c;
                break;
            }
        }
        if (!next) {
            return nullptr;
        }
        current = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(current);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->m_parent) {
        t = t->m_parent;
    }
    return t;
}

bool Transform::isChildOf(const Transform& ancestor) const {
    for (const Transform* t = m_parent; t; t = t->m_parent) {
        if (t == &ancestor) {
            return true;
        }
    }
    return false;
}

// A root reads 0 whatever other roots its scene has.
int Transform::siblingIndex() const {
    if (!m_parent) {
        return 0;
    }
    auto it = std::find(m_parent->m_children.begin(), m_parent->m_children.end(), this);
    return static_cast<int>(it - m_parent->m_children.begin());
}

} // namespace qv
