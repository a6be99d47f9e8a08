// Guest frames, stack locals and exception registration records, against
// hand-computed layouts.
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/vavodo.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks the guest stack layouts that the frame, local and exception record calls build, by
// comparing guest memory and the global registers with addresses worked out by hand. Each test
// plants g_esp first, because its expected stack addresses are counted down from there. A frame is
// entered and left through the same vavodo_frame, while exception records form a chain whose head
// is the guest word at 0x4000.
class Frames : public GuestCodeTest {};

TEST_F(Frames, EnterAndLeaveRoundTrip) {
    // Entry esp 0x0020001C (the return address there); ebp = esp after the
    // push is 0x00200018. Saves esi then edi, 0x20 bytes of locals.
    struct Case {
        uint32_t align16;
        uint32_t locals, esi_slot, edi_slot;
    } cases[] = {
        {0, 0x001FFFF8, 0x001FFFF4, 0x001FFFF0},
        {1, 0x001FFFF0, 0x001FFFEC, 0x001FFFE8},  // 0x00200018 rounds down to 0x00200010
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align16);
        reset_registers();
        g_esp = 0x0020001C;
        wr32(g_esp, 0x00012345);
        g_ebp = g_seh_ebp = 0xEBEBEBEB;
        g_esi = 0x51515151;
        g_edi = 0xD1D1D1D1;
        vavodo_frame f;
        f.saves[0] = VAVODO_SAVE_ESI;
        f.saves[1] = VAVODO_SAVE_EDI;
        f.saves[2] = VAVODO_SAVE_END;
        f.local_bytes = 0x20;
        f.align16 = c.align16;
        vavodo_frame_enter(&f);
        EXPECT_EQ(rd32(0x00200018), 0xEBEBEBEBu);
        EXPECT_EQ(g_ebp, 0x00200018u);
        EXPECT_EQ(g_seh_ebp, 0x00200018u);
        EXPECT_EQ(f.ebp, 0x00200018u);
        EXPECT_EQ(f.locals, c.locals);
        EXPECT_EQ(f.local(8), c.locals + 8);
        EXPECT_EQ(rd32(c.esi_slot), 0x51515151u);
        EXPECT_EQ(rd32(c.edi_slot), 0xD1D1D1D1u);
        EXPECT_EQ(g_esp, c.edi_slot);
        EXPECT_EQ(f.esp, c.edi_slot);

        vavodo_frame again = f;  // an entry label finds the same frame
        // The save list, local size and alignment stay in the copy, so adopting has to supply
        // locals and esp again.
        again.ebp = again.locals = again.esp = 0;
        vavodo_frame_adopt(&again);
        EXPECT_EQ(again.locals, f.locals);
        EXPECT_EQ(again.esp, f.esp);

        // With both registers cleared, the values checked after the leave can only come from the
        // stack slots.
        g_esi = g_edi = 0;
        g_ebp = g_seh_ebp = f.ebp;
        vavodo_frame_leave(&f, 8);
        EXPECT_EQ(g_esp, 0x0020001Cu + 4 + 8);
        EXPECT_EQ(g_ebp, 0xEBEBEBEBu);
        EXPECT_EQ(g_seh_ebp, 0xEBEBEBEBu);
        EXPECT_EQ(g_esi, 0x51515151u);
        EXPECT_EQ(g_edi, 0xD1D1D1D1u);
    }
}

TEST_F(Frames, LocalsAreAlignedAndReleased) {
    g_esp = 0x0020001C;
    uint32_t mark = g_esp;
    EXPECT_EQ(vavodo_locals(4, 4), 0x00200018u);
    // 0x00200018 - 20 = 0x00200004, which rounds down to the 16-byte boundary 0x00200000.
    EXPECT_EQ(vavodo_locals(20, 16), 0x00200000u);
    vavodo_locals_release(mark);
    EXPECT_EQ(g_esp, 0x0020001Cu);
}

TEST_F(Frames, ExceptionRecordsNestTwoDeep) {
    const uint32_t kTib = 0x4000, kEnd = 0xFFFFFFFF;
    // The chain needs its end marker first, since the outer record takes the current head as its
    // link.
    wr32(kTib, kEnd);
    g_esp = 0x00200000;
    uint32_t outer = vavodo_seh_link(0x001084D8, 0xFFFFFFFF);
    // A record is three words, link, handler and state: 0x00200000 - 12 = 0x001FFFF4.
    EXPECT_EQ(outer, 0x001FFFF4u);
    EXPECT_EQ(g_esp, outer);
    EXPECT_EQ(rd32(kTib), outer);
    EXPECT_EQ(rd32(outer), kEnd);
    EXPECT_EQ(rd32(outer + 4), 0x001084D8u);
    EXPECT_EQ(rd32(outer + 8), 0xFFFFFFFFu);

    const uint32_t inner = 0x001FFF00;  // inside a frame
    vavodo_seh_link_at(inner, 0x001085C7, 0);
    EXPECT_EQ(rd32(kTib), inner);
    EXPECT_EQ(rd32(inner), outer);
    EXPECT_EQ(rd32(inner + 4), 0x001085C7u);
    vavodo_seh_state(inner, 5);
    EXPECT_EQ(rd32(inner + 8), 5u);
    EXPECT_EQ(g_esp, outer);  // linking in place pushes nothing

    // The innermost record goes first, because unlinking makes the record's own link the new head.
    vavodo_seh_unlink(inner);
    EXPECT_EQ(rd32(kTib), outer);
    vavodo_seh_unlink(outer);
    EXPECT_EQ(rd32(kTib), kEnd);
}

}  // namespace
