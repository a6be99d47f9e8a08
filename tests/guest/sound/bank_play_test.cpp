// Play by name (idle bank, cross-fade, parked request), the switch at the
// next mark or at once, and the two track starts.
#include <gtest/gtest.h>

#include "bank_bench.h"
#include "runtime/guest_memory.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// Checks how a play request turns into track starts. In an idle bank it goes to track A; with A
// playing it starts track B and fades A out; with both busy it is parked in the bank's pending
// fields while long fades are shortened. These tests run play at 0x000EE310 with both start
// routines faked. The switch test fakes play instead, and the last test runs the real starts down
// to the music request, so each level is checked by the calls it makes to the one below.
class SoundBankPlay : public BankBench {
protected:
    void SetUp() override {
        BankBench::SetUp();
        start_a_ = std::make_unique<FakeFn>(0x000EDAA0, 0);
        start_b_ = std::make_unique<FakeFn>(0x000EDBA0, 0);
    }
    // The callee removes its own arguments, four bytes each, so the five of them make the 20 in
    // pops.
    void play(const std::string& name, uint32_t first, uint32_t second, uint32_t kind, uint32_t duration) {
        GuestCall(0x000EE310)
            .ecx(kBank)
            .args({guest_text(name), first, second, kind, duration})
            .pops(20)
            .result(Result::None)
            .run();
    }
    std::unique_ptr<FakeFn> start_a_, start_b_;
};

// The two options arrive as whole words but only the low byte counts: 0x301 is stored as 1 and
// 0x200 as 0. Byte 0x110 and the serial start out non-zero to show that an idle start resets both.
// The name is stored in capitals.
TEST_F(SoundBankPlay, IdleBankStartsTrackA) {
    wr8(kBank + 0x110, 1);
    wr32(kBank + kTrackA.serial, 9);
    play("cave", 0x301, 0x200, 0, 0);
    EXPECT_EQ(rdf(kBank + kTrackA.target), 1.0f);
    EXPECT_EQ(rd32(kBank + kTrackA.duration), 250u);
    EXPECT_EQ(rdf(kBank + kTrackA.rate), 4.0f);
    EXPECT_EQ(rd8(kBank + kTrackA.fading), 1u);
    EXPECT_EQ(rd8(kBank + 0x110), 0u);
    EXPECT_EQ(rd32(kBank + kTrackA.serial), 0u);
    EXPECT_EQ(text(kBank + kTrackA.name), "CAVE");
    EXPECT_EQ(rd8(kBank + kTrackA.first), 1u);
    EXPECT_EQ(rd8(kBank + kTrackA.second), 0u);
    EXPECT_EQ(rd32(kBank + kTrackA.name_index), 11u);
    ASSERT_EQ(start_a_->calls.size(), 1u);
    EXPECT_EQ(start_a_->calls[0].ecx, kBank);
    EXPECT_EQ(start_b_->calls.size(), 0u);
}

// The name match ignores case, "Cave" against "CAVE". Track B's instance 0x77 must be stopped
// before the new start, or it would go on sounding with no track that still knows it.
TEST_F(SoundBankPlay, IdleBankTakesOverTrackBOfTheSameName) {
    put(kBank + kTrackB.name, "CAVE");
    wr32(kBank + kTrackB.main_instance, 0x77);
    wr8(kBank + kTrackB.main_stopped, 0);  // track B's part moves into A and is stopped there
    play("Cave", 0, 0, 0, 0);
    EXPECT_EQ(text(kBank + kTrackB.name), "");
    ASSERT_EQ(streams().stop.calls.size(), 1u);
    EXPECT_EQ(streams().stop.calls[0].args, (std::vector<uint32_t>{0x02AB0000, 0xFFFFFFFF, 2, 0x77}));
    EXPECT_EQ(text(kBank + kTrackA.name), "CAVE");
    EXPECT_EQ(start_a_->calls.size(), 1u);
}

// The duration given is the fade-out of track A: zero or negative means 100, anything from 1 up is
// taken as it is, and track B always fades in over 250. The name already playing gets track A's
// serial plus one, 4 + 1 = 5, and track B's old serial of 9 plays no part. The track name drops
// that serial and anything from "_IN_" or "_LP_" on, while "RIN_" has no underscore before its IN
// and stays whole.
TEST_F(SoundBankPlay, PlayingTrackACrossFadesOnTrackB) {
    struct Case {
        const char* name;
        uint32_t kind, duration;
        const char* b_name;
        const char* b_track;
        uint32_t serial, name_index, suffix_index, a_duration;
    };
    const Case cases[] = {
        {"river", 0, 0, "RIVER", "RIVER", 0, 21, 22, 100},
        {"river", 1, static_cast<uint32_t>(-5), "RIVER", "RIVER", 0, 21, 22, 100},
        {"river", 3, 1, "RIVER", "RIVER", 0, 21, 22, 1},
        {"river", 0, 600, "RIVER", "RIVER", 0, 21, 22, 600},
        {"cave", 0, 400, "CAVE~5", "CAVE", 5, 51, 52, 400},  // the playing name: serial form
        {"river", 2, 0, "RIVER", "RIVER", 0, 0xFFFFFFFF, 0xFFFFFFFF, 100},
        {"river", 4, 0, "RIVER", "RIVER", 0, 0xFFFFFFFF, 0xFFFFFFFF, 100},
        {"river_in_lp", 0, 0, "RIVER_IN_LP", "RIVER", 0, 0xFFFFFFFF, 0xFFFFFFFF, 100},
        {"river_lp_x", 0, 0, "RIVER_LP_X", "RIVER", 0, 0xFFFFFFFF, 0xFFFFFFFF, 100},
        {"rin_", 0, 0, "RIN_", "RIN_", 0, 0xFFFFFFFF, 0xFFFFFFFF, 100},
    };
    for (const Case& c : cases) {
        GuestCall(0x000E9C20).ecx(kBank).pops(0).result(Result::Eax).run();
        playing(kTrackA);
        put(kBank + kTrackA.name, "CAVE");
        wr32(kBank + kTrackA.serial, 4);
        wr32(kBank + kTrackB.serial, 9);
        wr32(kBank + kTrackA.description, 0x1234);
        wr8(kBank + kTrackA.switch_queued, 1);
        // Filled to the last byte without a terminator, so a copy that forgot to end the shorter
        // new name would read back with a tail of x.
        for (uint32_t k = 0; k < 64; k++) wr8(kBank + kTrackB.track_name + k, 'x');
        start_b_->calls.clear();
        play(c.name, 0x101, 0x100, c.kind, c.duration);
        EXPECT_EQ(text(kBank + kTrackB.name), c.b_name) << c.name;
        EXPECT_EQ(text(kBank + kTrackB.track_name), c.b_track) << c.name;
        EXPECT_EQ(rd32(kBank + kTrackB.serial), c.serial) << c.name;
        EXPECT_EQ(rd32(kBank + kTrackB.name_index), c.name_index) << c.name;
        EXPECT_EQ(rd32(kBank + kTrackB.suffix_index), c.suffix_index) << c.name;
        EXPECT_EQ(rd32(kBank + kTrackA.duration), c.a_duration) << c.name;
        // Divided as doubles and rounded to float once, as the exact comparison requires.
        EXPECT_EQ(rdf(kBank + kTrackA.rate), static_cast<float>(static_cast<double>(kSecondsScale) / c.a_duration));
        EXPECT_EQ(rdf(kBank + kTrackA.target), 0.0f);
        EXPECT_EQ(rdf(kBank + kTrackB.volume), 0.0f);
        EXPECT_EQ(rdf(kBank + kTrackB.target), 1.0f);
        EXPECT_EQ(rd32(kBank + kTrackB.duration), 250u);
        EXPECT_EQ(rdf(kBank + kTrackB.rate), 4.0f);
        EXPECT_EQ(rd8(kBank + kTrackB.first), 1u);
        EXPECT_EQ(rd8(kBank + kTrackB.second), 0u);
        EXPECT_EQ(rd8(kBank + kTrackB.positional), 0u);
        EXPECT_EQ(rd32(kBank + kTrackB.kind), c.kind);
        EXPECT_EQ(rd8(kBank + kTrackA.fading), 1u);
        EXPECT_EQ(rd8(kBank + kTrackB.fading), 1u);
        // With this byte set, the fade step moves track B into track A's place once A has faded
        // out. A cross-fade therefore has to set it, and a start in an idle bank clears it.
        EXPECT_EQ(rd8(kBank + 0x110), 1u);
        // A switch queued for the old track must not fire during its fade-out, so both the queued
        // flag and the description go.
        EXPECT_EQ(rd8(kBank + kTrackA.switch_queued), 0u);
        EXPECT_EQ(rd32(kBank + kTrackA.description), 0u);
        EXPECT_EQ(text(kBank + kTrackA.name), "CAVE");
        EXPECT_EQ(start_b_->calls.size(), 1u) << c.name;
    }
    EXPECT_EQ(start_a_->calls.size(), 0u);
}

// The parked name gets the serial of whichever track plays it, plus one: "cave" on track A with
// serial 2 becomes CAVE~3, "river" on track B with serial 7 becomes RIVER~8, and "lake" is on
// neither and stays bare. A fade longer than 250 is cut to 250; 250 itself and anything shorter
// stay as they are.
TEST_F(SoundBankPlay, BothTracksBusyParkTheRequestAndHurryTheFades) {
    struct Case {
        const char* name;
        const char* pending;
        uint32_t a_duration, b_duration, a_after, b_after;
    };
    const Case cases[] = {
        {"cave", "CAVE~3", 250, 600, 250, 250},
        {"river", "RIVER~8", 251, 250, 250, 250},
        {"lake", "LAKE", 100, 251, 100, 250},
    };
    for (const Case& c : cases) {
        GuestCall(0x000E9C20).ecx(kBank).pops(0).result(Result::Eax).run();
        playing(kTrackA);
        playing(kTrackB);
        put(kBank + kTrackA.name, "CAVE");
        put(kBank + kTrackB.name, "RIVER");
        wr32(kBank + kTrackA.serial, 2);
        wr32(kBank + kTrackB.serial, 7);
        wr32(kBank + kTrackA.duration, c.a_duration);
        wr32(kBank + kTrackB.duration, c.b_duration);
        // 0.5 fits none of the durations, so it shows whether a rate was recomputed: a shortened
        // fade reads 4.0 and an untouched one keeps 0.5.
        wrf(kBank + kTrackA.rate, 0.5f);
        wrf(kBank + kTrackB.rate, 0.5f);
        play(c.name, 0x201, 0x301, 3, 77);
        EXPECT_EQ(text(kBank + bank::kPendingName), c.pending);
        EXPECT_EQ(rd8(kBank + bank::kPendingRequest), 1u);
        EXPECT_EQ(rd8(kBank + bank::kPendingFirst), 1u);
        EXPECT_EQ(rd8(kBank + bank::kPendingSecond), 1u);
        EXPECT_EQ(rd32(kBank + bank::kPendingKind), 3u);
        EXPECT_EQ(rd32(kBank + bank::kPendingDuration), 77u);
        EXPECT_EQ(rd32(kBank + kTrackA.duration), c.a_after) << c.name;
        EXPECT_EQ(rd32(kBank + kTrackB.duration), c.b_after) << c.name;
        EXPECT_EQ(rdf(kBank + kTrackA.rate), c.a_duration > 250 ? 4.0f : 0.5f) << c.name;
        EXPECT_EQ(rdf(kBank + kTrackB.rate), c.b_duration > 250 ? 4.0f : 0.5f) << c.name;
        EXPECT_EQ(rd8(kBank + kTrackA.fading), 1u);
        EXPECT_EQ(rd8(kBank + kTrackB.fading), 1u);
    }
    // A parked request starts nothing by itself; both counts cover all the rows above.
    EXPECT_EQ(start_a_->calls.size() + start_b_->calls.size(), 0u);
    // A long parked name keeps 63 characters; the duration field after it is its own.
    play(std::string(200, 'k'), 0, 0, 0, 5);
    EXPECT_EQ(text(kBank + bank::kPendingName), std::string(63, 'K'));
    EXPECT_EQ(rd32(kBank + bank::kPendingDuration), 5u);
}

// A name field holds 64 bytes, 63 characters and the terminator. The 300 characters have to be cut
// for the name and again for the track name, or the copy would run into the word at 0x478.
TEST_F(SoundBankPlay, LongNamesStayInsideTheBank) {
    playing(kTrackA);
    put(kBank + kTrackA.name, "CAVE");
    wr32(kBank + 0x478, 0xA5A5A5A5);  // just past track B's track name
    play(std::string(300, 'n'), 0, 0, 0, 0);
    EXPECT_EQ(text(kBank + kTrackB.name), std::string(63, 'N'));
    EXPECT_EQ(text(kBank + kTrackB.track_name), std::string(63, 'N'));
    EXPECT_EQ(rd32(kBank + 0x478), 0xA5A5A5A5u);
    EXPECT_EQ(text(kBank + kTrackA.name), "CAVE");
}

class SoundBankSwitch : public BankBench {};

// With a description on track A the switch is only queued: the name goes to 0x1C4, the low byte of
// 0x107 to 0x2C8, and play is not called. Asking for the name already playing takes track A's
// serial plus one, 3 + 1 = 4, and track B's serial field receives it in place of the old 8.
TEST_F(SoundBankSwitch, QueuedAtTheNextMarkOrPlayedAtOnce) {
    FakeFn play(0x000EE310, 20);
    struct Case {
        const char* name;
        uint32_t description;
        const char* queued;
        uint32_t serial;
    };
    for (const Case c : {Case{"river", 0x2000, "RIVER", 0}, Case{"cave", 0x2000, "CAVE~4", 4}}) {
        GuestCall(0x000E9C20).ecx(kBank).pops(0).result(Result::Eax).run();
        put(kBank + kTrackA.name, "CAVE");
        wr32(kBank + kTrackA.serial, 3);
        wr32(kBank + kTrackB.serial, 8);
        wr32(kBank + kTrackA.description, c.description);
        EXPECT_EQ(GuestCall(0x000EE8B0).ecx(kBank).args({guest_text(c.name), 0x107}).pops(8).result(Result::Al).run().eax &
                      0xFF,
                  1u);
        EXPECT_EQ(rd8(kBank + kTrackA.switch_queued), 1u);
        EXPECT_EQ(text(kBank + 0x1C4), c.queued);
        EXPECT_EQ(rd8(kBank + 0x2C8), 7u);
        EXPECT_EQ(rd8(kBank + 0x2C9), 1u);
        EXPECT_EQ(rd32(kBank + kTrackB.serial), c.serial);
    }
    // The last row queued "CAVE~4", yet the track name is kept without the serial.
    EXPECT_EQ(text(kBank + kTrackB.track_name), "CAVE");
    EXPECT_EQ(play.calls.size(), 0u);
    // Without a description: track B's track name over track A's, then the play.
    wr32(kBank + kTrackA.description, 0);
    wr8(kBank + kTrackA.switch_queued, 0);
    put(kBank + kTrackB.track_name, "OLDB");
    wr8(kBank + 0x3D8, 0x2C);
    GuestCall(0x000EE8B0).ecx(kBank).args({guest_text("lake"), 0}).pops(8).result(Result::Al).run();
    ASSERT_EQ(play.calls.size(), 1u);
    EXPECT_EQ(text(play.calls[0].arg(0)), "LAKE");
    EXPECT_EQ(play.calls[0].ecx, kBank);
    // The arguments after the name are the first option set, the byte planted at 0x3D8 as the
    // second option, kind 0 and a duration of 250.
    EXPECT_EQ(std::vector<uint32_t>(play.calls[0].args.begin() + 1, play.calls[0].args.begin() + 5),
              (std::vector<uint32_t>{1, 0x2C, 0, 250}));
    EXPECT_EQ(text(kBank + kTrackA.track_name), "OLDB");
    EXPECT_EQ(rd8(kBank + kTrackA.switch_queued), 0u);
}

class SoundTrackStarts : public BankBench {};

// Runs both real start routines over four kinds and both values of the first option. Everything
// below them is faked, including the look-up whose answer each start returns.
TEST_F(SoundTrackStarts, BothTracksThroughTheMusicRequest) {
    FakeFn levels(0x000ECB90, 0);
    FakeFn request(0x000EBF10, 40);
    FakeFn lookup_a(0x000E9F60, 0), lookup_b(0x000EA000, 0);
    // The junk in the second byte shows that only the low byte carries the answer: 0xAB01 is
    // found, 0xAB00 is not.
    lookup_a.returns_eax(0xAB01);
    lookup_b.returns_eax(0xAB00);
    request.args(10).body([](const FakeCall& c) {
        // The request fills the main index and both instances as it plays.
        wr32(c.arg(6), 40);
        wr32(c.arg(8), 0x501);
        wr32(c.arg(9), 0x502);
    });
    struct Case {
        uint32_t address;
        const TrackFields* t;
        uint32_t selector;
        FakeFn* lookup;
        uint8_t found;
    };
    const Case cases[] = {{0x000EDAA0, &kTrackA, 1, &lookup_a, 1}, {0x000EDBA0, &kTrackB, 0, &lookup_b, 0}};
    for (const Case& c : cases) {
        for (uint32_t kind : {0u, 2u, 3u, 4u}) {
            for (uint8_t first : {0, 1}) {
                GuestCall(0x000E9C20).ecx(kBank).pops(0).result(Result::Eax).run();
                request.calls.clear();
                wr32(kBank + bank::kStream, kStream);
                wr32(kBank + c.t->kind, kind);
                wr8(kBank + c.t->first, first);
                wr8(kBank + c.t->second, 1);
                wr32(kBank + c.t->description, 0x1111);
                wr32(kBank + c.t->area + 4 * 67, 0x2222);
                wr32(kBank + c.t->position, 9);
                wr8(kBank + c.t->switch_queued, 1);
                EXPECT_EQ(GuestCall(c.address).ecx(kBank).pops(0).result(Result::Al).run().eax & 0xFF, c.found);
                ASSERT_EQ(request.calls.size(), 1u);
                const FakeCall& r = request.calls[0];
                EXPECT_EQ(r.ecx, kEngine);
                // The selector is 1 for track A and 0 for track B. With the first option set the
                // stream argument is 0, and kinds 2 and 4 turn the sixth argument off. The last
                // four are addresses inside the track, through which the request writes its
                // answers.
                EXPECT_EQ(r.args, (std::vector<uint32_t>{c.selector, kBank, kBank + c.t->name, first ? 0 : kStream, 1,
                                                         kind == 2 || kind == 4 ? 0u : 1u, kBank + c.t->main_sound,
                                                         kBank + c.t->second_sound, kBank + c.t->main_instance,
                                                         kBank + c.t->second_instance}));
                EXPECT_EQ(rd32(kBank + c.t->description), 0u);
                EXPECT_EQ(rd32(kBank + c.t->area + 4 * 67), 0u);
                EXPECT_EQ(rd32(kBank + c.t->position), 0u);
                EXPECT_EQ(rd8(kBank + c.t->switch_queued), 0u);
                EXPECT_EQ(rd32(kBank + c.t->main_instance), 0u);  // cleared again after the request
                EXPECT_EQ(rd8(kBank + c.t->pending), 1u);
                EXPECT_EQ(rd8(kBank + c.t->main_stopped), 0u);    // index 40
                EXPECT_EQ(rd8(kBank + c.t->second_stopped), 1u);  // still -1
            }
        }
    }
    // Two tracks, four kinds and two options make 16 starts with one volume pass each; this fake
    // is never cleared, unlike the request's. The volumes are applied before the request, so a new
    // part does not begin at the old level.
    EXPECT_EQ(levels.calls.size(), 16u);
    EXPECT_LT(levels.calls.back().seq, request.calls[0].seq);
    // On behalf of an object: it is recorded, then track A starts.
    FakeFn start_a(0x000EDAA0, 0);
    // This fake is installed only now because the loop above needs the real routine at the same
    // address.
    start_a.returns_eax(0x01);
    EXPECT_EQ(GuestCall(0x000EDCB0).ecx(kBank).args({0x02CC0000, 0xBF800000}).pops(8).result(Result::Al).run().eax & 0xFF,
              1u);
    EXPECT_EQ(rd32(kBank + 0x0EC), 0x02CC0000u);
    EXPECT_EQ(rd32(kBank + 0x0F0), 0xBF800000u);
    EXPECT_EQ(start_a.calls.size(), 1u);
}

}  // namespace
