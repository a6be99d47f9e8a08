// The render view's member-wise copy: every byte but the padding taken from
// the source, the copy of the view volume and its three records called in
// order on the right halves, and a copy onto itself that changes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>

#include "guest/scene/render_view.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/page_zero.h"

using namespace vavodo_test;
using scene::RenderView;
using scene::ViewVolume;

namespace VAVODO_TEST_FILE {

class RenderViewCopy : public GuestCodeTest {
protected:
    // A record whose every byte differs from the other record's at the same
    // offset, at an address that is no multiple of 16.
    uint32_t record(uint32_t bytes, uint8_t seed) {
        const uint32_t at = heap(bytes + 32) + 12;
        for (uint32_t o = 0; o < bytes + 8; o++) wr8(at + o, static_cast<uint8_t>(seed + 7 * o + (o >> 8)));
        return at;
    }
    static void poison_x87() { g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87; }
};

// Each of the three copies on its own record, the lower levels real: the
// destination holds the source but at its padding bytes, and nothing
// beyond the record changes.
TEST_F(RenderViewCopy, CopiesAllButThePadding) {
    const uint32_t v = RenderView::kVolume;
    struct Case {
        uint32_t address, bytes;
        std::set<uint32_t> padding;
    } cases[] = {
        {0x000E2650, 124, {}},
        {0x000E2820, ViewVolume::kBytes, {1038, 1039}},
        {0x000E2F30, RenderView::kBytes, {0x42D, 0x42E, 0x42F, v + 1038, v + 1039}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        const uint32_t src = record(c.bytes, 0x11), dst = record(c.bytes, 0x80);
        const uint32_t dst_before = heap(c.bytes);
        for (uint32_t o = 0; o < c.bytes; o++) wr8(dst_before + o, rd8(dst + o));
        poison_x87();
        const GuestSnapshot before;
        GuestCallResult r = GuestCall(c.address).ecx(dst).args({src}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, dst);
        for (uint32_t o = 0; o < c.bytes; o++) {
            const uint8_t want = c.padding.count(o) ? rd8(dst_before + o) : rd8(src + o);
            ASSERT_EQ(rd8(dst + o), want) << "byte " << o;
        }
        EXPECT_EQ(before.changes({{g_esp - 256, g_esp}, {dst, dst + c.bytes}}, false), "");
    }
}

TEST_F(RenderViewCopy, ACopyOntoItselfChangesNothing) {
    for (uint32_t address : {0x000E2650u, 0x000E2820u, 0x000E2F30u}) {
        SCOPED_TRACE(testing::Message() << std::hex << address);
        const uint32_t view = record(RenderView::kBytes, 0x33);
        poison_x87();
        const GuestSnapshot before;
        GuestCallResult r = GuestCall(address).ecx(view).args({view}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, view);
        EXPECT_EQ(before.changes({{g_esp - 256, g_esp}}, false), "");
    }
}

// The view copies its head, hands the volume to the volume copy, then the
// init word, the flag and the matrices: what the faked volume copy sees.
TEST_F(RenderViewCopy, TheViewHandsItsVolumeOn) {
    const uint32_t src = record(RenderView::kBytes, 0x11), dst = record(RenderView::kBytes, 0x80);
    FakeFn volume(0x000E2820, 4);
    bool head_done = false, rest_pending = false;
    volume.body([&](const FakeCall&) {
        head_done = true;
        for (uint32_t o = 0; o < 24; o += 4) head_done = head_done && rd32(dst + o) == rd32(src + o);
        rest_pending = rd32(dst + 0x428) != rd32(src + 0x428) && rd32(dst + 0x6EC) != rd32(src + 0x6EC);
        g_eax = 0x5EED;  // the view's result is its own destination
    });
    GuestCallResult r = GuestCall(0x000E2F30).ecx(dst).args({src}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, dst);
    ASSERT_EQ(volume.calls.size(), 1u);
    EXPECT_EQ(volume.calls[0].ecx, dst + 0x18);
    EXPECT_EQ(volume.calls[0].arg(0), src + 0x18);
    EXPECT_EQ(volume.calls[0].ra, 0x000E2F31u);
    EXPECT_TRUE(head_done);
    EXPECT_TRUE(rest_pending);
    EXPECT_EQ(rd32(dst + 0x428), rd32(src + 0x428));
    EXPECT_EQ(rd32(dst + 0x6EC), rd32(src + 0x6EC));
}

TEST_F(RenderViewCopy, TheVolumeCopiesItsThreeRecordsInOrder) {
    const uint32_t src = record(ViewVolume::kBytes, 0x11), dst = record(ViewVolume::kBytes, 0x80);
    FakeFn records(0x000E2650, 4);
    bool head_first = true, tail_after = true;
    records.body([&](const FakeCall&) {
        head_first = head_first && rd32(dst + 484) == rd32(src + 484);
        tail_after = tail_after && rd32(dst + 860) != rd32(src + 860);
    });
    GuestCallResult r = GuestCall(0x000E2820).ecx(dst).args({src}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, dst);
    ASSERT_EQ(records.calls.size(), 3u);
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(records.calls[k].ecx, dst + 488 + 124 * k);
        EXPECT_EQ(records.calls[k].arg(0), src + 488 + 124 * k);
        EXPECT_EQ(records.calls[k].ra, 0x000E2821u);
    }
    EXPECT_TRUE(head_first);
    EXPECT_TRUE(tail_after);
    // The records themselves are the fake's: their bytes stay the destination's.
    EXPECT_NE(rd32(dst + 488), rd32(src + 488));
    EXPECT_EQ(rd32(dst + 1032), rd32(src + 1032));
}

TEST_F(RenderViewCopy, NullSourceTraps) {
    const uint32_t dst = heap(RenderView::kBytes);
    for (uint32_t address : {0x000E2650u, 0x000E2820u, 0x000E2F30u}) {
        SCOPED_TRACE(testing::Message() << std::hex << address);
        EXPECT_PAGE_ZERO_TRAP(GuestCall(address).ecx(dst).args({0}).pops(4).result(Result::Eax).run());
    }
}

}  // namespace
