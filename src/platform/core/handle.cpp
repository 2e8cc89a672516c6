/*
 * Hands callers a reference to one function-local static table.
 */
#include "platform/core/handle.h"

namespace qv {

HandleTable& handleTable() {
    static HandleTable table;
    return table;
}

} // namespace qv
