/*
 * Registers the key marker and exposes its matching id as a data field.
 */
#include "puzzle/round/check_to_point.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(CheckToPoint);

void CheckToPoint::reflect(ComponentBuilder<CheckToPoint>& b) {
    b.field("proteinKeyMatchingID", &CheckToPoint::proteinKeyMatchingID);
}

} // namespace qv::puzzle
