// The render view's accessors: matrix addresses on a view at an odd address,
// the camera position's getter and setter, and the view volume's copy-out
// in both directions of the string move.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/scene/render_view.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/page_zero.h"

using namespace vavodo_test;
using scene::RenderView;
using scene::ViewVolume;

namespace VAVODO_TEST_FILE {

class RenderViewAccessors : public GuestCodeTest {
protected:
    // A view whose every word differs (its offset mixed into a pattern), at
    // an address that is no multiple of 16.
    uint32_t patterned_view() {
        const uint32_t view = heap(RenderView::kBytes + 16) + 4;
        for (uint32_t o = 0; o < RenderView::kBytes; o += 4) wr32(view + o, 0x5A000000u | o);
        return view;
    }
    // GuestCall poisons the x87 slot below the top: poisoned before the
    // snapshot, it is no change.
    static void poison_x87() { g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87; }
};

TEST_F(RenderViewAccessors, MatrixAddresses) {
    struct Case {
        uint32_t address, offset;
    } cases[] = {
        {0x0004EB30, 0x530}, {0x0004EB20, 0x570}, {0x0004EB00, 0x5B0},
        {0x0004EAF0, 0x670}, {0x0004EB10, 0x6B0}, {0x0004EB08, 0x6B0},  // the alignment bytes run into +0x6B0
    };
    const uint32_t view = patterned_view();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        poison_x87();
        const GuestSnapshot before;
        GuestCallResult r = GuestCall(c.address).ecx(view).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, view + c.offset);
        EXPECT_EQ(before.changes({{g_esp - 64, g_esp}}, false), "");
    }
}

TEST_F(RenderViewAccessors, CameraPositionWithOne) {
    const uint32_t view = patterned_view();
    wrf(view + 0x6E0, 1.5f);
    wrf(view + 0x6E4, -2.25f);
    wrf(view + 0x6E8, 1e30f);
    wr32(view + 0x6EC, 0x40000000);  // the matrix's own w is not copied
    const uint32_t out = heap(32) + 8;
    for (uint32_t i = 0; i < 4; i++) wr32(out + 4 * i, 0xDEADBEEF);
    poison_x87();
    const GuestSnapshot before;
    GuestCallResult r = GuestCall(0x0004E790).ecx(view).args({out}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, out);
    EXPECT_EQ(rdf(out), 1.5f);
    EXPECT_EQ(rdf(out + 4), -2.25f);
    EXPECT_EQ(rdf(out + 8), 1e30f);
    EXPECT_EQ(rd32(out + 12), 0x3F800000u);
    EXPECT_EQ(before.changes({{g_esp - 64, g_esp}, {out, out + 16}}, false), "");
}

TEST_F(RenderViewAccessors, SettingThePositionMovesOnlyTheTranslation) {
    for (uint8_t master : {0, 1}) {
        SCOPED_TRACE(int(master));
        const uint32_t view = patterned_view();
        wr8(view + RenderView::kCameraMaster, master);
        const uint32_t x = vavodo_bits(3.0f), y = vavodo_bits(-4.5f), z = vavodo_bits(0x1p-20f);
        poison_x87();
        const GuestSnapshot before;
        GuestCallResult r = GuestCall(0x0004E7C0).ecx(view).args({x, y, z}).pops(12).result(Result::Regs).run();
        EXPECT_EQ(rd32(view + 0x6E0), x);
        EXPECT_EQ(rd32(view + 0x6E4), y);
        EXPECT_EQ(rd32(view + 0x6E8), z);
        EXPECT_EQ(r.eax, z);
        EXPECT_EQ(r.edx, y);
        // The view matrix and every other matrix stay as they were.
        EXPECT_EQ(before.changes({{g_esp - 64, g_esp}, {view + 0x6E0, view + 0x6EC}}, false), "");
    }
}

TEST_F(RenderViewAccessors, VolumeCopyForward) {
    const uint32_t view = patterned_view();
    const uint32_t dst = heap(ViewVolume::kBytes + 32) + 16;
    for (uint32_t o = 0; o < ViewVolume::kBytes + 32; o += 4) wr32(dst - 16 + o, 0xDEADBEEF);
    poison_x87();
    const GuestSnapshot before;
    GuestCall(0x0004EC90).ecx(view).args({dst}).pops(4).result(Result::None).run();
    for (uint32_t o = 0; o < ViewVolume::kBytes; o += 4) ASSERT_EQ(rd32(dst + o), 0x5A000000u | (0x18 + o)) << o;
    EXPECT_EQ(before.changes({{g_esp - 64, g_esp}, {dst, dst + ViewVolume::kBytes}}, false), "");
}

TEST_F(RenderViewAccessors, VolumeCopyWithTheDirectionFlagSetWalksDown) {
    // The string move starts at the volume's first word and dst and walks
    // down 260 words: below the view's +0x18 and below dst, as the guest did.
    const uint32_t region = heap(0x1000);
    const uint32_t view = region + 0x500;  // +0x18 - 1036 lies inside the region
    const uint32_t dst_region = heap(0x1000);
    const uint32_t dst = dst_region + 0x800;
    for (uint32_t o = 0; o < 0x1000; o += 4) {
        wr32(region + o, 0x11000000u | o);
        wr32(dst_region + o, 0xDEADBEEF);
    }
    const uint32_t esi = g_esi, edi = g_edi, esp = g_esp;
    vavodo_push32(dst);
    g_ecx = view;
    g_df = 1;
    vavodo_call(sub_0004EC90, 0x00012345);
    EXPECT_EQ(g_esp, esp);  // return address and the argument removed
    EXPECT_EQ(g_esi, esi);
    EXPECT_EQ(g_edi, edi);
    g_df = 0;
    for (uint32_t k = 0; k < ViewVolume::kBytes / 4; k++)
        ASSERT_EQ(rd32(dst - 4 * k), rd32(view + 0x18 - 4 * k)) << k;
    EXPECT_EQ(rd32(dst + 4), 0xDEADBEEFu);
    EXPECT_EQ(rd32(dst - ViewVolume::kBytes), 0xDEADBEEFu);
}

TEST_F(RenderViewAccessors, NullViewTraps) {
    const uint32_t out = heap(16);
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x0004E790).ecx(0).args({out}).pops(4).result(Result::Eax).run());
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x0004E7C0).ecx(0).args({1, 2, 3}).pops(12).result(Result::Regs).run());
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x0004EC90).ecx(0).args({out}).pops(4).result(Result::None).run());
}

}  // namespace
