#pragma once

#include "platform/core/math.h"
#include "platform/core/result.h"

#include <string>

namespace qv {

class GameObject;
class Transform;

/// A reference to an object template by resource path (`assets/resources/<path>.json`), e.g.
/// "Prefabs/Protein_Full". Checked when the file holding it is loaded.
struct TemplateRef {
    std::string path;

    [[nodiscard]] bool empty() const { return path.empty(); }
    bool operator==(const TemplateRef&) const = default;
};

} // namespace qv
