// The capture's presentation-interval override and its surface header.
#include <vector>

#include "d3d_fixture.h"

namespace vavodo_test {
namespace {

using namespace d3d;

constexpr uint32_t kSavedInterval = 0x00127598, kMode = 0x0012759C, kIntervalSlot = 0x0012458C;
constexpr uint32_t kCases = 0x0012072C;

// The seven case blocks and the interval each stores, in table order.
const uint32_t kCaseBlocks[7] = {0x001206DF, 0x001206EA, 0x001206F5, 0x00120700, 0x0012070B, 0x00120716, 0x00120721};
const uint32_t kCaseIntervals[7] = {1, 2, 4, 0x80000000, 0x80000001, 0x80000002, 0x80000004};

class FrameCapture : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
    }
    static void override_interval() {
        g_esi = kDevice;  // the swap's device register
        GuestCall(0x001206A0).eax(0x22000000).run();
    }
};

TEST_F(FrameCapture, TheIntervalIsOverriddenOnlyWhileRecordingWithNoneSaved) {
    // The table in a permuted order: the code follows the table.
    const uint32_t order[7] = {3, 6, 0, 5, 1, 4, 2};
    for (uint32_t k = 0; k < 7; k++) wr32(kCases + 4 * k, kCaseBlocks[order[k]]);
    for (uint32_t bits = 1; bits <= 7; bits++) {
        SCOPED_TRACE(bits);
        set_field(0x4A0, 0x10 | 0x3);
        wr32(kMode, (bits << 4) | 0x83);
        wr32(kSavedInterval, 0xFFFFFFFF);
        wr32(kIntervalSlot, 0x55);
        override_interval();
        EXPECT_EQ(rd32(kSavedInterval), 0x55u);
        EXPECT_EQ(rd32(kIntervalSlot), kCaseIntervals[order[bits - 1]]);
    }
    struct Row {
        const char* what;
        uint32_t flags, mode, saved;
    };
    const Row untouched[] = {
        {"not recording", 0x20, 0x10, 0xFFFFFFFF},
        {"no interval bits", 0x10, 0x8F, 0xFFFFFFFF},
        {"an interval already saved", 0x10, 0x10, 2},
    };
    for (const Row& r : untouched) {
        SCOPED_TRACE(r.what);
        set_field(0x4A0, r.flags);
        wr32(kMode, r.mode);
        wr32(kSavedInterval, r.saved);
        wr32(kIntervalSlot, 0x55);
        override_interval();
        EXPECT_EQ(rd32(kSavedInterval), r.saved);
        EXPECT_EQ(rd32(kIntervalSlot), 0x55u);
    }
}

TEST_F(FrameCapture, TheCaptureSurfaceHeaderIsAOneReferenceSurfaceOverTheData) {
    FakeFn measure(0x0011C2A0, 40);
    measure.body([](const FakeCall& c) {
        wr32(c.arg(8), 0x1E29);
        wr32(c.arg(9), 0x0A0EF09F);
        g_eax = 0x25800;
    });
    const uint32_t header = heap(40);
    for (uint32_t i = 0; i < 40; i += 4) wr32(header + i, 0xEEEEEEEE);
    EXPECT_EQ(GuestCall(0x00120650).args({160, 240, 30, header, 0x03C00040}).pops(20).result(Result::Eax).run().eax,
              header);
    ASSERT_EQ(measure.calls.size(), 1u);
    EXPECT_EQ(measure.calls[0].args,
              (std::vector<uint32_t>{160, 240, 1, 1, 30, 0, 0, 0, header + 0xC, header + 0x10}));
    const std::vector<uint32_t> expected = {0x00050001, 0x03C00040, 0, 0x1E29, 0x0A0EF09F, 0};
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < 24; i += 4) words.push_back(rd32(header + i));
    EXPECT_EQ(words, expected);
}

}  // namespace
}  // namespace vavodo_test
