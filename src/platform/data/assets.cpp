/*
 * Turns resource names from data into asset paths and reads their contents. The template and text
 * lookups add the resources folder and an extension, then go through `findAsset`, which checks
 * that the asset exists. A missing template is an empty optional, while failed reads come back as
 * an error message.
 */
#include "platform/data/assets.h"

namespace qv {

std::optional<std::filesystem::path> findAsset(const std::filesystem::path& relative) {
    // Resource names come from data; they never leave the asset roots.
    if (relative.empty() || relative.is_absolute()) {
        return std::nullopt;
    }
    const std::string path = relative.generic_string();
    if (!assetExists(path)) {
        return std::nullopt;
    }
    return relative;
}

std::optional<std::filesystem::path> templateFile(const std::string& path) {
    return findAsset(std::filesystem::path("resources") / (path + ".json"));
}

bool templateExists(const std::string& path) { return templateFile(path).has_value(); }

Result<std::string> readFile(const std::filesystem::path& file) {
    auto bytes = readAsset(file.generic_string());
    if (!bytes) {
        return makeError("cannot read " + file.string());
    }
    return bytes;
}

Result<std::string> readTextResource(const std::string& name) {
    // The order matters: .txt wins when both exist, and if reading it fails, .csv is not tried.
    for (const char* ext : {".txt", ".csv"}) {
        if (auto p = findAsset(std::filesystem::path("resources") / (name + ext))) {
            return readFile(*p);
        }
    }
    return makeError("ASSETS: [" + name + "] no text resource resources/" + name + ".txt or .csv");
}

} // namespace qv
