// The RIFF WAVE chunk walk shared by the versus cues and the credits songs.
#include "mods/versus/vs_wav.h"

#include <cstring>

namespace {

// The bytes are joined by hand, low byte first, so that an odd chunk offset needs no aligned read.
uint32_t le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint32_t kExtensible = 0xFFFE;

}  // namespace

int wav_parse(const uint8_t* bytes, size_t length, wav_info* out) {
    *out = wav_info{};
    // 44 is the smallest plain file: 12 bytes of header, 8 + 16 of format chunk and 8 of data
    // chunk head.
    if (!bytes || length < 44 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return 0;
    const uint64_t end = length;
    uint64_t at = 12;
    while (at + 8 <= end) {
        const uint8_t* head = bytes + at;
        const uint64_t size = le32(head + 4);
        const uint64_t body = at + 8;
        const uint64_t room = end - body;
        if (!out->have_fmt && std::memcmp(head, "fmt ", 4) == 0 && size >= 16 && room >= 16) {
            const uint32_t tag = le16(bytes + body);
            // An extensible chunk of 40 bytes needs all 40, because the sub-format's tag is read
            // at byte 24; one of 18 bytes needs 16 and keeps its own tag.
            const uint64_t need = tag == kExtensible && size >= 40 ? 40 : 16;
            // A format that claims more than the file holds does not count.
            if (need <= room) {
                const uint8_t* f = bytes + body;
                out->have_fmt = true;
                out->tag = tag;
                out->sub_tag = need == 40 ? le16(f + 24) : tag;
                out->channels = le16(f + 2);
                out->rate = le32(f + 4);
                out->bits = le16(f + 14);
            }
        } else if (!out->have_data && std::memcmp(head, "data", 4) == 0) {
            out->have_data = true;
            out->fmt_before_data = out->have_fmt;
            out->data = bytes + body;
            out->data_bytes = static_cast<uint32_t>(size < room ? size : room);
        }
        // An odd chunk has a pad byte: size 5 with its body at 20 leads to 26. The claimed size is
        // used uncut, so a chunk that overruns the file ends the walk.
        at = body + size + (size & 1);
    }
    return 1;
}
