#pragma once

#include "platform/data/component_builder.h"
#include "platform/physics/collider2d.h"
#include "platform/scene/component.h"

#include <string>
#include <unordered_map>

namespace qv {

/// Demo: logs the trigger contacts of its object, one line per enter and exit and one for the
/// first stay of each contact (every stay with `logEveryStay`):
///   "PHYSICS: [<object>] enter <other>", "PHYSICS: [<object>] stay <other>",
///   "PHYSICS: [<object>] exit <other> after <n> stays".
class TriggerZoneLog : public Component {
public:
    bool logEveryStay = false;

    void onTriggerEnter(Collider2D& other) override;
    void onTriggerStay(Collider2D& other) override;
    void onTriggerExit(Collider2D& other) override;

    static void reflect(ComponentBuilder<TriggerZoneLog>& b);

private:
    std::unordered_map<uint64_t, int> m_stays; // by the other collider's handle
};

} // namespace qv
