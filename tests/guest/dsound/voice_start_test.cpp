// Starting buffers: voice-on and its place in the processor's lists, base,
// loop and end programming, the play request's paths (saved position with
// its silent pre-roll, grouped start, start-only and block-11 kinds), the
// byte/sample conversion and mapping the sample memory in and out.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "runtime/vavodo.h"
#include "buffer_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Compares the whole method log in order. Each hardware voice is selected through 0x2F8, and its
// other writes stand between 0x2FC = 1 and 0x2FC = 0.
TEST_F(BufferStart, FirstPlayProgramsTheVoicesThenTurnsThemOnFromTheLastDown) {
    make_buffer(2, 4000, 0x0111);  // held, mapped, persist
    EXPECT_EQ(play(0), 0u);
    // Voice-on sends the format word with bit 23 set, which the programming before it does not.
    // Bit 22 is set only for the second hardware voice.
    const uint32_t fmt = kFormat | (1u << 23), fmt2 = fmt | 0x400000;
    const Writes expected = {
        // base, loop and end, one-shot: end 4000 / 8 - 1
        {0x2F8, 0x40}, {0x2FC, 1}, {0x304, kFormat}, {0x3A0, kBase}, {0x3DC, 499}, {0x3A4, 0}, {0x2FC, 0},
        {0x2F8, 0x41}, {0x2FC, 1}, {0x304, kFormat | 0x400000}, {0x3A0, kBase + 4}, {0x3DC, 499}, {0x3A4, 0},
        {0x2FC, 0},
        // voice-on at the top of list 0 (2D), the last hardware voice first
        {0x2F8, 0x41}, {0x2FC, 1}, {0x304, fmt2}, {0x120, 0x1FFFF}, {0x124, 0xABCD0041}, {0x140, 0x41}, {0x2FC, 0},
        {0x2F8, 0x40}, {0x2FC, 1}, {0x304, fmt}, {0x120, 0x1FFFF}, {0x124, 0xABCD0040}, {0x140, 0x40}, {0x2FC, 0},
    };
    EXPECT_EQ(methods(), expected);
    expect_guarded();
    // Only 0x0002, the started bit, has been added to 0x0111.
    EXPECT_EQ(flags(), 0x0113);
    EXPECT_EQ(rd32(voice_ + 0x14), fmt);
    EXPECT_EQ(rd32(manager_ + 0x324), 0u);  // busy only across the voice-on writes
    EXPECT_EQ(rd8(voice_ + 0x65), 0);
    // The list is a ring through the node at voice + 0x4C. Head and node pointing at each other
    // means the voice is its only member.
    EXPECT_EQ(rd32(manager_ + 0x728), voice_ + 0x4C);
    EXPECT_EQ(rd32(voice_ + 0x4C), manager_ + 0x728);
    EXPECT_EQ(rd8(rd32(voice_ + 0x68) + 15), 0x80);  // notifiers re-armed
    ASSERT_EQ(cancel_->calls.size(), 1u);
    EXPECT_EQ(cancel_->calls[0].arg(0), 1u);  // the give-back event
    EXPECT_TRUE(schedule_->calls.empty());    // no position notifications

    // Played again while started: new base, loop and end; no second voice-on.
    apu_.log.clear();
    // A frame is 8 bytes over the two hardware voices, so the loop begins at 400 / 8 = 50 and ends
    // at (400 + 2000) / 8 - 1 = 299. Each value is sent twice, once for each hardware voice.
    wr32(settings_ + 0xC8, 400);
    wr32(settings_ + 0xCC, 2000);
    EXPECT_EQ(play(1), 0u);
    EXPECT_TRUE(sent(0x124).empty());
    EXPECT_EQ(sent(0x3DC), (std::vector<uint32_t>{299, 299}));
    EXPECT_EQ(sent(0x3A4), (std::vector<uint32_t>{50, 50}));
    // Looping is kept in two places, bit 9 of the flags and bit 25 of the format word.
    EXPECT_EQ(flags() & 0x0200, 0x0200);
    EXPECT_NE(rd32(voice_ + 0x14) & (1u << 25), 0u);
}

// Offsets in bytes become samples, and the end is the last sample played, hence the - 1. For
// 16-bit stereo the loop ends at (400 + 2000) / 4 - 1 = 599. The block format holds 64 samples in
// 36 bytes: 360 bytes are 10 blocks or sample 640, and (360 + 720) / 36 * 64 - 1 = 1919.
TEST_F(BufferStart, LoopAndEndInSamplesOfTheFormat) {
    const struct {
        const char* name;
        uint16_t tag;
        uint32_t block, play_length, loop_start, loop_length, flags, loop_begin, end;
    } rows[] = {
        {"one-shot 16-bit stereo", 1, 4, 4000, 0, 0, 0, 0, 999},
        {"looping 16-bit stereo", 1, 4, 4000, 400, 2000, 1, 100, 599},
        {"one-shot block format", 0x69, 36, 3600, 0, 0, 0, 0, 6399},
        {"looping block format", 0x69, 36, 3600, 360, 720, 1, 640, 1919},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        make_buffer(1, r.play_length);
        wr16(settings_ + 0x0C, r.tag);
        wr32(settings_ + 0x14, r.block);
        wr32(settings_ + 0xC8, r.loop_start);
        wr32(settings_ + 0xCC, r.loop_length);
        call(0x0012ED9E, 4, {r.flags});
        EXPECT_EQ(sent(0x3A4), std::vector<uint32_t>{r.loop_begin});
        EXPECT_EQ(sent(0x3DC), std::vector<uint32_t>{r.end});
        EXPECT_EQ((rd32(voice_ + 0x14) >> 25) & 1, r.flags);
        EXPECT_EQ((flags() >> 9) & 1, r.flags);
    }
}

// Each hardware voice reads two neighbouring channels, so its base lies one pair after the
// previous one: 4 bytes at 16 bits, 2 bytes at 8 bits.
TEST_F(BufferStart, HardwareVoicesReadInterleavedPairs) {
    const struct {
        uint32_t count, bits;
        std::vector<uint32_t> bases;
    } rows[] = {
        {3, 16, {kBase, kBase + 4, kBase + 8}},
        {3, 8, {kBase, kBase + 2, kBase + 4}},
        {1, 16, {kBase}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count * 100 + r.bits);
        // With the started bit already set, only the base, loop and end are sent, and the voice is
        // not turned on again.
        make_buffer(r.count, 6000, 0x0103);  // already started
        wr8(settings_ + 0x0F, static_cast<uint8_t>(r.bits));
        call(0x0012ED9E, 4, {0});
        EXPECT_EQ(sent(0x3A0), r.bases);
        EXPECT_TRUE(sent(0x124).empty());
    }
}

TEST_F(BufferStart, VoiceOnGoesWhereTheDeviceSays) {
    // The submix destination's own play request is not what is tested here.
    FakeFn target_play(0x0012F553, 4);
    FakeFn refresh3d(0x0012E90C, 0);
    // A voice with two hardware voices already in list 2.
    const uint32_t other = heap(0x90);
    vavodo_fill(other, 0, 0x90);
    // Planted in list 2 with hardware voices 0x50 and 0x51. A voice placed after it must name the
    // last of them, 0x51, as its antecedent.
    wr8(other + 0x64, 2);
    wr16(other + 0x0C, 0x50);
    wr16(other + 0x0E, 0x51);
    // At the top of a list the antecedent is 0x1FFFF, 0x2FFFF or 0x3FFFF for lists 0, 1 and 2.
    // Further down it is the last hardware voice of the voice ahead.
    const struct {
        const char* name;
        uint32_t kind;
        bool to_submix, behind_other;
        uint32_t antecedent, list;
    } rows[] = {
        {"2D", 0, false, false, 0x1FFFF, 0},
        {"3D", 0x10, false, false, 0x2FFFF, 1},
        {"submix kind", 0x80000, false, false, 0x3FFFF, 2},
        {"into a submix first in list 2", 0, true, false, 0x3FFFF, 2},
        {"into a submix behind another voice", 0, true, true, 0x51, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A head pointing at itself is an empty list. The three heads lie 8 bytes apart, and each
        // row starts with all of them empty.
        for (uint32_t l = 0; l < 3; l++) self_link(manager_ + 0x728 + 8 * l);
        self_link(other + 0x4C);
        wr32(settings_ + 0xB0, 0);
        make_buffer(1, 4000);
        wr32(settings_ + 0x08, r.kind);
        const uint32_t head2 = manager_ + 0x728 + 16;
        uint32_t target = 0;
        if (r.to_submix) {
            target = route_to_submix();
            if (r.behind_other) {
                // Builds the ring head, other, target, head by hand. A node's forward link is at
                // its start and its back link 4 bytes on, so +0x4C and +0x50 of a voice belong to
                // one node.
                wr32(head2, other + 0x4C);
                wr32(other + 0x4C, target + 0x4C);
                wr32(target + 0x4C, head2);
                wr32(head2 + 4, target + 0x4C);
                wr32(target + 0x50, other + 0x4C);
                wr32(other + 0x50, head2);
            } else {
                // The destination alone in the list, so its back link is the head itself and a
                // voice put before it comes first.
                wr32(head2, target + 0x4C);
                wr32(head2 + 4, target + 0x4C);
                wr32(target + 0x4C, head2);
                wr32(target + 0x50, head2);
            }
        }
        // The fakes live across the rows, so each row compares against the counts it started with.
        const size_t plays = target_play.calls.size(), refreshes = refresh3d.calls.size();
        call(0x0012EAF0, 0);
        EXPECT_EQ(sent(0x120), std::vector<uint32_t>{r.antecedent});
        EXPECT_EQ(rd8(voice_ + 0x65), r.list);
        EXPECT_EQ(refresh3d.calls.size() - refreshes, r.kind == 0x10 ? 1u : 0u);
        if (r.to_submix) {
            // Played first, and linked directly ahead of the destination.
            ASSERT_EQ(target_play.calls.size(), plays + 1);
            EXPECT_EQ(target_play.calls.back().ecx, target);
            EXPECT_EQ(target_play.calls.back().arg(0), 0u);
            // Forward and back links are both checked, since a voice linked in one direction only
            // would pass half of these.
            EXPECT_EQ(rd32(voice_ + 0x4C), target + 0x4C);
            EXPECT_EQ(rd32(target + 0x50), voice_ + 0x4C);
            EXPECT_EQ(rd32(voice_ + 0x50), r.behind_other ? other + 0x4C : head2);
        } else {
            EXPECT_EQ(rd32(manager_ + 0x728 + 8 * r.list), voice_ + 0x4C);
        }
    }
    // A voice paused by the caller is turned on paused: each pause kind
    // alone, and none of the other flags.
    const struct {
        uint16_t flags;
        uint32_t pause;
    } paused[] = {{0x0105, 0x40040}, {0x0141, 0x40040}, {0x0501, 0x40040}, {0x7BB9, 0x40}};
    // The low bits of the value are hardware voice 0x40, and 0x40000 is the pause bit. Flags
    // 0x0004, 0x0040 and 0x0400 each set it alone. 0x7BB9 has many other flags but none of those
    // three, so it must give a plain 0x40.
    for (const auto& p : paused) {
        SCOPED_TRACE(testing::Message() << std::hex << p.flags);
        // The lists are emptied again because the row before left the voice linked in one.
        for (uint32_t l = 0; l < 3; l++) self_link(manager_ + 0x728 + 8 * l);
        wr32(settings_ + 0xB0, 0);
        make_buffer(1, 4000, p.flags);
        wr32(settings_ + 0x08, 0);
        call(0x0012EAF0, 0);
        EXPECT_EQ(sent(0x140), std::vector<uint32_t>{p.pause});
    }
}

TEST_F(BufferStart, ASavedPositionPlaysThroughASilentPreRoll) {
    // Only a voice that is neither started nor paused, has a saved position and is not told to
    // play from the beginning gets the pre-roll. Each later row breaks one of these conditions.
    const struct {
        const char* name;
        uint32_t saved;
        uint16_t flags;
        uint32_t play_flags;
        bool pre_roll;
    } rows[] = {
        {"saved position", 2000, 0x0101, 0, true},
        {"from the beginning", 2000, 0x0101, 2, false},
        {"paused", 2000, 0x0105, 0, false},
        {"held for a grouped start", 2000, 0x0141, 0, false},
        {"the third pause kind", 2000, 0x0501, 0, false},
        {"started", 2000, 0x0103, 0, false},
        {"nothing saved", 0, 0x0101, 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        make_buffer(1, 4000, r.flags);
        wr32(voice_ + 0x150, r.saved);
        EXPECT_EQ(play(r.play_flags), 0u);
        // The saved position is gone after the play whether or not it was used, so a later play
        // cannot resume from it.
        EXPECT_EQ(rd32(voice_ + 0x150), 0u);
        const Writes all = methods();
        if (r.pre_roll) {
            // The pre-roll loops from 0 to 32 at the buffer's base, with the three volume words
            // all ones. These writes must come before voice-on, or the voice would be heard from
            // the start of the buffer.
            const Writes pre_roll = {{0x2F8, 0x40}, {0x2FC, 1},       {0x304, kFormat | (1u << 25)},
                                     {0x360, 0xFFFFFFFF}, {0x364, 0xFFFFFFFF}, {0x368, 0xFFFFFFFF},
                                     {0x3A0, kBase},      {0x3DC, 32},   {0x3A4, 0},
                                     {0x2FC, 0}};
            // The 10 pre-roll writes are followed by three groups of 7. ASSERT stops here on a
            // shorter log, which the indexes below would overrun.
            ASSERT_EQ(all.size(), 10u + 7 + 7 + 7);
            EXPECT_EQ(Writes(all.begin(), all.begin() + 10), pre_roll);
            // voice-on, the real programming, then volumes and the offset.
            EXPECT_EQ(all[13].first, 0x120u);
            // Index 21 is the fifth write of the second group, the real end: 4000 / 4 - 1 = 999.
            EXPECT_EQ(all[21], (std::pair<uint32_t, uint32_t>(0x3DC, 999)));
            const Writes last = {{0x2F8, 0x40},           {0x2FC, 1}, {0x360, kVolumeWord},
                                 {0x364, kVolumeWord + 3}, {0x368, kVolumeWord + 6}, {0x3D8, 500},
                                 {0x2FC, 0}};
            // The volumes come back in the same group that sets the offset, 2000 / 4 = 500, and
            // only after the real loop and end are in place.
            EXPECT_EQ(Writes(all.end() - 7, all.end()), last);
        } else {
            EXPECT_TRUE(sent(0x3DC) == std::vector<uint32_t>{999});
            // Play flag 2 sends an explicit offset of 0. The other rows send no offset at all.
            EXPECT_EQ(sent(0x3D8), r.play_flags & 2 ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
            for (const auto& w : all) EXPECT_NE(w.second, 0xFFFFFFFFu) << std::hex << w.first;
        }
    }
}

TEST_F(BufferStart, PlayRequestPaths) {
    // Grouped start refused by the device: its answer, nothing sent.
    make_buffer(1, 4000);
    // Play flag 4 asks the device to hold the buffer, with 0x40 as the argument. The fake refuses
    // first, and the play must hand that status back.
    pause_->returns_eax(0x88780032);
    EXPECT_EQ(play(4), 0x88780032u);
    ASSERT_EQ(pause_->calls.size(), 1u);
    EXPECT_EQ(pause_->calls[0].arg(0), 0x40u);
    EXPECT_TRUE(methods().empty());

    // Accepted: the device's answer is the result and the buffer starts.
    pause_->returns_eax(0);
    EXPECT_EQ(play(4), 0u);
    EXPECT_EQ(sent(0x124).size(), 1u);

    // A started buffer is not held again.
    EXPECT_EQ(play(4), 0u);
    // Still 2, the refused request and the accepted one.
    EXPECT_EQ(pause_->calls.size(), 2u);

    // Start-only settings: voice-on without base, loop or end.
    make_buffer(1, 4000);
    // This kind plays without its sample memory being programmed, so no base write may appear.
    wr32(settings_ + 0x08, 0x2000);
    EXPECT_EQ(play(0), 0u);
    EXPECT_TRUE(sent(0x3A0).empty());
    EXPECT_EQ(sent(0x124).size(), 1u);

    // Position notifications: event kind 2 scheduled at once.
    make_buffer(1, 4000);
    wr32(settings_ + 0x08, 0);
    // Only the count of positions is planted. A count other than zero is enough to get the event
    // scheduled.
    wr32(settings_ + 0xD8, 3);
    EXPECT_EQ(play(0), 0u);
    ASSERT_EQ(schedule_->calls.size(), 1u);
    EXPECT_EQ(schedule_->calls[0].args, (std::vector<uint32_t>{2, 0, 0, 0}));

    // Restart: a started buffer plays again with its own looping.
    apu_.log.clear();
    wr32(settings_ + 0xC8, 400);
    wr32(settings_ + 0xCC, 400);
    // The restart takes its looping from flag 0x0200, not from an argument. Looped, the end is
    // (400 + 400) / 4 - 1 = 199. One-shot it would be 999.
    wr16(voice_ + 0x12, rd16(voice_ + 0x12) | 0x0200);
    EXPECT_EQ(call(0x0012F64E, 0), 0u);
    EXPECT_EQ(sent(0x3DC), std::vector<uint32_t>{199});
    make_buffer(1, 4000);
    // A buffer that is not started answers success and sends nothing.
    EXPECT_EQ(call(0x0012F64E, 0), 0u);
    EXPECT_TRUE(methods().empty());
}

TEST_F(BufferStart, SubmixKindsAlwaysLoop) {
    // Faked because this kind gets its data address from the fixed block, as the slot test further
    // down checks in detail.
    FakeFn give(0x0012B288, 8);
    ImagePlanter().u32(0x001348E0, 0x00400000);
    for (uint32_t kind : {0x80000u, 0x100000u}) {
        SCOPED_TRACE(testing::Message() << std::hex << kind);
        make_buffer(1, 4000, 0x0001);
        wr32(settings_ + 0x08, kind);
        wr32(settings_ + 0xD0, 11);
        // The play flags are 0, so the looping found below comes from the kind alone.
        EXPECT_EQ(play(0), 0u);
        EXPECT_NE(rd32(voice_ + 0x14) & (1u << 25), 0u);
        EXPECT_EQ(flags() & 0x0200, 0x0200);
    }
    // The start-only submix kind plays looped too: a grouped start is not
    // held for the group.
    make_buffer(1, 4000);
    wr32(settings_ + 0x08, 0x2000);
    EXPECT_EQ(play(4), 0u);
    EXPECT_TRUE(pause_->calls.empty());
    EXPECT_EQ(sent(0x124).size(), 1u);
}

TEST_F(BufferStart, MappingTheSampleMemory) {
    make_buffer(1, 4000, 0x0001);
    // The play offset is 0x10. The whole 4000 bytes are mapped from the data address, and the
    // offset enters only the base: 0x456 + 0x10 gives the 0x466 at the end of 0x00123466.
    wr32(settings_ + 0xC0, 0x10);
    EXPECT_EQ(call(0x0012F3AC, 0), 0u);
    ASSERT_EQ(map_->calls.size(), 1u);
    EXPECT_EQ(map_->calls[0].ecx, manager_ + 0x300);
    EXPECT_EQ(map_->calls[0].args, (std::vector<uint32_t>{0x00ABC456, 4000}));
    EXPECT_EQ(rd32(voice_ + 0x8C), range_);
    EXPECT_EQ(rd32(voice_ + 0x15C), 0x00123466u);
    EXPECT_EQ(flags(), 0x0101);
    // Mapped once only.
    EXPECT_EQ(call(0x0012F3AC, 0), 0u);
    EXPECT_EQ(map_->calls.size(), 1u);

    // Unmapped: stopped, waited for, the range given back.
    call(0x0012ED58, 0);
    ASSERT_EQ(stop_->calls.size(), 1u);
    EXPECT_EQ(stop_->calls[0].arg(0), 0u);
    ASSERT_EQ(unmap_->calls.size(), 1u);
    EXPECT_EQ(unmap_->calls[0].ecx, manager_ + 0x300);
    EXPECT_EQ(unmap_->calls[0].arg(0), range_);
    EXPECT_EQ(rd32(voice_ + 0x8C), 0u);
    EXPECT_EQ(flags(), 0x0001);
    // A second unmap finds no range, so nothing is given back twice.
    call(0x0012ED58, 0);
    EXPECT_EQ(unmap_->calls.size(), 1u);

    // No room in the scatter-gather space: the play fails and nothing sounds.
    range_answer_ = 0;
    EXPECT_EQ(play(0), 0x8007000Eu);
    EXPECT_EQ(flags() & 0x0102, 0);
    EXPECT_EQ(rd32(voice_ + 0x8C), 0u);
    // The count runs over the whole test and includes the stop made by the first unmap.
    EXPECT_EQ(stop_->calls.size(), 3u);
    EXPECT_TRUE(methods().empty());

    // Settings without data are not mapped.
    wr32(settings_ + 0xBC, 0);
    // The mapping would still fail here, so success shows that it was not asked. The 2 calls are
    // the first mapping and the refused one.
    EXPECT_EQ(play(0), 0u);
    EXPECT_EQ(map_->calls.size(), 2u);
}

TEST_F(BufferStart, BufferBase) {
    const struct {
        const char* name;
        // The base is the mapped page plus the address's low 12 bits plus the offset. 0xFF0 + 0x20
        // = 0x1010 carries into the next page, 0x00124010. The block 11 kinds use the fixed page
        // 0x007FF000 plus the low 12 bits and ignore the offset, so 0x456 gives 0x007FF456.
        uint32_t kind, address, offset, base;
    } rows[] = {
        {"inside the page", 0, 0x00ABC456, 0x10, 0x00123466},
        {"offset into the next page", 0, 0x00ABCFF0, 0x20, 0x00124010},
        {"block 11", 0x80000, 0x00ABC456, 0x10, 0x007FF456},
        {"block 11, the other kind", 0x100000, 0x00ABC456, 0x10, 0x007FF456},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        make_buffer(1, 4000);
        // The range is planted directly, so the base is computed without mapping first.
        wr32(voice_ + 0x8C, range_);
        wr32(settings_ + 0x08, r.kind);
        wr32(settings_ + 0xB8, r.address);
        EXPECT_EQ(call(0x0012ECE6, 4, {r.offset}), r.base);
        EXPECT_EQ(rd32(voice_ + 0x15C), r.base);
        EXPECT_EQ(irql(), 0);
    }
}

TEST_F(BufferStart, Block11BuffersTakeTheirSlotOfTheFixedBlock) {
    FakeFn give(0x0012B288, 8);
    // Stores the address in the settings as the data address, because the base is worked out from
    // that field afterwards.
    give.body([](const FakeCall& c) { wr32(c.ecx + 0xB8, c.arg(0)); });
    ImagePlanter().u32(0x001348E0, 0x00400F00);
    make_buffer(1, 4000, 0x0001);  // 16-bit stereo: 32 samples are 128 bytes
    wr32(settings_ + 0x08, 0x80000);
    // Slots count from bin 11 and are 128 bytes here, so bin 13 is the third: 0x00400F00 + 2 * 128
    // = 0x00401000. Its low 12 bits are 0, hence the base 0x007FF000 below.
    wr32(settings_ + 0xD0, 13);
    call(0x0012F414, 0);
    ASSERT_EQ(give.calls.size(), 1u);
    EXPECT_EQ(give.calls[0].ecx, settings_);
    EXPECT_EQ(give.calls[0].args, (std::vector<uint32_t>{0x00401000, 128}));
    EXPECT_EQ(rd32(voice_ + 0x15C), 0x007FF000u);
    EXPECT_EQ(flags(), 0x0101);
    // The buffer now counts as mapped, so a second call must not hand out the slot again.
    call(0x0012F414, 0);
    EXPECT_EQ(give.calls.size(), 1u);
}

TEST_F(BufferStart, BytesToSamples) {
    // The rest is in bytes. 75 bytes of 36-byte blocks are 2 blocks, 128 samples, with 3 left
    // over. A 72-byte block also holds 64 samples, so 720 bytes are 640. 0xFFFFFFFF must be
    // divided as unsigned to give 0x7FFFFFFF.
    const struct {
        uint16_t tag;
        uint32_t block, bytes, samples, rest;
    } rows[] = {
        {1, 4, 1001, 250, 1},
        {1, 2, 0xFFFFFFFF, 0x7FFFFFFF, 1},
        {0x69, 36, 75, 128, 3},
        {0x69, 72, 720, 640, 0},
        {1, 0, 1000, 0, 0},  // no block size: no samples, no fault
    };
    make_buffer(1, 4000);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bytes);
        wr16(settings_ + 0x0C, r.tag);
        wr32(settings_ + 0x14, r.block);
        // The routine answers in two registers, the samples in eax and the rest in edx.
        const GuestCallResult out =
            GuestCall(0x0012ECCD).ecx(voice_).args({r.bytes}).pops(4).result(Result::EaxEdx).run();
        EXPECT_EQ(out.eax, r.samples);
        EXPECT_EQ(out.edx, r.rest);
    }
}

}  // namespace
