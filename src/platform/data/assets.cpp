#include "platform/data/assets.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qv {
namespace {

std::filesystem::path& authoredRoot() {
    static std::filesystem::path root = [] {
        if (const char* env = std::getenv("QUARVEL_ASSETS"); env && *env) {
            return std::filesystem::path(env);
        }
        return std::filesystem::path(QUARVEL_ASSETS_DIR);
    }();
    return root;
}

std::filesystem::path& generatedRoot() {
    static std::filesystem::path root = [] {
        if (const char* env = std::getenv("QUARVEL_GENERATED_ASSETS"); env && *env) {
            return std::filesystem::path(env);
        }
        return std::filesystem::path(QUARVEL_GENERATED_ASSETS_DIR);
    }();
    return root;
}

bool isSafeRelative(const std::filesystem::path& p) {
    if (p.empty() || p.is_absolute()) {
        return false;
    }
    for (const auto& part : p) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

} // namespace

std::filesystem::path assetsRoot() { return authoredRoot(); }
void setAssetsRoot(std::filesystem::path root) { authoredRoot() = std::move(root); }
std::filesystem::path generatedAssetsRoot() { return generatedRoot(); }
void setGeneratedAssetsRoot(std::filesystem::path root) { generatedRoot() = std::move(root); }

std::optional<std::filesystem::path> findAsset(const std::filesystem::path& relative) {
    // Resource names come from data; they never leave the asset roots.
    if (!isSafeRelative(relative)) {
        return std::nullopt;
    }
    std::error_code ec;
    for (const auto& root : {authoredRoot(), generatedRoot()}) {
        auto p = root / relative;
        if (std::filesystem::is_regular_file(p, ec)) {
            return p;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> templateFile(const std::string& path) {
    return findAsset(std::filesystem::path("resources") / (path + ".json"));
}

bool templateExists(const std::string& path) { return templateFile(path).has_value(); }

Result<std::string> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return makeError("cannot read " + file.string());
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Result<std::string> readTextResource(const std::string& name) {
    for (const char* ext : {".txt", ".csv"}) {
        if (auto p = findAsset(std::filesystem::path("resources") / (name + ext))) {
            return readFile(*p);
        }
    }
    return makeError("ASSETS: [" + name + "] no text resource resources/" + name + ".txt or .csv");
}

} // namespace qv
