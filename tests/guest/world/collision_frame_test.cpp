// The collision benchmark's play frame, its results pinned: a hash over
// what every query leaves (its record, the found list, eax, ecx and the x87
// slots) through a ring's worth of frames at each of the benchmark's leaf
// sizes, unchecked as the benchmark and the game run them.
#include <gtest/gtest.h>

#include <cstring>

#include "support/guest_code_test.h"
#include "tests/guest/world/collision_frame.h"

namespace VAVODO_TEST_FILE {

using namespace collision_frame;

class Hash {
public:
    void add(uint64_t word) {
        for (int i = 0; i < 8; i++) h_ = (h_ ^ ((word >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    }
    void add_guest(uint32_t at, uint32_t bytes) {
        for (uint32_t o = 0; o < bytes; o += 4) add(rd32(at + o));
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 0xCBF29CE484222325ull;
};

void add_registers(Hash& h) {
    h.add(g_eax), h.add(g_ecx), h.add(g_fp_top & 7);
    for (double v : g_fp_stack) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        h.add(bits);
    }
}

uint64_t frame_hash(int leaf_cells) {
    FrameSpace space;
    g_esp = FrameSpace::kStackTop - 16;
    const Level level = plant_level(space, leaf_cells);
    std::vector<Role> roles;
    uint32_t seed = 0xF00D;
    for (const FrameRole& f : kFrameMix) roles.emplace_back(space, level, f.kind, f.shape, seed += 0x9E37);
    Hash h;
    // 11 frames take the busiest role (24 a frame) once round its ring.
    for (int frame = 0; frame < 11; frame++)
        for (size_t k = 0; k < roles.size(); k++)
            for (uint32_t n = 0; n < kFrameMix[k].count; n++) {
                h.add(roles[k].run() ? 1 : 0);
                h.add_guest(roles[k].last_query(), 0xA0);
                const uint32_t found = rd32(world::CollisionFoundList::kCount);
                h.add(found);
                h.add_guest(world::CollisionFoundList::kEntries, 4 * std::min(found, 64u));
                add_registers(h);
            }
    EXPECT_EQ(g_esp, FrameSpace::kStackTop - 16);
    return h.value();
}

class CollisionFrameResults : public GuestCodeTest {};

TEST_F(CollisionFrameResults, FrameQueriesLeaveTheRecordedResults) {
    const struct {
        int leaf_cells;
        uint64_t hash;
    } cases[] = {{12, 0x97EE782AA7E5331Dull}, {6, 0x0254E39B72D2F4CEull}, {3, 0x6A5A61E2818A8C32ull}};
    for (const auto& c : cases) {
        const uint64_t got = frame_hash(c.leaf_cells);
        EXPECT_EQ(got, c.hash) << "leaves of " << c.leaf_cells << " cells: 0x" << std::hex << got;
    }
}

}  // namespace VAVODO_TEST_FILE
