/*
 * Two setters, also exposed as operations, each resolve a handle at the moment of the call and
 * move the given string into the text it points to; nothing is kept here between calls.
 */
#include "modes/physics/ui_manager.h"

#include "platform/ui/text.h"

namespace qv::modes {

QV_REGISTER_COMPONENT(UIManager);

void UIManager::reflect(ComponentBuilder<UIManager>& b) {
    b.field("ProteinName", &UIManager::ProteinName)
        .field("ProteinDockName", &UIManager::ProteinDockName)
        .op("UpdateProteinText", &UIManager::UpdateProteinText)
        .op("UpdateProteinDockText", &UIManager::UpdateProteinDockText);
}

void UIManager::UpdateProteinText(std::string text) {
    if (ui::Text* t = ProteinName.get()) {
        t->setText(std::move(text));
    }
}

void UIManager::UpdateProteinDockText(std::string text) {
    if (ui::Text* t = ProteinDockName.get()) {
        t->setText(std::move(text));
    }
}

} // namespace qv::modes
