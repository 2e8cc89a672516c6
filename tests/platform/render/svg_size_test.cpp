/*
 * Checks svgOwnSize, which takes a picture's pixel size from the SVG text, in two ways. A table of
 * small snippets fixes which roots yield a size and which yield std::nullopt. A walk over the SVG
 * files under QUARVEL_ASSETS_DIR then compares the result with the surface SDL_image decodes from
 * the same bytes, so that directory must exist when the test runs.
 */
#include "platform/render/svg_size.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qv {
namespace {

// Binary mode keeps line endings as stored, so both readers get the file's own bytes. A file that
// cannot be opened gives an empty string, for which svgOwnSize has no size, and the caller's
// assertion then stops the test.
std::string svgSizeTestRead(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(SvgSize, ReadsWholePixelSizesAndLeavesTheRestToTheDecoder) {
    struct Case {
        const char* text;
        std::optional<PixelSize> size;
    };
    const Case cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="32"/>)", PixelSize{64, 32}},
        {"<?xml version='1.0' encoding='iso-8859-1'?>\n<svg version='1.1' width='800px' height='600px'>",
         PixelSize{800, 600}},
        {"<!-- <svg width=\"1\" height=\"1\"> -->\n<!DOCTYPE svg>\n<svg\n  height = \"7\"\twidth=\" 9 \" >",
         PixelSize{9, 7}},
        // The decoder works these out itself (units, fractions, percentages, a missing side).
        {R"(<svg width="10mm" height="10mm">)", std::nullopt},
        {R"(<svg width="12.5" height="10">)", std::nullopt},
        {R"(<svg width="100%" height="100%" viewBox="0 0 10 10">)", std::nullopt},
        {R"(<svg viewBox="0 0 10 10">)", std::nullopt},
        {R"(<svg width="0" height="10">)", std::nullopt},
        {R"(<svg width="10">)", std::nullopt},
        // Not a picture's root, or not text we can follow.
        {R"(<svgx width="10" height="10">)", std::nullopt},
        {R"(<g><svg width="10" height="10"></svg></g>)", std::nullopt},
        {R"(<svg width="10" height="10)", std::nullopt},
        {R"(<svg width=10 height=10>)", std::nullopt},
        {"<!-- never closed <svg width=\"10\" height=\"10\">", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(svgOwnSize(c.text), c.size) << c.text;
    }
}

TEST(SvgSize, EveryShippedPictureGetsTheSizeTheDecoderGivesIt) {
    // A sprite's own size sets its world size (pixels per unit): the size read from the file must
    // be the decoder's, picture for picture.
    int checked = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(QUARVEL_ASSETS_DIR)) {
        if (!item.is_regular_file() || item.path().extension() != ".svg") {
            continue;
        }
        const std::string text = svgSizeTestRead(item.path());
        const auto own = svgOwnSize(text);
        ASSERT_TRUE(own.has_value()) << item.path() << ": its size should be readable from its root";
        // The stream reads straight from text's memory without copying it, so text has to outlive
        // the decoding.
        SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
        SDL_Surface* decoded = IMG_LoadSVG_RW(rw);
        // IMG_LoadSVG_RW leaves the stream open. Close it before the null check, because ASSERT_NE
        // returns from the test at once.
        SDL_RWclose(rw);
        ASSERT_NE(decoded, nullptr) << item.path();
        EXPECT_EQ(*own, (PixelSize{decoded->w, decoded->h})) << item.path();
        SDL_FreeSurface(decoded);
        ++checked;
    }
    // An empty directory would otherwise pass, since the loop would have compared nothing.
    EXPECT_GT(checked, 0) << "no SVG found under " << QUARVEL_ASSETS_DIR;
}

} // namespace
} // namespace qv
