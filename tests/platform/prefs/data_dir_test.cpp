/*
 * Checks where the data directory is placed for different settings of XDG_DATA_HOME and HOME, and
 * that directories are created on request. Each parameterized case points the variables into its
 * own temporary directory, calls defaultDataDir() and compares the result with a path below that
 * directory. The environment belongs to the whole process, so ScopedEnv restores it before the
 * next test runs.
 */
#include "platform/prefs/data_dir.h"
#include "platform/prefs/prefs_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for one test and puts the old value back after.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // The old value is copied before the change, since the pointer from getenv may not survive
        // a later setenv or unsetenv.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // A variable that was not set before is removed again; setting it to an empty string would
        // leave a different environment.
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

struct DataDirCase {
    const char* name;
    bool setXdg;          ///< XDG_DATA_HOME = <tmp>/xdg
    bool relativeXdg;     ///< XDG_DATA_HOME = "relative/share", which the XDG rules say to ignore
    bool setHome;         ///< HOME = <tmp>/home
    const char* expected; ///< below <tmp>; nullptr when no directory can be found
};

class DefaultDataDir : public testing::TestWithParam<DataDirCase> {};

TEST_P(DefaultDataDir, FollowsTheXdgRulesAndCreatesTheDirectory) {
    const DataDirCase& c = GetParam();
    test::TempDir tmp;
    // relativeXdg alone is enough to set the variable, and it takes precedence over setXdg.
    const std::string xdg = c.relativeXdg ? "relative/share" : (tmp.path() / "xdg").string();
    const std::string home = (tmp.path() / "home").string();
    // Both guards are declared after tmp, so the environment is restored before the temporary
    // directory goes away, also when an ASSERT returns early.
    ScopedEnv xdgEnv("XDG_DATA_HOME", c.setXdg || c.relativeXdg ? xdg.c_str() : nullptr);
    ScopedEnv homeEnv("HOME", c.setHome ? home.c_str() : nullptr);

    Result<fs::path> dir = defaultDataDir();
    if (c.expected == nullptr) {
        ASSERT_FALSE(dir.ok());
        EXPECT_EQ(dir.error(), "neither XDG_DATA_HOME nor HOME is set");
        return;
    }
    ASSERT_TRUE(dir.ok()) << dir.error();
    // The test creates neither xdg nor home itself, so for "home/.local/share/quarvel" the missing
    // parents have to be created as well.
    EXPECT_EQ(*dir, tmp.path() / c.expected);
    EXPECT_TRUE(fs::is_directory(*dir));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultDataDir,
    testing::Values(DataDirCase{"XdgWins", true, false, true, "xdg/quarvel"},
                    DataDirCase{"HomeWithoutXdg", false, false, true, "home/.local/share/quarvel"},
                    DataDirCase{"RelativeXdgIgnored", false, true, true, "home/.local/share/quarvel"},
                    DataDirCase{"NeitherSet", false, false, false, nullptr}),
    [](const testing::TestParamInfo<DataDirCase>& info) { return info.param.name; });

TEST(EnsureDirectory, RefusesAPathThatIsAFile) {
    test::TempDir tmp;
    test::writeBytes(tmp.path() / "file", "x");
    const Status status = ensureDirectory(tmp.path() / "file");
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().find("not a directory"), std::string::npos) << status.error();
    // A file in the middle of the path must fail too, while several missing levels, as in a/b, are
    // created in one call.
    EXPECT_FALSE(ensureDirectory(tmp.path() / "file" / "below").ok());
    EXPECT_TRUE(ensureDirectory(tmp.path() / "a" / "b").ok());
    EXPECT_TRUE(fs::is_directory(tmp.path() / "a" / "b"));
}

} // namespace
} // namespace qv
