// The point list object on the bench: construction, appends up to 32 and
// reads of a point with the index checked against the count.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest constructor, append and read on one object and checks the words they leave.
// Before each test the object is filled with 0x5A5A5A5A and then constructed, so a word the
// constructor skips can be told from one it sets. Points lie from 0x170 on, 16 bytes each, with
// the count right behind the thirty-second at 0x370. One helper appends through guest code, the
// other reads an entry straight from memory.
class PointList : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        tracker_.emplace(0x000BF8E0, 0);
        list_ = heap(0x380);
        for (uint32_t i = 0; i < 0x380; i += 4) wr32(list_ + i, 0x5A5A5A5A);
        EXPECT_EQ(GuestCall(0x0008ED50).ecx(list_).pops(0).result(Result::Eax).run().eax, list_);
    }
    void append(float x) {
        const uint32_t p = heap(16);
        wrf(p, x);
        wrf(p + 4, x + 1);
        wrf(p + 8, x + 2);
        wrf(p + 12, 1.0f);
        GuestCall(0x0008ED10).ecx(list_).args({p}).pops(4).run();
    }
    std::vector<float> entry(uint32_t n) const {
        const uint32_t at = list_ + 0x170 + 16 * n;
        return {rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)};
    }
    std::optional<FakeFn> tracker_;
    uint32_t list_ = 0;
};

TEST_F(PointList, AFreshListHoldsNoPoints) {
    EXPECT_EQ(rd32(list_), 0x00174830u);
    EXPECT_EQ(tracker_->calls.at(0).ecx, list_ + 0x130);
    EXPECT_EQ(rd32(list_ + 0x370), 0u);
    EXPECT_EQ(rd32(list_ + 0x16C), 0u);
    // The fill has bit 0x80000 set and bit 0x2000 clear, so the constructor had to change both;
    // bit 0x2 was set already and must survive.
    EXPECT_EQ(rd32(list_ + 0x110) & 0x80000u, 0u);
    EXPECT_EQ(rd32(list_ + 0x124) & 0x2002u, 0x2002u);
    for (uint32_t n = 0; n < 32; n++) EXPECT_EQ(entry(n), (std::vector<float>{0, 0, 0, 1})) << n;
    EXPECT_EQ(rd32(list_ + 0x374), 0x5A5A5A5Au);
}

TEST_F(PointList, TheThirtyThirdPointIsDropped) {
    // A point at index 32 would start at 0x170 + 16 x 32 = 0x370, over the count, and run on into
    // 0x374, hence the checks of both words.
    for (uint32_t n = 0; n < 33; n++) append(static_cast<float>(10 * n));
    EXPECT_EQ(rd32(list_ + 0x370), 32u);
    EXPECT_EQ(entry(0), (std::vector<float>{0, 1, 2, 1}));
    EXPECT_EQ(entry(31), (std::vector<float>{310, 311, 312, 1}));
    EXPECT_EQ(rd32(list_ + 0x374), 0x5A5A5A5Au) << "nothing written past the points";
}

TEST_F(PointList, AReadTakesOnlyAPointHeld) {
    for (uint32_t n = 0; n < 3; n++) append(static_cast<float>(10 * n));
    struct Case {
        uint32_t n;
        bool read;
    };
    // Three points are held, so 3 is the first index refused. 0xFFFFFFFF and 0x80000000 are
    // negative as signed numbers and would pass a plain signed compare with the count.
    const Case cases[] = {{0, true}, {2, true}, {3, false}, {32, false}, {0xFFFFFFFF, false}, {0x80000000, false}};
    for (const Case& c : cases) {
        const uint32_t out = heap(16);
        testing::internal::CaptureStderr();
        const uint32_t eax = GuestCall(0x0008ECD0).ecx(list_).args({out, c.n}).pops(8).result(Result::Eax).run().eax;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(eax, c.read ? out : 0u) << c.n;
        const std::vector<float> got = {rdf(out), rdf(out + 4), rdf(out + 8), rdf(out + 12)};
        const std::vector<float> none = {0, 0, 0, 0};
        EXPECT_EQ(got, c.read ? entry(c.n) : none) << c.n;
        if (c.n == 3) {
            EXPECT_NE(log.find("[POINTS] point 3 asked of a list of 3"), std::string::npos) << log;
        }
    }
    for (uint32_t n = 3; n < 32; n++) append(1.0f);
    const uint32_t out = heap(16);
    EXPECT_EQ(GuestCall(0x0008ECD0).ecx(list_).args({out, 31}).pops(8).result(Result::Eax).run().eax, out)
        << "the last of a full list";
}

}  // namespace
