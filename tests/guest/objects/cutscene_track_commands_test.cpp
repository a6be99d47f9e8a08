// The cutscene's track, cast and screen commands: the camera gate, the cast
// rows with and without the present bit, the effect, object and light
// tracks, the light search and the add-light command, the HUD and feedback
// values, the screen tracks; the script scans with their two faults; the
// five entries against their whole routines, the three fillers and the two
// traps.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace cutscene;
using namespace spline_track;

const uint32_t kAnimation = kCastWalk;  // the cast entry's animation record

class CutsceneTrackCommands : public CutsceneTest {
protected:
    void SetUp() override {
        CutsceneTest::SetUp();
        o_ = player(1);
    }
    // A command of `words` payload words after its length and type; the
    // current event points at it.
    uint32_t command(std::initializer_list<uint32_t> words, uint16_t type = 0x2A) {
        // The 64 spare bytes give the loaders room to read keys behind the payload, as several
        // commands state a key count without listing the keys.
        const uint32_t c = heap(4 + 4 * static_cast<uint32_t>(words.size()) + 64);
        // The length covers the 4 header bytes as well: three payload words give 16.
        wr16(c, static_cast<uint16_t>(4 + 4 * words.size()));
        wr16(c + 2, type);
        uint32_t at = c + 4;
        for (uint32_t w : words) {
            wr32(at, w);
            at += 4;
        }
        wr32(o_ + kCurrentEvent, c);
        return c;
    }
    uint32_t cast(uint32_t i) const { return o_ + kCastTable + kCastSize * i; }
    // The count is only ever raised, to the highest index used plus one, so entries can be set in
    // any order. Lowering it takes a refill of the player.
    void set_cast(uint32_t i, uint32_t id, uint32_t flags, uint32_t character = 0) {
        wr32(cast(i) + kCastFlags, flags);
        wr32(cast(i) + kCastId, id);
        wr32(cast(i) + kCastObject, character);
        if (rd32(o_ + kCastCount) <= i) wr32(o_ + kCastCount, i + 1);
    }
    // The command goes in as the argument while command() has also made it the current event, so
    // most tests do not tell the two sources apart. The fixed return address lets a test recognise
    // a jump that replaces a call.
    GuestCallResult run(uint32_t address, uint32_t cmd, Result result = Result::None) {
        return GuestCall(address).ecx(o_).args({cmd}).ra(kEntryCaller).pops(4).result(result).run();
    }
    // A track the loaders have not touched: kind 9, total 7.0, no keys.
    static void untouched(uint32_t track) {
        // Kind 9 and total 7.0 are marks: where a later check still finds them, the loader did not
        // write that field.
        wr16(track + kKind, 9);
        wrf(track + kTotal, 7.0f);
        wr32(track + kTo, 0);
    }
    uint32_t o_ = 0;
};

// ------------------------------------------------------------ camera tracks

TEST_F(CutsceneTrackCommands, CameraCommandsRunOnTheVariantFlagOrACameraAsset) {
    // The last row sets every flag except bit 1 and has no camera asset, so it shows that no other
    // flag opens the gate.
    struct Case {
        uint32_t flags;
        uint8_t drives;
        bool runs;
    } cases[] = {{kFlagCameraVariant, 0, true}, {0, 1, true}, {kFlagCameraVariant, 1, true}, {0xFFFFFFFDu, 0, false}};
    for (const Case& c : cases) {
        // The last two addresses are expected to do the same to the field-of-view track, so both
        // are run through the same checks.
        for (uint32_t address : {0x00017910u, 0x00017950u, 0x00017946u}) {
            SCOPED_TRACE(testing::Message() << std::hex << address << " flags " << c.flags << " drives " << int(c.drives));
            const uint32_t a = asset(0, c.drives, 0);
            set_player(1, kPlaying, c.flags, a);
            untouched(o_ + kAimTrack);
            untouched(o_ + kFovTrack);
            const bool rotation = address == 0x00017910;
            // Rotation: kind +4, count +8, keys +12. Field of view: count +4, keys +8.
            const uint32_t cmd = rotation ? command({4, 3}) : command({3});
            run(address, cmd);
            // The first address loads the aim track and the other two the field-of-view track. The
            // kind word in front of the count exists only in the rotation command, which moves the
            // count from +4 to +8.
            const uint32_t track = o_ + (rotation ? kAimTrack : kFovTrack);
            const uint32_t count_at = cmd + (rotation ? 8 : 4);
            if (c.runs) {
                EXPECT_EQ(rd32(track + kTo), count_at + 4);
                // Of the three keys the first is taken at once, so two remain.
                EXPECT_EQ(rd16(track + kRemaining), 2u);
                // The rotation command brings its kind, 4. The field-of-view loader leaves the
                // kind alone, so the mark 9 is still there.
                EXPECT_EQ(rd16(track + kKind), rotation ? 4u : 9u);
            } else {
                EXPECT_EQ(rd32(track + kTo), 0u);
            }
            // The track that the command does not name stays unloaded whether the gate is open or
            // not.
            EXPECT_EQ(rd32(o_ + (rotation ? kFovTrack : kAimTrack) + kTo), 0u);
        }
    }
}

// --------------------------------------------------------------- cast rows

enum class Act { PositionKind, RotationKind, PositionOne, RotationOne, Animation, Second, Character, Reset, Flag4 };
// `needs_present` marks the rows that act only when bit 0 of the entry's flags is set; the other
// rows load their track without it.
struct CastRow {
    uint32_t address;
    Act act;
    bool needs_present;
};

TEST_F(CutsceneTrackCommands, CastRowsWithAndWithoutThePresentBit) {
    const CastRow rows[] = {
        {0x00017980, Act::PositionKind, false}, {0x000179E0, Act::RotationKind, false},
        {0x00017A40, Act::PositionOne, false},  {0x00017AB0, Act::RotationOne, false},
        {0x00017B10, Act::Animation, true},     {0x00017B70, Act::Second, true},
        {0x00017BC0, Act::Character, true},     {0x00017C20, Act::Reset, true},
        {0x00017C70, Act::Flag4, true},
    };
    for (const CastRow& row : rows) {
        for (bool present : {true, false}) {
            SCOPED_TRACE(testing::Message() << std::hex << row.address << (present ? " present" : " left out"));
            // The player is cleared for each run, so flags and tracks from the row before cannot
            // pass for results of this one.
            vavodo_fill(o_, 0, kCastTable + 4 * kCastSize);
            FakeFn animation(0x0001C7E0, 16), second(0x0001C810, 4), hit(0x000840C0, 8), other(0x00081790, 0),
                reset(0x000825C0, 0);
            // Entry 1 is the first with id 7; entry 2 shares the id and is
            // present, so only a first-match search acts on entry 1.
            const uint32_t flags = 0xFFFFFE00u | 0x1FE | (present ? 1u : 0u);
            set_cast(0, 5, 1, 0x02200000);
            set_cast(1, 7, flags, 0x02200100);
            set_cast(2, 7, 1, 0x02200200);
            for (uint32_t i = 0; i < 3; i++) {
                untouched(cast(i) + kCastPositionTrack);
                untouched(cast(i) + kCastOrientationTrack);
            }
            // The payload starts at offset 4 with the cast id. The rest follows the row's command,
            // so the keys begin at cmd + 16 or, for RotationOne, which has no word before its
            // count, at cmd + 12.
            uint32_t cmd = 0;
            switch (row.act) {
            case Act::PositionKind:
            case Act::RotationKind: cmd = command({7, 2, 1}); break;      // T: id, kind, count, keys
            case Act::PositionOne: cmd = command({7, 2, 2}); break;       // id, word +8, count, keys
            case Act::RotationOne: cmd = command({7, 3}); break;          // K: id, count, keys
            case Act::Animation: cmd = command({7, 11, 12, 13, 14}); break;
            case Act::Second:
            case Act::Character: cmd = command({7, 0x55, 0}); break;
            default: cmd = command({7, 0}); break;
            }
            // The snapshot is taken after all entries are set and before the call, so it can prove
            // that a refused command wrote nothing.
            const std::vector<uint8_t> before = players_bytes(0x1C40);
            const uint32_t e = cast(1);
            run(row.address, cmd);
            // A row that needs the present bit and does not find it must leave the players' bytes
            // as they were and call none of the five routines.
            const bool acts = present || !row.needs_present;
            if (!acts) {
                EXPECT_EQ(players_bytes(0x1C40), before);
                EXPECT_EQ(animation.calls.size() + second.calls.size() + hit.calls.size() + other.calls.size() +
                              reset.calls.size(),
                          0u);
                continue;
            }
            const uint32_t p = present ? 1u : 0u;
            switch (row.act) {
            case Act::PositionKind:
                EXPECT_EQ(rd16(e + kCastPositionTrack + kKind), 2u);
                EXPECT_EQ(rd32(e + kCastPositionTrack + kTo), cmd + 16);
                // This loader computes the total anew, which replaces the mark 7.0; the rotation
                // loader below leaves the total as it was.
                EXPECT_EQ(rdf(e + kCastPositionTrack + kTotal), 0.0f);  // summed over the keys
                // Bits 3-5 hold the position mode. The command's kind 2 goes there as 2 << 3 =
                // 0x10, and all other bits stay.
                EXPECT_EQ(rd32(e), (flags & ~0x38u) | 0x10);
                break;
            case Act::RotationKind:
                EXPECT_EQ(rd16(e + kCastOrientationTrack + kKind), 2u);
                EXPECT_EQ(rd32(e + kCastOrientationTrack + kTo), cmd + 16);
                EXPECT_EQ(rdf(e + kCastOrientationTrack + kTotal), 7.0f);
                // Bits 6-8 hold the rotation mode, so kind 2 becomes 2 << 6 = 0x80.
                EXPECT_EQ(rd32(e), (flags & ~0x1C0u) | 0x80);
                break;
            case Act::PositionOne:
                EXPECT_EQ(rd16(e + kCastPositionTrack + kKind), 1u);
                EXPECT_EQ(rd32(e + kCastPositionTrack + kTo), cmd + 16);
                EXPECT_EQ(rd16(e + kCastPositionTrack + kRemaining), 1u);
                // The mask 0x1FA clears bit 1 and both modes. 0x58 is position mode 3 (0x18) with
                // rotation mode 1 (0x40). Bit 1 stays clear because the command's word is 2, whose
                // bit 0 is 0.
                EXPECT_EQ(rd32(e), (flags & ~0x1FAu) | 0x58);
                break;
            case Act::RotationOne:
                EXPECT_EQ(rd16(e + kCastOrientationTrack + kKind), 1u);
                EXPECT_EQ(rd32(e + kCastOrientationTrack + kTo), cmd + 12);
                EXPECT_EQ(rd16(e + kCastOrientationTrack + kRemaining), 2u);
                // The mode is 3 here, 3 << 6 = 0xC0, although the track's own kind is 1. The
                // position bits stay as they were.
                EXPECT_EQ(rd32(e), (flags & ~0x1C0u) | 0xC0);
                break;
            case Act::Animation:
                ASSERT_EQ(animation.calls.size(), 1u);
                EXPECT_EQ(animation.calls[0].ecx, e + kAnimation);
                EXPECT_EQ(animation.calls[0].args, (std::vector<uint32_t>{11, 12, 13, 14}));
                break;
            case Act::Second:
                // The walk controller's routine returns straight to the caller.
                ASSERT_EQ(second.calls.size(), 1u);
                EXPECT_EQ(second.calls[0].ecx, e + kAnimation);
                EXPECT_EQ(second.calls[0].arg(0), 0x55u);
                EXPECT_EQ(second.calls[0].ra, kEntryCaller);
                break;
            case Act::Character:
                // The word after the id is 0x55, and a word other than zero selects this routine
                // with -1.0 and 3. The zero word has a test of its own.
                ASSERT_EQ(hit.calls.size(), 1u);
                EXPECT_EQ(hit.calls[0].ecx, 0x02200100u);
                EXPECT_EQ(hit.calls[0].arg(0), vavodo_bits(-1.0f));
                EXPECT_EQ(hit.calls[0].arg(1), 3u);
                EXPECT_TRUE(other.calls.empty());
                break;
            case Act::Reset:
                ASSERT_EQ(reset.calls.size(), 1u);
                EXPECT_EQ(reset.calls[0].ecx, 0x02200100u);
                break;
            case Act::Flag4: EXPECT_EQ(rd32(e), flags | 4); break;
            }
            // The rows that only call a routine must not change the entry's flags.
            if (row.act != Act::Flag4 && row.act != Act::PositionKind && row.act != Act::RotationKind &&
                row.act != Act::PositionOne && row.act != Act::RotationOne) {
                EXPECT_EQ(rd32(e), flags);
            }
            EXPECT_EQ(rd32(e) & 1, p);
            // The later entry with the same id is never touched.
            EXPECT_EQ(rd32(cast(2)), 1u);
            EXPECT_EQ(rd32(cast(2) + kCastPositionTrack + kTo), 0u);
            EXPECT_EQ(rd32(cast(2) + kCastOrientationTrack + kTo), 0u);
        }
    }
}

TEST_F(CutsceneTrackCommands, KindOnePositionTakesOnlyBitZeroOfItsWord) {
    for (uint32_t w : {0u, 2u, 1u, 3u}) {
        SCOPED_TRACE(w);
        // All nine low bits start set, so an even word has to clear bit 1 and not merely leave it.
        set_cast(0, 7, 0x1FF);
        const uint32_t cmd = command({7, w, 1});
        run(0x00017A40, cmd);
        // Words 1 and 3 give bit 1, words 0 and 2 clear it. From 0x1FF the entry ends as 0x5F or
        // 0x5D.
        EXPECT_EQ(rd32(cast(0)) & 2, (w & 1) << 1);
        EXPECT_EQ((rd32(cast(0)) >> 3) & 7, 3u);  // position mode 3
        EXPECT_EQ((rd32(cast(0)) >> 6) & 7, 1u);  // rotation mode 1
    }
}

TEST_F(CutsceneTrackCommands, CharacterCommandWithAZeroWordCallsTheOtherRoutine) {
    FakeFn hit(0x000840C0, 8), other(0x00081790, 0);
    set_cast(0, 7, 1, 0x02200100);
    run(0x00017BC0, command({7, 0}));
    EXPECT_TRUE(hit.calls.empty());
    ASSERT_EQ(other.calls.size(), 1u);
    EXPECT_EQ(other.calls[0].ecx, 0x02200100u);
}

TEST_F(CutsceneTrackCommands, UnknownCastIdChangesNothing) {
    FakeFn animation(0x0001C7E0, 16), second(0x0001C810, 4);
    set_cast(0, 5, 1);
    // Id 6 is held by no entry, as the only one has id 5. One command serves all nine routines
    // because none gets further than the search.
    const uint32_t cmd = command({6, 1, 1, 0, 0});
    const std::vector<uint8_t> before = players_bytes(0x1C40);
    for (uint32_t address : {0x00017980u, 0x000179E0u, 0x00017A40u, 0x00017AB0u, 0x00017B10u, 0x00017B70u,
                             0x00017BC0u, 0x00017C20u, 0x00017C70u}) {
        run(address, cmd);
        EXPECT_EQ(players_bytes(0x1C40), before) << std::hex << address;
    }
    EXPECT_TRUE(animation.calls.empty());
    EXPECT_TRUE(second.calls.empty());
}

// -------------------------------------------------- effect, object and light

struct EntryRow {
    uint32_t address;
    // All four are offsets or sizes in bytes: the count and the table within the player, the
    // distance between two entries, and the track within an entry.
    uint32_t count, table, stride, track;
    int loader;  // 0 with total (0x1CA90), 1 with kind only (0x1CB20), 2 one float (0x1CA60)
};

TEST_F(CutsceneTrackCommands, EffectObjectAndLightTracksByTheirId) {
    const EntryRow rows[] = {
        {0x00017CC0, kEffectCount, kEffectTable, kEffectSize, 0x0C, 0},
        {0x00017D10, kEffectCount, kEffectTable, kEffectSize, 0x3C, 1},
        {0x00017D0B, kEffectCount, kEffectTable, kEffectSize, 0x3C, 1},
        {0x00017D60, kPropCount, kPropTable, kPropSize, 0x0C, 0},
        {0x00017DB0, kPropCount, kPropTable, kPropSize, 0x3C, 1},
        {0x00017E80, kRenderCount, kRenderTable, kRenderSize, 0x08, 0},
        {0x00017ED0, kRenderCount, kRenderTable, kRenderSize, 0x38, 0},
        {0x00017F20, kRenderCount, kRenderTable, kRenderSize, 0x68, 2},
    };
    for (const EntryRow& row : rows) {
        for (uint32_t id : {9u, 4u}) {
            SCOPED_TRACE(testing::Message() << std::hex << row.address << " id " << id);
            vavodo_fill(o_, 0, 0x3100 - kObjectInRecord);
            wr32(o_ + row.count, 3);
            // The ids 3, 9, 9 put the match for 9 at index 1 with a duplicate behind it; id 4
            // matches none.
            const uint32_t ids[3] = {3, 9, 9};
            for (uint32_t i = 0; i < 3; i++) {
                wr32(o_ + row.table + row.stride * i, ids[i]);
                untouched(o_ + row.table + row.stride * i + row.track);
            }
            // T: id, kind, count, keys (one key of duration 2.5); L3: id, -, count, keys.
            const uint32_t cmd = command({id, 2, 1, 0, 0});
            // The only key starts at cmd + 16 and has its duration at +4, so the duration lies at
            // cmd + 20.
            wrf(cmd + 20, 2.5f);
            run(row.address, cmd);
            const uint32_t t1 = o_ + row.table + row.stride + row.track;
            // Without a match even the entry at index 1 keeps its empty track.
            if (id == 4) {
                EXPECT_EQ(rd32(t1 + kTo), 0u);
                continue;
            }
            EXPECT_EQ(rd32(t1 + kTo), cmd + 16);
            // One key in the command less the one taken at once leaves none.
            EXPECT_EQ(rd16(t1 + kRemaining), 0u);
            // Each loader is told by the marks it leaves: loader 0 writes kind and total, loader 1
            // only the kind, and loader 2 neither, so there 9 and 7.0 survive.
            EXPECT_EQ(rd16(t1 + kKind), row.loader == 2 ? 9u : 2u);
            EXPECT_EQ(rdf(t1 + kTotal), row.loader == 0 ? 2.5f : 7.0f);
            // The entry before the match and the duplicate after it stay unloaded: the search
            // stops at the first match.
            EXPECT_EQ(rd32(o_ + row.table + row.track + kTo), 0u);
            EXPECT_EQ(rd32(o_ + row.table + 2 * row.stride + row.track + kTo), 0u);
        }
    }
}

TEST_F(CutsceneTrackCommands, LightSearchChangesNothing) {
    struct Case {
        // `index` is where the search stops: the first match, or the count when there is none. In
        // the last row the count is 0 although the table still holds matching ids, so the count
        // alone limits the search.
        uint32_t count, id, index;
    } cases[] = {{3, 9, 1}, {3, 4, 3}, {0, 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        wr32(o_ + kRenderCount, c.count);
        for (uint32_t i = 0; i < 3; i++) wr32(o_ + kRenderTable + kRenderSize * i, i == 0 ? 3 : 9);
        const uint32_t cmd = command({c.id});
        const std::vector<uint8_t> before = players_bytes();
        // The command has no effect in memory, so the registers are its only visible result: the
        // id, the count and the index reached.
        GuestCallResult r = run(0x00017F70, cmd, Result::Regs);
        EXPECT_EQ(players_bytes(), before);
        EXPECT_EQ(r.eax, c.id);
        EXPECT_EQ(r.ecx, c.count);
        EXPECT_EQ(r.edx, c.index);
    }
}

TEST_F(CutsceneTrackCommands, AddLightUpToTenThenTheFullText) {
    FakeFn full(0x000E3CA0, 0);
    full.args(1);
    for (uint32_t count : {0u, 9u, 10u}) {
        SCOPED_TRACE(count);
        full.calls.clear();
        wr32(o_ + kRenderCount, count);
        // Below ten, this is the free slot the light should take. At ten there is none, so the
        // pointer goes to the last slot, which must stay as it is.
        const uint32_t e = o_ + kRenderTable + kRenderSize * (count < 10 ? count : 9);
        // Filled with 0xEE, the slot shows which bytes the command writes: a zero read back later
        // was stored by it.
        vavodo_fill(e, 0xEE, kRenderSize);
        const uint32_t cmd = command({0x4711});
        const std::vector<uint8_t> before = players_bytes();
        GuestCallResult r = run(0x00017E00, cmd, Result::Eax);
        if (count == 10) {
            // A full table gives one call with the text's address, and neither the count nor the
            // ten entries change.
            ASSERT_EQ(full.calls.size(), 1u);
            EXPECT_EQ(full.calls[0].arg(0), 0x00170300u);
            EXPECT_EQ(players_bytes(), before);
            continue;
        }
        EXPECT_TRUE(full.calls.empty());
        EXPECT_EQ(r.eax, count + 1);
        EXPECT_EQ(rd32(o_ + kRenderCount), count + 1);
        EXPECT_EQ(rd32(e + kRenderKey), 0x4711u);
        // The key comes from the command, while the index starts at -1 and not at a usable 0.
        EXPECT_EQ(static_cast<int32_t>(rd32(e + kRenderIndex)), -1);
        EXPECT_EQ(rdf(e + 88), 1.0f);
        EXPECT_EQ(rdf(e + 92), 1.0f);
        EXPECT_EQ(rdf(e + 96), 1.0f);
        EXPECT_EQ(rd32(e + 100), 0xEEEEEEEEu);  // the colour's fourth word: left by the clear
        EXPECT_EQ(rdf(e + 136), 10.0f);
        for (uint32_t track : {0x08u, 0x38u, 0x68u}) {
            // The three tracks come out empty; without the clear they would still hold 0xEE bytes,
            // which read as an address.
            EXPECT_EQ(rd32(e + track + kTo), 0u);
            EXPECT_EQ(rd16(e + track + kKind), 0u);
        }
    }
}

// ------------------------------------------------------------ values outside

TEST_F(CutsceneTrackCommands, HudAndFeedbackValuesFromTheArgument) {
    FakeFn first(0x000CC3A0, 0), second(0x000CC3F0, 0), feedback(0x0001F6C0, 0);
    first.args(1);
    second.args(1);
    feedback.args(4);
    wr32(o_ + kCurrentEvent, 0x00000040);  // not the command: these read their argument
    // The two blocks are built by hand and not through command(), because that would make them the
    // current event again.
    const uint32_t on = heap(32), off = heap(32);
    wr32(on + 4, 2), wrf(on + 8, 0.75f), wr32(on + 12, 300);
    wr32(off + 4, 0), wrf(off + 8, 0.25f), wr32(off + 12, 9);
    // The word at +4 picks the routine: anything but zero the first, zero the second. Both get the
    // float at +8 unchanged.
    run(0x00018020, on);
    run(0x00018020, off);
    ASSERT_EQ(first.calls.size(), 1u);
    ASSERT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(first.calls[0].arg(0), vavodo_bits(0.75f));
    EXPECT_EQ(second.calls[0].arg(0), vavodo_bits(0.25f));
    run(0x00018050, on);
    run(0x00018050, off);
    ASSERT_EQ(feedback.calls.size(), 2u);
    // The switch word 2 arrives as 1, so the routine gets a plain yes or no. The word at +12 and
    // the float at +8 follow in swapped order.
    EXPECT_EQ(feedback.calls[0].args, (std::vector<uint32_t>{0, 1, 300, vavodo_bits(0.75f)}));
    EXPECT_EQ(feedback.calls[1].args, (std::vector<uint32_t>{0, 0, 9, vavodo_bits(0.25f)}));
}

// ------------------------------------------------------------ screen tracks

TEST_F(CutsceneTrackCommands, ScreenTracksFlagsAndTheThirdMode) {
    struct Case {
        uint32_t address, track, flag;
        bool mode2;
    } cases[] = {{0x00017FB0, kFadeTrack, 0, false},
                 {0x00017FAB, kFadeTrack, 0, false},
                 {0x00017FD0, kSecondTrack, 0x10, false},
                 {0x00017FF0, kThirdTrack, 0x20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        vavodo_fill(o_, 0, 0x200);
        // The bits 0x101 belong to none of the commands and have to survive, which shows that a
        // flag is added and the word not overwritten.
        wr32(o_ + kFlags, 0x101);
        wr32(o_ + kThirdMode, 3);
        wr32(o_ + kCurrentEvent, 0x00000040);
        const uint32_t cmd = heap(32);
        // Two keys are stated, so one remains once the first is taken; the keys begin right
        // behind, at cmd + 12.
        wr16(cmd + 8, 2);  // P: -, count, keys
        run(c.address, cmd);
        EXPECT_EQ(rd32(o_ + c.track + kTo), cmd + 12);
        EXPECT_EQ(rd16(o_ + c.track + kRemaining), 1u);
        EXPECT_EQ(rd32(o_ + kFlags), 0x101u | c.flag);
        // Only the command for the third track writes this mode; the others leave the 3 planted
        // above.
        EXPECT_EQ(rd32(o_ + kThirdMode), c.mode2 ? 2u : 3u);
        for (uint32_t t : {kFadeTrack, kSecondTrack, kThirdTrack})
            if (t != c.track) {
                EXPECT_EQ(rd32(o_ + t + kTo), 0u);
            }
    }
}

// -------------------------------------------------------------------- scans

class CutsceneScans : public CutsceneTrackCommands {
protected:
    void SetUp() override {
        CutsceneTrackCommands::SetUp();
        ImagePlanter().cstr(0x001702F4, "cue<%s>");
        ready_ = std::make_unique<FakeFn>(0x000E9100, 0);
        ready_->body([this](const FakeCall&) {
            order_.push_back("ready");
            // The upper half of eax is filled with junk because the answer lies in the low byte
            // alone. A caller that tested the whole register would take 0xABCD0000 for ready.
            ready_->returns_eax(0xABCD0000u | (answers_.empty() ? 1u : answers_.front()));
            if (!answers_.empty()) answers_.erase(answers_.begin());
        });
        sound_ = std::make_unique<FakeFn>(0x000C3B60, 0);
        sound_->args(1).body([this](const FakeCall& c) {
            order_.push_back("sound");
            std::string t;
            for (uint32_t a = c.arg(0); rd8(a) && t.size() < 300; a++) t += static_cast<char>(rd8(a));
            cues_.push_back(t);
        });
        empty_ = std::make_unique<FakeFn>(0x000E47D0, 0);
        empty_->body([this](const FakeCall&) { order_.push_back("empty"); });
        control_ = std::make_unique<FakeFn>(0x000C4090, 0);
        control_->body([this](const FakeCall&) { order_.push_back("control"); });
    }
    // A resource record whose first command lies at offset 32 (relocated:
    // the address) with the list right behind.
    uint32_t script(EventList*& list) {
        const uint32_t r = heap(512);
        wr32(r + kAssetFirstEvent, r + 32);
        // The fixture owns a single list. A second call of script() destroys the first one, so a
        // test has to go on with the pointer it got last.
        list_ = std::make_unique<EventList>(r + 32);
        list = list_.get();
        return r;
    }
    std::unique_ptr<FakeFn> ready_, sound_, empty_, control_;
    std::unique_ptr<EventList> list_;
    std::vector<std::string> order_, cues_;
    std::vector<uint32_t> answers_;
};

TEST_F(CutsceneScans, RelocationAddsTheRecordOncePerReadyCall) {
    const uint32_t r = heap(32);
    wr32(r + 12, 0x40);
    GuestCallResult a = GuestCall(0x00017560).args({r}).pops(0).result(Result::Al).run();
    // The low byte is the answer passed on to the caller: 1 when the resource was ready and the
    // offset was turned into an address.
    EXPECT_EQ(a.eax & 0xFF, 1u);
    EXPECT_EQ(rd32(r + 12), r + 0x40);
    GuestCall(0x00017560).args({r}).pops(0).result(Result::Al).run();
    // The routine keeps no note of having relocated. A second ready call adds the record again, r
    // + 0x40 becoming 2 * r + 0x40, so it must run once per load.
    EXPECT_EQ(rd32(r + 12), 2 * r + 0x40);
    answers_ = {0};
    GuestCallResult b = GuestCall(0x00017560).args({r}).pops(0).result(Result::Al).run();
    EXPECT_EQ(b.eax & 0xFF, 0u);
    // When the answer is not ready, the word stays as it was and can still be relocated later.
    EXPECT_EQ(rd32(r + 12), 2 * r + 0x40);
    ASSERT_EQ(ready_->calls.size(), 3u);
    EXPECT_EQ(ready_->calls[0].ecx, r);
}

TEST_F(CutsceneScans, FirstCommandEndsBothScansAtOnce) {
    FakeFn format(0x0010128D, 0);
    format.args(4);
    EventList* list = nullptr;
    const uint32_t r = script(list);
    list->end_record();
    // The cue behind the end record is bait: a scan that runs past the end would format it or hand
    // it to the sound routine.
    list->text(kTypeNamedCue, "never");
    for (uint32_t address : {0x000176D0u, 0x00017730u}) {
        GuestCall(address).args({r}).pops(0).result(Result::None).run();
    }
    EXPECT_TRUE(format.calls.empty());
    EXPECT_TRUE(cues_.empty());
    // One readiness question per scan, and nothing after it.
    EXPECT_EQ(order_, (std::vector<std::string>{"ready", "ready"}));
}

// A script with a plain command, a wait, two cues and the end.
uint32_t two_cues(EventList* list) {
    list->record(0x2A, 12);
    list->wait(0x103, 1.0f);
    // The address of this first cue is returned so that a test can find its text at +4. The plain
    // command and the wait before it have to be stepped over by their sizes.
    const uint32_t cue = list->text(kTypeNamedCue, "door");
    list->text(kTypeNamedCue, "second");
    list->end_record();
    return cue;
}

TEST_F(CutsceneScans, WalkFormatsTheFirstCueBoundedIntoItsFrame) {
    FakeFn format(0x0010128D, 0);
    format.args(4);
    EventList* list = nullptr;
    const uint32_t r = script(list);
    const uint32_t cue = two_cues(list);
    GuestCall(0x000176D0).args({r}).pops(0).result(Result::None).run();
    ASSERT_EQ(format.calls.size(), 1u);
    // The size 128 goes to the formatter with the text, so a long name cannot write past the
    // buffer in the frame.
    EXPECT_EQ(format.calls[0].arg(1), 128u);
    EXPECT_EQ(format.calls[0].arg(2), 0x001702F4u);
    EXPECT_EQ(format.calls[0].arg(3), cue + 4);
    // The buffer is the frame's: 128 bytes above the saved esi.
    EXPECT_EQ(format.calls[0].arg(0), format.calls[0].esp + 4 + 16 + 4);
    // This scan only formats the cue; handing it to the sound routine is left to the other one.
    EXPECT_TRUE(cues_.empty());
}

TEST_F(CutsceneScans, SoundScanHandsTheCueOnAndWaitsForReadiness) {
    EventList* list = nullptr;
    const uint32_t r = script(list);
    two_cues(list);
    // The first 1 lets the scan start. After the cue the two zeros each cost one round of "empty"
    // and "control", and the last 1 ends the waiting.
    answers_ = {1, 0, 0, 1};
    GuestCall(0x00017730).args({r}).pops(0).result(Result::None).run();
    // The script holds two cues, but the scan is over after the first.
    EXPECT_EQ(cues_, (std::vector<std::string>{"cue<door>"}));
    EXPECT_EQ(order_, (std::vector<std::string>{"ready", "sound", "ready", "empty", "control", "ready", "empty",
                                                "control", "ready"}));
    for (const FakeCall& c : ready_->calls) EXPECT_EQ(c.ecx, r);
    // Ready at the first try: one readiness try after the cue.
    order_.clear();
    GuestCall(0x00017730).args({r}).pops(0).result(Result::None).run();
    // The answers are used up by now, so each question gets 1 and no waiting round appears between
    // them.
    EXPECT_EQ(order_, (std::vector<std::string>{"ready", "sound", "ready"}));
}

TEST_F(CutsceneScans, LongNameIsCutAndAnEmptyCommandEndsTheWalk) {
    EventList* list = nullptr;
    uint32_t r = script(list);
    // No end record follows, so the test also relies on the scan stopping at its first cue.
    list->text(kTypeNamedCue, std::string(300, 'n'));
    GuestCall(0x00017730).args({r}).pops(0).result(Result::None).run();
    ASSERT_EQ(cues_.size(), 1u);
    // "cue<" takes 4 characters, so 123 of the name fit before the terminator in byte 128.
    EXPECT_EQ(cues_[0], "cue<" + std::string(123, 'n'));

    cues_.clear();
    order_.clear();
    // A new record and list replace the first, whose pointer is no longer valid.
    r = script(list);
    // A command of length 0 would hold the walk on it for ever.
    wr16(list->record(0x2A, 4) + kEventSize, 0);
    list->text(kTypeNamedCue, "after");
    GuestCall(0x00017730).args({r}).pops(0).result(Result::None).run();
    GuestCall(0x000176D0).args({r}).pops(0).result(Result::None).run();
    // Both scans give up at the empty command: the cue behind it is not reached, and each has
    // asked for readiness once.
    EXPECT_TRUE(cues_.empty());
    EXPECT_EQ(order_, (std::vector<std::string>{"ready", "ready"}));
}

// ------------------------------------------------------------------ entries

class CutsceneTrackCommandEntries : public CutsceneScans {
protected:
    // The handler from its start, called with the player's current event.
    void run_from_start(vavodo_fn handler) {
        // The handlers take the player in ecx and the command on the stack, so the register is set
        // before the entry helper pushes the argument.
        g_ecx = o_;
        enter_from_start(handler, {rd32(o_ + kCurrentEvent)});
    }
};

TEST_F(CutsceneTrackCommandEntries, KindOnePositionAtItsLastStore) {
    const uint32_t cmd = command({7, 1, 1});
    // The command runs twice, once whole and once from the entry, and changes the flags each time,
    // so the starting state has to be planted again in between.
    auto plant = [&] {
        vavodo_fill(o_, 0, kCastTable + 3 * kCastSize);
        set_cast(0, 5, 0x1FF);
        set_cast(1, 7, 0xFFFFFFFF);
        wr32(o_ + kCurrentEvent, cmd);
    };
    plant();
    // Each register gets a value of its own, so the probe can tell which stack word holds which
    // saved register.
    g_ebx = 0x0B0B0B0B, g_ebp = 0x0E0E0E0E, g_esi = 0x05151515, g_edi = 0x0D1D1D1D;
    expect_entry_matches(
        0x00017A9D, 20, [this] { run_from_start(sub_00017A40); }, sub_00017A9D, {{cast(0), 16}, {cast(1), 16}},
        [&](const EntryProbe& probe, const EntryOutcome&) {
            EXPECT_EQ(probe.snapshot().gprs.esi, cast(1));
            // The stop lies between clearing and storing: 0xFFFFFFFF without bits 3-8 is
            // 0xFFFFFE07, and the new modes are not in yet.
            EXPECT_EQ(probe.snapshot().gprs.ecx, 0xFFFFFE07u);  // bits 3-8 clear
            EXPECT_EQ(probe.stack(0), 0x05151515u);             // saved esi, ebp, ebx
            EXPECT_EQ(probe.stack(1), 0x0E0E0E0Eu);
            EXPECT_EQ(probe.stack(2), 0x0B0B0B0Bu);
            EXPECT_EQ(probe.stack(3), kEntryCaller);
            // Three saved registers, the return address and the command make five words, the 20
            // bytes given to the helper above.
            EXPECT_EQ(probe.esp() + 4 + 16, kEntryStackTop);
            plant();
            // What the command did before the label.
            wr32(cast(1), 0xFFFFFFFF & ~0x1F8u);
        });
    // 0xFFFFFFFF loses bits 1 and 3-8 and becomes 0xFFFFFE05. Adding the modes 0x58 and bit 1, set
    // by the command's word 1, gives 0xFFFFFE5F.
    EXPECT_EQ(rd32(cast(1)), 0xFFFFFE5Fu);
}

TEST_F(CutsceneTrackCommandEntries, AnimationSearchFromAnEntry) {
    FakeFn animation(0x0001C7E0, 16);
    const uint32_t cmd = command({7, 21, 22, 23, 24});
    auto plant = [&] {
        vavodo_fill(o_, 0, kCastTable + 4 * kCastSize);
        set_cast(0, 5, 1);
        set_cast(1, 6, 1);
        // Entries 2 and 3 share the id: the search from the start has to stop at 2, and the later
        // run beginning at 3 has to find the other.
        set_cast(2, 7, 1);
        set_cast(3, 7, 1);
        wr32(o_ + kCurrentEvent, cmd);
    };
    plant();
    g_esi = 0x05151515;
    expect_entry_matches(
        0x00017B27, 12, [this] { run_from_start(sub_00017B10); }, sub_00017B27, {{o_, kCastTable + 4 * kCastSize}},
        [&](const EntryProbe& probe, const EntryOutcome&) {
            // At the loop's head eax points to the wanted id, ecx holds the cast count, edx the
            // entry being looked at and esi its index. An entry from outside has to supply all
            // four.
            EXPECT_EQ(probe.snapshot().gprs.eax, rd32(o_ + kCurrentEvent) + 4);
            EXPECT_EQ(probe.snapshot().gprs.ecx, 4u);
            EXPECT_EQ(probe.snapshot().gprs.edx, cast(0));
            EXPECT_EQ(probe.snapshot().gprs.esi, 0u);
            EXPECT_EQ(probe.stack(0), 0x05151515u);
            EXPECT_EQ(probe.stack(1), kEntryCaller);
            plant();
        });
    // One call comes from the whole run and one from the run that starts at the entry; both must
    // reach the same animation record.
    ASSERT_EQ(animation.calls.size(), 2u);
    EXPECT_EQ(animation.calls[0].ecx, animation.calls[1].ecx);
    EXPECT_EQ(animation.calls[1].ecx, cast(2) + kAnimation);
    // Entered at entry 3 with index 3, the search finds that one.
    g_esp = kEntryStackTop - 8;
    // The stack is laid out by hand as the routine would leave it: the saved esi on top and the
    // return address below.
    wr32(g_esp, 0x05151515);
    wr32(g_esp + 4, kEntryCaller);
    g_eax = rd32(o_ + kCurrentEvent) + 4, g_ecx = 4, g_edx = cast(3), g_esi = 3;
    sub_00017B27();
    ASSERT_EQ(animation.calls.size(), 3u);
    EXPECT_EQ(animation.calls[2].ecx, cast(3) + kAnimation);
    // The start was 8 below the top. Popping esi, the return address and the 4-byte argument moves
    // the pointer up by 12, to 4 above it.
    EXPECT_EQ(g_esp, kEntryStackTop + 4);
}

TEST_F(CutsceneTrackCommandEntries, EffectSearchAndItsEnd) {
    const uint32_t cmd = command({12, 2, 1, 0, 0});
    wrf(cmd + 20, 1.5f);
    auto plant = [&] {
        vavodo_fill(o_, 0, 0x3100 - kObjectInRecord);
        wr32(o_ + kEffectCount, 3);
        // The ids are 10, 11 and 12 and the command asks for 12, so the loop passes two entries
        // before it hits the last one.
        for (uint32_t i = 0; i < 3; i++) wr32(o_ + kEffectTable + kEffectSize * i, 10 + i);
        wr32(o_ + kCurrentEvent, cmd);
    };
    const uint32_t range = 0x3100 - kObjectInRecord;
    plant();
    g_ebx = 0x0B0B0B0B, g_ebp = 0x0E0E0E0E, g_esi = 0x05151515, g_edi = 0x0D1D1D1D;
    EntryOutcome f1, f3;
    expect_entry_matches(
        0x00017CDD, 24, [this] { run_from_start(sub_00017CC0); }, sub_00017CDD, {{o_, range}},
        [&](const EntryProbe& probe, const EntryOutcome& whole) {
            // The outcome of the whole run is kept for the comparison with the run from the
            // routine's end further down.
            f1 = whole;
            EXPECT_EQ(probe.snapshot().gprs.eax, cmd + 4);
            EXPECT_EQ(probe.snapshot().gprs.ecx, 3u);
            EXPECT_EQ(probe.snapshot().gprs.edx, o_ + kEffectTable);
            EXPECT_EQ(probe.snapshot().gprs.esi, 0u);
            // edi already points to the count at cmd + 12, so the loader can be called as soon as
            // the search has a match.
            EXPECT_EQ(probe.snapshot().gprs.edi, cmd + 12);
            EXPECT_EQ(probe.stack(0), 0x0D1D1D1Du);
            EXPECT_EQ(probe.stack(3), 0x0B0B0B0Bu);
            EXPECT_EQ(probe.stack(4), kEntryCaller);
            plant();
        });
    EXPECT_EQ(rdf(o_ + kEffectTable + 2 * kEffectSize + 0x0C + kTotal), 1.5f);
    {
        EntryProbe probe(0x00017D01, 16);
        plant();
        run_from_start(sub_00017CC0);
        // Without a hit there is no stop to read from, so the test ends here and the stack checks
        // below are not made.
        ASSERT_TRUE(probe.hit());
        // edi has been popped before this label, so the saved esi is now on top; at the loop's
        // head edi was still above it.
        EXPECT_EQ(probe.stack(0), 0x05151515u);
        EXPECT_EQ(probe.stack(1), 0x0E0E0E0Eu);
        EXPECT_EQ(probe.stack(2), 0x0B0B0B0Bu);
        EXPECT_EQ(probe.stack(3), kEntryCaller);
        // The whole run has loaded the track by now. Planting again empties it, and the registers
        // and stack of the stop are put back after that, just before the entry is called.
        plant();
        probe.restore();
        sub_00017D01();
        f3 = entry_outcome({{o_, range}});
    }
    // From the end nothing more is loaded; registers and stack as the whole run.
    EXPECT_EQ(f3.gprs.esp, f1.gprs.esp);
    EXPECT_EQ(f3.gprs.esi, f1.gprs.esi);
    EXPECT_EQ(f3.gprs.ebx, f1.gprs.ebx);
    EXPECT_EQ(f3.gprs.edi, f1.gprs.edi);
    EXPECT_EQ(f3.ebp, f1.ebp);
}

TEST_F(CutsceneTrackCommandEntries, ScriptWalkAfterTheReadinessTest) {
    FakeFn format(0x0010128D, 0);
    format.args(4);
    EventList* list = nullptr;
    const uint32_t r = script(list);
    list->record(0x2A, 8);
    // There is no end record here; the walk finishes at this cue, as the formatting scan handles
    // one cue only.
    list->text(kTypeNamedCue, "x");
    g_esi = 0x05151515;
    const EntryOutcome f2 = expect_entry_matches(
        0x000176E7, 140, [r] { enter_from_start(sub_000176D0, {r}); }, sub_000176E7, {},
        [&](const EntryProbe& probe, const EntryOutcome&) {
            EXPECT_EQ(probe.snapshot().gprs.esi, r);
            // The frame is 35 words, 140 bytes: the saved esi, the 128-byte buffer as 32 words,
            // then the return address at 33 and the argument at 34.
            EXPECT_EQ(probe.stack(0), 0x05151515u);
            EXPECT_EQ(probe.stack(33), kEntryCaller);
            EXPECT_EQ(probe.stack(34), r);
        });
    ASSERT_EQ(format.calls.size(), 2u);
    // The arguments include the buffer's address, so equal lists also mean that both runs stood at
    // the same stack depth.
    EXPECT_EQ(format.calls[0].args, format.calls[1].args);
    // The routine pops its return address but not its argument, which stays for the caller, so the
    // pointer ends 4 below the top.
    EXPECT_EQ(f2.gprs.esp, kEntryStackTop - 4);
}

TEST_F(CutsceneTrackCommandEntries, EntriesNothingCallsAreTraps) {
    expect_unreached({0x00017F9B});
}

}  // namespace
