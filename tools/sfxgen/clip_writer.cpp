/*
 * Turns a mono float clip into a complete WAV or Ogg Vorbis image in memory, then puts it on disk
 * in one step. The WAV path lays out its header and samples by hand. The Ogg path drives Encoder
 * in a fixed order: start, one feed per chunk, a closing feed of zero samples, then bytes. Both
 * end in writeWhole, so the disk is not touched until encoding is done, and a refused rate or
 * quality leaves an existing clip as it was.
 */
#include "clip_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <ogg/ogg.h>
#include <system_error>
#include <vorbis/vorbisenc.h>

namespace sfx {
namespace {

// Low byte first whatever the host's byte order: 0x1234 goes out as 34 12.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((v >> shift) & 0xff));
    }
}

/// Writes `bytes` beside `path` and renames them into place.
std::string writeWhole(const std::filesystem::path& path, const std::string& bytes) {
    // The suffix follows the whole name (a.ogg becomes a.ogg.partial), in the same directory, so
    // the rename stays on one file system.
    std::filesystem::path partial = path;
    partial += ".partial";
    {
        // The inner block closes the stream before the rename; Windows may refuse to move a file
        // that is still open.
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        if (!file) {
            return "cannot create " + partial.string();
        }
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing here brings out a full disk as an error; the destructor would swallow it.
        if (!file.flush()) {
            return "cannot write " + partial.string();
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        // Copied before the clean-up, because remove overwrites `error`.
        const std::string why = error.message();
        std::filesystem::remove(partial, error);
        return "cannot move the clip into " + path.string() + ": " + why;
    }
    return {};
}

/// The encoder's state, freed in the order libvorbis asks for whatever step failed.
class Encoder {
public:
    Encoder() {
        vorbis_info_init(&m_info);
        vorbis_comment_init(&m_comment);
    }
    ~Encoder() {
        // These three are set up only once start gets past the encoder's settings; after a refusal
        // only the comment and info structs need clearing.
        if (m_streaming) {
            ogg_stream_clear(&m_stream);
            vorbis_block_clear(&m_block);
            vorbis_dsp_clear(&m_dsp);
        }
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    std::string start(int rate, float quality) {
        if (vorbis_encode_init_vbr(&m_info, 1, rate, quality) != 0) {
            return "the Vorbis encoder refuses mono at " + std::to_string(rate) + " Hz, quality " +
                   std::to_string(quality);
        }
        vorbis_comment_add_tag(&m_comment, "ENCODER", "sfxgen");
        vorbis_analysis_init(&m_dsp, &m_info);
        vorbis_block_init(&m_dsp, &m_block);
        // A fixed serial number keeps the output the same from one build to the next.
        ogg_stream_init(&m_stream, 0x51564c31);
        m_streaming = true;
        ogg_packet identity;
        ogg_packet comments;
        ogg_packet books;
        vorbis_analysis_headerout(&m_dsp, &m_comment, &identity, &comments, &books);
        ogg_stream_packetin(&m_stream, &identity);
        ogg_stream_packetin(&m_stream, &comments);
        ogg_stream_packetin(&m_stream, &books);
        // The headers end their own page, as decoders expect.
        ogg_page page;
        // Flush emits a page even when it is not full, so the first audio packet begins on a fresh
        // page.
        while (ogg_stream_flush(&m_stream, &page) != 0) {
            append(page);
        }
        return {};
    }

    // Needs a successful start first. A count of zero ends the stream, so no empty chunk may be
    // passed before the last one.
    void feed(const float* samples, int count) {
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&m_dsp, count);
            for (int i = 0; i < count; ++i) {
                buffer[0][i] = std::clamp(samples[i], -1.0f, 1.0f);
            }
        }
        // Zero samples marks the end of the stream.
        vorbis_analysis_wrote(&m_dsp, count);
        drain();
    }

    [[nodiscard]] const std::string& bytes() const { return m_bytes; }

private:
    void drain() {
        while (vorbis_analysis_blockout(&m_dsp, &m_block) == 1) {
            // No packet is taken here: the block goes through the bitrate manager, which hands
            // packets out in the loop below.
            vorbis_analysis(&m_block, nullptr);
            vorbis_bitrate_addblock(&m_block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&m_dsp, &packet) == 1) {
                ogg_stream_packetin(&m_stream, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&m_stream, &page) != 0) {
                    append(page);
                }
            }
        }
        ogg_page page;
        // Does nothing until the last packet is in; then it forces out the tail that pageout would
        // keep waiting to fill.
        while (ogg_stream_eos(&m_stream) != 0 && ogg_stream_flush(&m_stream, &page) != 0) {
            append(page);
        }
    }

    void append(const ogg_page& page) {
        m_bytes.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
        m_bytes.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
    }

    vorbis_info m_info{};
    vorbis_comment m_comment{};
    vorbis_dsp_state m_dsp{};
    vorbis_block m_block{};
    ogg_stream_state m_stream{};
    bool m_streaming = false;
    std::string m_bytes;
};

} // namespace

std::string writeWav(const std::filesystem::path& path, const std::vector<float>& samples, int rate) {
    constexpr std::uint16_t kChannels = 1;
    constexpr std::uint16_t kBits = 16;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    std::string bytes;
    bytes.reserve(44 + dataBytes);
    bytes += "RIFF";
    // The RIFF size leaves out its own 8-byte chunk header: 44 - 8 = 36, plus the samples.
    put32(bytes, 36 + dataBytes);
    bytes += "WAVE";
    bytes += "fmt ";
    put32(bytes, 16);
    put16(bytes, 1); // PCM
    put16(bytes, kChannels);
    put32(bytes, static_cast<std::uint32_t>(rate));
    put32(bytes, static_cast<std::uint32_t>(rate) * kChannels * kBits / 8);
    put16(bytes, kChannels * kBits / 8);
    put16(bytes, kBits);
    bytes += "data";
    put32(bytes, dataBytes);
    for (const float sample : samples) {
        // Clamping first keeps the result within 16 bits: 1.0 gives 32767, -1.0 gives -32767, and
        // 0.5 gives 16384.
        const long v = std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
        put16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return writeWhole(path, bytes);
}

std::string writeOgg(const std::filesystem::path& path, const std::vector<float>& samples, int rate,
                     float quality) {
    Encoder encoder;
    if (std::string failure = encoder.start(rate, quality); !failure.empty()) {
        return failure;
    }
    constexpr std::size_t kChunk = 4096;
    // 10000 samples go in as 4096, 4096 and 1808; an empty clip goes straight to the closing feed.
    for (std::size_t at = 0; at < samples.size(); at += kChunk) {
        encoder.feed(samples.data() + at, static_cast<int>(std::min(kChunk, samples.size() - at)));
    }
    encoder.feed(nullptr, 0);
    return writeWhole(path, encoder.bytes());
}

} // namespace sfx
