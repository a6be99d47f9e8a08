// Combo scoring: a move's base points with and without a record, the
// rating parameters (a misnamed and a missing record keep their values),
// one use split over the bands (above threshold 0, across bands, the last
// band's floor, the cap, no record; the tuning loaded once; the use counted
// up to the record's last counter), the completion over the hit list and
// recording hits (kinds by mode, slots from the last, the eleventh dropped
// yet scored).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "runtime/log_once.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kHitList = 0x0043B1E8, kMode = 0x001B1078;
// Planted as the game's zero constant. Being nonzero, it shows up in results: a move without a
// record is worth 0.0625 points, and the lowest band ends there instead of at 0.
constexpr float kK0 = 0.0625f;

// Replaces the move table lookup with records_, so each test decides which moves have a record and
// what they are worth. The fakes sit in optionals because they are built in SetUp, after the base
// fixture is ready.
class ComboScoring : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The band cases below rest on these numbers: 60, 40 and 20 separate the bands, 100 is the
        // cap and 0.5 scales the sum. They are exact in binary, so results can be compared with
        // ==.
        ImagePlanter().f32(0x00175324, 60.0f).f32(0x00175320, 40.0f).f32(0x00171084, 20.0f).f32(0x0018AC58, kK0)
            .f32(0x001705F8, 100.0f).f32(0x001752A8, 1000.0f).f32(0x00170590, 0.5f)
            .words(0x0009DA34, {0x0009DA10, 0x0009DA19, 0x0009DA22, 0x0009DA2B, 0x0009DA2B});
        table_.emplace(0x0006D910, 0);
        // A missing id yields 0 in eax, which is how the scoring code learns that a move has no
        // record.
        table_->args(1).body([this](const FakeCall& c) {
            const auto it = records_.find(c.arg(0));
            g_eax = it == records_.end() ? 0 : it->second;
        });
        vavodo_fill(kHitList, 0, 40);
    }
    // Plants a record with its id at 0x20 and its points at 0x28. A second call with the same id
    // replaces the entry in the map.
    uint32_t move(uint32_t id, float points) {
        const uint32_t rec = heap(52);
        wr32(rec + 0x20, id);
        wrf(rec + 0x28, points);
        records_[id] = rec;
        return rec;
    }
    std::optional<FakeFn> table_;
    std::map<uint32_t, uint32_t> records_;
};

TEST_F(ComboScoring, BasePointsAndTheRatingParameters) {
    move(5, 12.5f);
    EXPECT_EQ(GuestCall(0x0009CA90).args({5}).pops(4).result(Result::X87).run().st0, 12.5);
    EXPECT_EQ(GuestCall(0x0009CA90).args({6}).pops(4).result(Result::X87).run().st0, static_cast<double>(kK0));

    // Four parallel arrays for records 40 to 43. Each length counts the terminating zero, and each
    // entry of to is where the four floats of that record land in the parameter block.
    const uint32_t names[] = {0x00175308, 0x001752F0, 0x001752D8, 0x001752BC}, lengths[] = {24, 22, 24, 25},
                   to[] = {0x0C, 0x20, 0x34, 0x48};
    records_.clear();
    for (uint32_t i = 0; i < 4; i++) {
        // Each name repeats its own letter, p to s, so no record matches the name expected for
        // another.
        const std::string name(lengths[i] - 1, static_cast<char>('p' + i));
        ImagePlanter().cstr(names[i], name);
        const uint32_t rec = heap(52);
        vavodo_copy_in(rec, name.c_str(), lengths[i]);
        // Record i holds 10i to 10i + 3. The values are distinct and not negative, so a mix-up or
        // an untouched -1 stands out.
        for (uint32_t k = 0; k < 4; k++) wrf(rec + 0x24 + 4 * k, 10.0f * static_cast<float>(i) + static_cast<float>(k));
        records_[40 + i] = rec;
    }
    struct Case {
        uint32_t spoiled;  // 41: misnamed in its last compared byte; 43: missing
        bool missing;
    };
    for (const Case& c : {Case{41, false}, Case{43, true}}) {
        const uint32_t p = heap(840);
        for (uint32_t i = 0; i < 4; i++)
            for (uint32_t k = 0; k < 4; k++) wrf(p + to[i] + 4 * k, -1.0f);
        const uint32_t saved = records_[c.spoiled];
        if (c.missing) {
            records_.erase(c.spoiled);
        } else {
            // The byte overwritten is the terminating zero. The expected name is still there in
            // full, so a comparison that stopped one byte early would accept the record.
            wr8(saved + lengths[c.spoiled - 40] - 1, 'x');
        }
        GuestCall(0x0009D8E0).ecx(p).pops(0).run();
        for (uint32_t i = 0; i < 4; i++) {
            for (uint32_t k = 0; k < 4; k++) {
                const float want = 40 + i == c.spoiled ? -1.0f : 10.0f * static_cast<float>(i) + static_cast<float>(k);
                EXPECT_EQ(rdf(p + to[i] + 4 * k), want) << c.spoiled << " " << i << " " << k;
            }
        }
        // Undoes both kinds of damage for the next round; 0 is the name's own last byte, so
        // writing it after the missing case changes nothing.
        records_[c.spoiled] = saved;
        wr8(saved + lengths[c.spoiled - 40] - 1, 0);
    }
}

TEST_F(ComboScoring, OneUseSplitOverTheBands) {
    FakeFn hero(0x000D2310, 0), progress(0x000D26F0, 0), popup(0x000CCB30, 0), overlay(0x000E41F0, 0),
        tuning(0x0009D8E0, 0);
    hero.returns_eax(3);
    // Progress blocks are 840 bytes each, and the faked hero index 3 selects this one.
    const uint32_t r = 0x004AB598 + 840 * 3;
    progress.args(1).body([](const FakeCall& c) { g_eax = 0x004AB598 + 840 * c.arg(0); });
    popup.args(1);
    overlay.args(1);
    struct Case {
        float meter, points, after;
        bool record;
    };
    // The points fill the meter's span, which is cut from the top down. For 50 plus 15, the part
    // from 65 to 60 counts times 2 and from 60 to 50 times 3: (10 + 30) x 0.5 = 20, giving 70.
    // From -5 the span is 25 to -5; 25 to 20 earns 25, 20 to 0.0625 earns 139.5625, and half the
    // sum added to -5 is 77.28125.
    for (const Case& c : {Case{70.0f, 10.0f, 80.0f, true},       // all top: 10 x 2 x 0.5
                          Case{50.0f, 15.0f, 70.0f, true},       // 5 top, 10 band 1: (10 + 30) x 0.5
                          Case{10.0f, 25.0f, 82.5f, true},       // 15 band 2, 10 band 3: (75 + 70) x 0.5
                          Case{-5.0f, 30.0f, 77.28125f, true},   // 5 band 2, 19.9375 band 3, the rest dropped
                          Case{90.0f, 30.0f, 100.0f, true},      // clipped to the cap's 10 first
                          Case{70.0f, 0.0f, 70.0625f, false}}) { // no record: the zero constant's points
        vavodo_fill(r, 0, 840);
        // A nonzero first byte marks the tuning as loaded, which is why the tuning fake must stay
        // uncalled through these cases.
        wr8(r, 1);
        const float factors[] = {2.0f, 3.0f, 5.0f, 7.0f};
        for (uint32_t i = 0; i < 4; i++) wrf(r + 0x20 + 4 * i, factors[i]);
        wrf(r + 0x04, c.meter);
        records_.clear();
        if (c.record) move(33, c.points);
        hero.calls.clear();
        popup.calls.clear();
        GuestCall(0x00099AB0).args({33, 0x5A5A5A5A}).pops(0).run();
        EXPECT_EQ(rdf(r + 0x04), c.after) << c.meter << " " << c.points;
        EXPECT_EQ(rd16(r + 0xD8 + 2 * 33), 1u);
        ASSERT_GE(hero.count(), 1u);
        // The recorded return address ties the first hero lookup to one particular place in the
        // guest code.
        EXPECT_EQ(hero.calls[0].ra, 0x00099B33u);
        ASSERT_EQ(popup.count(), 1u);
        EXPECT_EQ(popup.calls[0].arg(0), 33u);
        EXPECT_EQ(overlay.calls.back().arg(0), 0u);
    }
    EXPECT_EQ(tuning.count(), 0u);

    struct Use {
        uint32_t move;
        bool counted;
    };
    // The 16-bit counters run from 0xD8 to 840, which makes (840 - 216) / 2 = 312 of them. 311 is
    // the last index; 312 would already land in the next hero's block.
    for (const Use& u : {Use{0, true}, Use{311, true}, Use{312, false}, Use{0xFFFFFFFF, false}}) {
        vavodo_fill(r, 0, 840);
        // The start of the next block is zeroed too, so a counter written past the end can be seen
        // there.
        vavodo_fill(r + 840, 0, 64);
        // Without the reset, a message already logged in an earlier round could stay silent and
        // fail the log check.
        vavodo_log_once_reset_for_tests();
        tuning.calls.clear();
        testing::internal::CaptureStderr();
        GuestCall(0x00099AB0).args({u.move, 0}).pops(0).run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(tuning.count(), 1u);
        EXPECT_EQ(tuning.calls[0].ecx, r);
        // The tuning fake writes nothing, so this mark comes from the scoring function itself.
        EXPECT_EQ(rd8(r), 1u);
        // Adding up the whole counter array also catches an increment that landed on the wrong
        // move.
        uint32_t counted = 0;
        for (uint32_t at = 0xD8; at < 840; at += 2) counted += rd16(r + at);
        EXPECT_EQ(counted, u.counted ? 1u : 0u) << u.move;
        EXPECT_EQ(rd32(r + 840), 0u) << u.move;
        EXPECT_EQ(log.find("[HERO] use of move") != std::string::npos, !u.counted) << log;
    }
}

TEST_F(ComboScoring, CompletionAndRecordedHits) {
    FakeFn score(0x00099AB0, 0), popup(0x000CCB30, 0);
    score.args(2);
    popup.args(1);
    // Two filled slots with empty ones around them: empty slots are skipped, and the scores follow
    // slot order, 3 before 9.
    wr32(kHitList + 4 * 3, 0x1111);
    wr32(kHitList + 4 * 9, 0x2222);
    GuestCall(0x00099C60).args({27}).pops(0).run();
    ASSERT_EQ(score.count(), 2u);
    EXPECT_EQ(score.calls[0].arg(0), 27u);
    EXPECT_EQ(score.calls[0].arg(1), 0x1111u);
    EXPECT_EQ(score.calls[1].arg(1), 0x2222u);
    ASSERT_EQ(popup.count(), 1u);
    EXPECT_EQ(popup.calls[0].arg(0), 27u);
    EXPECT_EQ(rd32(kHitList + 12), 0x1111u) << "the list is kept";
    // With an empty list nothing is scored, yet the popup still comes, so its count rises to 2.
    vavodo_fill(kHitList, 0, 40);
    GuestCall(0x00099C60).args({2}).pops(0).run();
    EXPECT_EQ(score.count(), 2u) << "nobody hit: nothing scored";
    EXPECT_EQ(popup.count(), 2u);

    // A kind of -1 lets the mode choose the scored move; any other kind here is used as it stands,
    // whatever the mode.
    struct Kind {
        int32_t kind;
        uint32_t mode;
        bool scored;
        uint32_t as;
    };
    // Modes 0, 1 and 3 score as moves 0, 1 and 13, while 2 and 4 score nothing. The hit is
    // recorded in slot 9 either way.
    for (const Kind& k : {Kind{-1, 0, true, 0}, Kind{-1, 1, true, 1}, Kind{-1, 3, true, 13}, Kind{-1, 2, false, 0},
                          Kind{-1, 4, false, 0}, Kind{16, 2, true, 16}, Kind{4, 0, true, 4}}) {
        vavodo_fill(kHitList, 0, 40);
        wr32(kMode, k.mode);
        score.calls.clear();
        EXPECT_EQ(GuestCall(0x00099E00).args({0x3333, static_cast<uint32_t>(k.kind)}).pops(0)
                      .result(Result::Eax).run().eax, 9u);
        EXPECT_EQ(rd32(kHitList + 36), 0x3333u);
        ASSERT_EQ(score.count(), k.scored ? 1u : 0u) << k.kind << " " << k.mode;
        if (k.scored) {
            EXPECT_EQ(score.calls[0].arg(0), k.as);
            EXPECT_EQ(score.calls[0].arg(1), 0x3333u);
        }
    }
    vavodo_fill(kHitList, 0, 40);
    wr32(kHitList + 4 * 5, 0x4444);  // a taken middle slot is passed over
    wr32(kMode, 0);
    score.calls.clear();
    // Nine slots are free, filled from 9 downwards with 5 left out. The tenth call finds no room
    // and returns -1.
    const uint32_t expected[] = {9, 8, 7, 6, 4, 3, 2, 1, 0, 0xFFFFFFFF};
    for (uint32_t i = 0; i < 10; i++) {
        EXPECT_EQ(GuestCall(0x00099E00).args({0x5000 + i, 0xFFFFFFFF}).pops(0).result(Result::Eax).run().eax,
                  expected[i]) << i;
    }
    EXPECT_EQ(score.count(), 10u) << "the hit the full list drops is still scored";
    EXPECT_EQ(rd32(kHitList + 20), 0x4444u);
}

}  // namespace
