// Banks whose own offsets lead out of guest memory, as the sound files'
// fuzzing found them: the bank written by `SoundBuilder`, its data reaching
// to the top of guest memory, then one offset damaged so that a track
// table, an event or a weighted table lies at the top of guest memory or
// past it. The sound set-up refuses such a sound, a
// track's event walk ends at the first event outside, and a weighted pick
// stops where its table leaves memory, an entry's name is read only as far
// as memory goes; each logs once.
#include <gtest/gtest.h>

#include <string>

#include "damaged_bank_bench.h"
#include "runtime/address_space.h"

using namespace vavodo_test;
namespace ps = audio_runtime::playing;
namespace tp = audio_runtime::track_player;

namespace VAVODO_TEST_FILE {
using namespace audio_runtime;

const uint32_t kLow = 0x00360000;  // a bank well inside memory

class DamagedBanks : public DamagedBankBench {
protected:
    void SetUp() override {
        DamagedBankBench::SetUp();
        top = static_cast<uint32_t>(xbox_GetMemorySize());
        ASSERT_TRUE(xbox_IsMappedWord(top - 4)) << "the last word of guest memory";
        ASSERT_FALSE(xbox_IsMappedWord(top)) << "the first word past it";
    }
    // The bank's data at `data`, its size up to the top of guest memory.
    void place(const SoundBuilder& b, uint32_t data) { DamagedBankBench::place(b, data, top - data); }
    uint32_t top = 0;
};

// The track table's last word at the last word of memory is taken; one word
// further the sound is refused before its track players are made.
TEST_F(DamagedBanks, SetUpRefusesATrackTablePastGuestMemory) {
    const SoundBuilder b = two_events();
    place(b, kLow);
    const uint32_t record = kLow + b.record_offset(0);
    struct Case {
        uint32_t table_at;
        uint32_t result;
    } cases[] = {{top - 4, 0}, {top, 0x80004005}, {0xFFFFFFFC, 0x80004005}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table_at);
        wr32(record + sound_record::kTrackTable, c.table_at - kLow);
        testing::internal::CaptureStderr();
        EXPECT_EQ(set_up(0), c.result);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.result == 0) {
            EXPECT_EQ(rd32(kSound + ps::kRecord), record);
            EXPECT_EQ(rd32(kTracks + tp::kEventRecord), c.table_at);
        } else {
            EXPECT_EQ(rd32(kSound + ps::kRecord), 0u) << "no record taken";
            if (c.table_at == top) {  // once a process
                EXPECT_NE(log.find("[AUDIO] play entry 0: sound 0 or its track table outside its bank"),
                          std::string::npos)
                    << log;
            }
        }
    }
    EXPECT_EQ(f->alloc.count(), 1u) << "track players only for the sound taken";
}

// Events walked from a bank at the top of memory: the first event ends at
// the last byte, the second would begin past it. The look-ahead activates
// the first and then ends the track's events; the preparation looks at the
// first only.
TEST_F(DamagedBanks, EventWalksEndAtTheFirstEventPastGuestMemory) {
    SoundBuilder b = two_events();
    const uint32_t data = top - 0x1000;
    place(b, data);
    const uint32_t record = data + b.record_offset(0), table = data + rd32(record + sound_record::kTrackTable);
    wr32(table, 2u | ((0x1000 - kEventBytes) << 8));
    wr8(top - kEventBytes, 4);
    wr8(top - kEventBytes + 4, kEventBytes - 8);  // the next event at the top
    ASSERT_EQ(set_up(0), 0u);
    wr16(kSound + ps::kState, sound_state::kPlaying);
    f->take.returns_eax(kTracks + 0x200);
    testing::internal::CaptureStderr();
    GuestCall(0x001396EE).ecx(kSound).args({170000}).pops(4).result(Result::Eax).run();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f->activate.count(), 1u);
    EXPECT_EQ(rd32(kTracks + 0x200 + scheduled::kEvent), top - kEventBytes);
    EXPECT_EQ(rd8(kTracks + 25), 2u) << "no more events";
    EXPECT_EQ(f->take.count(), 1u) << "no pool event taken for the one outside";
    EXPECT_NE(log.find("outside its bank, no more events"), std::string::npos) << log;

    // The preparation: the first event is no play event, the second is outside.
    wr16(kTracks + tp::kNextEvent, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(GuestCall(0x00139ACF).ecx(kSound).pops(0).result(Result::Eax).run().eax, 0u);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f->prepare.count(), 0u);
    EXPECT_NE(log.find("[AUDIO] track"), std::string::npos) << log;
}

// A weighted table's count word at the top of memory, or its only entry
// ending at the last byte.
TEST_F(DamagedBanks, WeightedPickStopsWhereItsTableLeavesGuestMemory) {
    wr32(kBank + def_bank::kData, kLow);
    wr32(kBank + def_bank::kParameter, top - kLow);
    struct Case {
        uint32_t table_at, count;
        bool covered;
        uint32_t ecx;
        const char* log;
    } cases[] = {
        {top - 12, 1, true, 0, nullptr},  // the entry's last byte is memory's last
        {top - 4, 5, false, 5, "runs out of its bank"},
        {top, 0, false, 0, "outside its bank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table_at);
        if (c.table_at < top) wr32(c.table_at, c.count);
        if (c.covered) {
            wr16(c.table_at + 4 + 4, 0);
            wr16(c.table_at + 4 + 6, 0xFFFF);
        }
        testing::internal::CaptureStderr();
        const GuestCallResult out =
            GuestCall(0x00135FD4).ecx(kBank).args({c.table_at - kLow}).pops(4).result(Result::Regs).run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.eax, c.covered ? c.table_at + 4 : 0u);
        EXPECT_EQ(out.ecx, c.ecx);
        if (c.log != nullptr) { EXPECT_NE(log.find(c.log), std::string::npos) << log; }
    }
}

// An entry's name placed past memory matches nothing; one that runs to the
// last byte without its terminator is read up to there.
TEST_F(DamagedBanks, NameLookupReadsEntryNamesOnlyInsideGuestMemory) {
    SoundBuilder b;
    b.buckets(1);
    b.entry("bell", b.sound({}));
    place(b, kLow);
    f->alloc.body([this](const FakeCall& c) { g_eax = heap(c.arg(1)); });
    ASSERT_EQ(GuestCall(0x00136370).ecx(kBank).pops(0).result(Result::Eax).run().eax, 0u);
    const uint32_t name = heap(8), out = heap(4), entry_name = kLow + bank_data::kPlayTable + 4;
    for (uint32_t i = 0; i < 5; i++) wr8(name + i, static_cast<uint8_t>("bell"[i]));
    auto lookup = [&] { return GuestCall(0x00136440).args({kBank, name, out}).pops(12).result(Result::Eax).run().eax; };
    ASSERT_EQ(lookup(), 0u) << "the built name";

    wr32(entry_name, top - kLow);
    testing::internal::CaptureStderr();
    EXPECT_EQ(lookup(), 0x80004005u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd32(out), 0xFFFFFFFFu);
    EXPECT_NE(log.find("name of play entry 0 outside its bank"), std::string::npos) << log;

    for (uint32_t i = 0; i < 3; i++) wr8(top - 3 + i, static_cast<uint8_t>("bel"[i]));
    wr32(entry_name, top - 3 - kLow);
    EXPECT_EQ(lookup(), 0u) << "\"bel\" up to the last byte begins \"bell\"";
    EXPECT_EQ(rd32(out), 0u);
}

}  // namespace
