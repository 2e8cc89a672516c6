/*
 * Registers a data-only component and exposes its template to scene data.
 */
#include "puzzle/round/hint_info.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(HintInfo);

void HintInfo::reflect(ComponentBuilder<HintInfo>& b) { b.field("hintTemplate", &HintInfo::hintTemplate); }

} // namespace qv::puzzle
