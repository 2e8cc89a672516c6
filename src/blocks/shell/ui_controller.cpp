#include "blocks/shell/ui_controller.h"

#include "platform/data/component_builder.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(UIController);

void UIController::reflect(ComponentBuilder<UIController>& b) {
    b.field("difficulty", &UIController::difficulty)
        .field("piecesType", &UIController::piecesType)
        .field("subLevelNumber", &UIController::subLevelNumber)
        .field("numProteinsToDock", &UIController::numProteinsToDock)
        .field("proteinsDocked", &UIController::proteinsDocked);
}

} // namespace qv::blocks
