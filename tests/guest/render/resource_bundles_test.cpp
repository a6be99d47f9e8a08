// Resource bundle registration (its callees' order and arguments, the count
// read again after every registration, tags that match or not, an empty
// bundle, an empty data block) and the matrix point transform through the
// real library transform.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "support/page_zero.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kCompare = 0x000FF950, kProtect = 0x000F8A33, kRegister = 0x000DFE60;

class ResourceBundles : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().cstr(0x0017074C, "QzB").cstr(0x00170754, "vT9");
        bundle_ = heap(0x400) + 4;
        wr32(bundle_ + 12, 0x1234);  // data block at R + 0x1234
        wr32(bundle_ + 16, 0x5670);
        register_ = std::make_unique<FakeFn>(kRegister, 0);
        register_->args(2);
    }
    void tags(const char* first, const char* second) {
        for (uint32_t i = 0; i < 4; i++) {
            wr8(bundle_ + i, static_cast<uint8_t>(first[i]));
            wr8(bundle_ + 4 + i, static_cast<uint8_t>(second[i]));
        }
    }
    uint32_t run(uint32_t entry = 0x00025740) {
        return GuestCall(entry).args({bundle_}).pops(0).result(Result::Eax).run().eax;
    }
    std::vector<uint32_t> registered() const {
        std::vector<uint32_t> out;
        for (const FakeCall& c : register_->calls) {
            EXPECT_EQ(c.arg(0), c.arg(1));  // each entry is its own base
            EXPECT_EQ(c.ra, 0x00025744u);
            out.push_back(c.arg(0) - bundle_);
        }
        return out;
    }

    uint32_t bundle_ = 0;
    std::unique_ptr<FakeFn> register_;
};

TEST_F(ResourceBundles, CallsInOrder) {
    FakeFn compare(kCompare, 0), protect(kProtect, 12);
    compare.args(3).returns_eax(1);
    wr32(bundle_ + 0x2C, 3);
    EXPECT_EQ(run(), 3u);
    EXPECT_EQ(call_order({&compare, &protect, register_.get()}),
              (std::vector<uint32_t>{kCompare, kCompare, kProtect, kRegister, kRegister, kRegister}));
    ASSERT_EQ(compare.calls.size(), 2u);
    EXPECT_EQ(compare.calls[0].args, (std::vector<uint32_t>{bundle_, 0x0017074C, 4}));
    EXPECT_EQ(compare.calls[0].ra, 0x00025741u);
    EXPECT_EQ(compare.calls[1].args, (std::vector<uint32_t>{bundle_ + 4, 0x00170754, 4}));
    EXPECT_EQ(compare.calls[1].ra, 0x00025742u);
    EXPECT_EQ(compare.calls[1].esp, compare.calls[0].esp - 12);  // the first call's arguments still below
    ASSERT_EQ(protect.calls.size(), 1u);
    EXPECT_EQ(protect.calls[0].args, (std::vector<uint32_t>{bundle_ + 0x1234, 0x5670, 0x402}));
    EXPECT_EQ(protect.calls[0].ra, 0x00025743u);
    EXPECT_EQ(registered(), (std::vector<uint32_t>{0x34, 0xC8, 0x15C}));
}

// The real comparison and the real protection with an empty data block (it
// returns at once): matching tags or not, every resource is registered.
TEST_F(ResourceBundles, TagsDoNotMatter) {
    wr32(bundle_ + 16, 0);
    struct Case {
        const char *first, *second;
    } cases[] = {{"QzB", "vT9"}, {"QzA", "vT9"}, {"QzB", "vT8"}, {"abcd", "efgh"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.second);
        tags(c.first, c.second);
        wr32(bundle_ + 0x2C, 2);
        register_->calls.clear();
        EXPECT_EQ(run(), 2u);
        EXPECT_EQ(registered(), (std::vector<uint32_t>{0x34, 0xC8}));
    }
}

// The count is read before the loop and again after every registration;
// eax is the count as last read.
TEST_F(ResourceBundles, CountReadAfterEveryRegistration) {
    FakeFn protect(kProtect, 12);
    struct Case {
        uint32_t count;
        uint32_t change_at, change_to;  // after registration n (from 1), the count becomes change_to
        std::vector<uint32_t> offsets;
        uint32_t eax;
    } cases[] = {
        {0, 0, 0, {}, 0},
        {1, 0, 0, {0x34}, 1},
        {3, 1, 1, {0x34}, 1},                        // lowered to the next index
        {3, 1, 2, {0x34, 0xC8}, 2},                  // lowered, one index left
        {2, 2, 3, {0x34, 0xC8, 0x15C}, 3},           // raised
        {3, 3, 0, {0x34, 0xC8, 0x15C}, 0},           // cleared after the last one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.change_at);
        wr32(bundle_ + 0x2C, c.count);
        register_->calls.clear();
        protect.calls.clear();
        register_->body([&](const FakeCall&) {
            const size_t n = register_->calls.size();
            if (n == c.change_at) wr32(bundle_ + 0x2C, c.change_to);
        });
        EXPECT_EQ(run(), c.eax);
        EXPECT_EQ(registered(), c.offsets);
        EXPECT_EQ(protect.calls.size(), 1u);
    }
}

TEST_F(ResourceBundles, TheBytesInFrontRunIntoIt) {
    FakeFn protect(kProtect, 12);
    wr32(bundle_ + 0x2C, 1);
    EXPECT_EQ(run(0x0002573D), 1u);
    EXPECT_EQ(registered(), (std::vector<uint32_t>{0x34}));
}

TEST_F(ResourceBundles, NullBundleTraps) {
    bundle_ = 0;
    EXPECT_PAGE_ZERO_TRAP(run());
}

class ResourceBundlesDeathTest : public GuestCodeTest {};

TEST_F(ResourceBundlesDeathTest, InnerEntryIsUnreached) {
    expect_unreached({0x0002575D});
}

class PointTransform : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The library's tolerance of w against 1: odd bounds.
        ImagePlanter().f32(0x001850F4, -0.0625f).f32(0x0017AFE4, 0.03125f);
    }
    static void poison_x87() { g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87; }
};

TEST_F(PointTransform, ThroughTheLibraryWithWOne) {
    struct Case {
        const char* name;
        float m[16];
        float want[3];
        bool out_is_v;
    } cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 2, 3}, false},
        {"w = 2 divides", {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0.5f, 1, 1.5f}, false},
        {"translated, out = v", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}, {11, 22, 33}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t m = heap(64), v = heap(16) + 4;
        for (int e = 0; e < 16; e++) wrf(m + 4 * e, c.m[e]);
        wrf(v, 1);
        wrf(v + 4, 2);
        wrf(v + 8, 3);
        wr32(v + 12, 0xDEADBEEF);
        const uint32_t out = c.out_is_v ? v : heap(16);
        poison_x87();
        const GuestSnapshot before;
        GuestCallResult r = GuestCall(0x000257B0).ecx(m).args({out, v}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        for (int i = 0; i < 3; i++) EXPECT_EQ(rdf(out + 4 * i), c.want[i]) << i;
        EXPECT_EQ(rd32(out + 12), 0x3F800000u);
        EXPECT_EQ(before.changes({{g_esp - 256, g_esp}, {out, out + 16}}, false), "");
    }
}

// The library call gets the copy 24 bytes below the return address' slot
// and the output 12 below it; whatever w was, out.w is 1.0.
TEST_F(PointTransform, TheCopyAndTheOutputSitBelowTheReturnAddress) {
    FakeFn transform(0x000FF13D, 12);
    const uint32_t m = heap(64), v = heap(16), out = heap(16);
    for (uint32_t i = 0; i < 3; i++) wr32(v + 4 * i, 0x41000000u + i);
    uint32_t copy_seen[3] = {};
    transform.body([&](const FakeCall& c) {
        for (uint32_t i = 0; i < 3; i++) copy_seen[i] = rd32(c.arg(1) + 4 * i);
        for (uint32_t i = 0; i < 4; i++) wr32(c.arg(0) + 4 * i, 0x42000000u + i);  // w too
        g_eax = c.arg(0);
    });
    const uint32_t slot = g_esp - 12;  // two arguments and the return address
    GuestCall(0x000257B0).ecx(m).args({out, v}).pops(8).result(Result::Eax).run();
    ASSERT_EQ(transform.calls.size(), 1u);
    const FakeCall& c = transform.calls[0];
    EXPECT_EQ(c.ra, 0x000257DBu);
    EXPECT_EQ(c.arg(0), slot - 12);
    EXPECT_EQ(c.arg(1), slot - 24);
    EXPECT_EQ(c.arg(2), m);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(copy_seen[i], 0x41000000u + i);
        EXPECT_EQ(rd32(out + 4 * i), 0x42000000u + i);
    }
    EXPECT_EQ(rd32(out + 12), 0x3F800000u);
}

TEST_F(PointTransform, NullPointTraps) {
    const uint32_t m = heap(64), out = heap(16);
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x000257B0).ecx(m).args({out, 0}).pops(8).result(Result::Eax).run());
}

}  // namespace
