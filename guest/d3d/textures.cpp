// Textures and surfaces: the format word, size word and byte size of a
// texture, creation of textures and surface headers, locating a level or a
// cube face inside a texture's one block of memory, locks and level
// descriptions.
#include <algorithm>

#include "guest/d3d/push_words.h"

using namespace d3d;

namespace {

// Header fields.
enum : uint32_t { kCommon = 0, kData = 4, kUseTime = 8, kFormat = 12, kSize = 16, kParent = 20 };

constexpr uint32_t kMultisampleType = 0x211C;

bool compressed(uint32_t code) { return code == 12 || code == 14 || code == 15; }
// Block formats count their sizes in 4 x 4 blocks.
uint32_t least_log2(uint32_t code) { return compressed(code) ? 2 : 0; }
uint32_t flags_of(uint32_t code) { return rd8(kFormatFlags + (code & 0xFF)); }
uint32_t down(uint32_t l) { return l > 0 ? l - 1 : 0; }

// Bytes of one level (one face, one slice when `with_depth` is false).
uint32_t level_bytes(uint32_t bpp, uint32_t lw, uint32_t lh, uint32_t ld, uint32_t k) {
    return (bpp << ((std::max(lw, k) + std::max(lh, k) + ld) & 31)) >> 3;
}

}  // namespace

// (width, height, depth, levels, format code, pitch, cube, volume, pFormat,
// pSize): eax = the total byte size; pops 40.
void sub_0011C2A0() {
    const uint32_t width = vavodo_arg(0), height = vavodo_arg(1), depth = vavodo_arg(2);
    uint32_t levels = vavodo_arg(3);
    const uint32_t code = vavodo_arg(4), pitch_arg = vavodo_arg(5);
    const bool cube = vavodo_arg(6) != 0, volume = vavodo_arg(7) != 0;
    const uint32_t f = flags_of(code), bpp = f & 0x3C;
    uint32_t total = 0, size_word = 0, lw = 0, lh = 0, ld = 0;
    if ((f & 1) || compressed(code)) {
        lw = vavodo_bsf(width, 0);
        lh = vavodo_bsf(height, 0);
        ld = vavodo_bsf(depth, 0);
        if (levels == 0) levels = std::max(std::max(lw, lh), ld) + 1;
        const uint32_t k = least_log2(code);
        uint32_t w = lw, h = lh, d = ld;
        for (uint32_t i = 0; i < levels; i++, w = down(w), h = down(h), d = down(d)) total += level_bytes(bpp, w, h, d, k);
        if (cube) total = ((total + 127) & 0x7FFFFF80u) * 6;
    } else {
        if (levels == 0) levels = 1;
        const uint32_t pitch = pitch_arg != 0 ? pitch_arg : ((((bpp * width) >> 3) + 63) & ~63u);
        total = height * pitch;
        if (width != 0) size_word = (width - 1) | (height - 1) << 12 | (((pitch >> 6) - 1) & 0xFF) << 24;
    }
    const uint32_t format = 0x29 | (cube ? 4u : 0u) | (volume ? 0x10u : 0u) | (code << 8) | (levels << 16) |
                            (lw << 20) | (lh << 24) | (ld << 28);
    wr32(vavodo_arg(8), format);
    wr32(vavodo_arg(9), size_word);
    g_eax = total;
    vavodo_ret(40);
}

// (width, height, depth, levels, usage, format code, resource type): a new
// texture with its data, or 0; pops 28.
void sub_00118870() {
    const uint32_t width = vavodo_arg(0), height = vavodo_arg(1), depth = vavodo_arg(2), levels = vavodo_arg(3);
    const uint32_t usage = vavodo_arg(4), code = vavodo_arg(5), type = vavodo_arg(6);
    const uint32_t mark = g_esp;
    const uint32_t words = vavodo_locals(8, 4);  // format word, size word
    vavodo_call_args(sub_0011C2A0, 0x00118871,
                     {width, height, depth, levels, code, 0, type == 5 ? 1u : 0u, type == 4 ? 1u : 0u, words, words + 4});
    const uint32_t total = g_eax;
    uint32_t format = rd32(words);
    const uint32_t size_word = rd32(words + 4);
    vavodo_locals_release(mark);
    if (usage & 0x10000) format &= ~8u;  // the border colour comes from the texture
    vavodo_call_args(sub_000FDDE6, 0x00118872, {0x40, 20});
    const uint32_t texture = g_eax;
    if (texture == 0) {
        g_eax = 0;
        vavodo_ret(28);
        return;
    }
    const uint32_t data = vavodo_kernel_call(kSlotContiguousAlloc, 0x00118873, {total, 0, 0x07FFFFFF, 128, 0x404});
    if (data == 0) {
        vavodo_call_args(sub_000FDE03, 0x00118874, {texture});
        g_eax = 0;
        vavodo_ret(28);
        return;
    }
    wr32(texture + kCommon, 0x01040001);
    wr32(texture + kData, data & 0x0FFFFFFF);
    wr32(texture + kUseTime, 0);
    wr32(texture + kFormat, format);
    wr32(texture + kSize, size_word);
    g_eax = texture;
    vavodo_ret(28);
}

// (resource, face, level, pData, pPitch, pSlice, pFormat, pSize): where a
// level of a face lies and its measures; pops 32.
void sub_0011BFC0() {
    const uint32_t resource = vavodo_arg(0), face = vavodo_arg(1), level = vavodo_arg(2);
    const uint32_t size_word = rd32(resource + kSize), format = rd32(resource + kFormat);
    uint32_t address = rd32(resource + kData) | 0x80000000u;
    uint32_t pitch, slice, format_out = format;
    if (size_word != 0) {
        pitch = ((size_word >> 24) + 1) * 64;
        slice = (((size_word >> 12) & 0xFFF) + 1) * pitch;
    } else {
        const uint32_t code = (format >> 8) & 0xFF, bpp = flags_of(code) & 0x3C, k = least_log2(code);
        uint32_t lw = (format >> 20) & 0xF, lh = (format >> 24) & 0xF, ld = format >> 28;
        if (face != 0) {
            const uint32_t count = (format >> 16) & 0xF;
            uint32_t face_bytes = 0, w = lw, h = lh;
            for (uint32_t i = 0; i < count; i++, w = down(w), h = down(h)) face_bytes += level_bytes(bpp, w, h, 0, k);
            address += ((face_bytes + 127) & ~127u) * face;
        }
        for (uint32_t i = 0; i < level; i++, lw = down(lw), lh = down(lh), ld = down(ld))
            address += level_bytes(bpp, lw, lh, ld, k);
        if (code == 12)
            pitch = 2u << std::max(lw, k);
        else if (code == 14 || code == 15)
            pitch = 4u << std::max(lw, k);
        else
            pitch = (bpp << std::max(lw, k)) >> 3;
        slice = level_bytes(bpp, lw, lh, 0, k);
        format_out = (format & 0x000FFFFF) | lw << 20 | lh << 24 | ld << 28;
    }
    wr32(vavodo_arg(3), address);
    wr32(vavodo_arg(4), pitch);
    wr32(vavodo_arg(5), slice);
    wr32(vavodo_arg(6), format_out);
    wr32(vavodo_arg(7), size_word);
    vavodo_ret(32);
}

// (format, size, parent, data): a new surface header holding a game
// reference on its parent, or 0; pops 16.
void sub_001189D0() {
    const uint32_t format = vavodo_arg(0), size_word = vavodo_arg(1), parent = vavodo_arg(2), data = vavodo_arg(3);
    vavodo_call_args(sub_000FDDE6, 0x001189D1, {0x40, 24});
    const uint32_t surface = g_eax;
    if (surface == 0) {
        vavodo_ret(16);
        return;
    }
    wr32(surface + kCommon, 0x01050001);
    wr32(surface + kData, data & 0x0FFFFFFF);
    wr32(surface + kUseTime, 0);
    wr32(surface + kFormat, format);
    wr32(surface + kSize, size_word);
    wr32(surface + kParent, parent);
    vavodo_call_args(sub_00118FF0, 0x001189D2, {parent});
    g_eax = surface;
    vavodo_ret(16);
}

// (texture, level): a surface showing the level, or 0; pops 8.
void sub_00118950() {
    const uint32_t texture = vavodo_arg(0), level = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t out = vavodo_locals(20, 4);  // data, pitch, slice, format, size
    vavodo_call_args(sub_0011BFC0, 0x00118951, {texture, 0, level, out, out + 4, out + 8, out + 12, out + 16});
    const uint32_t data = rd32(out), format = rd32(out + 12), size_word = rd32(out + 16);
    vavodo_locals_release(mark);
    vavodo_call_args(sub_001189D0, 0x00118952, {format, size_word, texture, data});
    vavodo_ret(8);
}

// (surface, format, size, data): fills a surface header in the caller's
// memory, taking no reference; eax = the surface; pops 16.
void sub_00118A20() {
    const uint32_t surface = vavodo_arg(0);
    wr32(surface + kData, vavodo_arg(3) & 0x0FFFFFFF);
    wr32(surface + kSize, vavodo_arg(2));
    wr32(surface + kCommon, 0x01050001);
    wr32(surface + kFormat, vavodo_arg(1));
    wr32(surface + kParent, 0);
    wr32(surface + kUseTime, 0);
    g_eax = surface;
    vavodo_ret(16);
}

// (resource, face, level, pLockedRect, pRect or 0, flags): pitch and CPU
// address of a level for the processor; pops 24.
void sub_0011C200() {
    const uint32_t resource = vavodo_arg(0), face = vavodo_arg(1), level = vavodo_arg(2);
    const uint32_t locked = vavodo_arg(3), rect = vavodo_arg(4), flags = vavodo_arg(5);
    if (!(flags & 0x20)) vavodo_call_args(sub_0011AC10, 0x0011C201, {resource});
    const uint32_t mark = g_esp;
    const uint32_t out = vavodo_locals(20, 4);
    vavodo_call_args(sub_0011BFC0, 0x0011C202, {resource, face, level, out, out + 4, out + 8, out + 12, out + 16});
    uint32_t address = rd32(out);
    const uint32_t pitch = rd32(out + 4);
    vavodo_locals_release(mark);
    if (flags & 0x40) address |= 0xF0000000u;
    if (rect != 0) {
        const int32_t left = static_cast<int32_t>(rd32(rect)), top = static_cast<int32_t>(rd32(rect + 4));
        const int32_t bpp = static_cast<int32_t>(flags_of(rd8(resource + 13)) & 0x3C);
        address += static_cast<uint32_t>(top * static_cast<int32_t>(pitch)) + static_cast<uint32_t>((bpp * left) >> 3);
    }
    wr32(locked, pitch);
    wr32(locked + 4, address);
    vavodo_ret(24);
}

// (texture, level, pLockedRect, pRect, flags): pops 20.
void sub_001189A0() {
    vavodo_call_args(sub_0011C200, 0x001189A1,
                     {vavodo_arg(0), 0, vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4)});
    vavodo_ret(20);
}

// (surface, pLockedRect, pRect, flags): pops 16.
void sub_00118A70() {
    vavodo_call_args(sub_0011C200, 0x00118A71, {vavodo_arg(0), 0, 0, vavodo_arg(1), vavodo_arg(2), vavodo_arg(3)});
    vavodo_ret(16);
}

// (resource, level, pDesc): the seven-word level description; pops 12.
void sub_0011BF00() {
    const uint32_t resource = vavodo_arg(0), level = vavodo_arg(1), desc = vavodo_arg(2);
    const uint32_t code = rd8(resource + 13);
    wr32(desc, code);
    vavodo_call_args(sub_00119080, 0x0011BF01, {resource});
    wr32(desc + 4, g_eax);
    uint32_t usage = 0;
    if (level == 0) {
        const uint32_t f = flags_of(code);
        usage = (f & 0x80) ? 1 : (f & 0x40) ? 2 : 0;
    }
    wr32(desc + 8, usage);
    const uint32_t d = device();
    const bool first_frame_buffer = rd32(resource + kData) == rd32(rd32(d + kFrameBuffer) + kData);
    wr32(desc + 16, first_frame_buffer ? rd32(d + kMultisampleType) : 0x11);
    const uint32_t mark = g_esp;
    const uint32_t out = vavodo_locals(8, 4);  // depth, pitch
    vavodo_call_args(sub_0011BDB0, 0x0011BF02, {resource, level, desc + 20, desc + 24, out, out + 4, desc + 12});
    vavodo_locals_release(mark);
    vavodo_ret(12);
}

// The texture entry of the level description: a jump to it.
void sub_00118940() {
    vavodo_jump(sub_0011BF00);
}

// (surface, pDesc): the description of level 0; pops 8.
void sub_00118A50() {
    vavodo_call_args(sub_0011BF00, 0x00118A51, {vavodo_arg(0), 0, vavodo_arg(1)});
    vavodo_ret(8);
}

// (texture): eax = its level count; pops 4.
void sub_00118930() {
    g_eax = (rd32(vavodo_arg(0) + kFormat) >> 16) & 0xF;
    vavodo_ret(4);
}
