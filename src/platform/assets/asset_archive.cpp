/*
 * Packs many files into one block and reads it back as an index over those same bytes. Packing
 * writes the table first, so data offsets follow from the table's size. Parsing walks that table
 * with one cursor, checks each entry's range, then takes over the block. Opening is then a lookup
 * plus a stream on the stored bytes, relying on the checks made while parsing.
 */
#include "platform/assets/asset_archive.h"

#include <SDL.h>
#include <climits>

namespace qv {
namespace {

constexpr std::string_view kArchiveMagic = "QVA1";

void putLittle(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// Moves `at` only on success, so reads can be chained with || and stop at the first field cut
// short.
bool getLittle(std::string_view in, std::size_t& at, int bytes, std::uint64_t& value) {
    if (at + static_cast<std::size_t>(bytes) > in.size()) {
        return false;
    }
    value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]))
                 << (8 * i);
    }
    at += static_cast<std::size_t>(bytes);
    return true;
}

} // namespace

std::string ArchiveAssetSource::pack(const std::vector<std::pair<std::string, std::string>>& files) {
    // One file "a.txt" gives 8 + 4 + 5 + 16 = 33, so its data begins at offset 33, right after the
    // table.
    std::size_t header = kArchiveMagic.size() + 4;
    for (const auto& [name, bytes] : files) {
        header += 4 + name.size() + 16;
    }
    std::string out(kArchiveMagic);
    putLittle(out, files.size(), 4);
    std::uint64_t offset = header;
    for (const auto& [name, bytes] : files) {
        putLittle(out, name.size(), 4);
        out += name;
        putLittle(out, offset, 8);
        putLittle(out, bytes.size(), 8);
        offset += bytes.size();
    }
    for (const auto& [name, bytes] : files) {
        out += bytes;
    }
    return out;
}

Result<std::shared_ptr<ArchiveAssetSource>> ArchiveAssetSource::fromBytes(std::string bytes) {
    auto archive = std::make_shared<ArchiveAssetSource>();
    const std::string_view in(bytes);
    if (in.substr(0, kArchiveMagic.size()) != kArchiveMagic) {
        return makeError("ASSETS: [archive] not an asset archive (no \"QVA1\" at its start)");
    }
    std::size_t at = kArchiveMagic.size();
    std::uint64_t count = 0;
    if (!getLittle(in, at, 4, count)) {
        return makeError("ASSETS: [archive] cut short in its entry count");
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t length = 0;
        Span span;
        if (!getLittle(in, at, 4, length) || at + length > in.size()) {
            return makeError("ASSETS: [archive] entry " + std::to_string(i) + ": cut short in its path");
        }
        std::string name(in.substr(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
        if (!getLittle(in, at, 8, span.offset) || !getLittle(in, at, 8, span.size)) {
            return makeError("ASSETS: [archive] entry " + std::to_string(i) + " (" + name + "): cut short");
        }
        // Testing the offset first keeps the subtraction from wrapping, as offset + size could.
        // The INT_MAX limit is there because `open` passes the size to SDL as an int.
        if (span.offset > in.size() || span.size > in.size() - span.offset || span.size > INT_MAX) {
            return makeError("ASSETS: [archive] entry " + std::to_string(i) + " (" + name +
                             "): its bytes lie outside the archive");
        }
        if (!archive->m_index.emplace(std::move(name), span).second) {
            return makeError("ASSETS: [archive] entry " + std::to_string(i) + ": a path given twice");
        }
    }
    // Moved last because `in` views this string; the index holds offsets, not pointers, so it
    // survives the move.
    archive->m_bytes = std::move(bytes);
    return archive;
}

SDL_RWops* ArchiveAssetSource::open(std::string_view relativePath) const {
    const auto it = m_index.find(relativePath);
    if (it == m_index.end()) {
        return nullptr;
    }
    ++m_opens;
    // The stream reads m_bytes in place, so the archive must outlive it.
    return SDL_RWFromConstMem(m_bytes.data() + it->second.offset, static_cast<int>(it->second.size));
}

} // namespace qv
