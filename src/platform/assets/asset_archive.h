#pragma once

#include "platform/assets/asset_source.h"
#include "platform/core/result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

/// The assets packed into one block of bytes, the way a package carries them: files under their
/// relative paths, read back as streams over the block itself (SDL_RWFromConstMem) without a file
/// system. For packaging tools and for tests that must see the game run from inside a package.
///
/// Layout (little-endian): "QVA1", the entry count (u32), then per entry the path length (u32), the
/// path, the offset of the file's bytes from the start of the block (u64) and their length (u64);
/// then the files' bytes.
class ArchiveAssetSource : public AssetSource {
public:
    /// One block from files given as (relative path, bytes).
    [[nodiscard]] static std::string pack(const std::vector<std::pair<std::string, std::string>>& files);
    /// Reads a block made by `pack`; a malformed one is refused with what is wrong.
    [[nodiscard]] static Result<std::shared_ptr<ArchiveAssetSource>> fromBytes(std::string bytes);

    [[nodiscard]] SDL_RWops* open(std::string_view relativePath) const override;
    [[nodiscard]] std::size_t fileCount() const { return m_index.size(); }
    /// Streams opened so far (tests: proof that the game read from here).
    [[nodiscard]] std::size_t opens() const { return m_opens; }

private:
    struct Span {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };
    std::string m_bytes;
    std::map<std::string, Span, std::less<>> m_index;
    mutable std::size_t m_opens = 0;
};

} // namespace qv
