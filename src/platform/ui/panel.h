#pragma once

#include "platform/ui/image.h"
#include "platform/ui/pointer_handler.h"

namespace qv::ui {

/// An image used as a container (a dialog, a menu page). While it blocks input (the default), a
/// press on it goes no further: neither to widgets behind it nor to widgets on objects above it in
/// the hierarchy. Its children's widgets are in front of it and work as usual.
///
/// Authored fields: those of `Image`, with "blocksInput" (true) in place of "raycastTarget".
class Panel : public Image, public PointerHandler {
public:
    [[nodiscard]] bool blocksInput() const { return raycastTarget(); }
    void setBlocksInput(bool blocks) { setRaycastTarget(blocks); }

    static void reflect(ComponentBuilder<Panel>& b);
};

} // namespace qv::ui
