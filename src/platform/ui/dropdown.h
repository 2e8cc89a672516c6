#pragma once

#include "platform/core/event.h"
#include "platform/data/binding.h"
#include "platform/input/back_key.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_control.h"

#include <string>
#include <vector>

namespace qv::ui {

class Canvas;

/// A choice among a list of strings. A click opens the list of options below the drop-down (above
/// it when there is no room below) as a layer of its own on top of the rest of the UI; a click on
/// an option picks it and closes the list; a press anywhere outside the list, or the back key,
/// closes it and does nothing else. The caption text shows the chosen option. All options are shown at once
/// (no scrolling).
///
/// Each change of the chosen index (by a pick or `setValue`) calls `onValueChanged` with the index
/// (an int argument), then raises `valueChanged`; picking the option already chosen changes
/// nothing. `setValueWithoutNotify` changes it silently.
///
/// Authored fields: those of `UIControl`, "options" (list of strings), "value" (0), "captionText"
/// (a Text), "itemHeight" (canvas units, 110), "listSprite" ("ui/panel"), "listSliceBorder" (32),
/// "listColor" (white), "itemColor" (clear), "selectedItemColor" (light blue), "itemTextColor"
/// (dark grey), "itemFontSize" (44), "onValueChanged" (a binding).
/// Operations for data: "SetValue" (int), "SetValueWithoutNotify" (int), "Show", "Hide",
/// "SetInteractable".
class Dropdown : public UIControl {
public:
    Event<int> valueChanged;

    [[nodiscard]] int value() const { return m_value; }
    /// Clamped to the options (-1 when there are none); notifies when it changed.
    void setValue(int index);
    void setValueWithoutNotify(int index);
    [[nodiscard]] const std::vector<std::string>& options() const { return m_options; }
    /// Replaces the options, keeping the index when it is still valid (else 0), without notifying.
    void setOptions(std::vector<std::string> options);
    [[nodiscard]] Text* captionText() const { return m_captionText.get(); }
    /// The text that shows the chosen option (nullptr: none).
    void setCaptionText(Text* caption);
    /// The text of the chosen option, empty when there is none.
    [[nodiscard]] std::string selectedText() const;

    /// Opens / closes the list.
    void show();
    void hide();
    [[nodiscard]] bool isExpanded() const;
    /// The open list's object (a nested canvas with one child per option), or nullptr.
    [[nodiscard]] GameObject* listObject() const { return m_list.get(); }

    [[nodiscard]] const Binding& onValueChangedBinding() const { return m_onValueChanged; }
    [[nodiscard]] Binding& onValueChangedBinding() { return m_onValueChanged; }

    void onEnable() override;
    void onDisable() override;

    static void reflect(ComponentBuilder<Dropdown>& b);

protected:
    void onClick(const PointerEvent& event) override;

private:
    friend class DropdownItem;
    void pick(int index);
    void set(int index, bool notify);
    void refreshCaption();

    std::vector<std::string> m_options;
    int m_value = 0;
    Ref<Text> m_captionText;
    float m_itemHeight = 110.0f;
    std::string m_listSprite = "ui/panel";
    float m_listSliceBorder = 32.0f;
    Color m_listColor = Color::white();
    Color m_itemColor = Color::clear();
    Color m_selectedItemColor{0.80f, 0.90f, 1.0f, 1.0f};
    Color m_itemTextColor{0.2f, 0.2f, 0.25f, 1.0f};
    float m_itemFontSize = 44.0f;
    Binding m_onValueChanged;
    Ref<GameObject> m_list;
    BackKeySubscription m_back; // held while the list is open
};

/// One option of an open drop-down list (made by the drop-down; not authored).
class DropdownItem : public UIControl {
public:
    void setup(Dropdown& owner, int index);
    [[nodiscard]] int index() const { return m_index; }

protected:
    void onClick(const PointerEvent& event) override;

private:
    Ref<Dropdown> m_owner;
    int m_index = 0;
};

} // namespace qv::ui
