// The glow sprites of the points posted this frame: each point gets a
// visibility test of a 16-pixel square (a pixel-count report), and a sprite
// whose opacity is the fraction of such a square that passed the depth test
// in an earlier frame. Reports are read five slots round after they were
// issued, so the pass never waits for the graphics processor; a report not
// yet complete reads as no pixels. The table is emptied at the end.
#include "guest/render/render_records.h"
#include "guest/render/render_state.h"
#include "runtime/vavodo.h"

using render::MarkPoint;
using render::MarkPointTable;

namespace {

// These are guest addresses, not values: the floats behind them are read with rdf.
constexpr uint32_t kOne = 0x0018AC38, kZero = 0x0018AC58, kHalf = 0x0018AC34;
constexpr uint32_t kIssueSlot = 0x0018D284;  // i32: slot of this frame's tests
constexpr uint32_t kSlots = 5;
constexpr int32_t kScreenRight = 639, kScreenBottom = 479;
constexpr uint32_t kTestSize = 16;

// 28-byte screen vertices: x, y, z, rhw, colour, u, v.
constexpr uint32_t kVertexBytes = 28;
constexpr uint32_t kOneBits = 0x3F800000;  // z, rhw and the texture corners: immediates
constexpr uint32_t kTriangleStrip = 6;

constexpr uint32_t kDepthAlways = 0x207, kDepthLessEqual = 0x206;
constexpr uint32_t kBlendOne = 1, kBlendInvSrcAlpha = 0x303;
constexpr uint32_t kAllChannels = 0x01010101;

// Writes the strip (left, top), (left, bottom), (right, top), (right, bottom).
void write_quad(uint32_t at, float left, float top, float right, float bottom, uint32_t z, uint32_t colour) {
    // The corner order fixes the texture corners below: vertex 2 is (right, top), so it gets u = 1
    // from i >= 2 and v = 0 from its clear low bit.
    const float xs[4] = {left, left, right, right}, ys[4] = {top, bottom, top, bottom};
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t v = at + kVertexBytes * i;
        wrf(v, xs[i]);
        wrf(v + 4, ys[i]);
        wr32(v + 8, z);
        wr32(v + 12, kOneBits);
        wr32(v + 16, colour);
        wr32(v + 20, i >= 2 ? kOneBits : 0);
        wr32(v + 24, (i & 1) ? kOneBits : 0);
    }
}

// Sends a state through the register arguments and stores the same value in its shadow word, so
// the two stay in step.
void set_state(uint32_t method, uint32_t shadow, uint32_t value, uint32_t ra) {
    g_ecx = method;
    g_edx = value;
    vavodo_call(sub_00114AF0, ra);
    wr32(shadow, value);
}

// One byte per point and slot, numbered like the reports themselves: point 2, slot 3 is 5 * 2 + 3
// = 13 in both.
uint32_t pending(uint32_t k, uint32_t slot) { return MarkPointTable::kPending + kSlots * k + slot; }

// Truncates an x87 value through the runtime's conversion.
int32_t truncate(double v, uint32_t ra) {
    vavodo_fpush(v);
    vavodo_call(sub_000FF7BC, ra);
    return static_cast<int32_t>(g_eax);
}

// Frame locals of the pass.
constexpr uint32_t kView = 0x00, kSizeBlock = 0x40, kPoint = 0x80, kSprite = 0x90;

}  // namespace

// cdecl (record, x, y, z, size, k): eax = opacity 0 to 255.
void sub_00023890() {
    const int32_t x = static_cast<int32_t>(vavodo_arg(1)), y = static_cast<int32_t>(vavodo_arg(2)),
                  z = static_cast<int32_t>(vavodo_arg(3)), size = static_cast<int32_t>(vavodo_arg(4));
    const uint32_t k = vavodo_arg(5);
    const uint32_t issue = rd32(kIssueSlot), read = rd32(MarkPointTable::kReadSlot);
    // Checked before any indexing, because slot 5 of point 0 would already be slot 0 of point 1.
    if (k >= MarkPointTable::kCapacity || issue >= kSlots || read >= kSlots) {
        VAVODO_LOG_ONCE("[RENDER] mark point %u: no report for slots %u and %u\n", k, issue, read);
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t pixels = vavodo_locals(0x84, 4) + 0x70, quad = pixels - 0x70;
    // Stays 0 when no report is read below, which gives opacity 0.
    wr32(pixels, 0);
    const int32_t half = size >> 1;
    const int32_t left = x - half, right = x + half, top = y - half, bottom = y + half;
    // A square wholly off the screen, or under two pixels wide or high, issues no test and leaves
    // the pending flags alone. This also keeps a size of 0 from reaching the division.
    if (left > kScreenRight || top > kScreenBottom || right < 0 || bottom < 0 || right - left < 2 ||
        bottom - top < 2) {
        vavodo_locals_release(mark);
        g_eax = 0;
        vavodo_ret();
        return;
    }
    vavodo_call(sub_00117D50, 0x00023891);
    // With the colour mask at 0 the square leaves no mark on the picture; the mask must be opened
    // again before a sprite is drawn.
    g_ecx = render::kMethodColourWriteMask;
    g_edx = 0;
    vavodo_call(sub_00114AF0, 0x00023892);
    vavodo_call_args(sub_00117AD0, 0x00023893, {0, 0});
    wr32(render::kColourWriteMask, 0);
    write_quad(quad, static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
               static_cast<float>(bottom), vavodo_bits(static_cast<float>(z)), 0xFF000000u);
    vavodo_call_args(sub_001181A0, 0x00023894, {kTriangleStrip, 4, quad, kVertexBytes});
    set_state(render::kMethodColourWriteMask, render::kColourWriteMask, kAllChannels, 0x00023895);

    vavodo_call_args(sub_00117DF0, 0x00023896, {kSlots * k + issue});
    wr8(pending(k, issue), 1);
    // The flag tells whether this slot was ever issued for the point; without it the report is not
    // asked for.
    if (rd8(pending(k, read)) != 0) vavodo_call_args(sub_00117390, 0x00023897, {kSlots * k + read, pixels, 0});
    const uint32_t count = rd32(pixels);
    vavodo_locals_release(mark);
    // For size 16 the divisor is 256: 256 pixels give 255, 128 give 127, and a single pixel rounds
    // down to 0. The divisor is the full square even at the screen's edge, so a partly hidden
    // point comes out dimmer.
    g_eax = vavodo_div32u(count * 255u, static_cast<uint32_t>(size * size), 0x00023890);
    vavodo_ret();
}

// cdecl (view).
void sub_00023AD0() {
    const uint32_t view = vavodo_arg(0);
    vavodo_frame f;
    f.saves[0] = VAVODO_SAVE_EBX;
    f.saves[1] = VAVODO_SAVE_ESI;
    f.saves[2] = VAVODO_SAVE_EDI;
    f.saves[3] = VAVODO_SAVE_END;
    f.local_bytes = 0x134;
    f.align16 = 1;
    vavodo_frame_enter(&f);
    // Returns before the slots advance, so a frame without points does not count as a step of the
    // ring.
    if (static_cast<int32_t>(rd32(MarkPointTable::kCount)) <= 0) {
        vavodo_frame_leave(&f, 0);
        return;
    }
    // Both slots step together, 4 wrapping to 0, so the distance between them stays the same. The
    // unsigned remainder also brings a stray value back into 0 to 4.
    wr32(kIssueSlot, static_cast<uint32_t>((static_cast<int32_t>(rd32(kIssueSlot)) + 1) % kSlots));
    wr32(MarkPointTable::kReadSlot,
         static_cast<uint32_t>((static_cast<int32_t>(rd32(MarkPointTable::kReadSlot)) + 1) % kSlots));

    vavodo_call(sub_000E1DE0, 0x00023AD1);
    vavodo_call_cdecl(sub_000E2000, 0x00023AD2, {render::kVsScreenTextured});
    // Depth writes stay off for the whole pass, so neither the test squares nor the sprites change
    // what later points are tested against.
    set_state(render::kMethodDepthWriteEnable, render::kDepthWriteEnable, 0, 0x00023AD3);
    vavodo_call_args(sub_00114F20, 0x00023AD4, {0});
    // Stage 0: clamp in u, v and w, linear magnification and minification,
    // no mip filter.
    for (uint32_t w = 0; w < 3; w++) wr32(render::stage_word(0, w), 3);
    wr32(d3d::kDirtyWord, rd32(d3d::kDirtyWord) | 1);
    wr32(render::stage_word(0, 5), 0);
    wr32(render::stage_word(0, 3), 2);
    wr32(render::stage_word(0, 4), 2);

    const uint32_t v = f.local(kView), sizes = f.local(kSizeBlock), c = f.local(kPoint), sprite = f.local(kSprite);
    g_ecx = view;
    vavodo_call(sub_0004EB20, 0x00023AD5);
    for (uint32_t e = 0; e < 16; e++) wr32(v + 4 * e, rd32(g_eax + 4 * e));
    g_ecx = view;
    vavodo_call(sub_0004EB30, 0x00023AD6);
    // Only the first float of this block is used, as a factor of the sprite scale.
    for (uint32_t e = 0; e < 16; e++) wr32(sizes + 4 * e, rd32(g_eax + 4 * e));
    g_ecx = view;
    vavodo_call(sub_0004EB00, 0x00023AD7);
    const float scale = rdf(sizes) * rdf(g_eax);

    if (static_cast<int32_t>(rd32(MarkPointTable::kCount)) > static_cast<int32_t>(MarkPointTable::kCapacity))
        VAVODO_LOG_ONCE("[RENDER] mark point count %d above the table's %u entries\n",
                        static_cast<int32_t>(rd32(MarkPointTable::kCount)), MarkPointTable::kCapacity);
    // Points beyond the capacity are skipped, and they are dropped with the rest when the count is
    // cleared.
    for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(rd32(MarkPointTable::kCount)) &&
                         k < MarkPointTable::kCapacity;
         k++) {
        const uint32_t e = MarkPointTable::entry(k);
        vavodo_call_args(sub_000FF200, 0x00023AD8, {c, e + MarkPoint::kPoint, v});
        const float w = rdf(c + 12);
        // Written as a negation so that a NaN is rejected along with zero and negative w. The
        // point's flags are left as they were.
        if (!(w > rdf(kZero))) continue;
        const float inv = rdf(kOne) / w;
        // No viewport step follows, so the copied matrix must already lead to pixels.
        const float sx = rdf(c) * inv, sy = rdf(c + 4) * inv;
        const int32_t iz = truncate(static_cast<double>(rdf(c + 8)) * inv, 0x00023AD9);
        const int32_t iy = truncate(sy, 0x00023ADA);
        const int32_t ix = truncate(sx, 0x00023ADB);
        // The test uses whole pixels while the sprite keeps the fractions: sx = 100.7 tests 92 to
        // 108. The history belongs to index k, so a point keeps its own reports only while it is
        // posted at the same place in the table.
        vavodo_call_cdecl(sub_00023890, 0x00023ADC,
                          {rd32(e + MarkPoint::kTexture), static_cast<uint32_t>(ix), static_cast<uint32_t>(iy),
                           static_cast<uint32_t>(iz), kTestSize, k});
        const uint32_t alpha = g_eax & 0xFF;
        if (alpha != 0) {
            // The alpha already carries how much of the point is hidden, so the sprite itself must
            // not be cut by depth again.
            set_state(render::kMethodDepthFunction, render::kDepthFunction, kDepthAlways, 0x00023ADD);
            set_state(render::kMethodBlendEnable, render::kBlendEnable, 1, 0x00023ADE);
            set_state(render::kMethodBlendDestination, render::kBlendDestination, kBlendOne, 0x00023ADF);
            // Bound anew for each sprite, since the test before it unbinds stage 0.
            vavodo_call_args(sub_00117AD0, 0x00023AE0, {0, rd32(e + MarkPoint::kTexture) + 0x2C});
            // h is half the sprite's width in pixels. With the flag set it shrinks with distance:
            // 200 at w = 50 becomes 4, a sprite 8 pixels wide. Without the flag the size does not
            // depend on w.
            double h = rdf(kHalf) * (static_cast<double>(rdf(e + MarkPoint::kSize)) * scale);
            if (rd8(e + MarkPoint::kFlag) != 0) h = h * inv;
            write_quad(sprite, vavodo_f32(sx - h), vavodo_f32(sy - h), vavodo_f32(sx + h), vavodo_f32(sy + h), kOneBits,
                       alpha << 24 | 0x00FFFFFFu);
            vavodo_call_args(sub_001181A0, 0x00023AE1, {kTriangleStrip, 4, sprite, kVertexBytes});
            // Must be undone before the next point, whose test square would otherwise pass
            // everywhere and count as fully visible.
            set_state(render::kMethodDepthFunction, render::kDepthFunction, kDepthLessEqual, 0x00023AE2);
            set_state(render::kMethodBlendEnable, render::kBlendEnable, 0, 0x00023AE3);
            set_state(render::kMethodBlendDestination, render::kBlendDestination, kBlendInvSrcAlpha, 0x00023AE4);
            wr8(MarkPointTable::kVisible + k, 1);
        } else {
            if (rd8(MarkPointTable::kVisible + k) != 0) {
                // On the change from visible to hidden, one word clears slots 0 to 3 and the byte
                // clears slot 4, including the test just issued. The point then reads no pixels
                // until a newly issued slot comes round. Both writes depend on kSlots being 5.
                wr32(pending(k, 0), 0);
                wr8(pending(k, 4), 0);
            }
            wr8(MarkPointTable::kVisible + k, 0);
        }
    }
    vavodo_call_args(sub_00117AD0, 0x00023AE5, {0, 0});
    // Points must be posted again for the next frame, while the visible and pending bytes carry
    // over.
    wr32(MarkPointTable::kCount, 0);
    vavodo_frame_leave(&f, 0);
}
