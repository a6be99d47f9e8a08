// The helper library's texture file writer: one texture or surface, its
// resource header padded to 2048 bytes and then its pixels, written through
// the system library's file routines.
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kMagic = 0x30525058;  // "XPR0"
constexpr uint32_t kHeaderSize = 2048, kChunk = 2048;
constexpr uint32_t kFailed = 0x80004005;
constexpr uint32_t kTypeMask = 0x70000, kTexture = 0x40000, kSurface = 0x50000;

// The guest frame's locals: the work buffer the chunks pass through, the
// first three header words, single words to write, the count a write
// reports, and the format and size words the size routine computes.
enum : uint32_t {
    kWork = 0,
    kHead = kChunk,
    kWord = kHead + 12,
    kWritten = kWord + 4,
    kFormatOut = kWritten + 4,
    kSizeOut = kFormatOut + 4,
    kLocalBytes = kSizeOut + 4,
};

// The extent the size routine needs, from the Size word of a linear image or
// else from the Format word.
struct Extent {
    uint32_t width, height, depth, levels, code, cube, volume;
};
Extent extent_of(uint32_t format, uint32_t size) {
    Extent e{};
    if (size != 0) {
        e.width = (size & 0xFFF) + 1;
        e.height = ((size >> 12) & 0xFFF) + 1;
        e.depth = 1;
        e.levels = 1;
    } else {
        e.width = 1u << ((format >> 20) & 0xF);
        e.height = 1u << ((format >> 24) & 0xF);
        e.depth = 1u << (format >> 28);
        e.levels = (format >> 16) & 0xF;
    }
    e.cube = (format >> 2) & 1;
    e.volume = (format & 0xF0) == 0x30 && e.cube == 0 ? 1 : 0;
    e.code = (format >> 8) & 0xFF;
    return e;
}

}  // namespace

// (resource, path, as-texture flag): eax 0 with the file written, or
// 0x80004005 for a resource that is neither texture nor surface, a file that
// does not open, or a write that does not take all its bytes (the file is
// then closed as far as it got). Pops 12.
void sub_000FF38F() {
    const uint32_t resource = vavodo_arg(0), path = vavodo_arg(1), as_texture = vavodo_arg(2);
    const uint32_t common = rd32(resource), format = rd32(resource + 0xC), size = rd32(resource + 0x10);
    if (((common & kTypeMask) | 0x10000) != kSurface) {
        g_eax = kFailed;
        vavodo_ret(12);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t frame = vavodo_locals(kLocalBytes, 16);

    const Extent e = extent_of(format, size);
    vavodo_call_args(sub_001275FB, 0x000FF390,
                     {e.width, e.height, e.depth, e.levels, e.code, 0, e.cube, e.volume, frame + kFormatOut,
                      frame + kSizeOut});
    const uint32_t data_bytes = g_eax;

    vavodo_call_args(sub_000F9A92, 0x000FF391, {path, 0x40000000, 0, 0, 2, 0, 0});
    const uint32_t handle = g_eax;
    if (handle == 0xFFFFFFFF) {
        vavodo_call(sub_000F9FD1, 0x000FF392);
        vavodo_locals_release(mark);
        g_eax = kFailed;
        vavodo_ret(12);
        return;
    }

    // Every write must take all its bytes: a full disk or a failing device
    // would otherwise leave a truncated file reported as saved.
    uint32_t failed_at = 0;
    bool ok = true;
    auto write = [&](uint32_t buffer, uint32_t count, uint32_t return_address) {
        if (!ok) return;
        wr32(frame + kWritten, 0);
        vavodo_call_args(sub_000F96D6, return_address, {handle, buffer, count, frame + kWritten, 0});
        if (g_eax == 0 || rd32(frame + kWritten) != count) {
            ok = false;
            failed_at = count;
        }
    };
    auto write_word = [&](uint32_t v, uint32_t return_address) {
        wr32(frame + kWord, v);
        write(frame + kWord, 4, return_address);
    };

    const bool surface = (common & kTypeMask) == kSurface;
    uint32_t saved_common = common & ~0x01000000u;
    if (surface && as_texture != 0) saved_common = (saved_common & ~kTypeMask) | kTexture;
    const bool parent = surface && as_texture == 0;

    wr32(frame + kHead, kMagic);
    wr32(frame + kHead + 4, kHeaderSize + data_bytes);
    wr32(frame + kHead + 8, kHeaderSize);
    write(frame + kHead, 12, 0x000FF393);
    write_word(saved_common, 0x000FF394);
    write_word(0, 0x000FF395);                   // data offset
    write_word(0, 0x000FF396);                   // lock word
    write(resource + 0xC, 8, 0x000FF397);        // Format and Size
    if (parent) write_word(0, 0x000FF398);       // parent
    write_word(0xFFFFFFFF, 0x000FF399);          // end of the header records
    vavodo_fill(frame + kWork, 0, kChunk);
    write(frame + kWork, kHeaderSize - (parent ? 40 : 36), 0x000FF39A);

    uint32_t source = rd32(resource + 4) | 0x80000000;
    for (int32_t left = static_cast<int32_t>(data_bytes); left > 0 && ok; left -= kChunk, source += kChunk) {
        const uint32_t n = left < static_cast<int32_t>(kChunk) ? static_cast<uint32_t>(left) : kChunk;
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4) wr32(frame + kWork + i, rd32(source + i));
        for (; i < n; i++) wr8(frame + kWork + i, rd8(source + i));
        write(frame + kWork, n, 0x000FF39B);
    }

    vavodo_call_args(sub_000F9C1D, 0x000FF39C, {handle});
    vavodo_locals_release(mark);
    if (!ok) {
        char name[260];
        vavodo_guest_cstr(name, sizeof name, path);
        VAVODO_LOG_ONCE("[D3D] texture file %s: a write of %u bytes failed; the file is incomplete\n", name, failed_at);
        g_eax = kFailed;
    } else {
        g_eax = 0;
    }
    vavodo_ret(12);
}
