/*
 * Keeps a chosen index into a list of option texts and builds a pop-up list of them on demand. A
 * click runs show, which creates a child object with its own canvas and one item per option, then
 * registers it as a popup and with the back handler. A click on an item runs pick, which closes
 * the list and sets the value; a change updates the caption, then calls the binding, then raises
 * the event. hide undoes what show set up, and picking, back, the popup callback, new options and
 * disabling all go through it.
 */
#include "platform/ui/dropdown.h"

#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_service.h"

#include <algorithm>

namespace qv::ui {
namespace {

// The list draws this far above the drop-down's own layer.
constexpr int kListLayerOffset = 1000;
// Space between the drop-down and its list, and around the list's items (canvas units).
constexpr float kListGap = 8.0f;
constexpr float kListPadding = 12.0f;
// Space left and right of an item's label (canvas units).
constexpr float kItemTextInset = 28.0f;

} // namespace

void Dropdown::set(int index, bool notify) {
    const int count = static_cast<int>(m_options.size());
    // With three options, 7 becomes 2 and -4 becomes 0; with no options the value is -1.
    const int v = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    // Setting the value it already has notifies nobody, even with notify true.
    if (v == m_value) {
        refreshCaption();
        return;
    }
    m_value = v;
    refreshCaption();
    if (!notify) {
        return;
    }
    // A copy and a handle, because a call may destroy this drop-down; the event is raised only if
    // it is still there.
    const Binding calls = m_onValueChanged;
    Ref<Dropdown> self = ref<Dropdown>();
    calls.invoke(ArgValue{v});
    if (Dropdown* alive = self.get()) {
        alive->valueChanged.raise(v);
    }
}

void Dropdown::setValue(int index) { set(index, true); }
void Dropdown::setValueWithoutNotify(int index) { set(index, false); }

void Dropdown::setOptions(std::vector<std::string> options) {
    m_options = std::move(options);
    const int count = static_cast<int>(m_options.size());
    // Keeps the index, not the text, and notifies nobody. An index that no longer fits goes to the
    // first option: value 4 with three new options becomes 0, not 2.
    m_value = count == 0 ? -1 : (m_value >= 0 && m_value < count ? m_value : 0);
    hide();
    refreshCaption();
}

std::string Dropdown::selectedText() const {
    // The value can be out of range until onEnable clamps it, since data writes the field
    // directly; the text is then empty.
    return m_value >= 0 && m_value < static_cast<int>(m_options.size())
               ? m_options[static_cast<size_t>(m_value)]
               : std::string();
}

void Dropdown::setCaptionText(Text* caption) {
    m_captionText = Ref<Text>(caption);
    refreshCaption();
}

void Dropdown::refreshCaption() {
    if (Text* caption = m_captionText.get()) {
        caption->setText(selectedText());
    }
}

bool Dropdown::isExpanded() const { return static_cast<bool>(m_list); }

void Dropdown::onClick(const PointerEvent& /*event*/) {
    if (isExpanded()) {
        hide();
    } else {
        show();
    }
}

void Dropdown::pick(int index) {
    // Closed first: listeners called by setValue may destroy this drop-down, so nothing here may
    // touch it afterwards.
    hide();
    setValue(index);
}

void Dropdown::show() {
    if (isExpanded() || !isActiveAndEnabled() || m_options.empty()) {
        return;
    }
    const UIService& ui = UIService::ensure(engine());
    const Canvas* own = gameObject().getComponentInParent<Canvas>();
    const int layer = (own ? own->sortOrder() : 0) + kListLayerOffset;
    const auto placement = placementOf(gameObject(), ui.screenSize());
    const auto rootPlacement =
        own ? placementOf(own->rootCanvas()->gameObject(), ui.screenSize()) : std::nullopt;

    const int count = static_cast<int>(m_options.size());
    // Five items of 80 units need 5 * 80 + 2 * 12 = 424.
    const float height = static_cast<float>(count) * m_itemHeight + 2.0f * kListPadding;
    // Below when it fits on the canvas, else above.
    bool below = true;
    if (placement && rootPlacement) {
        const Rect r = placement->canvasRect();
        // The list fits when its bottom edge stays at or above the root canvas's. With height 424,
        // scale 1 and the root's bottom at 0, a drop-down whose bottom is at 500 leaves 68 and
        // opens below; at 400 it gives -32 and opens above.
        below = r.y - kListGap - height * placement->toCanvas.scale.y >= rootPlacement->local.y;
    }

    GameObject* list = engine().createObject(gameObject().name() + " List", &transform());
    auto* rect = list->addComponent<UIRect>();
    // Pinned to the drop-down's bottom or top edge across its full width; the pivot on the facing
    // edge makes the list grow away from it.
    rect->setAnchors(Vec2{0.0f, below ? 0.0f : 1.0f}, Vec2{1.0f, below ? 0.0f : 1.0f});
    rect->setPivot(Vec2{0.5f, below ? 1.0f : 0.0f});
    rect->setAnchoredPosition(Vec2{0.0f, below ? -kListGap : kListGap});
    rect->setSizeDelta(Vec2{0.0f, height});
    auto* background = list->addComponent<Image>();
    background->setSprite(m_listSprite);
    background->setSliceBorder(m_listSliceBorder);
    background->setColor(m_listColor);
    auto* canvas = list->addComponent<Canvas>();
    canvas->setSortOrder(layer);

    for (int i = 0; i < count; ++i) {
        GameObject* item = engine().createObject(m_options[static_cast<size_t>(i)], &list->transform());
        auto* itemRect = item->addComponent<UIRect>();
        itemRect->setAnchors(Vec2{0.0f, 1.0f}, Vec2{1.0f, 1.0f});
        itemRect->setPivot(Vec2{0.5f, 1.0f});
        // Measured down from the list's top: with items 80 high, the first three start at -12, -92
        // and -172.
        itemRect->setAnchoredPosition(Vec2{0.0f, -kListPadding - static_cast<float>(i) * m_itemHeight});
        itemRect->setSizeDelta(Vec2{-2.0f * kListPadding, m_itemHeight});
        auto* itemImage = item->addComponent<Image>();
        // Read while building, so the highlight shows the value at the moment of opening.
        const bool chosen = i == m_value;
        if (chosen && !m_listSprite.empty()) {
            itemImage->setSprite(m_listSprite);
            itemImage->setSliceBorder(m_listSliceBorder);
            itemImage->setSliceScale(0.6f);
        }
        itemImage->setColor(chosen ? m_selectedItemColor : m_itemColor);
        auto* handler = item->addComponent<DropdownItem>();
        handler->setup(*this, i);

        GameObject* label = engine().createObject("Label", &item->transform());
        auto* labelRect = label->addComponent<UIRect>();
        labelRect->stretch();
        labelRect->setSizeDelta(Vec2{-2.0f * kItemTextInset, 0.0f});
        auto* text = label->addComponent<Text>();
        text->setText(m_options[static_cast<size_t>(i)]);
        text->setFontSize(m_itemFontSize);
        text->setColor(m_itemTextColor);
        text->setVAlign(VAlign::Middle);
        text->setWrap(false);
        text->setBold(chosen);
    }
    // Stored before the popup opens, because the callback's hide finds the list through this
    // handle.
    m_list = list->ref();
    UIService::ensure(engine()).openPopup(*canvas, [self = ref<Dropdown>()] {
        if (Dropdown* d = self.get()) {
            d->hide();
        }
    });
    // The list is the newest layer: back closes it before the screen's own back acts.
    m_back.attach(engine(), [this] {
        // This captures the plain pointer, so the handler must be detached before the drop-down
        // goes; hide does that, and onDisable calls hide.
        hide();
        return true;
    });
}

void Dropdown::hide() {
    GameObject* list = m_list.get();
    // Reset before the popup is closed, so a nested hide from its callback finds no list and
    // returns.
    m_list.reset();
    m_back.detach();
    if (list == nullptr) {
        return;
    }
    if (UIService* ui = UIService::find(engine())) {
        if (const Canvas* layer = list->getComponent<Canvas>()) {
            ui->closePopup(*layer);
        }
    }
    engine().destroy(list);
}

void Dropdown::onEnable() {
    const int count = static_cast<int>(m_options.size());
    // Brings an authored value into range without notifying: 9 with four options becomes 3.
    m_value = count == 0 ? -1 : std::clamp(m_value, 0, count - 1);
    refreshCaption();
    UIControl::onEnable();
}

void Dropdown::onDisable() {
    hide();
    UIControl::onDisable();
}

void Dropdown::reflect(ComponentBuilder<Dropdown>& b) {
    reflectControl(b);
    b.field("options", &Dropdown::m_options)
        .field("value", &Dropdown::m_value)
        .field("captionText", &Dropdown::m_captionText)
        .field("itemHeight", &Dropdown::m_itemHeight)
        .field("listSprite", &Dropdown::m_listSprite)
        .field("listSliceBorder", &Dropdown::m_listSliceBorder)
        .field("listColor", &Dropdown::m_listColor)
        .field("itemColor", &Dropdown::m_itemColor)
        .field("selectedItemColor", &Dropdown::m_selectedItemColor)
        .field("itemTextColor", &Dropdown::m_itemTextColor)
        .field("itemFontSize", &Dropdown::m_itemFontSize)
        .field("onValueChanged", &Dropdown::m_onValueChanged);
    b.op("SetValue", &Dropdown::setValue)
        .op("SetValueWithoutNotify", &Dropdown::setValueWithoutNotify)
        .op("Show", &Dropdown::show)
        .op("Hide", &Dropdown::hide);
}

QV_REGISTER_COMPONENT(Dropdown);

void DropdownItem::setup(Dropdown& owner, int index) {
    // Held by handle, so a click on an item whose drop-down is gone does nothing.
    m_owner = owner.ref<Dropdown>();
    m_index = index;
}

void DropdownItem::onClick(const PointerEvent& /*event*/) {
    if (Dropdown* owner = m_owner.get()) {
        owner->pick(m_index);
    }
}

} // namespace qv::ui
