// A bank opened for a name and the two starts that record their options.
#include <gtest/gtest.h>

#include "bank_bench.h"
#include "runtime/guest_memory.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// Calls three guest entry points on one bank and reads back what they leave in its fields: an open
// for a name, a start without a position and a start at a position. Fields are seeded before a
// call with values the call must replace, so a match shows a real write. The starts run one after
// the other on the same bank, and the second one's checks build on what the first left behind.
class SoundBankStarts : public BankBench {};

TEST_F(SoundBankStarts, OpenForANameByKind) {
    struct Case {
        uint32_t kind;
        uint32_t name_index, suffix_index;
    };
    // Kinds 2 and 4 leave both indices at all ones although CAVE is a known name; the other four
    // kinds find 11 and 12.
    for (const Case c : {Case{0, 11, 12}, Case{1, 11, 12}, Case{2, 0xFFFFFFFF, 0xFFFFFFFF}, Case{3, 11, 12},
                         Case{4, 0xFFFFFFFF, 0xFFFFFFFF}, Case{5, 11, 12}}) {
        streams().create.calls.clear();
        streams().release.calls.clear();
        // The seeded stream must be released once. The create call is handed the address of this
        // same field, which must hold the new stream afterwards.
        wr32(kBank + bank::kStream, kOldStream);
        wr32(kBank + kTrackA.kind, c.kind);
        GuestCall(0x000EB7B0).ecx(kBank).args({guest_text("CAVE"), 0x11, 0x22}).pops(12).result(Result::None).run();
        ASSERT_EQ(streams().release.calls.size(), 1u);
        EXPECT_EQ(streams().release.calls[0].arg(0), kOldStream);
        ASSERT_EQ(streams().create.calls.size(), 1u);
        EXPECT_EQ(streams().create.calls[0].args, (std::vector<uint32_t>{kContext, 1, kBank + bank::kStream}));
        EXPECT_EQ(rd32(kBank + bank::kStream), kStream);
        EXPECT_EQ(rd32(kBank + kTrackA.name_index), c.name_index) << c.kind;
        EXPECT_EQ(rd32(kBank + kTrackA.suffix_index), c.suffix_index) << c.kind;
        EXPECT_EQ(text(kBank + kTrackA.name), "CAVE");
        EXPECT_EQ(text(kBank + kTrackA.track_name), "CAVE");
    }
    // Without a stream nothing is released; an unknown name has no groups.
    streams().release.calls.clear();
    wr32(kBank + bank::kStream, 0);
    wr32(kBank + kTrackA.kind, 0);
    // Kind 0 found CAVE above, so the all-ones indices here come from the name and not from the
    // kind.
    GuestCall(0x000EB7B0).ecx(kBank).args({guest_text("LAKE"), 0, 0}).pops(12).result(Result::None).run();
    EXPECT_EQ(streams().release.calls.size(), 0u);
    EXPECT_EQ(rd32(kBank + kTrackA.name_index), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kBank + kTrackA.suffix_index), 0xFFFFFFFFu);
}

TEST_F(SoundBankStarts, StartsRecordTheirOptionsUpperCased) {
    // Without position.
    wrf(kBank + kTrackB.volume, 0.5f);
    // Seeded to 1 so that the 0 read below shows the start without position clearing it.
    wr8(kBank + kTrackA.positional, 1);
    // Both options carry bits above their low byte, yet the bytes read back are 1. The last
    // argument is the kind.
    EXPECT_EQ(GuestCall(0x000EBB30).ecx(kBank).args({guest_text("cAvE"), 0x101, 0x201, 0}).pops(16).result(Result::Al)
                  .run().eax & 0xFF,
              1u);
    EXPECT_EQ(text(kBank + kTrackA.name), "CAVE");
    EXPECT_EQ(text(kBank + kTrackA.track_name), "CAVE");
    EXPECT_EQ(rd32(kBank + kTrackA.name_index), 11u);
    EXPECT_EQ(rd8(kBank + kTrackA.first), 1u);
    EXPECT_EQ(rd8(kBank + kTrackA.second), 1u);
    EXPECT_EQ(rd8(kBank + kTrackA.positional), 0u);
    EXPECT_EQ(rd32(kBank + kTrackA.kind), 0u);
    EXPECT_EQ(rdf(kBank + kTrackA.volume), 1.0f);
    EXPECT_EQ(rdf(kBank + kTrackB.volume), 0.0f);
    // At a position: the four floats and the radius, both options cleared.
    const uint32_t position = heap(16);
    for (uint32_t k = 0; k < 4; k++) wrf(position + 4 * k, 1.5f + static_cast<float>(k));
    // The first start left 0 here, so it is raised again to show the second start clearing it too.
    wrf(kBank + kTrackB.volume, 0.5f);
    EXPECT_EQ(GuestCall(0x000EBBB0)
                  .ecx(kBank)
                  .args({guest_text("river@z{"), position, 0x42C80000, 3})
                  .pops(16)
                  .result(Result::Al)
                  .run()
                  .eax & 0xFF,
              1u);
    // '{' is 0x7B, one past 'z', so a bound off by one would turn it into '['.
    EXPECT_EQ(text(kBank + kTrackA.name), "RIVER@Z{");  // only a-z change
    EXPECT_EQ(rd8(kBank + kTrackA.positional), 1u);
    EXPECT_EQ(rd8(kBank + kTrackA.first), 0u);
    EXPECT_EQ(rd8(kBank + kTrackA.second), 0u);
    // 1.5, 2.5, 3.5 and 4.5 land at 0xAC to 0xB8, with the radius right behind them at 0xBC.
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(kBank + 0xAC + 4 * k), 1.5f + static_cast<float>(k));
    EXPECT_EQ(rd32(kBank + 0xBC), 0x42C80000u);
    EXPECT_EQ(rd32(kBank + kTrackA.kind), 3u);
    EXPECT_EQ(rdf(kBank + kTrackA.volume), 1.0f);
    EXPECT_EQ(rdf(kBank + kTrackB.volume), 0.0f);
}

TEST_F(SoundBankStarts, LongNamesAreCutToTheirFields) {
    // 63 characters and a terminator fill 64 bytes exactly; 64 is the first length that loses a
    // character.
    for (uint32_t length : {63u, 64u, 127u, 128u, 300u}) {
        wr32(kBank + 0x044, 0x5A5A5A5A);  // just past the name text
        wr8(kBank + kTrackB.track_name, 'Q');
        GuestCall(0x000EBB30)
            .ecx(kBank)
            .args({guest_text(std::string(length, 'w')), 0, 0, 0})
            .pops(16)
            .result(Result::Al)
            .run();
        const std::string kept(length < 63 ? length : 63, 'W');
        EXPECT_EQ(text(kBank + kTrackA.name), kept) << length;
        EXPECT_EQ(text(kBank + kTrackA.track_name), kept) << length;
        EXPECT_EQ(rd32(kBank + 0x044), 0x5A5A5A5Au) << length;
        EXPECT_EQ(rd8(kBank + kTrackB.track_name), 'Q') << length;
    }
}

}  // namespace
