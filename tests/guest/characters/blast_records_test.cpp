// Blasts: the level start's 32 entries (one the pool refuses left out),
// creation up to 32 with the sounds by kind and a kind without a record
// refused, ageing to the lifetime (equal keeps it one more step), the
// release, the effect at a point before, during and after the pulse, the
// sparing flags, kind 8's once-per-pulse flames and the probe's sums.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../weapons/counted_list_fakes.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Follows blasts through their life: the level start fills a free list, creation moves an entry to
// the active list, ageing sends expired ones back, and the probe sums what the active ones do at a
// point. The lists are fakes that begin with their count, and the pool, kind table, sound and
// random routines are faked too. Kinds are looked up again after creation, so removing one from
// the table affects blasts that already exist. A level start has to come before any creation, and
// tests often write an age straight into a record to reach a moment of the pulse.
constexpr uint32_t kFree = 0x004383B8, kActive = 0x004383CC, kHandedOut = 0x00438388;

class BlastRecords : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x00170334, -0.5f).f32(0x0018AC38, 1.25f).f32(0x0018AC58, 0.125f);
        lists_.emplace();
        pool_.emplace(0x000E6B50, 0);
        // Allocations are numbered from 1, and a number placed in refused_ makes just that one
        // return 0.
        pool_->args(1).body([this](const FakeCall& call) {
            allocations_++;
            g_eax = refused_.count(allocations_) ? 0 : heap(call.arg(0));
        });
        table_.emplace(0x0006C180, 0);
        table_->args(1).body([this](const FakeCall& call) {
            const auto it = kinds_.find(call.arg(0));
            g_eax = it == kinds_.end() ? 0 : it->second;
        });
        sound_.emplace(0x000C3B90, 0);
        sound_->args(10);
        rand_.emplace(0x0010011D, 0);
        rand_->returns_eax(7);
        // These four share the same numbers and have no flags; a test adds further kinds, or drops
        // one, through the same table.
        for (int32_t k : {1, 2, 3, 8}) kind(k);
        point_ = heap(16);
        put(point_, 10.0f, 0.0f, 0.0f, 1.0f);
    }
    // A kind record: D 8, B 2, A 4, K 1, V 5, P 3, T 0.5, L 2, Rd 10.
    uint32_t kind(int32_t id, uint32_t flags = 0) {
        const uint32_t k = heap(0x4C);
        wr32(k + 0x20, static_cast<uint32_t>(id));
        const float v[9] = {8.0f, 2.0f, 4.0f, 1.0f, 5.0f, 3.0f, 0.5f, 2.0f, 10.0f};
        for (uint32_t i = 0; i < 9; i++) wrf(k + 0x24 + 4 * i, v[i]);
        // Nine floats from 0x24 end at 0x48, where the flags lie; that word also closes the record
        // of 0x4C bytes.
        wr32(k + 0x48, flags);
        kinds_[static_cast<uint32_t>(id)] = k;
        return k;
    }
    static void put(uint32_t at, float x, float y, float z, float w) {
        wrf(at, x);
        wrf(at + 4, y);
        wrf(at + 8, z);
        wrf(at + 12, w);
    }
    void level_start() { GuestCall(0x00087E70).pops(0).run(); }
    void create(int32_t k, uint32_t source = 0) {
        GuestCall(0x00087CA0).args({static_cast<uint32_t>(k), point_, source}).pops(0).run();
    }
    void age(float dt) { GuestCall(0x00087E00).args({vavodo_bits(dt)}).pops(0).run(); }
    // A list node keeps its record's address at + 12. In the record, the kind is at 0, the
    // position at 4, the live byte at 0x14, the step count at 0x18 and the age at 0x1C. The index
    // follows the active list, so it shifts when an earlier blast expires.
    static uint32_t record(size_t i) { return rd32(CountedListFakes::nodes(kActive).at(i) + 12); }
    struct Probe {
        float magnitude, push[4], damage, origin[4];
        uint8_t flag;
    };
    // A target of 0 means nobody is spared, and kinds of 0 means no list. The answer is in al
    // alone, so the rest of eax is cut off.
    Probe probe(uint32_t target, uint32_t at, uint32_t kinds = 0) {
        const uint32_t out = heap(64);
        const GuestCallResult r = GuestCall(0x00087B80)
                                      .args({target, at, out, out + 4, out + 20, out + 24, kinds})
                                      .pops(0)
                                      .result(Result::Al)
                                      .run();
        Probe p{};
        p.magnitude = rdf(out);
        for (uint32_t i = 0; i < 4; i++) {
            p.push[i] = rdf(out + 4 + 4 * i);
            p.origin[i] = rdf(out + 24 + 4 * i);
        }
        p.damage = rdf(out + 20);
        p.flag = static_cast<uint8_t>(r.eax);
        return p;
    }
    std::optional<CountedListFakes> lists_;
    std::optional<FakeFn> pool_, table_, sound_, rand_;
    std::map<uint32_t, uint32_t> kinds_;
    std::set<uint32_t> refused_;
    uint32_t allocations_ = 0, point_ = 0;
};

TEST_F(BlastRecords, TheLevelStart) {
    // Both lists and the counters are filled with junk first, so the zeros below can only come
    // from the level start itself.
    for (uint32_t a = 0x00438388; a < 0x004383D8; a += 4) wr32(a, 0x5A5A5A5A);
    refused_.insert(4);  // the second entry's record
    testing::internal::CaptureStderr();
    level_start();
    const std::string log = testing::internal::GetCapturedStderr();
    // Entries are numbered from 0 in the message, so the second one is reported as entry 1.
    EXPECT_NE(log.find("[BLAST] the pool refused blast entry 1"), std::string::npos) << log;
    EXPECT_EQ(rd32(kHandedOut), 0u);
    EXPECT_EQ(rd32(0x0043838C), 0u);
    EXPECT_EQ(rd32(kActive), 0u);
    EXPECT_EQ(rd32(kFree), 31u);
    // 31 entries are left, and none may be a node without a record, since creation would write
    // through it.
    for (uint32_t n : CountedListFakes::nodes(kFree)) EXPECT_NE(rd32(n + 12), 0u);
}

TEST_F(BlastRecords, CreationUpToThirtyTwoAndTheSounds) {
    level_start();
    for (int i = 0; i < 32; i++) create(3);
    EXPECT_EQ(rd32(kActive), 32u);
    EXPECT_EQ(rd32(kHandedOut), 32u);
    create(3);
    EXPECT_EQ(rd32(kActive), 32u) << "the 33rd does nothing";
    EXPECT_EQ(sound_->count(), 32u) << "and plays nothing";
    const uint32_t r = record(0);
    EXPECT_EQ(rd32(r), 3u);
    EXPECT_EQ(rdf(r + 4), 10.0f);
    EXPECT_EQ(rd8(r + 0x14), 1u);
    EXPECT_EQ(sound_->calls[0].arg(0), 2474u);
    EXPECT_EQ(sound_->calls[0].arg(1), vavodo_bits(1.0f));
    EXPECT_EQ(sound_->calls[0].arg(3), vavodo_bits(10.0f));
    EXPECT_EQ(sound_->calls[0].arg(7), vavodo_bits(-1.0f));
    // After one expires the next creation succeeds.
    wrf(record(5) + 0x1C, 2.5f);
    age(0.0f);
    EXPECT_EQ(rd32(kActive), 31u);
    EXPECT_EQ(rd32(kFree), 1u);
    create(1);
    EXPECT_EQ(rd32(kActive), 32u);
}

TEST_F(BlastRecords, SoundsByKindAndAKindWithoutARecord) {
    level_start();
    struct Case {
        int32_t kind;
        uint32_t r, sound;
    };
    // Kinds 1 and 2 add the remainder of the random number by 3 to a base: 8 leaves 2, so 2474 + 2
    // = 2476, and 7 leaves 1, so 2477 + 1 = 2478. Kind 8 ignores it: 5 leaves 2, yet the sound is
    // 2474.
    for (const Case& c : {Case{1, 0, 2474}, Case{1, 4, 2475}, Case{1, 8, 2476}, Case{2, 3, 2477}, Case{2, 7, 2478},
                          Case{2, 5, 2479}, Case{8, 5, 2474}}) {
        sound_->calls.clear();
        rand_->returns_eax(c.r);
        create(c.kind);
        ASSERT_EQ(sound_->count(), 1u);
        EXPECT_EQ(sound_->calls[0].arg(0), c.sound) << c.kind << " " << c.r;
    }
    // A refused kind must leave the active list as it was and play nothing.
    const uint32_t live = rd32(kActive);
    sound_->calls.clear();
    testing::internal::CaptureStderr();
    create(77);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[BLAST] no record for kind 77"), std::string::npos) << log;
    EXPECT_EQ(rd32(kActive), live);
    EXPECT_EQ(sound_->count(), 0u);
}

TEST_F(BlastRecords, AgeingAndRelease) {
    level_start();
    create(3);
    const uint32_t r = record(0);
    // The step count starts at 40 to show that a step adds one whatever its length in seconds.
    wr32(r + 0x18, 40);
    age(1.5f);
    EXPECT_EQ(rd32(r + 0x18), 41u);
    age(0.5f);  // 2.0: equal to the lifetime, one more step
    EXPECT_EQ(rd8(r + 0x14), 1u);
    EXPECT_EQ(rd32(kActive), 1u);
    age(0.25f);
    EXPECT_EQ(rd32(kActive), 0u);
    EXPECT_EQ(rd32(kFree), 32u);
    // The number handed out falls again on release; otherwise 32 blasts would use up the level's
    // supply for good.
    EXPECT_EQ(rd32(kHandedOut), 0u);
    // A record whose kind is gone expires.
    create(3);
    // Without its kind the lifetime is unknown, so the blast goes at the next step, even one of 0
    // seconds.
    kinds_.erase(3);
    age(0.0f);
    EXPECT_EQ(rd32(kActive), 0u);
    // The step alone, and its earlier entry, do nothing once not live.
    wr32(r + 0x18, 5);
    GuestCall(0x00087818).ecx(r).args({vavodo_bits(1.0f)}).pops(4).run();
    GuestCall(0x00087820).ecx(r).args({vavodo_bits(1.0f)}).pops(4).run();
    EXPECT_EQ(rd32(r + 0x18), 5u);
    // With the live byte set the same call counts a step, although the kind is still missing from
    // the table.
    wr8(r + 0x14, 1);
    GuestCall(0x00087818).ecx(r).args({vavodo_bits(1.0f)}).pops(4).run();
    EXPECT_EQ(rd32(r + 0x18), 6u);
    // The reset returns 0, sets the kind to -1 and the position's fourth number to 1.
    EXPECT_EQ(GuestCall(0x000877F0).ecx(r).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(static_cast<int32_t>(rd32(r)), -1);
    EXPECT_EQ(rdf(r + 0x10), 1.0f);
    EXPECT_EQ(rd32(r + 0x18), 6u) << "steps are kept";
}

TEST_F(BlastRecords, ThePulseAtAPoint) {
    level_start();
    put(point_, 0.0f, 0.0f, 0.0f, 1.0f);
    create(3);
    const uint32_t r = record(0), at = heap(16);
    put(at, 5.0f, 0.0f, 0.0f, 1.0f);  // V = 5: the front arrives after 1 s
    struct Case {
        float age;
        bool inside;
    };
    // The pulse lasts from the front's arrival at 1 s until 2 s later, both ends included. The
    // ages are written directly, so 3.0 can lie past the blast's lifetime: the probe does not
    // apply that limit.
    for (const Case& c : {Case{0.5f, false}, Case{1.0f, true}, Case{3.0f, true}, Case{3.25f, false}}) {
        wrf(r + 0x1C, c.age);
        const Probe p = probe(0, at);
        EXPECT_EQ(p.magnitude != 0.0f, c.inside) << c.age;
        if (!c.inside) {
            EXPECT_EQ(p.damage, 0.0f);
            EXPECT_EQ(p.push[0], 0.0f);
        }
    }
    // At the front (t = 0): magnitude B + A C1 = 2 + 4 x 1.25; push along x
    // by P x magnitude (the vector helper's own 1.0 is the planted 1.25);
    // damage D (m / A) (C1 - 5/10).
    wrf(r + 0x1C, 1.0f);
    Probe p = probe(0, at);
    EXPECT_FLOAT_EQ(p.magnitude, 7.0f);
    EXPECT_FLOAT_EQ(p.push[0], 21.0f * 1.25f);
    EXPECT_FLOAT_EQ(p.damage, 8.0f * (7.0f / 4.0f) * (1.25f - 0.5f));
    // Beyond Rd the factor is C1 - 1.
    put(at, 20.0f, 0.0f, 0.0f, 1.0f);
    wrf(r + 0x1C, 4.0f);
    p = probe(0, at);
    EXPECT_FLOAT_EQ(p.damage, 8.0f * (p.magnitude / 4.0f) * 0.25f);
    // Half a unit in: t = 1, u = exp(-0.5): magnitude 2 + 4 x 0.25 x e^-0.5.
    put(at, 5.0f, 0.0f, 0.0f, 1.0f);
    // The front passed 0.5 s ago, and divided by T = 0.5 that is t = 1. The sum comes to about
    // 2.607.
    wrf(r + 0x1C, 1.5f);
    p = probe(0, at);
    EXPECT_NEAR(p.magnitude, 2.0f + 4.0f * 0.25f * std::exp(-0.5f), 1e-5f);
}

TEST_F(BlastRecords, SparedTargetsAndTheKindList) {
    level_start();
    const uint32_t source = heap(0x540), player = heap(0x540), enemy = heap(0x540);
    wr32(player + game_object::kKindCode, 1);
    wr32(enemy + game_object::kKindCode, 3);
    // The source also has role 3, so kind 6 spares it as well as kind 5, which leaves kind 3 alone
    // to add.
    wr32(source + game_object::kKindCode, 3);
    kind(5, 0x1);   // spares its source
    kind(6, 0x10);  // spares role 3
    put(point_, 0.0f, 0.0f, 0.0f, 1.0f);
    create(5, source);
    create(6);
    create(3);
    for (size_t i = 0; i < 3; i++) wrf(record(i) + 0x1C, 0.0f);
    const uint32_t at = point_;
    // All three blasts sit at the probed point with age 0 and add the same amount, so a third of
    // the sum for no target is one blast's share.
    const float alone = probe(0, at).magnitude / 3.0f;
    EXPECT_NEAR(probe(source, at).magnitude, alone, 1e-5f) << "only kind 3 adds for the source";
    EXPECT_NEAR(probe(enemy, at).magnitude, 2.0f * alone, 1e-5f) << "kind 6 spares role 3";
    EXPECT_NEAR(probe(player, at).magnitude, 3.0f * alone, 1e-5f);
    // The kind list: the last listed blast in list order that did damage.
    wrf(record(0) + 4, 1.0f);
    wrf(record(2) + 4, -1.0f);
    for (size_t i = 0; i < 3; i++) wrf(record(i) + 0x1C, 0.5f);  // the front passed 0.2 s ago
    put(point_, 0.0f, 0.0f, 0.0f, 1.0f);
    const uint32_t list = heap(16);
    // The list names 3 before 5 and ends with 0xFFFFFFFF. The answer is still kind 3's blast, so
    // the order of the active list decides, not the order of this one.
    wr32(list, 3);
    wr32(list + 4, 5);
    wr32(list + 8, 0xFFFFFFFF);
    const Probe p = probe(player, at, list);
    EXPECT_EQ(p.flag, 1u);
    EXPECT_EQ(p.origin[0], -1.0f) << "kind 3, later in the list than kind 5";
    // With the end mark first the list is empty, so no blast can match and the flag stays 0, even
    // though the same blasts still act on the point.
    wr32(list, 0xFFFFFFFF);
    EXPECT_EQ(probe(player, at, list).flag, 0u);
}

TEST_F(BlastRecords, FlamesOncePerPulse) {
    FakeFn burst(0x000825C0, 0);
    level_start();
    const uint32_t c = heap(0x540);
    wr32(c + game_object::kClassFlags, game_object::class_flag::kCharacter);
    put(c + game_object::kPosition, 3.0f, 4.0f, 5.0f, 1.0f);
    put(point_, 0.0f, 0.0f, 0.0f, 1.0f);
    create(8);
    const uint32_t r = record(0), at = heap(16);
    put(at, 1.0f, 0.0f, 0.0f, 1.0f);
    // Creation has already played a sound, which must not be counted with the flames.
    sound_->calls.clear();
    // The probed point is 1 away, so the front arrives after 0.2 s and 0.25 is just inside the
    // pulse. The second probe finds the mark 0x10000 on the character and starts nothing.
    wrf(r + 0x1C, 0.25f);
    probe(c, at);
    probe(c, at);
    EXPECT_EQ(burst.count(), 1u);
    EXPECT_EQ(burst.calls[0].ecx, c);
    ASSERT_EQ(sound_->count(), 1u);
    EXPECT_EQ(sound_->calls[0].arg(0), 1939u);
    // The sound is placed at the character's x of 3, not at the probed point's 1.
    EXPECT_EQ(sound_->calls[0].arg(3), vavodo_bits(3.0f));
    EXPECT_EQ(rd32(c + character::kCharFlags) & 0x10000, 0x10000u);
    wrf(r + 0x1C, 5.0f);  // the pulse has passed: the mark goes
    probe(c, at);
    EXPECT_EQ(rd32(c + character::kCharFlags) & 0x10000, 0u);
    wrf(r + 0x1C, 0.5f);
    probe(c, at);
    EXPECT_EQ(burst.count(), 2u) << "a later pulse marks it again";
}

}  // namespace
