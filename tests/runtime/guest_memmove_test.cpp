// The guest block move and the pieces of its jump tables; the host's block
// copies in and out of guest memory.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "platform/memory.h"
#include "runtime/guest_memmove.h"
#include "support/guest_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives a 32-bit block move over guest memory in three ways: as a whole call, through the address
// test that picks the host move or the byte path, and by entering single pieces of the copy
// routine. Registers are globals such as g_esp, g_esi and g_eax, so a test sets them, runs guest
// code and reads them back. The fixture's memory and thread must exist before either happens. The
// last test needs no registers and checks the host's copy-in and copy-out against std::memmove.
class GuestMove : public ::testing::Test {
protected:
    GuestMemory memory;
    GuestThread thread;

    // Calls the move as guest code would: cdecl, caller removes the arguments.
    uint32_t move(uint32_t dst, uint32_t src, uint32_t n) {
        // Three pushes lower the stack by 3 * 4 = 12 bytes and the move leaves them there, so
        // g_esp must come back as esp - 12. Restoring esp afterwards drops the arguments, as a
        // cdecl caller does.
        uint32_t esp = g_esp;
        vavodo_push32(n);
        vavodo_push32(src);
        vavodo_push32(dst);
        vavodo_call(sub_00100F50, 0x00012345);
        EXPECT_EQ(g_esp, esp - 12);
        g_esp = esp;
        return g_eax;
    }

    // Values start at 1, so for n up to 255 no filled byte can be mistaken for zeroed memory.
    void fill_sequence(uint32_t a, uint32_t n) {
        for (uint32_t i = 0; i < n; i++) wr8(a + i, static_cast<uint8_t>(i + 1));
    }
};

TEST_F(GuestMove, ZeroBytesChangesOnlyTheResult) {
    fill_sequence(0x00200000, 16);
    EXPECT_EQ(move(0x00200004, 0x00200000, 0), 0x00200004u);
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rd8(0x00200000 + i), i + 1);
}

TEST_F(GuestMove, OverlappingMovesInBothDirections) {
    struct Case {
        int32_t shift;
    } cases[] = {{+3}, {-3}, {+1}, {-1}};
    // Every round refills the source, because the previous overlapping move changed it. With shift
    // +3, a plain ascending copy would overwrite source byte 3 with 1 before reading it, where 4
    // is expected.
    for (const Case& c : cases) {
        const uint32_t src = 0x00200100, n = 64;
        fill_sequence(src, n);
        std::vector<uint8_t> expect(n);
        std::iota(expect.begin(), expect.end(), 1);
        // A negative shift becomes a large unsigned value and the sum wraps: -3 gives 0x002000FD.
        uint32_t dst = src + static_cast<uint32_t>(c.shift);
        EXPECT_EQ(move(dst, src, n), dst);
        for (uint32_t i = 0; i < n; i++) EXPECT_EQ(rd8(dst + i), expect[i]) << "shift " << c.shift << " at " << i;
    }
}

TEST(GuestMovePath, ApertureAndWrappingRangesAvoidTheHostMove) {
    struct Case {
        uint32_t dst, src, n;
        bool host;
    } cases[] = {
        {0x00200000, 0x00300000, 0x100, true},
        {0x00200000, 0xFD000000, 0x100, true},   // graphics registers: plain memory
        {0x00200000, 0xFDFFFF00, 0x100, true},   // ends exactly at 0xFE000000
        {0x00200000, 0xFDFFFF00, 0x101, false},  // reaches 0xFE000000
        {0xFEC00000, 0x00200000, 0x4, false},
        {0xFFFFFFF0, 0x00200000, 0x20, false},  // wraps past 0xFFFFFFFF
        {0x00200000, 0xFFFFFFFF, 0x2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mk_memmove_host_path(c.dst, c.src, c.n), c.host) << std::hex << c.dst << " " << c.src << " " << c.n;
}

TEST_F(GuestMove, BytePathCopiesOverlapsInBothDirections) {
    // A device aperture page, so the move takes the byte path.
    const uint32_t page = 0xFE800000;
    // The fills below write straight into this range, so the test stops here if it cannot be
    // committed.
    ASSERT_TRUE(plat_commit_fixed(vavodo_host(page), 0x10000));
    for (int32_t shift : {+5, -5}) {
        const uint32_t src = page + 0x100, n = 32;
        fill_sequence(src, n);
        uint32_t dst = src + static_cast<uint32_t>(shift);
        EXPECT_EQ(move(dst, src, n), dst);
        for (uint32_t i = 0; i < n; i++) EXPECT_EQ(rd8(dst + i), i + 1) << "shift " << shift << " at " << i;
    }
    // The loop uses EXPECT, which does not return early, so the range is released even after a
    // mismatch.
    plat_unmap_fixed(vavodo_host(page), 0x10000);
}

// The copy routine's frame: ebp -> saved ebp, +4 return, +8 destination
// argument; esp -> saved esi, saved edi.
struct PieceCase {
    vavodo_fn piece;
    // Offsets from the destination that the piece must write; their order does not matter, since
    // they are only searched.
    std::vector<uint32_t> offsets;
};

class CopyPieces : public GuestMove, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(CopyPieces, CopyTheirBytesAndLeaveTheEpilogueRegisters) {
    const uint32_t ebp = 0x0119F000, src = 0x00200000, dst = 0x00200100;
    for (uint32_t i = 0; i < 8; i++) {
        wr8(src + i, static_cast<uint8_t>(0xA0 + i));
        wr8(dst + i, 0);
    }
    // Differs from dst on purpose: the result must come from the frame's argument, not from g_edi.
    wr32(ebp + 8, 0x00777777);
    g_seh_ebp = ebp;
    g_esp = ebp - 8;
    wr32(g_esp, 0x51515151);
    wr32(g_esp + 4, 0xD1D1D1D1);
    g_esi = src;
    g_edi = dst;
    GetParam().piece();
    EXPECT_EQ(g_eax, 0x00777777u);
    EXPECT_EQ(g_esi, 0x51515151u);
    EXPECT_EQ(g_edi, 0xD1D1D1D1u);
    // From ebp - 8 the piece pops saved esi, saved edi, saved ebp and the return address, 16 bytes
    // in all, which ends at ebp + 8.
    EXPECT_EQ(g_esp, ebp + 8);
    // All eight bytes are checked, so a write outside the listed offsets shows up as a nonzero
    // byte.
    for (uint32_t i = 0; i < 8; i++) {
        bool copied = std::find(GetParam().offsets.begin(), GetParam().offsets.end(), i) != GetParam().offsets.end();
        EXPECT_EQ(rd8(dst + i), copied ? 0xA0 + i : 0u) << i;
    }
}

// Forward tails count up from byte 0 and backward tails count down from byte 3, so the two-byte
// backward tail leaves bytes 0 and 1 alone.
INSTANTIATE_TEST_SUITE_P(
    Tails, CopyPieces,
    ::testing::Values(PieceCase{mk_memcpy_fwd0, {}}, PieceCase{mk_memcpy_fwd1, {0}}, PieceCase{mk_memcpy_fwd2, {0, 1}},
                      PieceCase{mk_memcpy_fwd3, {0, 1, 2}}, PieceCase{mk_memcpy_bwd0, {}},
                      PieceCase{mk_memcpy_bwd1, {3}}, PieceCase{mk_memcpy_bwd2, {3, 2}},
                      PieceCase{mk_memcpy_bwd3, {3, 2, 1}}));

int s_fragment_calls;
void fragment_after_word_steps() {
    s_fragment_calls++;
}

TEST_F(GuestMove, WordStepsCopyAndContinueInTheFragment) {
    // Both entries below continue at 0x001011FC, which the table routes to the counting stub.
    DispatchTable table({{0x001011FC, 0, fragment_after_word_steps}});
    const uint32_t src = 0x00200000, dst = 0x00200400;
    for (uint32_t i = 0; i < 64; i++) wr8(src + i, static_cast<uint8_t>(i));
    g_esi = src;
    g_edi = dst;
    // The count indexes 4-byte words: with 2, the steps at +28 and +24 write dst + 36 and dst +
    // 32, and g_eax keeps the last word loaded.
    g_ecx = 2;
    s_fragment_calls = 0;
    mk_memcpy_case_001011EC();
    EXPECT_EQ(rd32(dst + 8 + 28), rd32(src + 8 + 28));
    EXPECT_EQ(rd32(dst + 8 + 24), rd32(src + 8 + 24));
    EXPECT_EQ(g_eax, rd32(src + 8 + 24));
    EXPECT_EQ(rd32(dst + 8 + 20), 0u);
    EXPECT_EQ(s_fragment_calls, 1);

    // Entering one step later copies only the word at +24, here dst + 44. g_esi and g_edi are not
    // set again, so the first call must have left them unchanged.
    g_ecx = 5;
    mk_memcpy_case_001011F4();
    EXPECT_EQ(rd32(dst + 20 + 24), rd32(src + 20 + 24));
    EXPECT_EQ(rd32(dst + 20 + 28), 0u);
    EXPECT_EQ(s_fragment_calls, 2);
}

// A host pointer may point into guest memory: at every distance, overlapping
// or not (one byte apart, touching, far), both directions give memmove's bytes.
TEST(HostBlockCopies, EveryOverlapGivesTheBytesOfAMove) {
    GuestMemory memory;
    // The window is 152 bytes with the source at offset 52. Shifts run from -50 to +50, so the
    // destination stays within offsets 2 to 149 and leaves at least two guard bytes at either end.
    const uint32_t base = 0x00200400, n = 48, lead = n + 4, size = 3 * n + 8;
    for (int32_t shift = -static_cast<int32_t>(n) - 2; shift <= static_cast<int32_t>(n) + 2; shift++) {
        for (bool in : {true, false}) {
            std::vector<uint8_t> expect(size);
            std::iota(expect.begin(), expect.end(), 7);
            vavodo_copy_in(base - lead, expect.data(), size);
            const uint32_t src = base, dst = base + static_cast<uint32_t>(shift);
            std::memmove(expect.data() + lead + shift, expect.data() + lead, n);
            if (in)
                vavodo_copy_in(dst, vavodo_host(src), n);
            else
                vavodo_copy_out(vavodo_host(dst), src, n);
            std::vector<uint8_t> got(size);
            // Reads back the whole window, so stray writes around the destination fail too.
            vavodo_copy_out(got.data(), base - lead, size);
            EXPECT_EQ(got, expect) << "shift " << shift << (in ? " in" : " out");
        }
    }
}

}  // namespace
