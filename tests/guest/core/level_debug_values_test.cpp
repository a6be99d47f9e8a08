// The level's debug values on the real debug value tree: each published name
// finds a node of its kind holding the address and editing words; a camera
// change re-points the camera nodes of the names that exist.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core_recorders.h"
#include "guest/core/level_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Expected values of the kind word, which the tests read at node + 32.
const uint32_t kKindFloat = 2, kKindToggle = 3;

// Limits and steps are compared as raw words, so a match is bit-exact: bits(0.5f) is 0x3F000000.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// For a camera entry address_or_offset is added to the camera base; otherwise it is the absolute
// address the node must hold. The low, high and step values are checked for float entries alone,
// so toggles leave them 0.
struct Published {
    uint32_t name, kind, address_or_offset;
    bool camera;
    float low, high, step;
};

// The table as the level publishes it (camera entries by offset from the base).
const Published kTable[] = {
    {0x18476C, kKindToggle, 0x1B0C21, false, 0, 0, 0},
    {0x184750, kKindToggle, 0x43B112, false, 0, 0, 0},
    {0x184738, kKindToggle, 0x43B0E4, false, 0, 0, 0},
    {0x184714, kKindFloat, 0, true, 0, 1000, 0.5f},
    {0x1846CC, kKindFloat, 8, true, 0.15f, 180, 5},
    {0x1845F4, kKindFloat, 32, true, -1000, 1000, 0.5f},
    {0x184564, kKindFloat, 48, true, 0, 1000, 1},
    {0x184548, kKindFloat, 52, true, 0, 10, 0.2f},
    {0x184530, kKindFloat, 56, true, -10, 10, 0.5f},
    {0x184484, kKindFloat, 80, true, 0, 1, 0.1f},
    {0x184470, kKindToggle, 0x8D24DD, false, 0, 0, 0},
    {0x18444C, kKindFloat, 0x19D1D8, false, 0, 60, 1},
    {0x1843F0, kKindFloat, 0x19D1E4, false, 1, 100, 0.5f},
    {0x18438C, kKindFloat, 0x19D1F0, false, 0, 50, 1},
};

// Wider than kTable: it also has the two factory toggles, camera names the table does not sample,
// and, as the last eight, the names the camera change looks up but the publish does not create.
const uint32_t kAllNames[] = {
    0x184798, 0x184780, 0x18476C, 0x184750, 0x184738, 0x184714, 0x1846F0, 0x1846CC, 0x1846A8, 0x184684, 0x184660,
    0x18463C, 0x184618, 0x1845F4, 0x1845D0, 0x1845AC, 0x184588, 0x184564, 0x184548, 0x184530, 0x184518, 0x184500,
    0x1844E4, 0x1844C4, 0x1844A4, 0x184484, 0x184470, 0x18444C, 0x18442C, 0x18440C, 0x1843F0, 0x1843D0, 0x1843B0,
    0x18438C, 0x184870, 0x184858, 0x184840, 0x184828, 0x18480C, 0x1847EC, 0x1847CC, 0x1847AC,
};

class LevelDebugValues : public LevelBench {
protected:
    void SetUp() override {
        LevelBench::SetUp();
        GuestCall(0x000E47E0).pops(0).result(Result::None).run();
        // Each name text: "lvl/<address>".
        for (uint32_t a : kAllNames) {
            // Text built from the address keeps every name distinct, so a lookup cannot land on
            // another name's node. It takes 12 bytes with its terminator, which fits the smallest
            // gap between these addresses, 20 bytes.
            char text[32];
            std::snprintf(text, sizeof text, "lvl/n%06X", a);
            ImagePlanter().cstr(a, text);
        }
        // Must be in place before a test publishes, since two toggles point into this object.
        factory_ = heap(64);
        wr32(0x4B8328, factory_);
        camera(0x02E00000);
    }
    // Swaps in a new record with params at +24. Nodes already published keep their old addresses
    // until the routine at 0x000F24F0 runs.
    void camera(uint32_t params) {
        const uint32_t record = heap(64);
        wr32(record + 24, params);
        wr32(0x43B164, record);
    }
    // Answers the node's address, or 0 when the name has no node.
    uint32_t find(uint32_t name) { return GuestCall(0x000E4CA0).args({name}).pops(0).result(Result::Eax).run().eax; }

    uint32_t factory_ = 0;
};

TEST_F(LevelDebugValues, EachNameFindsANodeOfItsKindWithItsWords) {
    GuestCall(0x000F2160).pops(0).result(Result::None).run();
    // Camera values start 12 bytes into the params, so offset 48 is expected at 0x02E0003C.
    const uint32_t base = 0x02E00000 + 12;
    // These two are kept out of kTable because their addresses depend on where the heap put the
    // factory.
    for (uint32_t name : {0x184798u, 0x184780u}) {
        const uint32_t n = find(name);
        ASSERT_NE(n, 0u);
        EXPECT_EQ(rd32(n + 32), kKindToggle);
        EXPECT_EQ(rd32(n + 36), factory_ + (name == 0x184798 ? 5 : 4));
    }
    for (const Published& p : kTable) {
        SCOPED_TRACE(guest_text(p.name));
        const uint32_t n = find(p.name);
        ASSERT_NE(n, 0u);
        EXPECT_EQ(rd32(n + 32), p.kind);
        EXPECT_EQ(rd32(n + 36), p.camera ? base + p.address_or_offset : p.address_or_offset);
        if (p.kind == kKindFloat) {
            EXPECT_EQ(rd32(n + 40), bits(p.low));
            EXPECT_EQ(rd32(n + 44), bits(p.high));
            EXPECT_EQ(rd32(n + 48), bits(p.step));
        }
    }
}

TEST_F(LevelDebugValues, CameraChangeRepointsTheNodesOfExistingNames) {
    GuestCall(0x000F2160).pops(0).result(Result::None).run();
    const uint32_t old_base = 0x02E00000 + 12, w = 0x02E10000;
    camera(w);
    GuestCall(0x000F24F0).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(find(0x184714) + 36), w + 12);
    EXPECT_EQ(rd32(find(0x184564) + 36), w + 12 + 48);
    // k = 13 .. 20 go by other names: the published nodes keep the first camera.
    EXPECT_EQ(rd32(find(0x184548) + 36), old_base + 52);
    EXPECT_EQ(rd32(find(0x184484) + 36), old_base + 80);
    EXPECT_EQ(find(0x1847AC), 0u) << "no node is made for a name that does not exist";

    // When nodes of the other names exist, they follow the camera.
    GuestCall(0x000E4E00).args({0x1847AC, 0}).pops(0).result(Result::Eax).run();
    // A third address, so a node left at either earlier camera fails the checks below.
    camera(0x02E20000);
    GuestCall(0x000F24F0).pops(0).result(Result::None).run();
    // 92 is 12 + 4 * 20: this name stands for k = 20, the value published as 0x184484 at offset
    // 80.
    EXPECT_EQ(rd32(find(0x1847AC) + 36), 0x02E20000u + 92);
    EXPECT_EQ(rd32(find(0x184714) + 36), 0x02E20000u + 12);
}

}  // namespace
