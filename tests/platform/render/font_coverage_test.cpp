// The game ships DejaVu Sans cut down to the characters its texts use (tools/fonts/subset-fonts).
// Every character a shipped text can show must be in both faces, or it would draw as a box: a new
// question, scene text or label with a new character fails here until the fonts are made again.

#include "platform/assets/asset_source.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace qv {
namespace {

namespace fs = std::filesystem;

/// Where each character was first met: a file, relative to its root.
using Sightings = std::map<char32_t, std::string>;

/// The code points of UTF-8 text; a malformed byte fails the test (a table must be UTF-8).
void addCharacters(std::string_view text, const std::string& where, Sightings& seen,
                   bool onlyNonAscii = false) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        ASSERT_NE(length, 0) << where << ": not UTF-8 at byte " << i;
        ASSERT_LE(i + static_cast<std::size_t>(length), text.size()) << where << ": cut UTF-8 at byte " << i;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += static_cast<std::size_t>(length);
        // Line breaks and tabs are layout, not glyphs.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (onlyNonAscii && c < 0x7F)) {
            continue;
        }
        seen.emplace(c, where);
    }
}

void addJsonStrings(const nlohmann::json& value, const std::string& where, Sightings& seen) {
    if (value.is_string()) {
        addCharacters(value.get_ref<const std::string&>(), where, seen);
    } else if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            addCharacters(key, where, seen);
            addJsonStrings(item, where, seen);
        }
    } else if (value.is_array()) {
        for (const auto& item : value) {
            addJsonStrings(item, where, seen);
        }
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Every character the game's texts can hold, the same rule as tools/fonts/subset-fonts: printable
/// ASCII (numbers and texts the code puts together), every string of the JSON assets, the question
/// tables, and the non-ASCII characters of the code's string literals.
Sightings shippedCharacters() {
    Sightings seen;
    for (char32_t c = 0x20; c < 0x7F; ++c) {
        seen.emplace(c, "printable ASCII");
    }
    const fs::path assets = QUARVEL_ASSETS_DIR;
    for (const auto& entry : fs::recursive_directory_iterator(assets)) {
        const std::string where = fs::relative(entry.path(), assets).string();
        if (entry.path().extension() == ".json") {
            const nlohmann::json doc = nlohmann::json::parse(readFile(entry.path()), nullptr, false);
            EXPECT_FALSE(doc.is_discarded()) << where << " is not JSON";
            addJsonStrings(doc, where, seen);
        } else if (entry.path().extension() == ".csv") {
            addCharacters(readFile(entry.path()), where, seen);
        }
    }
    const std::regex literal(R"lit("(?:[^"\\\n]|\\.)*")lit");
    const fs::path source = QV_FONT_TEST_SOURCE_DIR;
    for (const char* folder : {"src", "app"}) {
        for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") {
                continue;
            }
            std::istringstream lines(readFile(entry.path()));
            const std::string where = fs::relative(entry.path(), source).string();
            for (std::string line; std::getline(lines, line);) {
                for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m) {
                    addCharacters(m->str(), where, seen, true);
                }
            }
        }
    }
    return seen;
}

std::string describe(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof(code), "U+%04X", static_cast<unsigned>(c));
    return code;
}

class FontCoverage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
    static void TearDownTestSuite() { TTF_Quit(); }
};

TEST_F(FontCoverage, EveryCharacterOfTheShippedTextsIsInBothFaces) {
    const Sightings seen = shippedCharacters();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    for (const char* face : {"fonts/DejaVuSans.ttf", "fonts/DejaVuSans-Bold.ttf"}) {
        SCOPED_TRACE(face);
        const fs::path path = generatedAssetsRoot() / face;
        TTF_Font* font = TTF_OpenFont(path.string().c_str(), 16);
        ASSERT_NE(font, nullptr) << path << ": " << TTF_GetError();
        std::string missing;
        for (const auto& [c, where] : seen) {
            if (TTF_GlyphIsProvided32(font, static_cast<Uint32>(c)) == 0) {
                missing += "\n  " + describe(c) + " (first in " + where + ")";
            }
        }
        EXPECT_TRUE(missing.empty()) << face << " lacks characters the game's texts use; run "
                                     << "tools/fonts/subset-fonts:" << missing;
        // The check can fail: the shipped face is a cut-down one, without (say) CJK or arrows.
        for (const char32_t absent : {U'\u5206', U'\u2192', U'\u00E9'}) {
            if (!seen.contains(absent)) {
                EXPECT_EQ(TTF_GlyphIsProvided32(font, static_cast<Uint32>(absent)), 0) << describe(absent);
            }
        }
        TTF_CloseFont(font);
    }
}

} // namespace
} // namespace qv
