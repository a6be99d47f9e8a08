// Stopping a bank's parts and everything.
#include <gtest/gtest.h>

#include "engine_bench.h"
#include "guest/sound/sound_bank.h"
#include "runtime/guest_memory.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// Checks how a bank stops its four parts, moves track B into track A and creates its stream, with
// the engine calls underneath replaced by fakes that record their arguments. The fixture builds
// the bank through guest code, and each test then writes the fields that decide which path is
// taken. The stop tests carry state from one call to the next: a stop sets the stopped byte and
// clears the instance and index, so the following step must write again what it needs. The last
// test only checks that an inner entry is unreached.
constexpr uint32_t kBank = 0x6B3234;  // the second bank

class SoundBankStops : public EngineBench {
protected:
    // The base set-up comes first, then guest code initialises the bank. That leaves the parts
    // marked as stopped, which the first step of EachPartFromItsOwnFields relies on.
    void SetUp() override {
        EngineBench::SetUp();
        GuestCall(0x000E9C20).ecx(kBank).pops(0).result(Result::Eax).run();
        // This value comes back as the first argument of the stop calls.
        wr32(kEngine + engine::kSoundBank, 0x02AB0000);
        stop_ = std::make_unique<FakeFn>(0x00134C45, 16);
        stop_->args(4);
        post_ = std::make_unique<FakeFn>(0x000C7100, 8);
    }
    // As members of the derived fixture, the fakes are destroyed before the EngineBench base.
    std::unique_ptr<FakeFn> stop_, post_;
    // An entry address, then the bank offsets of the stopped byte, the instance and the index that
    // this entry works on.
    struct Part {
        uint32_t address, stopped, instance, index;
    };
};

TEST_F(SoundBankStops, EachPartFromItsOwnFields) {
    const Part parts[4] = {{0x000EBC60, 0x10C, 0x3E0, 0x104}, {0x000EBCC0, 0x10D, 0x3E4, 0x108},
                           {0x000EBD20, 0x144, 0x3E8, 0x13C}, {0x000EBD80, 0x145, 0x3EC, 0x140}};
    for (const Part& p : parts) {
        // Already stopped: nothing.
        wr32(kBank + p.instance, 0x99);
        GuestCall(p.address).ecx(kBank).pops(0).result(Result::None).run();
        EXPECT_EQ(stop_->calls.size(), 0u);
        EXPECT_EQ(rd32(kBank + p.instance), 0x99u);
        // An instance: that instance stopped.
        wr8(kBank + p.stopped, 0);
        GuestCall(p.address).ecx(kBank).pops(0).result(Result::None).run();
        ASSERT_EQ(stop_->calls.size(), 1u) << std::hex << p.address;
        // With an instance the index argument is all ones; without one, below, the index is passed
        // and the instance argument is 0.
        EXPECT_EQ(stop_->calls[0].args, (std::vector<uint32_t>{0x02AB0000, 0xFFFFFFFF, 2, 0x99}));
        EXPECT_EQ(rd8(kBank + p.stopped), 1u);
        EXPECT_EQ(rd32(kBank + p.instance), 0u);
        EXPECT_EQ(rd32(kBank + p.index), 0xFFFFFFFFu);
        // No instance, index 7: every sound of index 7.
        wr8(kBank + p.stopped, 0);
        // The previous stop cleared the instance, so the index now decides.
        wr32(kBank + p.index, 7);
        GuestCall(p.address).ecx(kBank).pops(0).result(Result::None).run();
        EXPECT_EQ(stop_->calls[1].args, (std::vector<uint32_t>{0x02AB0000, 7, 2, 0}));
        // Neither: only the fields.
        wr8(kBank + p.stopped, 0);
        // The stop of index 7 put the index back to all ones and the instance was 0 already, so no
        // call is made, yet the part is still marked as stopped.
        GuestCall(p.address).ecx(kBank).pops(0).result(Result::None).run();
        EXPECT_EQ(stop_->calls.size(), 2u);
        EXPECT_EQ(rd8(kBank + p.stopped), 1u);
        // The next part expects a count of zero first and then reads calls 0 and 1.
        stop_->calls.clear();
    }
}

TEST_F(SoundBankStops, EverythingReportsOnce) {
    // All four parts run, but just two have something to stop: the second by instance 0x11 and the
    // third by index 5. The two recorded calls must come in that order.
    for (uint32_t at : {0x10Cu, 0x10Du, 0x144u, 0x145u}) wr8(kBank + at, 0);
    wr32(kBank + 0x3E4, 0x11);
    wr32(kBank + 0x13C, 5);
    wr32(kBank + bank::kState, 2);
    wr32(kBank + 0x0EC, 0x02CC0000);
    wr32(kBank + 0x0F0, 0xBF800000);  // -1.0
    // Fills the 64 name bytes without a terminator. The last of them reading 0 later shows that
    // the clear reaches the end of the field, and the word behind it shows that it goes no
    // further.
    for (uint32_t k = 0; k < 64; k++) wr8(kBank + 4 + k, 'A');
    wr32(kBank + 0x044, 0x1234);  // just past the name text
    EXPECT_EQ(GuestCall(0x000EBDE0).ecx(kBank).pops(0).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(stop_->calls.size(), 2u);
    EXPECT_EQ(stop_->calls[0].arg(3), 0x11u);
    EXPECT_EQ(stop_->calls[1].arg(1), 5u);
    ASSERT_EQ(post_->calls.size(), 1u);
    EXPECT_EQ(post_->calls[0].ecx, 0x43C628u);
    // The two words at 0x0EC and 0x0F0 are passed on unchanged, the second as the bit pattern of a
    // float.
    EXPECT_EQ(post_->calls[0].args, (std::vector<uint32_t>{0x02CC0000, 0xBF800000}));
    EXPECT_EQ(rd32(kBank + bank::kState), 0u);
    EXPECT_EQ(rd32(kBank + 0x0EC), 0u);
    EXPECT_EQ(rd8(kBank + 4 + 63), 0u);
    EXPECT_EQ(rd32(kBank + 0x044), 0x1234u);
    // Again, through the pass-through: nothing more to tell or stop.
    EXPECT_EQ(GuestCall(0x000ECB80).ecx(kBank).pops(0).result(Result::Eax).run().eax, 0u);
    // The counts are totals over both calls. The first call zeroed the state and stopped the
    // parts, so the second adds nothing.
    EXPECT_EQ(post_->calls.size(), 1u);
    EXPECT_EQ(stop_->calls.size(), 2u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

class SoundTrackMove : public SoundBankStops {};

TEST_F(SoundTrackMove, TrackBBecomesTrackA) {
    // Track B's every byte marked, track A's cleared.
    for (uint32_t k = 0; k < kSoundBankBytes; k++) wr8(kBank + k, 0);
    // Pairs of offset and length in bytes.
    const uint32_t b_fields[][2] = {{kTrackB.name, 64}, {kTrackB.kind, 4}, {kTrackB.positional, 3}, {kTrackB.name_index, 16},
                                    {kTrackB.fading, 1}, {kTrackB.duration, 4}, {kTrackB.volume, 4}, {kTrackB.target, 4},
                                    {kTrackB.rate, 4}, {kTrackB.main_stopped, 2}, {kTrackB.pending, 1},
                                    {kTrackB.position, 4}, {kTrackB.remaining, 4}, {kTrackB.loop, 4}, {kTrackB.mark, 4},
                                    {kTrackB.description, 4}, {kTrackB.area, 272}, {kTrackB.switch_queued, 1},
                                    {kTrackB.main_instance, 8}, {kTrackB.serial, 4}, {kTrackB.track_name, 64}};
    // The marks run from 0x40 to 0x5F and repeat after 32 bytes, so byte 31 is 0x5F and byte 32 is
    // 0x40 again. None is zero, so a byte that was not moved differs from the cleared track A.
    for (const auto& f : b_fields)
        for (uint32_t k = 0; k < f[1]; k++) wr8(kBank + f[0] + k, static_cast<uint8_t>(0x40 + k % 32));
    // The move resets much of track B, so track A has to be compared with a copy taken beforehand.
    std::vector<uint8_t> before(kSoundBankBytes);
    for (uint32_t k = 0; k < kSoundBankBytes; k++) before[k] = rd8(kBank + k);
    FakeFn start(0x000EE310, 20);
    EXPECT_EQ(GuestCall(0x000EB8B0).ecx(kBank).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(start.calls.size(), 0u);
    // Destination, source and length in bytes.
    const uint32_t pairs[][3] = {{kTrackA.name, kTrackB.name, 64}, {kTrackA.area, kTrackB.area, 272},
                                 {kTrackA.track_name, kTrackB.track_name, 64}, {kTrackA.main_instance, kTrackB.main_instance, 4},
                                 {kTrackA.second_instance, kTrackB.second_instance, 4}, {kTrackA.first, kTrackB.first, 1},
                                 {kTrackA.positional, kTrackB.positional, 1}, {kTrackA.volume, kTrackB.volume, 4},
                                 {kTrackA.serial, kTrackB.serial, 4}};
    for (const auto& p : pairs)
        for (uint32_t k = 0; k < p[2]; k++)
            EXPECT_EQ(rd8(kBank + p[0] + k), before[p[1] + k]) << std::hex << p[0] << "+" << k;
    // Track B idle, its track name and serial kept.
    EXPECT_EQ(rd32(kBank + kTrackB.main_sound), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kBank + kTrackB.name_index), 0xFFFFFFFFu);
    EXPECT_EQ(rd8(kBank + kTrackB.main_stopped), 1u);
    EXPECT_EQ(rd8(kBank + kTrackB.second_stopped), 1u);
    EXPECT_EQ(rd32(kBank + kTrackB.kind), 5u);
    EXPECT_EQ(rd8(kBank + kTrackB.pending), 1u);
    // Word 67 is the last of the 272-byte area (4 × 67 = 268), so the clear covers it to the end.
    EXPECT_EQ(rd32(kBank + kTrackB.area + 4 * 67), 0u);
    EXPECT_EQ(rd8(kBank + kTrackB.name), 0u);
    // The first mark is still there, unlike in the name above, which was reset.
    EXPECT_EQ(rd8(kBank + kTrackB.track_name), 0x40u);
    EXPECT_EQ(rd8(kBank + kTrackB.serial), 0x40u);
    EXPECT_EQ(rd32(kBank + kTrackB.main_instance), 0u);
}

TEST_F(SoundTrackMove, PendingRequestStartsAfterTheMove) {
    FakeFn start(0x000EE310, 20);
    // The move returns what the start returns; without a request it returned 0.
    start.returns_eax(0x77);
    wr8(kBank + bank::kPendingRequest, 1);
    wr8(kBank + bank::kPendingName, 'Q');
    wr8(kBank + bank::kPendingFirst, 1);
    wr8(kBank + bank::kPendingSecond, 1);
    wr32(kBank + bank::kPendingKind, 2);
    wr32(kBank + bank::kPendingDuration, 300);
    EXPECT_EQ(GuestCall(0x000EB8B0).ecx(kBank).pops(0).result(Result::Eax).run().eax, 0x77u);
    ASSERT_EQ(start.calls.size(), 1u);
    EXPECT_EQ(start.calls[0].ecx, kBank);
    // The start receives the address of the bank's own pending name, not a copy, so the text is
    // there for it only until the field is cleared.
    EXPECT_EQ(start.calls[0].args, (std::vector<uint32_t>{kBank + bank::kPendingName, 1, 1, 2, 300}));
    EXPECT_EQ(rd8(kBank + bank::kPendingRequest), 0u);
    EXPECT_EQ(rd8(kBank + bank::kPendingName), 0u);
    // Kind 5 is also what an idle track B holds after a move.
    EXPECT_EQ(rd32(kBank + bank::kPendingKind), 5u);
    EXPECT_EQ(rd32(kBank + bank::kPendingDuration), 0u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

class SoundBankStream : public SoundBankStops {};

TEST_F(SoundBankStream, CreatedWithItsLevels) {
    FakeFn create(0x0013495E, 12), levels(0x00134C81, 8), print(0x000E3CA0, 0);
    // Writes the new stream through the third argument, so the level call can be checked for
    // receiving that stream.
    create.args(3).returns_eax(0).body([](const FakeCall& c) { wr32(c.arg(2), 0x02DD0000); });
    std::vector<MixPair> bins;
    // The pairs are read while the call runs, since the recorded arguments keep just their
    // address. A later call replaces the list.
    levels.args(2).returns_eax(0).body([&bins](const FakeCall& c) { bins = read_mix_bins(c.arg(1)); });
    print.args(1);
    ImagePlanter().f32(kEffectsMaster, 0.5f).f32(kReverbSend, 0.5f);
    EXPECT_EQ(GuestCall(0x000EB680).ecx(kBank).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(create.calls[0].args, (std::vector<uint32_t>{kContext, 1, kBank + bank::kStream}));
    EXPECT_EQ(levels.calls[0].arg(0), 0x02DD0000u);
    // 2500 × log10 0.5 = -752, of 0.25 = -1505; no clamp or offset.
    EXPECT_EQ(bins, (std::vector<MixPair>{{0, -752}, {1, -752}, {4, -6400}, {5, -6400}, {10, -1505}}));
    EXPECT_EQ(print.calls.size(), 0u);
    // A failed creation prints and goes on; a failed level call answers 0.
    create.returns_eax(0x80000000).body([](const FakeCall&) {});
    // Both calls fail in this round. The recorded print belongs to the creation, and the answer 0
    // to the levels.
    levels.returns_eax(0x80000000);
    ImagePlanter().f32(kEffectsMaster, 0.002f);  // at the floor
    EXPECT_EQ(GuestCall(0x000EB680).ecx(kBank).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
    EXPECT_EQ(print.calls[0].arg(0), 0x17D260u);
    EXPECT_EQ(bins[0], (MixPair{0, -6400}));
    // Index 4 is the pair for bin 10. Its factor is 0.002 × 0.5 = 0.001, below the floor, so it
    // gets -6400 as well.
    EXPECT_EQ(bins[4], (MixPair{10, -6400}));
}

}  // namespace

namespace VAVODO_TEST_FILE {

// Needs no bank, so it derives from the plain guest fixture. GoogleTest runs suites whose names
// end in DeathTest before the others.
class SoundBankStartDeathTest : public GuestCodeTest {};

// The positioned start's second entry, ten bytes in, has no callers.
TEST_F(SoundBankStartDeathTest, InnerEntryIsUnreached) {
    expect_unreached({0x000EBBBA});
}

}  // namespace
