/*
 * Turns the object in proportion to frame time: a 0.02 s frame adds 0.7 degrees.
 */
#include "puzzle/round/rotate_left.h"

#include "platform/scene/engine.h"
#include "platform/scene/transform.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(RotateLeft);

void RotateLeft::update() { transform().rotate(kDegreesPerSecond * engine().clock().deltaTime()); }

} // namespace qv::puzzle
