// The SQLite plumbing the stores share: binding text to a cached statement.

#include "platform/sqlite/sqlite_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <utility>

namespace qv {
namespace {

using sqlite::DbPtr;
using sqlite::StatementUse;

TEST(SqliteStatement, TextIsBoundAsTextWithEveryByte) {
    DbPtr db;
    ASSERT_EQ(sqlite::openConnection(":memory:", SQLITE_OPEN_READWRITE, db), SQLITE_OK);
    sqlite::StmtPtr stmt;
    ASSERT_EQ(sqlite::preparePersistent(db.get(), "SELECT typeof(?1), length(CAST(?1 AS BLOB))", stmt),
              SQLITE_OK);
    const struct {
        const char* name;
        std::string_view text;
        std::string type;
        int bytes;
    } cases[] = {
        {"an empty view without storage is '' rather than NULL", std::string_view(), "text", 0},
        {"an embedded NUL is kept", std::string_view("a\0b", 3), "text", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatementUse use(stmt.get());
        ASSERT_EQ(use.bindText(1, c.text), SQLITE_OK);
        ASSERT_EQ(use.step(), SQLITE_ROW);
        EXPECT_EQ(sqlite::columnText(use.get(), 0), c.type);
        EXPECT_EQ(sqlite3_column_int(use.get(), 1), c.bytes);
    }
}

// Text is bound without a copy, so a temporary string, gone before the step, must not compile.
template <class Text>
concept BindsText = requires(const StatementUse& use, Text&& text) {
    use.bindText(1, std::forward<Text>(text));
};
static_assert(!BindsText<std::string>);
static_assert(BindsText<const std::string&>);
static_assert(BindsText<std::string_view>);
static_assert(BindsText<const char*>);

} // namespace
} // namespace qv
