/*
 * Shares the image's fields and binds blocksInput to the raycast flag.
 */
#include "platform/ui/panel.h"

namespace qv::ui {

void Panel::reflect(ComponentBuilder<Panel>& b) {
    reflectImage(b);
    b.field("blocksInput", static_cast<bool Panel::*>(&Panel::m_raycastTarget));
}

QV_REGISTER_COMPONENT(Panel);

} // namespace qv::ui
