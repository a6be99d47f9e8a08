// The game's device and its surfaces: two 640 x 480 colour surfaces shown
// in turn and one depth surface, each a library surface header over zeroed
// contiguous memory; the device made on them, the two frame push buffers and
// the vertical-blank callback. Beside the set-up, the helpers that select a
// render target, copy a surface header out, describe the displayed or the
// drawn frame as a texture, and give a surface a memory tile.
#include "guest/render/frame_globals.h"
#include "runtime/vavodo.h"

using namespace render;

namespace {

// The library's surface description (28 bytes).
enum : uint32_t { kDescFormat = 0, kDescSize = 12, kDescWidth = 20, kDescHeight = 24, kDescBytes = 28 };
// A memory tile record (24 bytes).
enum : uint32_t {
    kTileFlags = 0,
    kTileAddress = 4,
    kTileSize = 8,
    kTilePitch = 12,
    kTileDepthTag = 16,
    kTileDepthOffset = 20,
    kTileBytes = 24
};
constexpr uint32_t kDepthTileFlags = 0x84000001;
constexpr uint32_t kCpuAddressBit = 0x80000000;

// The device's creation parameters (68 bytes).
constexpr uint32_t kParameterBytes = 68;

uint32_t drawn_surface() { return drawn_surface_for(rd32(BufferIndex)); }
uint32_t displayed_surface() { return displayed_surface_for(rd32(BufferIndex)); }

void copy_header(uint32_t dst, uint32_t src) {
    for (uint32_t k = 0; k < kSurfaceHeaderBytes; k += 4) wr32(dst + k, rd32(src + k));
}

// The description of `surface` into a fresh 28-byte local at `desc`.
void describe(uint32_t surface, uint32_t desc, uint32_t ra) {
    vavodo_call_args(sub_00118A50, ra, {surface, desc});
}

// The texture header at `tex` over the memory of `surface`: one level, no
// usage, the surface's format, the pitch of one row. `ra` is the first of the
// routine's three return addresses.
void frame_as_texture(uint32_t tex, uint32_t surface, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t desc = vavodo_locals(kDescBytes, 4);
    describe(surface, desc, ra);
    const uint32_t format = rd32(desc + kDescFormat);
    vavodo_call_args(sub_00127CE2, ra + 1, {format});
    const uint32_t bytes_per_pixel = g_eax;
    const uint32_t width = rd32(desc + kDescWidth), height = rd32(desc + kDescHeight);
    vavodo_call_args(sub_00127827, ra + 2,
                     {width, height, 1, 0, format, 0, tex, rd32(surface + 4), width * bytes_per_pixel});
    vavodo_locals_release(mark);
}

// Fills the tile record at `record` for `surface` from its description:
// the address seen by the processor, the size and the pitch of one row (a
// surface of height 0 answers 0).
void describe_tile(uint32_t record, uint32_t surface, uint32_t flags, uint32_t ra, uint32_t div_site) {
    const uint32_t mark = g_esp;
    const uint32_t desc = vavodo_locals(kDescBytes, 4);
    describe(surface, desc, ra);
    const uint32_t size = rd32(desc + kDescSize);
    wr32(record + kTileFlags, flags);
    wr32(record + kTileAddress, rd32(surface + 4) | kCpuAddressBit);
    wr32(record + kTileSize, size);
    wr32(record + kTilePitch, vavodo_div32u(size, rd32(desc + kDescHeight), div_site));
    vavodo_locals_release(mark);
}

}  // namespace

// (colour surface or 0, depth surface or 0): the render target; 0 means the
// drawn colour surface and the depth surface. eax = the library's answer.
// Pops 0.
void sub_000E0490() {
    uint32_t colour = vavodo_arg(0), depth = vavodo_arg(1);
    if (colour == 0) colour = drawn_surface();
    if (depth == 0) depth = depth_surface;
    vavodo_call_args(sub_00117180, 0x000E0491, {colour, depth});
    vavodo_ret();
}

// (destination): a copy of the drawn surface's header. Pops 0.
void sub_000E04D0() {
    copy_header(vavodo_arg(0), drawn_surface());
    vavodo_ret();
}

// (texture header): the displayed frame as a texture. Pops 0.
void sub_000E0500() {
    frame_as_texture(vavodo_arg(0), displayed_surface(), 0x000E0501);
    vavodo_ret();
}

// (texture header): the drawn frame as a texture. Pops 0.
void sub_000E0560() {
    frame_as_texture(vavodo_arg(0), drawn_surface(), 0x000E0561);
    vavodo_ret();
}

// (destination): a copy of the depth surface's header. Pops 0.
void sub_000E05D0() {
    copy_header(vavodo_arg(0), depth_surface);
    vavodo_ret();
}

// (colour surface): the next memory tile over its memory, uncompressed. The
// depth words of the record are not the library's for such a tile; they are
// written 0. Pops 0.
void sub_000E05F0() {
    const uint32_t surface = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_locals(kTileBytes, 4);
    describe_tile(record, surface, 0, 0x000E05F1, 0x000E062B);
    wr32(record + kTileDepthTag, 0);
    wr32(record + kTileDepthOffset, 0);
    const uint32_t index = rd32(tile_last) + 1;
    wr32(tile_last, index);
    vavodo_call_args(sub_00117F10, 0x000E05F2, {index, record});
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (depth surface): the next memory tile, with depth compression starting
// after the previous depth tile's tags (rounded up to 256). Pops 0.
void sub_000E0650() {
    const uint32_t surface = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_locals(kTileBytes, 4);
    uint32_t start_tag = 0;
    const uint32_t previous = rd32(depth_tile);
    if (previous != kNoDepthTile) {
        vavodo_call_args(sub_00117440, 0x000E0651, {previous, record});
        start_tag = (rd32(record + kTileDepthTag) + rd32(record + kTileSize) / 64 + 255) & ~0xFFu;
    }
    describe_tile(record, surface, kDepthTileFlags, 0x000E0652, 0x000E06AD);
    wr32(record + kTileDepthTag, start_tag);
    wr32(record + kTileDepthOffset, 0);
    const uint32_t index = rd32(tile_last) + 1;
    wr32(tile_last, index);
    wr32(depth_tile, index);
    vavodo_call_args(sub_00117F10, 0x000E0653, {index, record});
    vavodo_locals_release(mark);
    vavodo_ret();
}

// The device set-up, run once by the game's initialisation: the surfaces and
// their memory, the device on them, the tiles, the two frame push buffers and
// the vertical-blank callback. Pops 0.
void sub_000E06F0() {
    vavodo_call_args(sub_0011B170, 0x000E06F1, {0});
    vavodo_call_args(sub_00119730, 0x000E06F2, {0x10000, 0x800});

    static constexpr struct {
        uint32_t header, memory, format;
    } kSurfaces[] = {
        {colour_surface_1, colour_memory_1, kColourFormat},
        {colour_surface_0, colour_memory_0, kColourFormat},
        {depth_surface, depth_memory, kDepthFormat},
    };
    for (const auto& s : kSurfaces) {
        vavodo_call_args(sub_001277E6, 0x000E06F3, {kSurfaceWidth, kSurfaceHeight, s.format, s.header, 0, 0});
        vavodo_call_args(sub_00119200, 0x000E06F4, {kSurfaceBytes, kSurfaceAlignment});
        const uint32_t memory = g_eax;
        wr32(s.memory, memory);
        if (memory != 0)
            vavodo_fill(memory, 0, kSurfaceBytes);
        else
            VAVODO_LOG_ONCE("[RENDER] no contiguous memory for the surface at %08X\n", s.header);
        vavodo_call_args(sub_00119110, 0x000E06F5, {s.header, memory});
    }

    const uint32_t mark = g_esp;
    const uint32_t block = vavodo_locals(kParameterBytes, 4);
    vavodo_fill(block, 0, kParameterBytes);
    wr32(block + 0, kSurfaceWidth);
    wr32(block + 4, kSurfaceHeight);
    wr32(block + 8, kColourFormat);
    wr32(block + 12, 1);        // back buffers
    wr32(block + 20, 2);        // swap effect
    wr32(block + 32, 1);        // automatic depth-stencil
    wr32(block + 36, 0x2A);     // its format
    wr32(block + 48, 0x80000000);  // presentation interval: immediate
    wr32(block + 52, colour_surface_1);
    wr32(block + 56, colour_surface_0);
    wr32(block + 64, depth_surface);
    vavodo_call_args(sub_00119750, 0x000E06F6, {0, 1, 0, 0x40, block, render_device});
    vavodo_locals_release(mark);

    vavodo_call_args(sub_00116DE0, 0x000E06F7, {17});
    vavodo_call_cdecl(sub_000E05F0, 0x000E06F8, {colour_surface_1});
    vavodo_call_cdecl(sub_000E0650, 0x000E06F9, {depth_surface});
    for (uint32_t word : {frame_push_buffer_0, frame_push_buffer_1}) {
        vavodo_call_args(sub_0011AF30, 0x000E089C, {kFramePushBufferBytes, 0});
        wr32(word, g_eax);
    }
    wr8(vblank_signal_on, 0);
    wr32(BufferIndex, 0);
    vavodo_call_args(sub_001173F0, 0x000E06FB, {kVblankCallback});
    vavodo_ret();
}
