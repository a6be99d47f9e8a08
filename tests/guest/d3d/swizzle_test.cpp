// Texture swizzling: the masks, coordinate offsets, whole-image, rectangle
// and box swizzles against a per-texel reference, and the tile loop's
// entries against the whole routine.
#include <functional>

#include "d3d_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// The reference: index bits handed out level by level, U then V then W,
// while 2^level is below the dimension; a coordinate's bits go, lowest
// first, into its axis's bits.
struct Masks {
    // No index bit is handed out twice, so the three masks never overlap; an axis of size 1 keeps
    // a mask of 0.
    uint32_t u = 0, v = 0, w = 0;
};
// For 16 x 4 x 1, levels 0 and 1 give bits 0 and 2 to U and bits 1 and 3 to V. Levels 2 and 3 then
// go to U alone as bits 4 and 5, so u is 0x35 and v is 0x0A.
Masks reference_masks(uint32_t w, uint32_t h, uint32_t d) {
    Masks m;
    uint32_t bit = 0;
    for (uint32_t level = 0; level < 32; level++) {
        const uint32_t before = bit, size = 1u << level;
        // The strict comparison rounds a size up to its next power of two: a width of 5 exceeds 1,
        // 2 and 4 and gets three bits, as a width of 8 would.
        if (size < w) m.u |= 1u << bit++;
        if (size < h) m.v |= 1u << bit++;
        if (size < d) m.w |= 1u << bit++;
        // A level that gives out no bit ends the walk, since the later levels are larger still and
        // could not fit below a dimension either.
        if (bit == before) break;
    }
    return m;
}
// With mask 0x35, x = 5 (binary 101) puts its ones into mask bits 0 and 4 and its zero into bit 2,
// giving 0x11. Bits of x beyond the mask's count are dropped.
uint32_t spread(uint32_t x, uint32_t mask) {
    uint32_t out = 0;
    for (uint32_t b = 0; b < 32 && x != 0; b++)
        if (mask & (1u << b)) {
            if (x & 1) out |= 1u << b;
            // x moves on only at a set mask bit, so its next bit waits until the mask has a place
            // for it.
            x >>= 1;
        }
    return out;
}
// The masks are disjoint, so the OR joins the three parts without a carry, as a sum would.
uint32_t texel_index(uint32_t x, uint32_t y, uint32_t z, const Masks& m) {
    return spread(x, m.u) | spread(y, m.v) | spread(z, m.w);
}

class Swizzle : public D3DTest {
protected:
    // A linear source image of distinct bytes.
    uint32_t source_image(uint32_t bytes, uint32_t seed = 1) {
        const uint32_t at = heap(bytes + 16);
        // Because 7 is odd, any 256 bytes in a row from a multiple of 256 take 256 different
        // values. The 13 per block then makes bytes 256 apart differ, so a texel fetched from a
        // wrong row shows up.
        for (uint32_t i = 0; i < bytes; i++) wr8(at + i, static_cast<uint8_t>(i * 7 + (i >> 8) * 13 + seed));
        return at;
    }
    static std::vector<uint8_t> bytes_at(uint32_t at, uint32_t n) {
        std::vector<uint8_t> v(n);
        for (uint32_t i = 0; i < n; i++) v[i] = rd8(at + i);
        return v;
    }
    // The whole image swizzled by the reference.
    static std::vector<uint8_t> reference_image(uint32_t src, uint32_t w, uint32_t h, uint32_t bpt) {
        // Depth 1 leaves the W mask at 0, so z plays no part in the index.
        const Masks m = reference_masks(w, h, 1);
        // The buffer holds exactly w x h texels, so both sizes must be powers of two. With 5 x 3
        // the index could reach 31, past the 15 texels there.
        std::vector<uint8_t> out(w * h * bpt);
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++)
                for (uint32_t b = 0; b < bpt; b++)
                    out[texel_index(x, y, 0, m) * bpt + b] = rd8(src + (y * w + x) * bpt + b);
        return out;
    }
    // The pointers are guest addresses, and 0 for pitch, rect or point leaves that argument out.
    // The eight words passed are the 32 bytes the call pops.
    static void rectangle(uint32_t src, uint32_t pitch, uint32_t rect, uint32_t dst, uint32_t w, uint32_t h,
                          uint32_t point, uint32_t bpt) {
        GuestCall(0x00128159).args({src, pitch, rect, dst, w, h, point, bpt}).pops(32).run();
    }
};

TEST_F(Swizzle, Masks) {
    const struct {
        uint32_t w, h, d, mu, mv, mw, bits;
    } cases[] = {
        {4, 4, 1, 0x05, 0x0A, 0, 16},
        {16, 4, 1, 0x35, 0x0A, 0, 64},
        {4, 4, 4, 0x09, 0x12, 0x24, 64},
        {1, 1, 1, 0, 0, 0, 1},
        {2, 256, 1, 0x1, 0x1FE, 0, 512},
        {5, 3, 1, 0x15, 0x0A, 0, 32},  // not powers of two: ceil(log2) bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.d);
        // Ten words are set aside and filled with a marker, though the routine is expected to
        // write nine. The zeros in words 6 to 8 must therefore have been stored, and word 9 shows
        // a write past the end.
        const uint32_t context = heap(40);
        for (uint32_t i = 0; i < 10; i++) wr32(context + 4 * i, 0xEEEEEEEE);
        const GuestCallResult r =
            GuestCall(0x0012789B).ecx(context).args({c.w, c.h, c.d}).pops(12).result(Result::Regs).run();
        // The answer is 1 shifted by the number of mask bits, not the product of the sizes: 5 x 3
        // has three U bits and two V bits, so 32 rather than 15.
        EXPECT_EQ(r.eax, c.bits);
        EXPECT_EQ(r.edx, 0u);
        // The sizes are kept as passed, so 5 stays 5 although its mask has room for 8 columns.
        const uint32_t expected[10] = {c.w, c.h, c.d, c.mu, c.mv, c.mw, 0, 0, 0, 0xEEEEEEEE};
        for (uint32_t i = 0; i < 10; i++) EXPECT_EQ(rd32(context + 4 * i), expected[i]) << "word " << i;
    }
}

TEST_F(Swizzle, TexelOffsets) {
    const uint32_t context = heap(36);
    // The mask call must come first: the three coordinate calls get just the context and one
    // number, so the masks can reach them only through the context.
    const auto at = [&](uint32_t w, uint32_t h, uint32_t d, uint32_t x, uint32_t y, uint32_t z) {
        GuestCall(0x0012789B).ecx(context).args({w, h, d}).pops(12).result(Result::Regs).run();
        return GuestCall(0x001278FC).ecx(context).args({x}).pops(4).result(Result::Eax).run().eax |
               GuestCall(0x00127925).ecx(context).args({y}).pops(4).result(Result::Eax).run().eax |
               GuestCall(0x0012794E).ecx(context).args({z}).pops(4).result(Result::Eax).run().eax;
    };
    // With masks 0x05 and 0x0A, x = 3 fills both U bits (0x05) and y = 1 gives 0x02, together
    // 0x07.
    EXPECT_EQ(at(4, 4, 1, 3, 1, 0), 0x07u);
    EXPECT_EQ(at(16, 4, 1, 5, 3, 0), 0x1Bu);
    EXPECT_EQ(at(4, 4, 4, 3, 2, 1), texel_index(3, 2, 1, reference_masks(4, 4, 4)));
    // Steps of 5 and 3 keep the number of guest calls down to 78 texels, yet every coordinate bit
    // still takes both values.
    for (uint32_t x = 0; x < 64; x += 5)
        for (uint32_t y = 0; y < 16; y += 3) EXPECT_EQ(at(64, 16, 1, x, y, 0), texel_index(x, y, 0, reference_masks(64, 16, 1)));
}

TEST_F(Swizzle, MasksFromLogSizesEqualTheWalk) {
    const uint32_t out = heap(8), context = heap(36);
    for (uint32_t lw = 0; lw <= 11; lw++)
        for (uint32_t lh = 0; lh <= 11; lh++) {
            const uint32_t w = 1u << lw, h = 1u << lh;
            // This routine writes the U and V masks to two separate addresses instead of a
            // context, and is given no depth.
            GuestCall(0x00127977).args({w, h, out, out + 4}).pops(16).run();
            GuestCall(0x0012789B).ecx(context).args({w, h, 1}).pops(12).result(Result::Regs).run();
            // Offsets 0x0C and 0x10 are words 3 and 4 of the context, where the Masks test finds
            // the U and V masks.
            EXPECT_EQ(rd32(out), rd32(context + 0x0C)) << w << "x" << h;
            EXPECT_EQ(rd32(out + 4), rd32(context + 0x10)) << w << "x" << h;
        }
}

TEST_F(Swizzle, WholeImagesEqualTheReference) {
    // Sizes that take the tile routines and sizes that take the general path.
    const struct {
        uint32_t w, h;
    } sizes[] = {{16, 8}, {8, 8}, {32, 32}, {64, 16}, {16, 64}, {128, 8}, {8, 32}, {4, 4}, {16, 4}, {256, 256}};
    for (uint32_t bpt : {1u, 2u, 4u})
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " x " << bpt);
            // Source rows are packed here, so pitch 0 has to mean w x bpt bytes per row for the
            // result to match.
            const uint32_t n = s.w * s.h * bpt;
            const uint32_t src = source_image(n, bpt), dst = heap(n);
            rectangle(src, 0, 0, dst, s.w, s.h, 0, bpt);
            EXPECT_EQ(bytes_at(dst, n), reference_image(src, s.w, s.h, bpt));
            // The same through an explicit pitch (the general path).
            const uint32_t general = heap(n);
            // The pitch given equals the packed row, such as 32 bytes for 16 texels of 2 bytes, so
            // the expected image stays the same while the path differs.
            rectangle(src, s.w * bpt, 0, general, s.w, s.h, 0, bpt);
            EXPECT_EQ(bytes_at(general, n), reference_image(src, s.w, s.h, bpt));
        }
}

TEST_F(Swizzle, TileRoutinesDirectly) {
    // The texel size is not an argument of these routines; each address is listed with the one it
    // handles.
    const struct {
        uint32_t address, bpt, w, h;
    } cases[] = {{0x001279EB, 1, 16, 8}, {0x001279EB, 1, 64, 32}, {0x00127AEB, 2, 16, 8},
                 {0x00127AEB, 2, 32, 128}, {0x00127BE9, 4, 8, 8}, {0x00127BE9, 4, 128, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << std::dec << " " << c.w << "x" << c.h);
        const uint32_t n = c.w * c.h * c.bpt, src = source_image(n), dst = heap(n);
        // There is no pitch argument either, so the source must have packed rows.
        GuestCall(c.address).args({src, dst, c.w, c.h}).pops(16).run();
        EXPECT_EQ(bytes_at(dst, n), reference_image(src, c.w, c.h, c.bpt));
    }
}

TEST_F(Swizzle, NarrowImagesAreCopiedPlainly) {
    // A width of 2 has one U bit, bit 0, and the V bits follow it, so the swizzled index is x +
    // 2y, the same as the linear one. That is why a plain copy is right here.
    const uint32_t src = source_image(2 * 64 * 4), dst = heap(2 * 64 * 4 + 64);
    const uint32_t rect = heap(16), point = heap(8);
    // A right and bottom of 1 would cut the copy to a single texel if the rectangle were honoured,
    // and the pitch of 40 would put row 1 at byte 40 instead of 8.
    wr32(rect + 8, 1);
    wr32(rect + 12, 1);
    wr32(point, 1);
    rectangle(src, 40, rect, dst, 2, 64, point, 4);
    EXPECT_EQ(bytes_at(dst, 2 * 64 * 4), bytes_at(src, 2 * 64 * 4)) << "rectangle, pitch and point ignored";
    // The 64 spare bytes catch an overrun; the check counts on test heap memory starting as zero.
    EXPECT_EQ(rd32(dst + 2 * 64 * 4), 0u) << "nothing past W x H x bytes";
    const uint32_t flat = heap(64);
    // With a height of 1 the V mask is empty and the index is x itself, so a single row is linear
    // too.
    rectangle(src, 0, 0, flat, 16, 1, 0, 2);
    EXPECT_EQ(bytes_at(flat, 32), bytes_at(src, 32));
}

TEST_F(Swizzle, RectangleToAPoint) {
    // A 5 x 3 rectangle at (3, 2) of a 20-texel-wide source with a pitch
    // of 96 bytes, to (9, 4) of a 32 x 16 destination.
    for (uint32_t bpt : {1u, 2u, 4u}) {
        SCOPED_TRACE(bpt);
        const uint32_t pitch = 96, src = source_image(pitch * 16);
        const uint32_t n = 32 * 16 * bpt, dst = heap(n);
        // The marker makes the comparison cover the texels outside the rectangle as well, which
        // must stay untouched.
        for (uint32_t i = 0; i < n; i++) wr8(dst + i, 0xEE);
        const uint32_t rect = heap(16), point = heap(8);
        // Left, top, right and bottom, the last two exclusive: 8 - 3 gives 5 columns and 5 - 2
        // gives 3 rows.
        const uint32_t r[4] = {3, 2, 8, 5};
        for (uint32_t i = 0; i < 4; i++) wr32(rect + 4 * i, r[i]);
        wr32(point, 9);
        wr32(point + 4, 4);
        rectangle(src, pitch, rect, dst, 32, 16, point, bpt);
        std::vector<uint8_t> expected(n, 0xEE);
        // The masks come from the destination's size, not the rectangle's. For 32 x 16 they are
        // 0x155 and 0xAA, so the first texel (9, 4) lands at 0x41 | 0x20 = 97.
        const Masks m = reference_masks(32, 16, 1);
        for (uint32_t j = 0; j < 3; j++)
            for (uint32_t i = 0; i < 5; i++)
                for (uint32_t b = 0; b < bpt; b++)
                    expected[texel_index(9 + i, 4 + j, 0, m) * bpt + b] = rd8(src + (2 + j) * pitch + (3 + i) * bpt + b);
        EXPECT_EQ(bytes_at(dst, n), expected);
    }
}

TEST_F(Swizzle, RectanglePiecesByAlignment) {
    // An odd first column, an odd count left after it, pairs between;
    // each piece through the routine for its texel size.
    const struct {
        // The column routine serves both the odd first and the odd last column. The 3-byte row has
        // no routines of its own and is checked by its output alone.
        uint32_t bpt, column, pairs;
    } routines[] = {{4, 0x00127D5E, 0x0012807D}, {2, 0x00127EB3, 0x00127DDF}, {1, 0x00128002, 0x00127F36}, {3, 0, 0}};
    const struct {
        // An odd x takes a leading column, and an odd count after that takes a trailing one. With
        // x 3 and width 6, one leading column leaves 5: two pairs and a trailing column.
        uint32_t x, width;
        bool leading, trailing, pairs;
    } shapes[] = {{9, 5, true, false, true}, {8, 5, false, true, true}, {7, 1, true, false, false},
                  {3, 6, true, true, true},  {4, 6, false, false, true}};
    for (const auto& r : routines)
        for (const auto& s : shapes) {
            SCOPED_TRACE(testing::Message() << r.bpt << " bytes, x " << s.x << " width " << s.width);
            // The recorded calls must be cleared for each combination, or a call made by an
            // earlier shape would satisfy the checks below.
            vavodo_call_pairs_clear();
            const uint32_t pitch = 64, src = source_image(pitch * 8);
            const uint32_t n = 32 * 16 * r.bpt, dst = heap(n);
            const uint32_t rect = heap(16), point = heap(8);
            const uint32_t box[4] = {1, 2, 1 + s.width, 5};
            for (uint32_t i = 0; i < 4; i++) wr32(rect + 4 * i, box[i]);
            wr32(point, s.x);
            wr32(point + 4, 3);
            rectangle(src, pitch, rect, dst, 32, 16, point, r.bpt);
            std::vector<uint8_t> expected(n, 0);
            const Masks m = reference_masks(32, 16, 1);
            for (uint32_t j = 0; j < 3; j++)
                for (uint32_t i = 0; i < s.width; i++)
                    for (uint32_t b = 0; b < r.bpt; b++)
                        expected[texel_index(s.x + i, 3 + j, 0, m) * r.bpt + b] =
                            rd8(src + (2 + j) * pitch + (1 + i) * r.bpt + b);
            EXPECT_EQ(bytes_at(dst, n), expected);
            if (r.column != 0) {
                // The first argument tells the call sites apart, which the callee's address cannot
                // do for leading and trailing columns.
                EXPECT_EQ(called(0x0012815C, r.column), s.leading);
                EXPECT_EQ(called(0x0012815D, r.column), s.trailing);
                EXPECT_EQ(called(0x0012815E, r.pairs), s.pairs);
            }
        }
}

TEST_F(Swizzle, BoxSwizzle) {
    // The whole volume with no box, point or pitches.
    for (uint32_t bpt : {1u, 2u, 4u}) {
        const uint32_t w = 8, h = 4, d = 4, n = w * h * d * bpt;
        const uint32_t src = source_image(n), dst = heap(n);
        // The order is source, row pitch, slice pitch, box, destination, three sizes, point and
        // texel size: ten words, 40 bytes.
        GuestCall(0x001288AA).args({src, 0, 0, 0, dst, w, h, d, 0, bpt}).pops(40).run();
        const Masks m = reference_masks(w, h, d);
        std::vector<uint8_t> expected(n);
        for (uint32_t z = 0; z < d; z++)
            for (uint32_t y = 0; y < h; y++)
                for (uint32_t x = 0; x < w; x++)
                    for (uint32_t b = 0; b < bpt; b++)
                        expected[texel_index(x, y, z, m) * bpt + b] = rd8(src + ((z * h + y) * w + x) * bpt + b);
        EXPECT_EQ(bytes_at(dst, n), expected) << bpt;
    }
    // A box from left 3 of 4-byte texels: its first texel 12 bytes into the
    // row; row and slice pitches as given.
    const uint32_t row = 64, slice = 1024, src = source_image(slice * 4), dst = heap(16 * 16 * 4 * 4);
    const uint32_t box = heap(24), point = heap(12);
    // The ends are exclusive, so the box is 2 x 2 x 2 texels.
    const uint32_t b[6] = {3, 1, 5, 3, 2, 4};  // left, top, right, bottom, front, back
    for (uint32_t i = 0; i < 6; i++) wr32(box + 4 * i, b[i]);
    wr32(point, 1);
    wr32(point + 4, 2);
    wr32(point + 8, 3);
    GuestCall(0x001288AA).args({src, row, slice, box, dst, 16, 16, 4, point, 4}).pops(40).run();
    const Masks m = reference_masks(16, 16, 4);
    for (uint32_t k = 0; k < 2; k++)
        for (uint32_t j = 0; j < 2; j++)
            for (uint32_t i = 0; i < 2; i++)
                EXPECT_EQ(rd32(dst + 4 * texel_index(1 + i, 2 + j, 3 + k, m)),
                          rd32(src + (2 + k) * slice + (1 + j) * row + (3 + i) * 4))
                    << i << " " << j << " " << k;
    // The same first texel with its source offset spelled out: slice 2, row 1 and 12 bytes make 2
    // x 1024 + 64 + 12 = 2124.
    EXPECT_EQ(rd32(dst + 4 * texel_index(1, 2, 3, m)), rd32(src + 2 * slice + row + 12));
}

// The tile loop entered at its body and at its test with the frame and
// registers the loop keeps, against the whole routine's output.
class SwizzleTileLoop : public Swizzle {
protected:
    static constexpr uint32_t kW = 32, kH = 16, kTilesPerRow = kW / 8;
    void SetUp() override {
        Swizzle::SetUp();
        src_ = source_image(kW * kH);
        const uint32_t full = heap(kW * kH);
        // The loop tests compare with this output of the guest routine, which
        // WholeRoutineEqualsTheReference checks in turn.
        GuestCall(0x001279EB).args({src_, full, kW, kH}).pops(16).run();
        full_ = bytes_at(full, kW * kH);
        const Masks m = reference_masks(kW, kH, 1);
        mu_ = m.u;
        mv_ = m.v;
    }
    // Subtracting the mask and masking again adds one to a coordinate whose bits are spread over
    // the mask. With mask 0x05 the cursor runs 0, 1, 4, 5 and wraps to 0.
    static uint32_t step(uint32_t cursor, uint32_t mask, uint32_t times) {
        for (uint32_t i = 0; i < times; i++) cursor = (cursor - mask) & mask;
        return cursor;
    }
    // Enters at `entry` in tile row `row` with `done` tiles of it behind
    // and `left` tiles left in it; returns the destination.
    uint32_t enter(void (*entry)(), uint32_t row, uint32_t done, uint32_t left) {
        const uint32_t dst = heap(kW * kH);
        // Pushed last to first, so that source, destination, width and height lie in rising order
        // as in a normal call.
        for (uint32_t a : {kH, kW, dst, src_}) vavodo_push32(a);
        const uint32_t args = g_esp;
        // This word fills the return address's slot; with the saved ebp below it, the arguments
        // begin at ebp + 8.
        vavodo_push32(0x00012345);
        const uint32_t ebp_before = g_ebp;
        vavodo_push32(g_ebp);
        g_ebp = g_seh_ebp = g_esp;
        // An 8 x 8 tile covers the low six index bits, so the tile cursors step over the bits
        // above them. For 32 x 16 that leaves 0x140 for U and 0x80 for V.
        const uint32_t su = mu_ & ~0x3Fu, sv = mv_ & ~0x7Fu;
        // Stored downwards from ebp - 4 to ebp - 24. The fifth word counts the tile rows left
        // including the current one, and the sixth is the source address where this tile row
        // starts.
        const uint32_t locals[6] = {mu_, mv_, su, sv, kH / 8 - row, src_ + row * 8 * kW};
        for (uint32_t i = 0; i < 6; i++) wr32(g_ebp - 4 - 4 * i, locals[i]);
        g_esp = g_ebp - 24;
        // Three different values, so that a restore in the wrong order is noticed.
        for (uint32_t saved : {0x0B0B0B0Bu, 0x05050505u, 0x0D0D0D0Du}) vavodo_push32(saved);  // ebx, esi, edi
        // A tile row is eight source rows of kW bytes, and a tile is eight bytes wide at one byte
        // per texel.
        g_esi = src_ + row * 8 * kW + done * 8;
        g_edi = dst;
        // After four steps the U cursor has gone 0x40, 0x100, 0x140 and back to 0, which is its
        // state at the end of a row.
        g_ebx = step(0, su, done);
        g_edx = step(0, sv, row);
        g_ecx = left;
        entry();
        // The entry runs through to the routine's own return, so the four arguments, 16 bytes,
        // must be popped as well.
        EXPECT_EQ(g_esp, args + 16) << "frame, return address and arguments gone";
        EXPECT_EQ(g_ebp, ebp_before);
        EXPECT_EQ(g_ebx, 0x0B0B0B0Bu);
        EXPECT_EQ(g_esi, 0x05050505u);
        EXPECT_EQ(g_edi, 0x0D0D0D0Du);
        return dst;
    }
    // The whole routine's bytes for the tiles from (row, column) on, zero
    // for the tiles before.
    std::vector<uint8_t> from_tile(uint32_t row, uint32_t column) const {
        const Masks m = reference_masks(kW, kH, 1);
        std::vector<uint8_t> v(kW * kH, 0);
        for (uint32_t y = 0; y < kH; y++)
            for (uint32_t x = 0; x < kW; x++) {
                // Tiles are ordered as the loop visits them, left to right and then down, while
                // the byte itself is looked up by its swizzled index.
                const bool after = y / 8 > row || (y / 8 == row && x / 8 >= column);
                const uint32_t i = texel_index(x, y, 0, m);
                if (after) v[i] = full_[i];
            }
        return v;
    }
    uint32_t src_ = 0, mu_ = 0, mv_ = 0;
    std::vector<uint8_t> full_;
};

TEST_F(SwizzleTileLoop, WholeRoutineEqualsTheReference) {
    EXPECT_EQ(full_, reference_image(src_, kW, kH, 1));
}

TEST_F(SwizzleTileLoop, BodyEntry) {
    for (uint32_t row = 0; row < kH / 8; row++)
        for (uint32_t column = 0; column < kTilesPerRow; column++) {
            SCOPED_TRACE(testing::Message() << "tile " << row << ", " << column);
            // The body is entered with at least one tile left, since it writes a tile before the
            // count is tested.
            const uint32_t dst = enter(sub_00127A2B, row, column, kTilesPerRow - column);
            EXPECT_EQ(bytes_at(dst, kW * kH), from_tile(row, column));
        }
}

TEST_F(SwizzleTileLoop, LoopTestEntry) {
    // At the test with tiles left in the row, and at the end of a row.
    const uint32_t mid_row = enter(sub_00127AD9, 0, 1, kTilesPerRow - 1);
    EXPECT_EQ(bytes_at(mid_row, kW * kH), from_tile(0, 1));
    // With no tiles left the loop has to move on to row 1 by itself, taking the row's start from
    // the frame rather than from esi.
    const uint32_t row_end = enter(sub_00127AD9, 0, kTilesPerRow, 0);
    EXPECT_EQ(bytes_at(row_end, kW * kH), from_tile(1, 0));
    // The rows-left word is 2 - 1 = 1 here, so finishing this row ends the routine.
    const uint32_t last = enter(sub_00127AD9, 1, kTilesPerRow, 0);
    EXPECT_EQ(bytes_at(last, kW * kH), std::vector<uint8_t>(kW * kH, 0)) << "the last row done: nothing more";
}

}  // namespace
}  // namespace vavodo_test
