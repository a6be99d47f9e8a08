// The blit entries: what each hands its driver (stack, registers, the
// format's descriptor, the missing alpha plane), the driver's eax coming
// back and the stack each leaves; then through the real row driver, which
// calls the span blitters of the descriptor the entry names.
#include <gtest/gtest.h>

#include <vector>

#include "film_fixture.h"
#include "guest/film/conversion_state.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

constexpr uint32_t kWhole = 0x00141A90, kChanged = 0x00141EC0;
constexpr uint32_t kPlain32 = 0x008F0260, kAlpha1 = 0x008F0560, kAlpha4 = 0x008F04A0;

class BlitEntries : public FilmTest {};

// a(k) is the entry's argument k (from 1).
uint32_t a(uint32_t k) { return 0x1000u * k + 0x11u * k; }

TEST_F(BlitEntries, EachHandsItsDriverTheArgumentsAndDescriptor) {
    const std::vector<uint32_t> changed15 = {a(1), a(2), a(3), a(4), a(5), a(6), a(7), a(8), a(9), a(10), a(11), a(12), a(13), a(15), a(14)};
    const std::vector<uint32_t> whole13 = {a(1), a(2), a(3), a(4), a(5), a(6), a(8), a(9), a(11), a(13), a(12)};
    std::vector<uint32_t> plain14 = {a(1), a(2), a(3), a(4), a(5), a(6), a(7), a(8), a(9), a(10), a(11), a(12), a(13), a(14), 0};
    const struct Case {
        uint32_t entry, arguments, pops, driver, descriptor;
        const std::vector<uint32_t>& stack;
    } cases[] = {
        {0x0014C560, 14, 56, kChanged, kPlain32, plain14}, {0x0014DAD0, 13, 52, kWhole, kAlpha1, whole13},
        {0x0014DB20, 15, 60, kChanged, kAlpha1, changed15}, {0x0014F080, 13, 52, kWhole, kAlpha4, whole13},
        {0x0014F0D0, 15, 60, kChanged, kAlpha4, changed15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        FakeFn driver(c.driver, 0);
        driver.args(c.driver == kWhole ? 12 : 16).returns_eax(0x600DCAFE);
        std::vector<uint32_t> args;
        for (uint32_t k = 1; k <= c.arguments; k++) args.push_back(a(k));
        const GuestCallResult r = GuestCall(c.entry).args(args).pops(c.pops).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0x600DCAFEu);
        ASSERT_EQ(driver.calls.size(), 1u);
        const FakeCall& call = driver.calls[0];
        std::vector<uint32_t> want = c.stack;
        want.push_back(c.descriptor);
        EXPECT_EQ(call.args, want);
        EXPECT_EQ(call.ra, c.entry + 1);
        if (c.driver == kWhole) {
            EXPECT_EQ(call.ecx, a(7));   // source row
            EXPECT_EQ(call.eax, a(10));  // luma pitch
        }
    }
}

// Through the real row driver and span set-up: the descriptor of the
// 4-bit alpha format planted with recording span blitters (scale mode 0,
// colour: group 0x08/0x10, row 0x74, edge 0x78).
class BlitEntriesOverTheDriver : public FilmTest {
protected:
    struct Seen {
        char kind;  // 'r' row, 'e' edge, 'g' group
        uint32_t a, b;
    };
    std::vector<Seen> seen;
    FakeFn probe{0x00012160, 0}, group_even{0, 4}, group_odd{0, 4}, row{0, 0}, edge{0, 0};
    uint32_t planes = 0, dest = 0;
    static constexpr uint32_t kStride = 64;
    void SetUp() override {
        FilmTest::SetUp();
        ImagePlanter planter;
        planter.u32(kAlpha4, 2).u32(kAlpha4 + 0x04, 2).u32(kAlpha4 + 0x0C, 2).u32(kAlpha4 + 0x58, 0);
        FakeVtable(kAlpha4).slot(0x08, group_even).slot(0x10, group_odd).slot(0x74, row).slot(0x78, edge);
        probe.args(1).body([](const FakeCall&) {
            wr32(kFilmUseMmx, 1);
            g_eax = 1;
        });
        auto record = [this](char kind) {
            return [this, kind](const FakeCall& c) { seen.push_back({kind, c.arg(0), c.arg(1)}); };
        };
        group_even.body(record('g'));
        group_odd.body(record('g'));
        row.args(2).body(record('r'));
        edge.args(2).body(record('e'));
        planes = heap(kStride * 64 * 2);
        dest = heap(4096, 16);
    }
    void blit(uint32_t x, uint32_t sx, uint32_t sy, uint32_t width, uint32_t height) {
        GuestCall(0x0014F080)
            .args({dest, x, 0, 256, planes, sx, sy, width, height, kStride, 48, 0, 0})
            .pops(52)
            .result(Result::Eax)
            .run();
    }
};

TEST_F(BlitEntriesOverTheDriver, WidthBelowTheAlignmentRunIsOneEdgeCall) {
    blit(1, 4, 0, 2, 2);  // destination x 1: a run of 3, the row holds 2
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, 'e');
    EXPECT_EQ(seen[0].a, 2u);
    EXPECT_EQ(seen[0].b, 4u);
}

TEST_F(BlitEntriesOverTheDriver, OneRowAtAnEvenStartIsOneRowCall) {
    blit(0, 2, 4, 8, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, 'r');
    EXPECT_EQ(seen[0].a, 2u);
    EXPECT_EQ(seen[0].b, 8u);
}

TEST_F(BlitEntriesOverTheDriver, TwoRowsAtAnOddStartAreTwoRowCalls) {
    blit(0, 2, 3, 8, 2);
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.kind, 'r');
        EXPECT_EQ(s.b, 8u);
    }
}

}  // namespace
