// The copy swap: instead of flipping, the frame-buffer texture (the rendered,
// possibly antialiased buffer) is drawn over the next surface with one
// textured quad. The state the quad disturbs is saved into a block and put
// back afterwards; the render target, depth surface, stage-0 texture and
// viewport are saved in the device record. The frame capture uses the same
// machinery for its scaled copy.
//
// State block (the caller's stack):
//   +0 pixel shader, +4 vertex-shader handle, +8 stage-1 state 12,
//   +12 render state 136 (with a pixel shader), +16 the values of the
//   render states table T1 names, +96 those of the stage-0 states table T2
//   names, +140 render states 0..56 (with a pixel shader).
#include "guest/d3d/push_words.h"

using namespace d3d;

namespace {

// Image tables: T1 {render state, value} x 20, T2 {stage-0 state, value} x
// 11, the copy's viewport record and its vertex program.
constexpr uint32_t kT1 = 0x00123220, kT1Entries = 20;
constexpr uint32_t kT2 = 0x001231C8, kT2Entries = 11;
constexpr uint32_t kCopyViewport = 0x00122DB8;
constexpr uint32_t kCopyProgram = 0x001232C0;
// The copy program is 8 instructions of four words; the restore reloads the
// same 8 slots of the device's program shadow.
constexpr uint32_t kCopyProgramWords = 8 * 4;

// Render-state and texture-stage slots read here.
constexpr uint32_t kMultisampleFilterSlot = 0x00124588;  // render state 126
constexpr uint32_t kIntervalSlot = 0x0012458C;           // render state 127
constexpr uint32_t kImmediateInterval = 0x80000000;

// Device fields.
enum : uint32_t {
    kVertexShaderHandle = 0x0384,
    kVertexProgramStart = 0x0388,
    kFrameScaleX = 0x0528,
    kFrameScaleY = 0x052C,
    kTextures = 0x0B38,
    kShadowProgram = 0x1858,
    kFrameBufferCount = 0x21BC,
    kShownBuffer = 0x21C4,
    kSpareBuffer = 0x21C8,
    kSavedTarget = 0x223C,
    kSavedDepth = 0x2240,
    kSavedTexture = 0x2244,
    kSavedViewport = 0x2248,
};
constexpr uint32_t kPureDevice = 0x10;  // StateFlags: no shadow copies, states re-sent

// State-block layout.
enum : uint32_t {
    kBlockShader = 0,
    kBlockShaderHandle = 4,
    kBlockStage1State12 = 8,
    kBlockStageProgram = 12,
    kBlockT1 = 16,
    kBlockT2 = 96,
    kBlockStates = 140,
    kBlockBytes = 140 + 57 * 4,
};
constexpr uint32_t kBlockStateCount = 57;
constexpr uint32_t kStageProgramState = 136;

// Resource fields.
enum : uint32_t { kData = 4, kUseTime = 8, kFormat = 12, kSize = 16 };

constexpr uint32_t kNoOperation = 0x00040100;
constexpr uint32_t kFilterQuincunx = 4, kFilterGaussian = 5;
// A quad list: the four corners make one quad. (A triangle list, type 5,
// would draw only the first three corners: half the target.)
constexpr uint32_t kCopyPrimitive = 8;

uint32_t t1_state(uint32_t k) { return rd32(kT1 + 8 * k); }
uint32_t t1_value(uint32_t k) { return rd32(kT1 + 8 * k + 4); }
uint32_t t2_state(uint32_t k) { return rd32(kT2 + 8 * k); }
uint32_t t2_value(uint32_t k) { return rd32(kT2 + 8 * k + 4); }
uint32_t stage_state(uint32_t s, uint32_t i) { return rd32(stage_slot(s, i)); }

void set_render_state(uint32_t n, uint32_t v, uint32_t return_address) {
    vavodo_call_args(sub_00114B20, return_address, {n, v});
}
void set_stage_state(uint32_t s, uint32_t i, uint32_t v, uint32_t return_address) {
    vavodo_call_args(sub_001155B0, return_address, {s, i, v});
}

// The no-operation value that asks the display to show `data` at the
// presentation interval (0 counting as 1; 0x80000000 immediate).
uint32_t flip_request(uint32_t data) {
    uint32_t c = rd32(kIntervalSlot);
    if (c == 0) c = 1;
    const uint32_t code = (c & 4) != 0 ? 3 : c & 3;
    return ((((c >> 28) & ~7u) | code | data) << 5) | 1;
}

void with_device_in_eax(vavodo_fn f, uint32_t d, uint32_t return_address) {
    g_eax = d;
    vavodo_call(f, return_address);
}

}  // namespace

// edx = block: the state the copy disturbs. Pops nothing.
void sub_00119800() {
    const uint32_t block = g_edx, d = device();
    const uint32_t shader = rd32(d + kPixelShader);
    wr32(block + kBlockShader, shader);
    wr32(block + kBlockShaderHandle, rd32(d + kVertexShaderHandle));
    wr32(block + kBlockStage1State12, stage_state(1, 12));
    if (shader != 0) wr32(block + kBlockStageProgram, state(kStageProgramState));
    for (uint32_t k = 0; k < kT1Entries; k++) wr32(block + kBlockT1 + 4 * k, state(t1_state(k)));
    for (uint32_t k = 0; k < kT2Entries; k++) wr32(block + kBlockT2 + 4 * k, stage_state(0, t2_state(k)));
    if (shader != 0)
        for (uint32_t n = 0; n < kBlockStateCount; n++) wr32(block + kBlockStates + 4 * n, state(n));
    vavodo_ret();
}

// (block): the copy's states, no pixel shader, its filters, its vertex
// program at address 0 and the program-mode words; eax = Put. Pops 4.
void sub_00119A60() {
    const uint32_t d = device();
    const bool pure = (rd32(d + kStateFlags) & kPureDevice) != 0;
    for (uint32_t k = 0; k < kT1Entries; k++) {
        const uint32_t n = t1_state(k), v = t1_value(k);
        if ((n <= 91 && pure) || v != state(n)) set_render_state(n, v, 0x00119A61);
    }
    for (uint32_t k = 0; k < kT2Entries; k++) {
        const uint32_t i = t2_state(k), v = t2_value(k);
        if (v != stage_state(0, i)) set_stage_state(0, i, v, 0x00119A62);
    }
    vavodo_call_args(sub_00119260, 0x00119A63, {0});
    const uint32_t filter = rd32(kMultisampleFilterSlot);
    if (filter != stage_state(0, 4)) set_stage_state(0, 4, filter, 0x00119A64);
    if (filter != stage_state(0, 3)) set_stage_state(0, 3, filter, 0x00119A65);
    if (stage_state(1, 12) != 1) set_stage_state(1, 12, 1, 0x00119A66);
    vavodo_call(sub_001202F0, 0x00119A67);
    vavodo_call_args(sub_00116EE0, 0x00119A68, {kCopyProgram, kCopyProgramWords});
    PushWords w(room(0x00119A69));
    w(0x00081E94)(6)(0)(0x00041EA0)(0)(0x00080394)(0)(0x4B7FFFFF).store();
    g_eax = w.at();
    vavodo_ret(4);
}

// (block): the state before the copy again; eax = Put. Pops 4.
void sub_00119B80() {
    const uint32_t block = vavodo_arg(0), d = device();
    const uint32_t shader = rd32(block + kBlockShader);
    vavodo_call_args(sub_00119260, 0x00119B81, {shader});
    const uint32_t stage1 = rd32(block + kBlockStage1State12);
    if (stage1 != stage_state(1, 12)) set_stage_state(1, 12, stage1, 0x00119B82);
    const bool pure = (rd32(d + kStateFlags) & kPureDevice) != 0;
    for (uint32_t k = 0; k < kT1Entries; k++) {
        const uint32_t n = t1_state(k), v = rd32(block + kBlockT1 + 4 * k);
        if ((n > 91 || !pure) && v != state(n)) set_render_state(n, v, 0x00119B83);
    }
    for (uint32_t k = 0; k < kT2Entries; k++) {
        const uint32_t i = t2_state(k), v = rd32(block + kBlockT2 + 4 * k);
        if (v != stage_state(0, i)) set_stage_state(0, i, v, 0x00119B84);
    }
    if (!pure) {
        if (shader != 0) {
            const uint32_t definition = rd32(shader + 8);
            const bool final_combiner = rd32(definition + 32) != 0 || rd32(definition + 36) != 0;
            for (uint32_t n = 0; n < kBlockStateCount; n++) {
                if ((n == 8 || n == 9) && !final_combiner) continue;
                set_render_state(n, rd32(block + kBlockStates + 4 * n), 0x00119B85);
            }
            set_render_state(kStageProgramState, rd32(block + kBlockStageProgram), 0x00119B86);
        }
        vavodo_call_args(sub_00116EE0, 0x00119B87, {d + kShadowProgram, kCopyProgramWords});
    }
    PushWords w(room(0x00119B88));
    const uint32_t flags = rd32(rd32(d + kVertexShader) + 4);
    if ((flags & 0x12) != 0)
        w(0x00081E94)(6)(flags & 1)(0x00041EA0)(rd32(d + kVertexProgramStart));
    else
        w(0x00041E94)(4);
    g_ecx = d;
    g_edx = w.at();
    vavodo_call(sub_001156F0, 0x00119B89);
    wr32(d + kPut, g_eax);
    vavodo_ret(4);
}

// eax = device: the render target, depth surface and stage-0 texture, each
// with one external reference, and the viewport. Pops nothing.
void sub_00119D00() {
    const uint32_t d = g_eax;
    const uint32_t target = rd32(d + kRenderTarget), depth = rd32(d + kDepthSurface), texture = rd32(d + kTextures);
    vavodo_call_args(sub_00118FF0, 0x00119D01, {target});
    wr32(d + kSavedTarget, target);
    if (depth != 0) vavodo_call_args(sub_00118FF0, 0x00119D02, {depth});
    wr32(d + kSavedDepth, depth);
    if (texture != 0) vavodo_call_args(sub_00118FF0, 0x00119D03, {texture});
    wr32(d + kSavedTexture, texture);
    for (uint32_t k = 0; k < 24; k += 4) wr32(d + kSavedViewport + k, rd32(d + kViewport + k));
    vavodo_ret();
}

// eax = device: what 0x00119D00 saved, bound again and its references
// dropped. Pops nothing.
void sub_00119D60() {
    const uint32_t d = g_eax;
    const uint32_t target = rd32(d + kSavedTarget), depth = rd32(d + kSavedDepth), texture = rd32(d + kSavedTexture);
    vavodo_call_args(sub_00115A10, 0x00119D61, {target, depth, d + kSavedViewport});
    vavodo_call_args(sub_00119030, 0x00119D62, {target});
    if (depth != 0) vavodo_call_args(sub_00119030, 0x00119D63, {depth});
    vavodo_call_args(sub_00117AD0, 0x00119D64, {0, texture});
    if (texture != 0) vavodo_call_args(sub_00119030, 0x00119D65, {texture});
    vavodo_ret();
}

// eax = device: the copy quad over the whole render target, its texture
// coordinates scaled by the frame scale (half a texel in with the
// quincunx and Gaussian filters, which sample around the texel's corner).
// Pops nothing.
void sub_00119DC0() {
    const uint32_t d = g_eax;
    const uint32_t target = rd32(d + kRenderTarget);
    const uint32_t size = rd32(target + kSize), format = rd32(target + kFormat);
    uint32_t width, height;
    if (size != 0) {
        width = (size & 0xFFF) + 1;
        height = ((size >> 12) & 0xFFF) + 1;
    } else {
        width = 1u << ((format >> 20) & 0xF);
        height = 1u << ((format >> 24) & 0xF);
    }
    const uint32_t filter = stage_state(0, 4);
    const double offset = filter == kFilterQuincunx || filter == kFilterGaussian ? 0.5 : 0.0;
    const double sx = rdf(d + kFrameScaleX), sy = rdf(d + kFrameScaleY);
    const float x1 = vavodo_f32(static_cast<double>(width)), y1 = vavodo_f32(static_cast<double>(height));
    const float u1 = vavodo_f32(static_cast<double>(width) * sx + offset);
    const float v1 = vavodo_f32(static_cast<double>(height) * sy + offset);
    const float u0 = vavodo_f32(offset), v0 = u0;
    // Corners clockwise from the top left.
    const float corners[4][4] = {{0.0f, 0.0f, u0, v0}, {x1, 0.0f, u1, v0}, {x1, y1, u1, v1}, {0.0f, y1, u0, v1}};
    vavodo_call_args(sub_001187F0, 0x00119DC1, {kCopyPrimitive});
    for (const auto& c : corners) {
        vavodo_call_args(sub_00118750, 0x00119DC2, {9, vavodo_bits(c[2]), vavodo_bits(c[3])});
        vavodo_call_args(sub_00118790, 0x00119DC3,
                         {0xFFFFFFFF, vavodo_bits(c[0]), vavodo_bits(c[1]), vavodo_bits(0.0f), vavodo_bits(1.0f)});
    }
    vavodo_call(sub_00118830, 0x00119DC4);
    vavodo_ret();
}

// esi = device; (flags: 1 draw the copy, 2 copy without drawing, 4
// present): eax = Put. Pops 4.
void sub_00119F50() {
    const uint32_t d = g_esi, flags = vavodo_arg(0);
    const bool three = rd32(d + kFrameBufferCount) == 3;
    const uint32_t mark = g_esp;
    const uint32_t block = vavodo_locals(kBlockBytes, 4);
    if ((flags & 3) != 0) {
        if (three) {
            const uint32_t a = rd32(d + kSpareBuffer), b = rd32(d + kShownBuffer);
            for (uint32_t field : {kData, kUseTime}) {
                const uint32_t v = rd32(a + field);
                wr32(a + field, rd32(b + field));
                wr32(b + field, v);
            }
        }
        with_device_in_eax(sub_00119D00, d, 0x00119F51);
        vavodo_call_args(sub_00115A10, 0x00119F52, {rd32(d + kShownBuffer), 0, kCopyViewport});
        vavodo_call_args(sub_00117AD0, 0x00119F53, {0, rd32(d + kFrameBuffer)});
        if ((flags & 1) != 0) {
            g_edx = block;
            vavodo_call(sub_00119800, 0x00119F54);
            vavodo_call_args(sub_00119A60, 0x00119F55, {block});
        }
        PushWords w(room(0x00119F56));
        if (!three) {
            if (rd32(kIntervalSlot) != kImmediateInterval) w(0x00040110)(0);
            w(kNoOperation)(flip_request(rd32(rd32(d + kShownBuffer) + kData)));
        }
        w(0x0004012C)(0)(kNoOperation)(0)(0x00040130)(0).store();
        if ((flags & 1) != 0) {
            with_device_in_eax(sub_00119DC0, d, 0x00119F57);
            vavodo_call_args(sub_00119B80, 0x00119F58, {block});
        }
    }
    if ((flags & 4) != 0) {
        with_device_in_eax(sub_00119D60, d, 0x00119F59);
        if (three) {
            PushWords w(room(0x00119F5A));
            w(0x00040110)(0)(kNoOperation)(flip_request(rd32(rd32(d + kShownBuffer) + kData))).store();
        }
    }
    vavodo_locals_release(mark);
    g_eax = rd32(d + kPut);
    vavodo_ret(4);
}

// (destination surface, source texture, scale): the texture drawn over the
// whole destination, its coordinates scaled by `scale`, with the Gaussian
// filter. Pops 12.
void sub_0011A360() {
    const uint32_t destination = vavodo_arg(0), source = vavodo_arg(1), scale = vavodo_arg(2), d = device();
    with_device_in_eax(sub_00119D00, d, 0x0011A361);
    vavodo_call_args(sub_00115A10, 0x0011A362, {destination, 0, kCopyViewport});
    vavodo_call_args(sub_00117AD0, 0x0011A363, {0, source});
    const uint32_t mark = g_esp;
    const uint32_t block = vavodo_locals(kBlockBytes, 4);
    g_edx = block;
    vavodo_call(sub_00119800, 0x0011A364);
    vavodo_call_args(sub_00119A60, 0x0011A365, {block});
    const uint32_t saved_x = rd32(d + kFrameScaleX), saved_y = rd32(d + kFrameScaleY);
    const uint32_t filter_slot = stage_slot(0, 4), saved_filter = rd32(filter_slot);
    wr32(d + kFrameScaleX, scale);
    wr32(d + kFrameScaleY, scale);
    wr32(filter_slot, kFilterGaussian);
    with_device_in_eax(sub_00119DC0, d, 0x0011A366);
    wr32(d + kFrameScaleX, saved_x);
    wr32(d + kFrameScaleY, saved_y);
    wr32(filter_slot, saved_filter);
    vavodo_call_args(sub_00119B80, 0x0011A367, {block});
    vavodo_locals_release(mark);
    with_device_in_eax(sub_00119D60, d, 0x0011A368);
    vavodo_ret(12);
}
