// The impact reaction by type through a permuted jump table read by rank.
#include <bit>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// Plants the dispatcher's two tables in the guest image, calls it with types inside and outside 4
// to 26, and checks which of four faked reactions runs, if any. A byte table turns the type into a
// slot and a dword table turns the slot into a code address. The reaction follows from that
// address's rank among the five, not from the slot number.
class ProjectileImpactDispatch : public ProjectileTest {};

TEST_F(ProjectileImpactDispatch, TypeByteChoosesTheCase) {
    FakeFn burst(0x000D7530, 8), blast(0x000D9F10, 8), rumble(0x000D5780, 4), input(0x00053090, 4);
    // Case k's code lies at the k-th lowest of these addresses; the table holds them permuted.
    const uint32_t code[5] = {0x000DA120, 0x000DA128, 0x000DA140, 0x000DA158, 0x000DA170};
    const uint32_t order[5] = {3, 0, 4, 1, 2};  // table slot i holds case order[i]
    uint32_t slot_of[5];
    for (uint32_t i = 0; i < 5; i++) {
        ImagePlanter().u32(0x000DA150 + 4 * i, code[order[i]]);
        // This inverts order, giving {1, 3, 4, 0, 2}. Type 26 wants case 1, so its byte is 3; slot
        // 3 holds 0x000DA128, the second lowest address, and the blast runs.
        slot_of[order[i]] = i;
    }
    const struct {
        int32_t type;
        int32_t case_no;  // -1: out of range
    } cases[] = {{4, 0}, {26, 1}, {10, 2}, {11, 3}, {12, 4}, {3, -1}, {27, -1}, {-1, -1}};
    for (const auto& c : cases) {
        if (c.case_no >= 0) ImagePlanter().u8(0x000DA160 + static_cast<uint32_t>(c.type), static_cast<uint8_t>(slot_of[c.case_no]));
        const uint32_t p = make_projectile(c.type), rider = heap(0x400);
        wr32(p + kRider, rider);
        // Records pile up over the loop, so the difference counts this case's calls. The size
        // checks of 1 below hold because each case number from 0 to 3 occurs once in the table.
        const size_t before = burst.calls.size() + blast.calls.size() + rumble.calls.size() + input.calls.size();
        const uint32_t sweep = heap(0x70);
        GuestCall(0x000DA110).ecx(p).args({std::bit_cast<uint32_t>(0.25f), sweep}).ra(0x00120000).pops(8).result(Result::None).run();
        const size_t after = burst.calls.size() + blast.calls.size() + rumble.calls.size() + input.calls.size();
        EXPECT_EQ(after - before, (c.case_no >= 0 && c.case_no < 4) ? 1u : 0u) << c.type;
        switch (c.case_no) {
        case 0:
            ASSERT_EQ(burst.calls.size(), 1u);
            EXPECT_EQ(burst.calls[0].ecx, p);
            EXPECT_EQ(burst.calls[0].arg(1), sweep);
            // A nested call would leave a return address inside the dispatcher; finding the outer
            // caller's shows a tail jump with both arguments still in place.
            EXPECT_EQ(burst.calls[0].ra, 0x00120000u) << "reached with the dispatcher's stack";
            break;
        case 1:
            ASSERT_EQ(blast.calls.size(), 1u);
            EXPECT_EQ(blast.calls[0].arg(0), std::bit_cast<uint32_t>(0.25f));
            break;
        case 2:
            ASSERT_EQ(rumble.calls.size(), 1u);
            EXPECT_EQ(rumble.calls[0].arg(0), std::bit_cast<uint32_t>(0.25f));
            break;
        case 3:
            ASSERT_EQ(input.calls.size(), 1u);
            EXPECT_EQ(input.calls[0].ecx, rider + 0x3D8);
            EXPECT_EQ(input.calls[0].arg(0), 6u);
            EXPECT_EQ(rd32(rider + game_object::kFlags), 0x20u);
            break;
        // Case 4 and the out-of-range types end here: no fake is called and the rider's flags stay
        // zero.
        default: EXPECT_EQ(rd32(rider + game_object::kFlags), 0u); break;
        }
    }
}

}  // namespace
