// The hit presentation: the deflection spark and its sound (the guarded
// kind, hidden bodies, the sound by role), and the flesh-hit effects (the
// player, the amount's bound, the spray between the striker's heights, the
// effect riding on the striker's weapon at its key or the hand's, with the
// weapon's reach or the plain offset).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls the two hit routines directly and records which effects they start, where, and what they
// attach. Two distinct floats never share a role in the direction, the point and the character's
// position, so a result shows which vector it was taken from.
class HitEffects : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(0x0018AC68, 3.0f)
            .f32(0x0017429C, 0.5f)
            .f32(0x00172484, 0.25f)
            .f32(0x0018AC9C, 0.375f)
            .f32(0x0017057C, 2.0f)
            .f32(0x0018AC54, 1.5f);
        heading_.emplace(0x000189F0, 0);
        heading_->args(2).body([](const FakeCall&) { vavodo_fpush(0.625); });
        random_.emplace(0x000F8980, 0);
        // The fake answers both in eax and on the floating-point stack, with unrelated values.
        random_->body([](const FakeCall&) {
            g_eax = 0x1234;
            vavodo_fpush(0.25);
        });
        start_.emplace(0x0008E470, 0);
        // Arguments 1 and 2 are pointers to four words each, so the words are copied while the
        // call is running. The handles count up from 0x701.
        start_->args(4).body([this](const FakeCall& call) {
            starts_.push_back(call.arg(0));
            for (uint32_t k = 0; k < 4; k++) {
                places_.push_back(rd32(call.arg(1) + 4 * k));
                angles_.push_back(rd32(call.arg(2) + 4 * k));
            }
            g_eax = 0x700 + static_cast<uint32_t>(starts_.size());
        });
        sound_.emplace(0x000C3B90, 0);
        sound_->args(10);
        find_.emplace(0x0008E190, 0);
        effect_object_ = heap(0x310);
        node_ = heap(28);
        // The effect object is reached through the found node's +12 word, and it is the object
        // that must later be attached.
        wr32(node_ + 12, effect_object_);
        find_->args(1).returns_eax(node_);
        attach_.emplace(0x00086030, 8);
        hand_.emplace(0x00026290, 4);
        // By default the hand has no key, so the flesh effect is started but attached to nothing
        // unless a test provides one.
        hand_->returns_eax(0xFFFFFFFF);
        c_ = character(0x40, 1);
        direction_ = heap(16);
        point_ = heap(16);
        for (uint32_t i = 0; i < 4; i++) {
            wrf(direction_ + 4 * i, 1.5f + static_cast<float>(i));
            wrf(point_ + 4 * i, 10.5f + static_cast<float>(i));
        }
    }
    // Builds a visible character at 1.25, 2.25, 3.25 with its own body. The body is 0x180 bytes so
    // that the hidden byte at +0x178 lies inside it.
    uint32_t character(uint32_t char_flags, uint32_t role) {
        const uint32_t c = heap(character::kBytes);
        wr32(c + character::kCharFlags, char_flags);
        wr32(c + game_object::kKindCode, role);
        wr32(c + game_object::kClassFlags, game_object::class_flag::kCharacterBase);
        wr32(c + character::kBody, heap(0x180));
        for (uint32_t i = 0; i < 4; i++) wrf(c + game_object::kPosition + 4 * i, 1.25f + static_cast<float>(i));
        return c;
    }
    // Six stack arguments, which the callee removes itself (24 bytes).
    void deflect(uint32_t c, uint32_t striker, uint32_t kind) {
        GuestCall(0x00082EB0).ecx(c).args({direction_, point_, striker, 0, kind, 30}).pops(24).run();
    }
    // Seven stack arguments, 28 bytes. The amount is signed, and only the low byte of spray
    // matters.
    void flesh(uint32_t c, uint32_t striker, uint32_t weapon, uint32_t kind, int32_t amount, uint32_t spray) {
        GuestCall(0x00083000)
            .ecx(c)
            .args({direction_, point_, striker, weapon, kind, static_cast<uint32_t>(amount), spray})
            .pops(28)
            .run();
    }
    std::optional<FakeFn> heading_, random_, start_, sound_, find_, attach_, hand_;
    std::vector<uint32_t> starts_, places_, angles_;
    uint32_t c_ = 0, direction_ = 0, point_ = 0, effect_object_ = 0, node_ = 0;
};

TEST_F(HitEffects, TheDeflectionSparkAndItsSound) {
    deflect(c_, 0, 3);
    ASSERT_EQ(starts_, std::vector<uint32_t>{351});
    EXPECT_EQ(heading_->calls[0].arg(0), vavodo_bits(-1.5f));
    EXPECT_EQ(heading_->calls[0].arg(1), vavodo_bits(2.5f));
    // The spark takes x and y from the character, 1.25 and 2.25, and only its height from the
    // struck point.
    EXPECT_EQ(places_[0], vavodo_bits(1.25f));
    EXPECT_EQ(places_[1], vavodo_bits(2.25f));
    EXPECT_EQ(places_[2], vavodo_bits(12.5f)) << "the point's height";
    // The heading's answer goes into the third angle.
    EXPECT_EQ(angles_[2], vavodo_bits(0.625f));
    EXPECT_EQ(start_->calls[0].arg(3), vavodo_bits(-1.0f));
    ASSERT_EQ(sound_->count(), 1u);
    // The sound, unlike the spark, is placed wholly at the struck point: 10.5 to 13.5.
    const FakeCall& s = sound_->calls[0];
    EXPECT_EQ(s.arg(0), 225u);
    EXPECT_EQ(s.arg(1), vavodo_bits(0.75f));
    EXPECT_EQ(s.arg(2), vavodo_bits(0.25f));  // 0.25 x 3 - 0.5
    EXPECT_EQ(s.arg(3), vavodo_bits(10.5f));
    EXPECT_EQ(s.arg(6), vavodo_bits(13.5f));
    EXPECT_EQ(s.arg(7), vavodo_bits(-1.0f));
    EXPECT_EQ(s.arg(8), 0u);
    EXPECT_EQ(s.arg(9), 0u);
    deflect(character(0x40, 3), 0, 3);
    EXPECT_EQ(sound_->calls[1].arg(0), 221u) << "role 3";
    deflect(character(0x40, 2), 0, 3);
    EXPECT_EQ(sound_->calls[2].arg(0), 225u);
}

TEST_F(HitEffects, WhenNeitherShows) {
    // All flags but 0x40, so a result that depends on any other bit would show.
    const uint32_t unguarded = character(0xFFFFFFBF, 2);
    const uint32_t hidden = character(0x40, 2);
    wr8(rd32(hidden + character::kBody) + 0x178, 1);
    const uint32_t hidden_striker = character(0x40, 2);
    wr8(rd32(hidden_striker + character::kBody) + 0x178, 1);
    // The prop has a hidden body at the character's offset but no character class flag. The word
    // must not be treated as a body, so the effect still shows.
    const uint32_t prop = heap(0x500);  // not a character: its +0x3D0 is no body
    wr32(prop + character::kBody, rd32(hidden_striker + character::kBody));
    struct Case {
        const char* what;
        uint32_t c, striker, kind;
        bool shows;
    };
    // Only kind 6 needs flag 0x40; kinds 5 and 7 on either side show without it. A hidden body on
    // either party stops both effects.
    const Case cases[] = {
        {"kind 6 without 0x40", unguarded, 0, 6, false},
        {"kind 6 with 0x40", c_, 0, 6, true},
        {"kind 5 without 0x40", unguarded, 0, 5, true},
        {"kind 7 without 0x40", unguarded, 0, 7, true},
        {"a hidden body", hidden, 0, 3, false},
        {"a hidden striker", c_, hidden_striker, 3, false},
        {"a striker that is no character", c_, prop, 3, true},
    };
    for (const Case& c : cases) {
        starts_.clear();
        deflect(c.c, c.striker, c.kind);
        EXPECT_EQ(starts_.size(), c.shows ? 1u : 0u) << "spark: " << c.what;
        starts_.clear();
        flesh(c.c, c.striker, 0, c.kind, 5, 0);
        EXPECT_EQ(starts_.size(), c.shows ? 1u : 0u) << "flesh: " << c.what;
    }
}

TEST_F(HitEffects, FleshNeedsAnAmountAndNoPlayer) {
    // The amount is compared as signed: -3 shows nothing, and 1 is the smallest that does.
    for (int32_t amount : {0, -3, 1, 2}) {
        starts_.clear();
        flesh(c_, 0, 0, 3, amount, 0);
        EXPECT_EQ(starts_.size(), amount >= 1 ? 1u : 0u) << amount;
    }
    // Making the struck character the player stops the flesh effect that the same call showed
    // above.
    wr32(0x0043B15C, c_);
    starts_.clear();
    flesh(c_, 0, 0, 3, 5, 0);
    EXPECT_TRUE(starts_.empty());
}

TEST_F(HitEffects, TheSprayBetweenTheStrikersHeights) {
    FakeFn report(0x00160000, 0);
    const uint32_t striker = character(0, 2), vt = heap(0x100), low = heap(0x100), high = heap(0x100);
    wr32(striker, vt);
    // The striker reports its two places through the virtual call at table offset 0x84.
    FakeVtable(vt).slot(0x84, report);
    wrf(low + 0xE8, 4.0f);
    wrf(high + 0xE8, 20.0f);
    uint32_t n = 0;
    // Answers alternate between low and high, so the heights 4.0 and 20.0 pair up only if each
    // spray asks exactly twice.
    report.body([&](const FakeCall&) { g_eax = (n++ % 2) ? high : low; });
    flesh(c_, striker, 0, 3, 5, 0x100);  // only the low byte counts: no spray
    EXPECT_EQ(starts_, std::vector<uint32_t>{361});
    starts_.clear();
    places_.clear();
    const uint32_t unguarded = character(0, 2);
    // With the spray on and no 0x40 flag, effect 367 is started in place of 361.
    flesh(unguarded, striker, 0, 3, 5, 1);
    ASSERT_EQ(starts_, std::vector<uint32_t>{367});
    EXPECT_EQ(places_[2], vavodo_bits(3.25f)) << "the character's height, below 0.25 x 16";
    // The spray's height is the lower of the character's own and a quarter of the striker's span,
    // 0.25 x (20.0 - 4.0) = 4.0. Raised to 9.0, the character now exceeds that and the limit is
    // used.
    wrf(unguarded + game_object::kPosition + 8, 9.0f);
    places_.clear();
    flesh(unguarded, striker, 0, 3, 5, 1);
    EXPECT_EQ(places_[2], vavodo_bits(4.0f));
    starts_.clear();
    flesh(c_, striker, 0, 3, 5, 1);  // bit 0x40: nothing more
    EXPECT_TRUE(starts_.empty());
}

TEST_F(HitEffects, TheFleshEffectRidesOnTheWeapon) {
    FakeFn& hand = *hand_;
    // Looks up a weapon's entry by its id; a null answer means there is none.
    FakeFn weapons(0x0006DD70, 0);
    weapons.args(1);
    const uint32_t striker = character(0, 2), body = rd32(striker + character::kBody);
    const uint32_t weapon = heap(0x600), other = heap(0x600), entry = heap(0x60);
    wrf(entry + 0x48, 0.5f);
    // The body lists what hangs on it as pairs of weapon and key from +0x74, with the count at
    // +0x174. The struck weapon is in the second pair, so the search has to go past the first.
    wr32(body + 0x74, other);
    wr32(body + 0x78, 0x11);
    wr32(body + 0x7C, weapon);
    wr32(body + 0x80, 0x00090033);
    wr32(body + 0x174, 2);
    struct Case {
        const char* what;
        uint32_t weapon;
        int32_t weapon_id;
        bool entry;
        int32_t hand_key;
        uint32_t key;
        float along;
    };
    // A hung weapon uses the key of its pair; any other case falls back to the hand's key. The
    // offset is the weapon's reach only when its id has an entry, and the plain 0.375 otherwise.
    // Without a key nothing is attached.
    const Case cases[] = {
        {"hung, no weapon id", weapon, -1, false, 0x2A, 0x00090033, 0.375f},
        {"hung, an id with its entry", weapon, 12, true, 0x2A, 0x00090033, 1.75f},  // 2 x 0.5 x (1.5 + 0.25)
        {"hung, an id without entry", weapon, 12, false, 0x2A, 0x00090033, 0.375f},
        {"not hung: the hand's key", heap(0x600), -1, false, 0x2A, 0x2A, 0.375f},
        {"no weapon: the hand's key", 0, -1, false, 0x2B, 0x2B, 0.375f},
        {"no key", 0, -1, false, -1, 0, 0.0f},
    };
    for (const Case& c : cases) {
        attach_->calls.clear();
        hand.calls.clear();
        hand.returns_eax(static_cast<uint32_t>(c.hand_key));
        weapons.returns_eax(c.entry ? entry : 0);
        if (c.weapon) wr32(c.weapon + 0x2F4, static_cast<uint32_t>(c.weapon_id));
        // Filler in all 16 words makes sure the whole matrix is written and not just the changed
        // element.
        for (uint32_t i = 0; i < 16; i++) wr32(effect_object_ + 0x2C0 + 4 * i, 0xDEAD);
        flesh(c_, striker, c.weapon, 3, 5, 0);
        if (c.hand_key == -1) {
            EXPECT_EQ(attach_->count(), 0u) << c.what;
            continue;
        }
        ASSERT_EQ(attach_->count(), 1u) << c.what;
        EXPECT_EQ(attach_->calls[0].ecx, striker);
        EXPECT_EQ(attach_->calls[0].arg(0), effect_object_);
        EXPECT_EQ(attach_->calls[0].arg(1), c.key) << c.what;
        // The hand is asked only when the weapon is not found among the hung ones.
        EXPECT_EQ(hand.count(), c.key == 0x00090033 ? 0u : 1u) << c.what;
        if (hand.count()) {
            EXPECT_EQ(hand.calls[0].ecx, body);
        }
        for (uint32_t i = 0; i < 16; i++) {
            // An identity matrix, whose ones are at 0, 5, 10 and 15, with the offset in element
            // 13.
            const float want = i == 13 ? c.along : (i % 5 == 0 ? 1.0f : 0.0f);
            EXPECT_EQ(rdf(effect_object_ + 0x2C0 + 4 * i), want) << c.what << " " << i;
        }
    }
    // These calls are not cleared between cases, so the first one having id 12 proves that the
    // earlier case with id -1 made no lookup.
    EXPECT_EQ(weapons.calls[0].arg(0), 12u);
}

}  // namespace
