// The audio runtime's random generator: the step, its single-subtraction
// reduction and the shuffle table's exchange.
#include <gtest/gtest.h>

#include "runtime_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kTable = 0x001D93B8, kState = 0x00300000;

class AudioRandom : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Table contents the image does not hold: entry k = 0xA5000000 + k.
        for (uint32_t k = 0; k < 128; k++) ImagePlanter().u32(kTable + 4 * k, 0xA5000000u + k);
    }
    GuestCallResult draw() {
        return GuestCall(0x00107816).args({kState}).pops(4).result(Result::Eax).run();
    }
};

TEST_F(AudioRandom, WorkedExamples) {
    struct Case {
        uint32_t state, next, index, stored;
    };
    for (const Case c : {Case{1, 0x5A1, 33, 0x7FFFFFB1}, Case{0, 0x44B, 75, 0x7FFFFFC3}}) {
        wr32(kState, c.state);
        const uint32_t before = rd32(kTable + 4 * c.index);
        const GuestCallResult r = draw();
        EXPECT_EQ(rd32(kState), c.next) << c.state;
        EXPECT_EQ(r.eax, before) << c.state;
        EXPECT_EQ(r.ecx, kTable + 4 * c.index) << c.state;
        EXPECT_EQ(r.edx, c.index) << c.state;
        EXPECT_EQ(rd32(kTable + 4 * c.index), c.stored) << c.state;
    }
}

// f below M is kept; at or above M one M comes off, so 2·M + 1 leaves M + 1.
// (f = M and f = 2·M need an intermediate value of M or more: no state reaches them.)
TEST_F(AudioRandom, ReductionSubtractsOnce) {
    struct Case {
        uint32_t state, f, next;
    };
    for (const Case c : {Case{0xDBD57394, 0x7FFFFFFE, 0x7FFFFFFE}, Case{0xE237501F, 0x80000001, 2},
                         Case{0x59B4D4BB, 0xFFFFFFFD, 0x7FFFFFFE}, Case{0x5DF6126D, 0xFFFFFFFF, 0x80000000}}) {
        wr32(kState, c.state);
        const GuestCallResult r = draw();
        EXPECT_EQ(rd32(kState), c.next) << std::hex << "f " << c.f;
        EXPECT_EQ(r.edx, c.next & 0x7F) << std::hex << "f " << c.f;
    }
}

// Each entry gives its planted word until a draw has filled it, then the
// value stored there: checked against a model over many draws.
TEST_F(AudioRandom, FirstDrawsReturnThePlantedTable) {
    const uint64_t w = 1ull << 32;
    uint32_t model[128], state = 12345;
    bool filled[128] = {};
    for (uint32_t k = 0; k < 128; k++) model[k] = 0xA5000000u + k;
    wr32(kState, state);
    uint32_t planted_seen = 0;
    for (int n = 0; n < 400; n++) {
        const uint32_t d = static_cast<uint32_t>((static_cast<uint64_t>(state) * 0x7FFFFFEDu + 0x7FFFFFC3u) % w) % 0x7FFFFFFFu;
        const uint32_t e = static_cast<uint32_t>(static_cast<uint64_t>(d) * 0x7FFFFFEDu % w);
        const uint32_t f = e + 0x7FFFFFC3u;
        state = f < 0x7FFFFFFFu ? f : e - 60;
        const uint32_t i = state & 0x7F;
        const GuestCallResult r = draw();
        ASSERT_EQ(r.eax, model[i]) << "draw " << n;
        if (!filled[i]) planted_seen++;
        EXPECT_EQ(r.eax == 0xA5000000u + i, !filled[i]) << "draw " << n;
        model[i] = d;
        filled[i] = true;
        ASSERT_EQ(rd32(kState), state);
    }
    EXPECT_GT(planted_seen, 64u);
}

}  // namespace
