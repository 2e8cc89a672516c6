#pragma once

// 2D physics for game code. Include this one header; Box2D stays inside this folder.
//
// Query API (on `PhysicsService`, and as free helpers on the current engine's service):
//   Collider2D*               Physics2D::overlapPoint(Vec2 point, uint32_t layerMask = kAllLayers)
//   std::vector<Collider2D*>  Physics2D::overlapPointAll(Vec2 point, uint32_t layerMask = kAllLayers)
//   Collider2D*               Physics2D::overlapCircle(Vec2 centre, float radius, uint32_t layerMask)
//   std::vector<Collider2D*>  Physics2D::overlapCircleAll(Vec2 centre, float radius, uint32_t layerMask)
//   RaycastHit2D              Physics2D::raycast(Vec2 origin, Vec2 direction, float distance, uint32_t mask)
//   std::vector<RaycastHit2D> Physics2D::raycastAll(Vec2 origin, Vec2 direction, float distance, uint32_t
//   mask)
// Points and distances are world units; layer masks have bit (1 << GameObject::layer()) per
// layer. overlapPoint answers "what is under this touch": the collider containing the point
// with the lowest z. Triggers are found too unless PhysicsService::setQueriesHitTriggers(false).
//
// Components: Rigidbody2D, BoxCollider2D, CircleCollider2D, PolygonCollider2D, EdgeCollider2D
// (all Collider2D), PointEffector2D. Contact hooks: Component::onTriggerEnter/Stay/Exit and
// onCollisionEnter/Stay/Exit with a Collision2D (physics_types.h).

#include "platform/physics/box_collider2d.h"
#include "platform/physics/circle_collider2d.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/edge_collider2d.h"
#include "platform/physics/physics_service.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/point_effector2d.h"
#include "platform/physics/polygon_collider2d.h"
#include "platform/physics/rigidbody2d.h"

#include <vector>

namespace qv::Physics2D {

/// The current engine's physics service, or nullptr when there is no engine or no service.
[[nodiscard]] PhysicsService* service();

/// The queries of `PhysicsService` on the current engine's service; with no service they find
/// nothing.
[[nodiscard]] Collider2D* overlapPoint(Vec2 point, uint32_t layerMask = kAllLayers);
[[nodiscard]] std::vector<Collider2D*> overlapPointAll(Vec2 point, uint32_t layerMask = kAllLayers);
[[nodiscard]] Collider2D* overlapCircle(Vec2 centre, float radius, uint32_t layerMask = kAllLayers);
[[nodiscard]] std::vector<Collider2D*> overlapCircleAll(Vec2 centre, float radius,
                                                        uint32_t layerMask = kAllLayers);
[[nodiscard]] RaycastHit2D raycast(Vec2 origin, Vec2 direction, float distance = kInfiniteDistance,
                                   uint32_t layerMask = kAllLayers);
[[nodiscard]] std::vector<RaycastHit2D>
raycastAll(Vec2 origin, Vec2 direction, float distance = kInfiniteDistance, uint32_t layerMask = kAllLayers);

} // namespace qv::Physics2D
