// Device entries that keep their own state in the device and write their
// methods directly: the viewport with its scissor reset, the scissor
// rectangles, the screen-space offset, the texture of a stage, the index
// stream, the busy query, the visibility tests and the tile regions.
#include <algorithm>

#include "guest/d3d/vertex_arrays.h"

using namespace d3d;

namespace {

constexpr uint32_t kC34 = 0x0018AC34, kScreenBias = 0x00123120;
constexpr uint32_t kIndexData = 0x00124188;
constexpr uint32_t kInternalStep = 0x00080000, kLiveCounts = 0x0078FFFF;
constexpr uint32_t kMaxScissors = 8, kTiles = 8, kVisibilitySlots = 64 * 256;

// Device words of this group.
enum : uint32_t {
    kStageDescription = 0x000C,
    kSavedControl = 0x0360,
    kIndexBuffer = 0x038C,
    kReportBlocks = 0x039C,
    kSampleScaleX = 0x0518,
    kSampleScaleY = 0x051C,
    kScreenOffsetX = 0x0AA8,
    kScreenOffsetY = 0x0AAC,
    kStageTextures = 0x0B38,
    kNextFrameBuffer = 0x21C4,
    kTileRecords = 0x2260,
    kScissorRects = 0x2320,
    kScissorCount = 0x23A0,
    kScissorExclusive = 0x23A4,
    kGpuHardware = 0x23C0,
};

// A device hold dropped: the resource's last use stamped, and destroyed
// when neither the game nor the device holds it any more.
void drop_hold(uint32_t resource, bool stamp, uint32_t return_address) {
    if (stamp) wr32(resource + 8, rd32(device() + kNextTime));
    wr32(resource, rd32(resource) - kInternalStep);
    if ((rd32(resource) & kLiveCounts) == 0) vavodo_call_args(sub_00118ED0, return_address, {resource});
}

// The viewport and clip methods at Put (0x001156F0), Put stored.
void send_viewport(uint32_t d, uint32_t return_address, uint32_t write_return_address) {
    const uint32_t at = room(return_address);
    g_eax = at;
    g_ecx = d;
    g_edx = at;
    vavodo_call(sub_001156F0, write_return_address);
    wr32(d + kPut, g_eax);
}

// x truncated toward zero, as the guest's chop-mode store does.
int32_t chop(double x) {
    const uint32_t saved = g_fp_control_word;
    g_fp_control_word |= 0x0C00;
    const int32_t t = vavodo_fist32(x);
    g_fp_control_word = saved;
    return t;
}

bool depth_format(uint32_t format) {
    const uint32_t code = (format >> 8) & 0xFF;
    return code >= 0x2A && code <= 0x31;
}

}  // namespace

// (viewport record): clamped to the surface drawn into, then the transform,
// the scissor reset and the viewport methods. Pops 4.
void sub_00117970() {
    const uint32_t v = vavodo_arg(0), d = device();
    uint32_t surface = rd32(d + kRenderTarget);
    if (surface == rd32(d + kFrameBuffer)) surface = rd32(d + kNextFrameBuffer);
    const uint32_t x = rd32(v), y = rd32(v + 4);
    uint32_t right = x + rd32(v + 8), bottom = y + rd32(v + 12);
    const uint32_t size = rd32(surface + 16);
    if (size != 0) {
        right = std::min(right, (size & 0xFFF) + 1);
        bottom = std::min(bottom, ((size >> 12) & 0xFFF) + 1);
    } else {
        const uint32_t format = rd32(surface + 12);
        const uint32_t lw = (format >> 20) & 0xF, lh = (format >> 24) & 0xF;
        if (right >> lw) right = 1u << lw;
        if (bottom >> lh) bottom = 1u << lh;
    }
    PushWords(d + kViewport)(x)(y)(right - x)(bottom - y)(rd32(v + 16))(rd32(v + 20));
    vavodo_call(sub_00114CB0, 0x00117971);
    vavodo_call_args(sub_00117F20, 0x00117972, {0, 0, 0});
    send_viewport(d, 0x00117973, 0x00117974);
    raise_dirty(0x100);
    vavodo_ret(4);
}

// (count, exclusive, rectangles): the window-clip rectangles in sample
// units; count 0 is the viewport. Pops 12.
void sub_00117F20() {
    uint32_t count = vavodo_arg(0), exclusive = vavodo_arg(1), rects = vavodo_arg(2);
    const uint32_t d = device();
    // Count 0 clips to the viewport; otherwise the rectangles are read from
    // the guest, a null pointer included (it faults there as it did on the console).
    int32_t own[4] = {};
    const bool viewport = count == 0;
    if (viewport) {
        const uint32_t x = rd32(d + kViewport), y = rd32(d + kViewport + 4);
        own[0] = static_cast<int32_t>(x);
        own[1] = static_cast<int32_t>(y);
        own[2] = static_cast<int32_t>(x + rd32(d + kViewport + 8));
        own[3] = static_cast<int32_t>(y + rd32(d + kViewport + 12));
        count = 1;
        exclusive = 0;
    } else if (count > kMaxScissors) {
        // More would write over the scissor count, the clip ranges and the
        // register pointers behind the eight records.
        VAVODO_LOG_ONCE("[D3D] %u scissor rectangles; the first 8 are used\n", count);
        count = kMaxScissors;
    }
    auto edge = [&](uint32_t i, uint32_t k) {
        return viewport ? own[k] : static_cast<int32_t>(rd32(rects + 16 * i + 4 * k));
    };
    const double sx = rdf(d + kSampleScaleX), sy = rdf(d + kSampleScaleY), b = rdf(kC34);
    // Near edges: the product rounded to single, then the single sum; far
    // edges: product and sum at full precision, rounded once.
    auto near_edge = [&](double scale, int32_t e) {
        return chop(vavodo_f32(static_cast<double>(vavodo_f32(scale * e)) + b));
    };
    auto far_edge = [&](double scale, int32_t e) { return chop(vavodo_f32(scale * e + b)); };
    PushWords w = PushWords::checked(0x00117F21);
    w(0x000402B4)(exclusive);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t left = static_cast<uint32_t>(near_edge(sx, edge(i, 0)));
        const uint32_t top = static_cast<uint32_t>(near_edge(sy, edge(i, 1)));
        const uint32_t right = static_cast<uint32_t>(far_edge(sx, edge(i, 2)));
        const uint32_t bottom = static_cast<uint32_t>(far_edge(sy, edge(i, 3)));
        w(0x000402C0 + 4 * i)(left | (right - 1) << 16);
        w(0x000402E0 + 4 * i)(top | (bottom - 1) << 16);
    }
    w.store();
    for (uint32_t i = 0; i < count; i++)
        for (uint32_t k = 0; k < 4; k++) wr32(d + kScissorRects + 16 * i + 4 * k, static_cast<uint32_t>(edge(i, k)));
    wr32(d + kScissorCount, count);
    wr32(d + kScissorExclusive, exclusive);
    vavodo_ret(12);
}

// (x, y floats): the screen-space offset, then the screen-space program and
// the viewport methods again. Pops 8.
void sub_001180C0() {
    const uint32_t d = device();
    const float bias = rdf(kScreenBias);
    wrf(d + kScreenOffsetX, vavodo_argf(0) + bias);
    wrf(d + kScreenOffsetY, vavodo_argf(1) + bias);
    g_ecx = d;
    vavodo_call(sub_00116F20, 0x001180C1);
    send_viewport(d, 0x001180C2, 0x001180C3);
    vavodo_ret(8);
}

// (stage, texture or 0): the stage's offset and format (and the linear
// pitch and size), the stage description word for the flush; the control
// word 0 to unbind, the saved one again on a bind after an unbind. eax = the
// new Put. Pops 8.
void sub_00117AD0_gen() {
    const uint32_t stage = vavodo_arg(0), texture = vavodo_arg(1), d = device();
    const uint32_t slot = d + kStageTextures + 4 * stage, description = d + kStageDescription + 4 * stage;
    const uint32_t old = rd32(slot);
    if (old != 0) drop_hold(old, true, 0x00117AD1);
    wr32(slot, texture);
    PushWords w = PushWords::checked(0x00117AD2);
    const uint32_t m = 64 * stage;
    if (texture == 0) {
        w(0x00041B0C + m)(0);
        wr32(description, 0x80000000u);
        raise_dirty(0x4800);
    } else {
        wr32(texture, rd32(texture) + kInternalStep);
        const uint32_t format = rd32(texture + 12), size = rd32(texture + 16);
        w(0x00081B00 + m)(rd32(texture + 4))(format);
        if (size != 0) {
            w(0x00041B10 + m)((((size >> 24) + 1) * 64) << 16);
            w(0x00041B1C + m)((((size & 0xFFF) + 1) << 16) | (((size >> 12) & 0xFFF) + 1));
        }
        if (rd32(description) != (format & 0x20F4)) {
            wr32(description, (format & 0xF4) | (depth_format(format) ? 0x40000000u : 0));
            raise_dirty(0x4000);
            if (old == 0) {
                w(0x00041B0C + m)(rd32(d + kSavedControl + 4 * stage));
                raise_dirty(0x800);
            }
        }
    }
    w.store();
    g_eax = w.at();
    vavodo_ret(8);
}

// (index buffer or 0, base vertex index): the index stream the indexed
// draws read. Pops 8.
void sub_00117C80() {
    const uint32_t buffer = vavodo_arg(0), base = vavodo_arg(1), d = device();
    if (buffer != 0) wr32(buffer, rd32(buffer) + kInternalStep);
    wr32(kIndexData, buffer != 0 ? rd32(buffer + 4) : 0);
    const uint32_t old = rd32(d + kIndexBuffer);
    if (old != 0) drop_hold(old, false, 0x00117C81);
    wr32(d + kIndexBuffer, buffer);
    wr32(d + kBaseVertexIndex, base);
    vavodo_ret(8);
}

// eax = 1 while the GPU has commands left or its engine is busy, else 0;
// ecx = the get pointer. Pops nothing.
void sub_00117D10() {
    const uint32_t d = device();
    const uint32_t get = load_shared(rd32(d + kChannelRegisters) + kDmaGet);
    g_ecx = get;
    if ((rd32(d + kKickedPut) ^ get) & 0x0FFFFFFF)
        g_eax = 1;
    else
        g_eax = load_shared(rd32(d + kGpuRegisters) + 0x400700) != 0 ? 1 : 0;
    vavodo_ret();
}

// Starts counting pixels; eax = the new Put. Pops nothing.
void sub_00117D50() {
    PushWords w = PushWords::checked(0x00117D51);
    w(0x000817C8)(1)(1).store();
    g_eax = w.at();
    vavodo_ret();
}

// (index): the report slot of a visibility test, its block allocated on
// first use, armed unless recording; eax = the slot or 0. Pops 4.
void sub_00117D80() {
    const uint32_t index = vavodo_arg(0), d = device();
    if (index >= kVisibilitySlots) {
        // Past the 64 block pointers lie the frame-capture words.
        VAVODO_LOG_ONCE("[D3D] visibility test %u beyond the 16384 slots; ignored\n", index);
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const uint32_t pointer = d + kReportBlocks + 4 * (index >> 8);
    if (rd32(pointer) == 0)
        wr32(pointer, vavodo_kernel_call(kSlotContiguousAlloc, 0x00117D81, {4096, 0, 0x00FFFFFF, 0, 4}));
    const uint32_t block = rd32(pointer);
    if (block == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const uint32_t slot = block + 16 * (index & 0xFF);
    if ((rd32(d + kStateFlags) & kRecording) == 0) wr32(slot + 12, 0xFFFFFFFFu);
    g_eax = slot;
    vavodo_ret(4);
}

// (index): stops counting and asks for the report into the test's slot,
// then kicks; eax = 0, or out of memory when there is no slot. Pops 4.
void sub_00117DF0() {
    const uint32_t index = vavodo_arg(0), d = device();
    vavodo_call_args(sub_00117D80, 0x00117DF1, {index});
    const uint32_t slot = g_eax;
    if (slot == 0) {
        g_eax = kOutOfMemory;
        vavodo_ret(4);
        return;
    }
    PushWords w = PushWords::checked(0x00117DF2);
    w(0x000817CC)(0)((slot & 0x0EFFFFFF) | 0x01000000).store();
    g_ecx = d;
    vavodo_call(sub_0011A740, 0x00117DF3);
    g_eax = 0;
    vavodo_ret(4);
}

// (index, tile record or 0): programs a tile region, or releases it when
// the record or its memory is 0. Pops 8.
void sub_00117E50() {
    const uint32_t index = vavodo_arg(0), tile = vavodo_arg(1), d = device();
    if (index >= kTiles) {
        // A ninth record would lie over the scissor rectangles.
        VAVODO_LOG_ONCE("[D3D] tile region %u does not exist; ignored\n", index);
        vavodo_ret(8);
        return;
    }
    const uint32_t record = d + kTileRecords + 24 * index;
    if (tile != 0 && rd32(tile + 4) != 0) {
        uint32_t copy[6];
        for (uint32_t k = 0; k < 6; k++) copy[k] = rd32(tile + 4 * k);
        if (static_cast<int32_t>(copy[0]) >= 0) copy[4] = copy[5] = 0;  // no Z compression
        for (uint32_t k = 0; k < 6; k++) wr32(record + 4 * k, copy[k]);
        g_ecx = d + kGpuHardware;
        g_edx = d;
        vavodo_call_args(sub_0011EA5F, 0x00117E51,
                         {index, copy[1] & 0x0FFFFFFF, copy[2], copy[3], copy[0], copy[4], copy[5]});
    } else {
        g_ecx = d + kGpuHardware;
        g_edx = d;
        vavodo_call_args(sub_0011EC4D, 0x00117E52, {index, rd32(record + 20)});
        vavodo_fill(record, 0, 24);
    }
    vavodo_ret(8);
}

// (index, tile record or 0): as 0x00117E50 once the GPU has finished all
// issued work. Pops 8.
void sub_00117F10() {
    vavodo_call(sub_0011ABF0, 0x00117F11);
    vavodo_jump(sub_00117E50);
}
