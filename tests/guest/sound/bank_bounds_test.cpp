// Banks whose offsets and counts point past their own data, well inside
// guest memory, where other objects lie: the bank written by `SoundBuilder`
// with the size the loader read, then the size cut or one offset damaged.
// What the bank places is taken up to the last byte of its data and refused
// one byte further (each refusal logged once): the play entry, record and
// track table of a sound set up or started, the events fed to the scheduler
// (whose ramps and fades write back into them), the weighted tables, the
// entry names, the wave-reference names and the follow-up records.
#include <gtest/gtest.h>

#include <string>

#include "damaged_bank_bench.h"

using namespace vavodo_test;
namespace ps = audio_runtime::playing;
namespace tp = audio_runtime::track_player;

namespace VAVODO_TEST_FILE {
using namespace audio_runtime;

const uint32_t kData = 0x00360000;
const uint32_t kFail = 0x80004005;

class BankBounds : public DamagedBankBench {
protected:
    void SetUp() override {
        DamagedBankBench::SetUp();
        // What lies past the bank: another object's bytes.
        for (uint32_t k = 0; k < 0x1000; k += 4) wr32(kData + 0x1000 + k, 0);
    }
    // The bank's data at kData with `size` bytes as the loader read them (0:
    // the whole bank).
    void place(const SoundBuilder& b, uint32_t size = 0) {
        DamagedBankBench::place(b, kData, size != 0 ? size : static_cast<uint32_t>(b.bytes().size()));
    }
    void cut(uint32_t size) { wr32(kBank + def_bank::kParameter, size); }
};

// The set-up's play entry, record and track table, each at the bank's last
// bytes and one byte past them.
TEST_F(BankBounds, SetUpTakesWhatItsBankHoldsAndNoMore) {
    SoundBuilder b;
    b.entry("bell", b.sound({.tracks = {{SoundEvent(0)}}}));
    b.entry("wind", b.sound({.flags = sound_record::kNoTrackTable}));
    place(b);
    const uint32_t table = rd32(kData + b.record_offset(0) + sound_record::kTrackTable);
    struct Case {
        uint32_t entry, size, result;
        const char* log;
    } cases[] = {
        {0, table + 4, 0, nullptr},  // the track table's word is the bank's last
        {0, table + 3, kFail, "play entry 0: sound 0 or its track table outside its bank"},
        {1, b.record_offset(1) + 20, 0, nullptr},  // a record without a table, ending the bank
        {1, b.record_offset(1) + 19, kFail, nullptr},  // the same line, logged once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        cut(c.size);
        const std::string log = logged([&] { EXPECT_EQ(set_up(c.entry), c.result); });
        EXPECT_EQ(rd32(kSound + ps::kRecord), c.result == 0 ? kData + b.record_offset(static_cast<uint16_t>(c.entry)) : 0u);
        if (c.log != nullptr) { EXPECT_NE(log.find(c.log), std::string::npos) << log; }
    }

    // A play entry past the data is never read: entry 5, past the two the
    // bank counts, naming sound 0, whose record and table lie before it.
    const uint32_t far = kData + bank_data::kPlayTable + 16 * 5;
    wr16(far + play_entries::kSoundIndex, 0);
    wr32(far + play_entries::kVariations, play_entries::kNoVariations);
    cut(far + 16 - kData);
    EXPECT_EQ(set_up(5), 0u) << "the entry's last byte is the bank's last";
    cut(far + 15 - kData);
    const std::string log = logged([&] { EXPECT_EQ(set_up(5), kFail); });
    EXPECT_NE(log.find("[AUDIO] play entry 5 outside its bank"), std::string::npos) << log;
    EXPECT_EQ(rd32(kSound + ps::kRecord), 0u);
}

// A play entry whose variation table lies past the bank keeps its sound
// index as it is: nothing of the bank is chosen, nothing written.
TEST_F(BankBounds, AVariationTablePastTheBankChoosesNothing) {
    SoundBuilder b;
    const uint16_t bell = b.sound({.tracks = {{SoundEvent(0)}}});
    b.entry_with_variations("bell", {{bell, 0, 32766}});
    place(b);
    const uint32_t entry = kData + bank_data::kPlayTable, table = rd32(entry + play_entries::kVariations);
    cut(table + 12);
    ASSERT_EQ(set_up(0), 0u) << "the table's one entry ends the bank";
    EXPECT_EQ(rd16(entry + play_entries::kSoundIndex), bell);
    wr16(entry + play_entries::kSoundIndex, play_entries::kChoose);
    cut(table + 11);
    const std::string log = logged([&] { EXPECT_EQ(set_up(0), kFail); });
    EXPECT_EQ(rd16(entry + play_entries::kSoundIndex), play_entries::kChoose);
    EXPECT_NE(log.find("runs out of its bank"), std::string::npos) << log;
    cut(table + 3);
    EXPECT_NE(logged([&] { set_up(0); }).find("outside its bank"), std::string::npos);
}

// Events fed from the bank: the second event's payload ends at the bank's
// last byte, or one byte past it, or it is marked as a pooled copy (a
// finished copy goes back to the copy pool). A refused event is never
// scheduled, so no ramp or fade step writes its delay into it, and the
// track has no more events.
TEST_F(BankBounds, TheFeedSchedulesOnlyEventsItsBankHolds) {
    const SoundBuilder b = two_events();
    const uint32_t second = kData + b.event_offset(0, 0, 1);
    struct Case {
        uint32_t size;
        uint8_t flags;
        uint32_t activated;
    } cases[] = {
        {second - kData + kEventBytes, 0, 2},
        {second - kData + kEventBytes - 1, 0, 1},
        {second - kData + 7, 0, 1},  // not even its head
        {0, 0x01, 1},
        {0, 0x20, 2},  // a stepped ramp is taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        place(b, c.size);
        wr8(second + 5, c.flags);
        ASSERT_EQ(set_up(0), 0u);
        wr16(kSound + ps::kState, sound_state::kPlaying);
        f->activate.calls.clear();
        f->take.body([](const FakeCall&) {
            static uint32_t next = 0;
            next = (next + 1) % 4;
            const uint32_t block = kTracks + 0x200 + 0x40 * next;
            for (uint32_t k = 0; k < kEventBlockBytes; k += 4) wr32(block + k, 0);
            g_eax = block;
        });
        const std::string log = logged([] {
            GuestCall(0x001396EE).ecx(kSound).args({170000}).pops(4).result(Result::Eax).run();
        });
        ASSERT_EQ(f->activate.calls.size(), c.activated);
        EXPECT_EQ(rd32(f->activate.calls.back().arg(0) + scheduled::kEvent),
                  c.activated == 2 ? second : kData + b.event_offset(0, 0, 0));
        EXPECT_EQ(rd8(kTracks + 25), 2u) << "no more events";
        if (c.size == second - kData + kEventBytes - 1) {  // the line is logged once
            EXPECT_NE(log.find("outside its bank, no more events"), std::string::npos) << log;
        }
        // The track preparation looks at the same events.
        wr16(kTracks + tp::kNextEvent, 0);
        wr32(second, 0);  // a play event, where one is taken
        const uint32_t prepared = f->prepare.count();
        GuestCall(0x00139ACF).ecx(kSound).pops(0).result(Result::Eax).run();
        EXPECT_EQ(f->prepare.count() - prepared, c.activated == 2 ? 1u : 0u);
        wr16(kTracks + tp::kNextEvent, 0);
        wr16(kTracks + tp::kFlags, 0);
        wr8(kTracks + 25, 0);
        wr32(kTracks + 40, 0);
        wr32(kTracks + 44, 0);
    }
}

// A weighted pick's table: its count word and entries up to the bank's end.
TEST_F(BankBounds, AWeightedTableEndsWithItsBank) {
    place(two_events());
    const uint32_t table = 0x200;
    wr32(kData + table, 2);
    wr16(kData + table + 4 + 4, 9000);  // entry 0 covers no draw
    wr16(kData + table + 4 + 6, 8999);
    wr16(kData + table + 12 + 4, 0);  // entry 1 covers every draw
    wr16(kData + table + 12 + 6, 0xFFFF);
    auto pick = [&] { return GuestCall(0x00135FD4).ecx(kBank).args({table}).pops(4).result(Result::Regs).run(); };
    cut(table + 20);
    GuestCallResult r = pick();
    EXPECT_EQ(r.eax, kData + table + 12);
    EXPECT_EQ(r.ecx, 1u);
    cut(table + 19);
    const std::string log = logged([&] { r = pick(); });
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.ecx, 2u) << "the count, as when nothing covers the draw";
    EXPECT_NE(log.find("runs out of its bank"), std::string::npos) << log;
}

// An entry's name is read up to the bank's last byte: "bel" there, without
// its terminator, begins "bell" though the bytes past the bank go on.
TEST_F(BankBounds, EntryNamesAreReadOnlyToTheBanksEnd) {
    SoundBuilder b;
    b.buckets(1);
    b.entry("bell", b.sound({}));
    const uint32_t size = static_cast<uint32_t>(b.bytes().size());
    place(b);
    f->alloc.body([this](const FakeCall& c) { g_eax = heap(c.arg(1)); });
    ASSERT_EQ(GuestCall(0x00136370).ecx(kBank).pops(0).result(Result::Eax).run().eax, 0u);
    const uint32_t name = heap(8), out = heap(4), name_word = kData + bank_data::kPlayTable + 4;
    for (uint32_t i = 0; i < 5; i++) wr8(name + i, static_cast<uint8_t>("bell"[i]));
    auto lookup = [&] { return GuestCall(0x00136440).args({kBank, name, out}).pops(12).result(Result::Eax).run().eax; };
    for (uint32_t i = 0; i < 6; i++) wr8(kData + size - 3 + i, static_cast<uint8_t>("belxy"[i]));
    wr32(name_word, size - 3);
    EXPECT_EQ(lookup(), 0u) << "\"bel\" up to the bank's last byte";
    EXPECT_EQ(rd32(out), 0u);
    cut(size + 2);
    EXPECT_EQ(lookup(), kFail) << "\"belxy\" with the bank two bytes longer";
    wr32(name_word, size + 2);
    const std::string log = logged([&] { EXPECT_EQ(lookup(), kFail); });
    EXPECT_NE(log.find("name of play entry 0 outside its bank"), std::string::npos) << log;
}

// The name index leaves out the play entries the bank's data does not hold.
TEST_F(BankBounds, TheNameIndexTakesOnlyThePlayEntriesItsBankHolds) {
    SoundBuilder b;
    b.buckets(1);
    b.entry("bell", b.sound({}));
    place(b);
    wr16(kData + bank_data::kEntryCount, 3);  // two more than the bank has room for
    cut(bank_data::kPlayTable + 32);
    f->alloc.body([this](const FakeCall& c) { g_eax = heap(c.arg(1)); });
    const std::string log = logged([] {
        EXPECT_EQ(GuestCall(0x00136370).ecx(kBank).pops(0).result(Result::Eax).run().eax, 0u);
    });
    EXPECT_NE(log.find("play entries from 2 of 3 outside the bank"), std::string::npos) << log;
}

// A wave reference's 16-byte name ends at the bank's last byte, or one past.
TEST_F(BankBounds, WaveReferenceNamesOutsideTheBankNameNoSource) {
    SoundBuilder b;
    b.wave_reference("ambience");
    b.entry("bell", b.sound({}));
    place(b);
    const uint32_t cache = heap(4), names = rd32(kData + bank_data::kSourceNameTable);
    wr32(cache, 0);
    wr32(kBank + def_bank::kSourceCache, cache);
    FakeFn find(0x00135343, 8);
    find.body([](const FakeCall& c) {
        wr32(c.arg(1), 0x00371000);
        g_eax = 0;
    });
    auto source = [] { return GuestCall(0x001360E5).ecx(kBank).args({0}).pops(4).result(Result::Eax).run().eax; };
    cut(names + 15);
    const std::string log = logged([&] { EXPECT_EQ(source(), 0u); });
    EXPECT_EQ(find.count(), 0u);
    EXPECT_EQ(rd32(cache), 0u);
    EXPECT_NE(log.find("name of wave reference 0 outside its bank"), std::string::npos) << log;
    cut(names + 16);
    EXPECT_EQ(source(), 0x00371000u);
    EXPECT_EQ(find.count(), 1u);
}

// The follow-up record's half is read only inside the bank; past it the
// sound plays on without a follow-up (no state change, no event run).
TEST_F(BankBounds, AFollowUpRecordPastTheBankRunsNoEvent) {
    place(two_events());
    ASSERT_EQ(set_up(0), 0u);
    const uint32_t followups = 0x200;
    wr32(kData + 12, followups);
    FakeFn state(0x00138E8B, 8), run(0x001390F4, 8);
    state.returns_eax(1);
    run.returns_eax(0);
    struct Case {
        uint32_t sound_flags, size, runs;
    } cases[] = {
        {0, followups + 8, 1},
        {0, followups + 7, 0},
        {ps::kSecondHalf, followups + 16, 1},
        {ps::kSecondHalf, followups + 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        cut(c.size);
        wr32(kSound + ps::kFlags, c.sound_flags);
        const uint32_t before = run.count();
        const std::string log = logged([] { GuestCall(0x00139410).ecx(kSound).pops(0).run(); });
        EXPECT_EQ(run.count() - before, c.runs);
        if (c.size == followups + 7) {  // the line is logged once
            EXPECT_NE(log.find("follow-up record outside its bank"), std::string::npos) << log;
        }
    }
    EXPECT_EQ(state.count(), 2u);
}

// A started entry whose play entry or record lies past the bank starts
// nothing: 0x80004005, *out 0, and the start rule never sees it.
TEST_F(BankBounds, AnEntryStartedPastTheBankStartsNothing) {
    SoundBuilder b;
    b.entry("bell", b.sound({}));
    place(b);
    FakeFn rule(0x00135B9A, 20), player(0x00136023, 4);
    player.returns_eax(0);
    rule.returns_eax(0x80004005);
    SlotFake enter{0x0016FFA4, 4}, leave{0x0016FFA0, 4};
    const uint32_t out = heap(4);
    auto start = [&] {
        wr32(out, 0xA5A5A5A5);
        return GuestCall(0x00136540).args({kBank, 0, 0, 0, out}).pops(20).result(Result::Eax).run().eax;
    };
    cut(b.record_offset(0) + 20);
    start();
    EXPECT_EQ(rule.count(), 1u) << "the record ends the bank";
    struct Case {
        uint32_t size;
        const char* log;
    } cases[] = {{b.record_offset(0) + 19, "play entry 0: sound 0 outside its bank"},
                 {bank_data::kPlayTable + 15, "play entry 0 outside its bank"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        cut(c.size);
        const std::string log = logged([&] { EXPECT_EQ(start(), kFail); });
        EXPECT_EQ(rd32(out), 0u);
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
    EXPECT_EQ(rule.count(), 1u);
}

}  // namespace
