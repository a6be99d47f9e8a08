// Frame buffer creation: the colour buffers the flip ring shows, an optional
// separate antialiased buffer the swap copies from, and the depth-stencil
// buffer, laid out in contiguous memory aligned for the tiled regions (or
// the surfaces the game supplies adopted as they are).
#include "guest/d3d/d3d_device.h"
#include "guest/d3d/gpu_hardware.h"

using namespace d3d;

namespace {

// Presentation parameters (offsets).
enum : uint32_t {
    kWidth = 0,
    kHeight = 4,
    kBackFormat = 8,
    kBackCount = 12,
    kMultisample = 16,
    kSwapEffect = 20,
    kAutoDepth = 32,
    kDepthFormat = 36,
    kInterval = 48,
    kSuppliedBuffers = 52,
    kSuppliedDepth = 64,
};

// Device fields written here.
enum : uint32_t {
    kScaleX = 0x0528,
    kScaleY = 0x052C,
    kMultisampleType = 0x211C,
    kSwapEffectField = 0x2120,
    kBufferCount = 0x21BC,
    kBuffers = 0x21C0,
    kDepthSurfaceField = 0x21CC,
    kBufferHeaders = 0x21D0,
    kDepthHeader = 0x2218,
    kBufferMemory = 0x2230,
    kDisplayedMemory = 0x2234,
    kDepthMemory = 0x2238,
};

constexpr uint32_t kSeparateAntialiased = 0x4000;
constexpr uint32_t kIntervalWord = 0x0012458C, kFilterWord = 0x00124588, kGaussianWord = 0x001245F8;
constexpr uint32_t kHeaderBytes = 24;
// A rendered width the tile regions cannot cover.
constexpr uint32_t kUntiledWidth = 1920;

uint32_t linear_format(uint32_t code, uint32_t return_address) {
    vavodo_call_args(sub_0011BAD0, return_address, {code});
    return g_eax;
}

uint32_t tiled_pitch(uint32_t width, uint32_t code, uint32_t return_address) {
    vavodo_call_args(sub_0011BBE0, return_address, {width, code});
    return g_eax;
}

struct Layout {
    uint32_t bytes, format, size;
};

// The byte size and the header words of one surface; `words` is two locals.
Layout layout(uint32_t words, uint32_t w, uint32_t h, uint32_t code, uint32_t pitch, uint32_t return_address) {
    vavodo_call_args(sub_0011C2A0, return_address, {w, h, 1, 1, code, pitch, 0, 0, words, words + 4});
    return {g_eax, rd32(words), rd32(words + 4)};
}

// Rounded up to the pitch, then grown by the pitch to a multiple of 0x4000,
// so a tile region covers whole rows.
uint32_t tile_rounded(uint32_t bytes, uint32_t pitch) {
    if (pitch == 0) return bytes;
    uint32_t size = (bytes + pitch - 1) / pitch * pitch;
    while (size % 0x4000 != 0) size += pitch;
    return size;
}

uint32_t allocate(uint32_t size, uint32_t return_address) {
    return vavodo_kernel_call(kSlotContiguousAlloc, return_address, {size, 0, 0x07FFFFFF, 0x4000, 0x404});
}

void fill_header(uint32_t header, uint32_t format, uint32_t size, uint32_t data, uint32_t return_address) {
    vavodo_call_args(sub_00118A20, return_address, {header, format, size, data});
}

uint32_t surface_pitch(uint32_t surface, uint32_t return_address) {
    vavodo_call_args(sub_00114DF0, return_address, {surface});
    return g_eax;
}

// Tile `index` over the memory through the frame's record (flags, memory,
// size, pitch, Z start tag, Z offset).
void set_tile(uint32_t record, uint32_t index, uint32_t flags, uint32_t memory, uint32_t size, uint32_t pitch,
              uint32_t return_address) {
    wr32(record, flags);
    wr32(record + 4, memory);
    wr32(record + 8, size);
    wr32(record + 12, pitch);
    wr32(record + 16, 0);
    wr32(record + 20, 0);
    vavodo_call_args(sub_00117E50, return_address, {index, record});
}

uint32_t antialiased_format(uint32_t raw_multisample, uint32_t linear_back) {
    switch ((raw_multisample >> 16) & 0xF) {
    case 1: return 28;
    case 2: return 17;
    case 3: return 30;
    case 4: return 18;
    default: return linear_back;
    }
}

}  // namespace

// ecx = device; (presentation parameters): creates or adopts the frame
// buffers and the depth-stencil buffer; eax 0, or 0x8007000E when
// contiguous memory runs out (what was made stays for the shutdown to
// release). Pops 4.
void sub_0011C950() {
    const uint32_t d = g_ecx, p = vavodo_arg(0);
    uint32_t n = rd32(p + kBackCount);
    if (n == 0) n = 1;
    if (n > 2) {
        // Three back buffers would put a fourth header over the depth
        // surface's slot and read past the three supplied surfaces.
        VAVODO_LOG_ONCE("[D3D] %u back buffers asked for; 2 used\n", n);
        n = 2;
    }
    const uint32_t back = linear_format(rd32(p + kBackFormat), 0x0011C951);
    const uint32_t depth = linear_format(rd32(p + kDepthFormat), 0x0011C952);

    wr32(kIntervalWord, rd32(p + kInterval));
    const uint32_t swap_effect = rd32(p + kSwapEffect);
    wr32(d + kSwapEffectField, swap_effect);
    wr32(d + kBufferCount, n + 1);
    const uint32_t raw = rd32(p + kMultisample);
    const bool separate = (raw & 0x3000) != 0 || swap_effect == 3;
    wr32(d + kStateFlags, (rd32(d + kStateFlags) & ~kSeparateAntialiased) | (separate ? kSeparateAntialiased : 0));

    const uint32_t ms = raw != 0 ? raw : 0x11;
    const uint32_t scale_x = (ms >> 4) & 0xF, scale_y = ms & 0xF;
    wr32(d + kMultisampleType, ms);
    wrf(d + kScaleX, static_cast<float>(static_cast<int32_t>(scale_x)));
    wrf(d + kScaleY, static_cast<float>(static_cast<int32_t>(scale_y)));
    wr32(kGaussianWord, (ms & 0x1000) ? ((ms & 0xFF) == 0x21 ? 1 : 2) : 0);
    wr32(kFilterWord, (ms & 0x100) ? 4 : (ms & 0x200) ? 5 : 2);

    if (rd32(p + kSuppliedBuffers) == 0) {
        const uint32_t mark = g_esp;
        const uint32_t words = vavodo_locals(8, 4);
        const uint32_t tile = vavodo_locals(24, 4);
        auto fail = [&] {
            vavodo_locals_release(mark);
            g_eax = kOutOfMemory;
            vavodo_ret(4);
        };
        const uint32_t sw = scale_x * rd32(p + kWidth), sh = scale_y * rd32(p + kHeight);
        const uint32_t format = antialiased_format(raw, back);
        const uint32_t pitch = tiled_pitch(sw, format, 0x0011C953);
        const Layout one = layout(words, sw, sh, format, pitch, 0x0011C954);
        const uint32_t k = separate ? 1 : n + 1;
        const uint32_t size = tile_rounded(one.bytes * k, pitch);
        const uint32_t memory = allocate(size, 0x0011C955);
        if (memory == 0) return fail();
        wr32(d + kBufferMemory, memory);
        for (uint32_t i = 0; i < k; i++) {
            fill_header(d + kBufferHeaders + kHeaderBytes * i, one.format, one.size, memory + i * one.bytes,
                        0x0011C956);
            wr32(d + kBuffers + 4 * i, d + kBufferHeaders + kHeaderBytes * i);
        }
        if (sw != kUntiledWidth)
            set_tile(tile, 0, 0, memory, size, surface_pitch(rd32(d + kBuffers), 0x0011C957), 0x0011C958);

        if (separate) {
            const Layout shown = layout(words, rd32(p + kWidth), rd32(p + kHeight), back, 0, 0x0011C959);
            const uint32_t displayed = allocate(n * shown.bytes, 0x0011C95A);
            if (displayed == 0) return fail();
            wr32(d + kDisplayedMemory, displayed);
            for (uint32_t i = 0; i < n; i++) {
                const uint32_t header = d + kBufferHeaders + kHeaderBytes * (i + 1);
                fill_header(header, shown.format, shown.size, displayed + i * shown.bytes, 0x0011C95B);
                wr32(d + kBuffers + 4 * (i + 1), header);
            }
        }

        if (rd32(p + kAutoDepth) != 0) {
            const uint32_t depth_pitch = tiled_pitch(sw, depth, 0x0011C95C);
            const Layout z = layout(words, sw, sh, depth, depth_pitch, 0x0011C95D);
            const uint32_t depth_size = tile_rounded(z.bytes, depth_pitch);
            const uint32_t depth_memory = allocate(depth_size, 0x0011C95E);
            if (depth_memory == 0) return fail();
            wr32(d + kDepthMemory, depth_memory);
            fill_header(d + kDepthHeader, z.format, z.size, depth_memory, 0x0011C95F);
            wr32(d + kDepthSurfaceField, d + kDepthHeader);
            if (sw != kUntiledWidth) {
                vavodo_call_args(sub_0011BBB0, 0x0011C960, {depth});
                const uint32_t flags = g_eax == 32 ? 0x84000001 : 0x80000001;
                set_tile(tile, 1, flags, depth_memory, depth_size, surface_pitch(d + kDepthHeader, 0x0011C961),
                         0x0011C962);
            }
        }
        vavodo_locals_release(mark);
    } else {
        for (uint32_t i = 0; i < n + 1; i++) {
            const uint32_t supplied = rd32(p + kSuppliedBuffers + 4 * i), header = d + kBufferHeaders + kHeaderBytes * i;
            for (uint32_t w = 0; w < kHeaderBytes; w += 4) wr32(header + w, rd32(supplied + w));
            wr32(d + kBuffers + 4 * i, header);
        }
        const uint32_t supplied_depth = rd32(p + kSuppliedDepth);
        if (supplied_depth != 0) {
            for (uint32_t w = 0; w < kHeaderBytes; w += 4) wr32(d + kDepthHeader + w, rd32(supplied_depth + w));
            wr32(d + kDepthSurfaceField, d + kDepthHeader);
        }
    }

    for (uint32_t i = 0; i < rd32(d + kBufferCount); i++)
        vavodo_call_args(sub_00118FF0, 0x0011C963, {rd32(d + kBuffers + 4 * i)});
    if (rd32(d + kDepthSurfaceField) != 0)
        vavodo_call_args(sub_00118FF0, 0x0011C964, {rd32(d + kDepthSurfaceField)});

    // The flip ring: read index 0, write index 1, the number of buffers.
    if (rd32(d + kPut) >= rd32(d + kLimit)) vavodo_call(sub_0011ABA0, 0x0011C965);
    uint32_t put = rd32(d + kPut);
    for (const uint32_t word : {0x000C0120u, 0u, 1u, rd32(d + kBufferCount)}) {
        wr32(put, word);
        put += 4;
    }
    wr32(d + kPut, put);
    g_eax = 0;
    vavodo_ret(4);
}
