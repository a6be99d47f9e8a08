// The cloth draw: the render state for all patches once (defaults, the cloth
// shader by the fog switch, no culling, an alpha test, the view transform
// and the fog vector), then per patch its texture filters, its texture and
// one indexed triangle strip from the module's two fixed buffers.
#include "guest/vecmath/cloth_layout.h"
#include "runtime/vavodo.h"

using namespace cloth;

namespace {

const uint32_t kK1 = 0x18AC38;          // v is flipped as K1 - v
const uint32_t kFogSwitch = 0x4B817C;   // byte, nonzero = fog on
const uint32_t kDirty = 0x12418C;       // the library's dirty-state flags
const uint32_t kDirtyStage0 = 0x1;
const uint32_t kDirtyFogGroup = 0x2000;
const uint32_t kMagFilter = 0x12419C;
const uint32_t kMinFilter = 0x1241A0;
const uint32_t kMipFilter = 0x1241A4;
const uint32_t kAlphaFunction = 0x124478;
const uint32_t kAlphaTestEnable = 0x124480;
const uint32_t kAlphaReference = 0x124484;
const uint32_t kFogEnable = 0x124500;
const uint32_t kTriangleStrip = 6;

// Texture filters by the texture record's mode: none, point, linear.
const uint32_t kMag[6] = {1, 2, 0, 0, 0, 0};
const uint32_t kMin[6] = {1, 2, 1, 1, 2, 2};
const uint32_t kMip[4] = {1, 2, 1, 2};  // modes 2 to 5

void mark_dirty(uint32_t bit) {
    wr32(kDirty, rd32(kDirty) | bit);
}

void write_state(uint32_t header, uint32_t value, uint32_t ra) {
    g_ecx = header;
    g_edx = value;
    vavodo_call(sub_00114AF0, ra);
}

// The strip's index count: row pairs joined by four degenerate triangles.
// 0 without columns or without a second row.
int32_t strip_length(int32_t c, int32_t r) {
    if (c < 1 || r < 2) return 0;
    return 2 * c * (r - 1) + 2 * (r - 2);
}

}  // namespace

// ecx patch; (view): draws the patch when its box is in view; pops 4. The
// view test's clip flags land in the argument slot.
void sub_0001E760() {
    const uint32_t patch = g_ecx, view = vavodo_arg(0);
    const uint32_t slot = g_esp + 4;
    g_ecx = view + 0x18;
    vavodo_call_args(sub_000F79C0, 0x0001E761, {patch + kBoxMin, patch + kBoxMax, slot});
    if (g_eax == 0) {
        wr32(patch + kVisible, 0);
        vavodo_ret(4);
        return;
    }
    wr32(patch + kVisible, 1);
    const int32_t c = static_cast<int32_t>(rd32(patch + kColumns)), r = static_cast<int32_t>(rd32(patch + kRows));
    if (static_cast<int32_t>(static_cast<uint32_t>(c) * static_cast<uint32_t>(r)) > kMaxVertices) {
        vavodo_ret(4);
        return;
    }
    // A tall grid within the vertex limit can still need more indices than
    // the buffer holds (9 x 11: 198); the buffer's neighbour would be
    // overwritten, so such a patch is skipped like an oversized one.
    const int32_t n = strip_length(c, r);
    if (n > kMaxIndices) {
        VAVODO_LOG_ONCE("[CLOTH] patch of %d x %d needs %d strip indices; not drawn\n", c, r, n);
        vavodo_ret(4);
        return;
    }
    const uint32_t particles = rd32(patch + kParticles);
    uint32_t made = 0;
    for (int32_t j = 0; j < static_cast<int32_t>(rd32(patch + kRows)); j++) {
        for (int32_t i = 0; i < static_cast<int32_t>(rd32(patch + kColumns)); i++, made++) {
            const uint32_t p = particles + kParticleSize * made, v = kVertexBuffer + kVertexStride * made;
            wr32(v, rd32(p));
            wr32(v + 4, rd32(p + 4));
            wr32(v + 8, rd32(p + 8));
            wr32(v + 12, 0xFFFFFFFF);
            wr32(v + 16, rd32(p + kU));
            wrf(v + 20, rdf(kK1) - rdf(p + kV));
        }
    }
    uint32_t at = kIndexBuffer, a = 0, b = static_cast<uint32_t>(c);
    auto put = [&at](uint32_t index) {
        wr16(at, static_cast<uint16_t>(index));
        at += 2;
    };
    for (int32_t k = 0; k < static_cast<int32_t>(rd32(patch + kRows)) - 1; k++) {
        const int32_t columns = static_cast<int32_t>(rd32(patch + kColumns));
        if (columns <= 0) break;
        int32_t i = 0;
        if (k > 0) {
            put(rd16(at - 2));
            put(a);
            put(a);
            put(b);
            a++;
            b++;
            i = 1;
        }
        for (; i < columns; i++, a++, b++) {
            put(a);
            put(b);
        }
    }
    // The library's indexed draw is not built for an empty strip.
    if (n > 0) vavodo_call_args(sub_00118300, 0x0001E762, {kTriangleStrip, static_cast<uint32_t>(n), kIndexBuffer,
                                                           kVertexBuffer, kVertexStride});
    vavodo_ret(4);
}

// (view): draws every patch; cdecl.
void sub_0001F440() {
    const uint32_t view = vavodo_arg(0);
    if (rd32(kPatchCount) == 0) {
        vavodo_ret();
        return;
    }
    vavodo_call(sub_000E1DE0, 0x0001F441);
    uint32_t shader = 0x40;
    if (rd8(kFogSwitch) != 0) {
        vavodo_call(sub_000E1C10, 0x0001F442);
        shader = g_eax != 0 ? 0x42 : 0x41;
    }
    vavodo_call_cdecl(sub_000E2000, 0x0001F443, {shader});
    vavodo_call_args(sub_00114F20, 0x0001F444, {0});
    write_state(0x00040300, 1, 0x0001F445);
    wr32(kAlphaTestEnable, 1);
    write_state(0x0004033C, 0x204, 0x0001F446);
    wr32(kAlphaFunction, 0x204);
    write_state(0x00040340, 0, 0x0001F447);
    wr32(kAlphaReference, 0);

    const uint32_t mark = g_esp;
    const uint32_t transform = vavodo_locals(64, 16);
    g_ecx = view;
    vavodo_call(sub_0004EB20, 0x0001F448);
    const uint32_t source = g_eax;
    for (uint32_t w = 0; w < 64; w += 4) wr32(transform + w, rd32(source + w));
    vavodo_call_args(sub_000FF344, 0x0001F449, {transform, transform});
    g_ecx = 96;
    g_edx = transform;
    vavodo_call(sub_00116AA0, 0x0001F44A);
    if (rd8(kFogSwitch) != 0) {
        mark_dirty(kDirtyFogGroup);
        wr32(kFogEnable, 1);
        const uint32_t fog = vavodo_locals(16, 16), copy = vavodo_locals(16, 16);
        vavodo_call_cdecl(sub_000E1C20, 0x0001F44B, {fog});
        const uint32_t from = g_eax;
        for (uint32_t w = 0; w < 16; w += 4) wr32(copy + w, rd32(from + w));
        g_ecx = 100;
        g_edx = copy;
        vavodo_call(sub_00116A40, 0x0001F44C);
    }

    for (int32_t i = 0; i < static_cast<int32_t>(rd32(kPatchCount)); i++) {
        const uint32_t patch = rd32(kPatchArray) + kPatchSize * static_cast<uint32_t>(i);
        const uint32_t texture = rd32(patch + kTexture);
        uint32_t m = rd32(texture + 0x14);
        mark_dirty(kDirtyStage0);
        wr32(kMagFilter, m < 6 ? kMag[m] : 0);
        m = rd32(texture + 0x14);
        mark_dirty(kDirtyStage0);
        wr32(kMinFilter, m < 6 ? kMin[m] : 0);
        m = rd32(texture + 0x14);
        mark_dirty(kDirtyStage0);
        wr32(kMipFilter, m - 2 < 4 ? kMip[m - 2] : 0);
        vavodo_call_args(sub_00117AD0, 0x0001F44D, {0, texture + 0x2C});
        g_ecx = patch;
        vavodo_call_args(sub_0001E760, 0x0001F44E, {view});
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}
