// The add-hero-cast-member command over the cast stage, with the real lookup
// by id, key table, track set-up and database routines: one table over the
// selector, the any-hero flag, the hero played, the player's flags, the
// player character, an object with the id and the command's layouts; the
// second lookup of a use-existing member; the full cast; the spent arena.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace cutscene;

// Builds a command record in guest memory, runs the routine at 0x1A7B0 on it and checks the cast
// entry it fills, the object it binds and the calls it makes. The stage object o_, the object
// buckets in db_, the arena counters and the recorded calls are shared state, so the big table
// test sets them again for each case. Every outcome writes the entry's basic fields and raises the
// count, except a full cast, which stops after a print. A member that is present is also bound to
// an actor, which is borrowed if it existed before and owned if the command made it.
const uint32_t kKeptFlags = 0xABCDE000;
const uint32_t kPlayerCharacter = 0x0043B15C;

// Where the actor of a case comes from: nowhere, the object at kPlayerCharacter, the object at
// kStartObject, the level object with the record's id, or a character made by the command.
enum class Who { LeftOut, Player, Double, Found, Created };

// Adds two ready objects to the stage. They have different ids and addresses, so a test can tell
// which one was bound.
class CastHeroMember : public CastStage {
protected:
    void SetUp() override {
        CastStage::SetUp();
        player_ = staged_object(0x1111, "player");
        double_ = staged_object(0x2222, "double");
    }
    // An object of the level with a model node.
    uint32_t staged_object(uint32_t id, const char*) {
        const uint32_t obj = game_object(id, vtable_, 0x600);
        // The node has its own block per object, because the tests check that the animation call
        // goes to the node of the bound actor.
        wr32(obj + 0x3D0, heap(16));
        return obj;
    }
    // A hero record of `length` bytes: keys A, B, C, the optional words the
    // length brings (D, E, the float), then selector, any-hero flag, entry
    // key, object id, position and rotation.
    uint32_t command(uint16_t length, uint32_t optional, uint32_t selector, uint32_t any_hero, uint32_t entry_key,
                     uint32_t object_id) {
        const uint32_t rec = heap(96);
        wr16(rec, length);
        wr16(rec + 2, 0x2F);
        wr32(rec + 4, 0xA1);
        wr32(rec + 8, 0xB1);
        wr32(rec + 12, 0xC1);
        // Only the first `optional` of these are written, and the rest of the record moves up by 4
        // bytes for each.
        const uint32_t words[3] = {0xD1, 0xE1, vavodo_bits(0.75f)};
        for (uint32_t i = 0; i < optional; i++) wr32(rec + 16 + 4 * i, words[i]);
        // The tail starts at t + 4 and ends at t + 48. Without optional words t is rec + 12 and
        // the record ends at byte 60; with all three it ends at 72. The length field is passed
        // separately, so a case can state a length that does not match.
        const uint32_t t = rec + 12 + 4 * optional;
        wr32(t + 4, selector);
        wr32(t + 8, any_hero);
        wr32(t + 12, entry_key);
        wr32(t + 16, object_id);
        wrf(t + 20, 4.5f);
        wrf(t + 24, -1.25f);
        wrf(t + 28, 8.0f);
        for (uint32_t i = 0; i < 4; i++) wr32(t + 32 + 4 * i, 0x700 + i);
        // The record is also made the stage's current event, so a snapshot of the stage has to be
        // taken after this call.
        wr32(o_ + kCurrentEvent, rec);
        return rec;
    }
    GuestCallResult add(uint32_t rec) {
        return GuestCall(0x0001A7B0).ecx(o_).args({rec}).pops(4).result(Result::Eax).run();
    }

    uint32_t player_ = 0, double_ = 0;
};

// One row of the table. The fields with defaults describe the plain 60-byte record with 6
// bindings, so a row names them only where it departs from that.
struct HeroCase {
    const char* name;
    uint32_t selector, any_hero, hero, flags;
    bool player_character, object_present;
    Who who;
    uint16_t length = 60;
    uint32_t optional = 0;  // optional words in the record
    int32_t binding_count = 6;
    // Expected for a created character: the keys looked up after A, B, C.
    uint32_t key_d = 0, key_e = 0;
    float scale = 1.0f;
};

TEST_F(CastHeroMember, WhoPlaysThePart) {
    const uint32_t kDup = 0x40, kSub = 0x02;
    // Without the any-hero flag, selectors 2, 3 and 4 fit heroes 1, 2 and 3, hero 4 also fits
    // selector 2, and a selector that does not fit leaves the member out. With the flag, a hero
    // that does not fit leads to the object with the id, or to a new character if there is none.
    // Flag 0x02 keeps the player character out of the part: the double takes it, or under any-hero
    // the object or a new character.
    const HeroCase cases[] = {
        {"selector 3, hero 2: the player character", 3, 0, 2, 0, true, false, Who::Player},
        {"selector 3, hero 1: left out", 3, 0, 1, 0, true, false, Who::LeftOut},
        {"selector 2, hero 3: hero 1 wanted, left out", 2, 0, 3, 0, true, false, Who::LeftOut},
        {"selector 2, hero 1", 2, 0, 1, 0, true, false, Who::Player},
        {"selector 2, hero 4", 2, 0, 4, 0, true, false, Who::Player},
        {"selector 4, hero 3", 4, 0, 3, 0, true, false, Who::Player},
        {"selector 7, hero 1", 7, 0, 1, 0, true, false, Who::Player},
        {"selector 4, any hero, hero 1, no object: created", 4, 1, 1, 0, true, false, Who::Created},
        {"selector 4, any hero, hero 1, the object", 4, 1, 1, 0, true, true, Who::Found},
        {"any hero, the hero played: the player character", 4, 1, 3, 0, true, true, Who::Player},
        {"flag 0x02, the hero played: the double object", 3, 0, 2, kSub, true, false, Who::Double},
        {"flag 0x02, any hero: the object", 3, 1, 2, kSub, true, true, Who::Found},
        {"flag 0x02, any hero, no object: created", 3, 1, 2, kSub, true, false, Who::Created},
        {"selector 1 with the player character", 1, 0, 3, 0, true, false, Who::Player},
        {"selector 1 without the player character: created", 1, 0, 3, 0, false, false, Who::Created},
        {"selector 1 without the player character, flag 0x02", 1, 0, 3, kSub, false, false, Who::Double},
        {"flag 0x40: borrowed, not activated", 3, 0, 2, kDup, true, false, Who::Player},
        {"no bindings: every key 0", 1, 0, 1, 0, false, false, Who::Created, 60, 0, 0},
        {"negative binding count", 1, 0, 1, 0, false, false, Who::Created, 60, 0, -1},
        {"64 bytes: key D", 1, 0, 1, 0, false, false, Who::Created, 64, 1, 6, 0x1D1},
        {"68 bytes: keys D and E", 1, 0, 1, 0, false, false, Who::Created, 68, 2, 6, 0x1D1, 0x1E1},
        {"the image's length: D, E and the float", 1, 0, 1, 0, false, false, Who::Created, 72, 3, 6, 0x1D1, 0x1E1,
         0.75f},
        {"another length reads as 60", 1, 0, 1, 0, false, false, Who::Created, 76, 0},
    };
    uint32_t n = 0;
    for (const HeroCase& c : cases) {
        SCOPED_TRACE(c.name);
        calls_.clear();
        names_.clear();
        for (auto& f : owned_) f->calls.clear();
        // Empties the 32 bucket heads of 4 bytes each, so objects from earlier cases cannot be
        // found.
        vavodo_fill(db_, 0, 0x80);
        // Id and key are new in each case, and the slot cycles through 0 to 6, so a result left
        // over from the case before cannot pass as this one's.
        const uint32_t id = 0x5100 + n, entry_key = 60 + n, count = n % 7;
        n++;
        const uint32_t found = c.object_present ? level_object(id, 3) : 0;
        wr32(kPlayerCharacter, c.player_character ? player_ : 0);
        // Stays set in the cases that expect the player character to be passed over, so choosing
        // the double there is a decision of the command and not a lack of alternatives.
        wr32(kStartObject, double_);
        hero_ = c.hero;
        wr32(o_ + kFlags, c.flags | kFlagPlayerCast);
        wr32(o_ + kBindingCount, static_cast<uint32_t>(c.binding_count));
        wr32(o_ + kCastCount, count);
        // Leaves a gap of 0x40 between the bytes in use and those recorded as used. The command
        // has to add this gap to the stage's charge before it allocates anything itself.
        wr32(kArenaUsed, kArenaSize - rd32(kArenaFree) - 0x40);  // 0x40 bytes not yet charged
        const uint32_t charge = rd32(o_ + kArenaCharge);
        const uint32_t e = entry(count);
        // The pattern shows which words the command wrote: an untouched one still reads
        // 0xCCCCCCCC.
        vavodo_fill(e, 0xCC, kCastSize);
        // The nine low bits start set and the high ones hold a pattern, so the test sees both that
        // old low bits are cleared and that the high ones survive.
        wr32(e + kCastFlags, kKeptFlags | 0x1FF);
        // n has already been raised, and the check of bit 15 at actor + 0x49C uses the same n, so
        // the expected bit alternates from case to case.
        wr8(asset_ + 19, static_cast<uint8_t>(n & 1));

        const GuestCallResult r = add(command(c.length, c.optional, c.selector, c.any_hero, entry_key, id));
        EXPECT_EQ(r.eax, count + 1);
        EXPECT_EQ(rd32(o_ + kCastCount), count + 1);
        EXPECT_EQ(last("added").args, (std::vector<uint32_t>{4, 0x001704EC, entry_key}));

        // Written for every member.
        const bool present = c.who != Who::LeftOut;
        // Bit 0 marks a present member: the low part is 0x4B with an actor and 0x4A without one.
        EXPECT_EQ(rd32(e + kCastFlags), kKeptFlags | 0x4A | (present ? 1 : 0));
        EXPECT_EQ(rd32(e + kCastId), entry_key);
        EXPECT_EQ(rdf(e + kCastPositionValue), 4.5f);
        EXPECT_EQ(rdf(e + kCastPositionValue + 4), -1.25f);
        EXPECT_EQ(rdf(e + kCastPositionValue + 8), 8.0f);
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(e + kCastOrientationValue + 4 * i), 0x700 + i);
        for (uint32_t off : {0xBCu, 0xC0u, 0xC4u, 0xC8u, 0xDCu}) EXPECT_EQ(rd32(e + off), 0u) << off;
        // Written for present members only.
        for (uint32_t off : {0x10u, 0xACu, 0xB0u, 0xB4u, 0xB8u, 0xCCu, 0xD0u, 0xD4u, 0xD8u})
            EXPECT_EQ(rd32(e + off), present ? 0u : 0xCCCCCCCCu) << off;
        // The bytes not yet charged, and a made character with its name copy.
        EXPECT_EQ(rd32(o_ + kArenaCharge) - charge,
                  (present ? 0x40u : 0u) + (c.who == Who::Created ? 0x540u + 16 : 0u));
        // The player-cast flag set above is cleared by any present member, a created one included,
        // and survives when the member is left out.
        EXPECT_EQ(rd32(o_ + kFlags), c.flags | (present ? 0 : kFlagPlayerCast));

        uint32_t actor = 0;
        switch (c.who) {
        case Who::LeftOut: break;
        case Who::Player: actor = player_; break;
        case Who::Double: actor = double_; break;
        case Who::Found: actor = found; break;
        // A created character is known from the object its constructor was called on. If that call
        // is missing, the 1 makes the next comparison fail instead of indexing an empty list.
        case Who::Created: actor = fake("character").calls.empty() ? 1 : fake("character").calls[0].ecx; break;
        }
        EXPECT_EQ(rd32(e + kCastObject), actor);
        // Only an actor that existed before is recorded as borrowed, so this word tells a borrowed
        // actor from one the command made.
        EXPECT_EQ(rd32(e + kCastBorrowed), c.who == Who::Created ? 0 : actor);
        EXPECT_EQ(fake("character").calls.size(), c.who == Who::Created ? 1u : 0u);
        if (!present) {
            EXPECT_EQ(fake("s30").calls.size() + fake("sC8").calls.size() + fake("anim").calls.size(), 0u);
            // The remaining checks need an actor. For a member left out, the absence of calls is
            // all there is to see.
            continue;
        }
        // Activated once when borrowed (unless 0x40), once by its making when created.
        const auto activations = calls_on("s30", actor);
        EXPECT_EQ(activations.size(), (c.flags & kDup) ? 0u : 1u);
        for (auto& a : activations) EXPECT_EQ(a.arg(0), 1u);
        EXPECT_EQ(calls_on("sC8", actor).size(), 1u);
        EXPECT_EQ(last("anim").ecx, rd32(actor + 0x3D0));
        EXPECT_EQ(last("anim").args, std::vector<uint32_t>{0});
        EXPECT_EQ(rd32(e + kCastWalk + kWalkObject), actor);
        EXPECT_EQ((rd32(actor + 0x49C) >> 15) & 1, n & 1);
        if (c.who == Who::Created) {
            EXPECT_TRUE(in_bucket(actor, 25));
            EXPECT_EQ(rd32(actor + 0x114), 25u);
            // The name is built from the entry key: the first created case is row 7, its key is 67
            // and its name Cast67.
            EXPECT_EQ(names_, std::vector<std::string>{"Cast" + std::to_string(entry_key)});
            std::vector<std::pair<uint32_t, uint32_t>> asked;
            for (auto& call : fake("res").calls) asked.push_back({call.arg(0), call.arg(1)});
            const bool bound = c.binding_count > 0;
            // Each pair is the kind asked for and the key after the bindings, which turn 0xA1 into
            // 0x1A1. With a binding count of 0 or -1 the three requests are still made, but with
            // key 0. D and E are asked for with the same kind as C.
            std::vector<std::pair<uint32_t, uint32_t>> expected = {
                {4, bound ? 0x1A1u : 0u}, {8, bound ? 0x1B1u : 0u}, {1, bound ? 0x1C1u : 0u}};
            if (c.key_d) expected.push_back({1, c.key_d});
            if (c.key_e) expected.push_back({1, c.key_e});
            EXPECT_EQ(asked, expected);
            // Stays 0 when the record brings no key D, and likewise for E in the next word.
            EXPECT_EQ(rd32(actor + 0x458), c.key_d ? 0x7120u - 4 : 0u);
            EXPECT_EQ(rd32(actor + 0x45C), c.key_e ? 0x7130u - 4 : 0u);
            // The scale is 1 unless the record has the 72-byte layout, whose third optional word
            // is 0.75.
            EXPECT_EQ(last("s14").args, std::vector<uint32_t>{vavodo_bits(c.scale)});
            EXPECT_EQ(last("s28").args,
                      (std::vector<uint32_t>{vavodo_bits(4.5f), vavodo_bits(-1.25f), vavodo_bits(8.0f)}));
        } else {
            // A borrowed actor needs neither memory nor resources, so even the keys in the record
            // are not looked up.
            EXPECT_TRUE(fake("alloc").calls.empty());
            EXPECT_TRUE(fake("res").calls.empty());
        }
    }
}

// A use-existing member whose object exists is looked up a second time and
// the second answer is bound.
TEST_F(CastHeroMember, UseExistingLooksUpTwice) {
    const uint32_t first = level_object(0x77, 3), second = level_object(0x78, 3);
    FakeFn lookup(0x0001A120, 4);
    // The call is already in the list when the body runs, so size 1 means the first lookup. Two
    // different answers show which of them ends up in the entry.
    lookup.body([&](const FakeCall&) { lookup.returns_eax(lookup.calls.size() == 1 ? first : second); });
    wr32(kPlayerCharacter, player_);
    // Selector 3 fits hero 2, so hero 1 with the any-hero flag leads to the lookup by id, although
    // the player character is set.
    hero_ = 1;
    add(command(60, 0, 3, 1, 5, 0x77));
    ASSERT_EQ(lookup.calls.size(), 2u);
    EXPECT_EQ(lookup.calls[0].args, std::vector<uint32_t>{0x77});
    EXPECT_EQ(lookup.calls[1].args, std::vector<uint32_t>{0x77});
    const uint32_t e = entry(0);
    EXPECT_EQ(rd32(e + kCastObject), second);
    EXPECT_EQ(rd32(e + kCastBorrowed), second);
    EXPECT_EQ(calls_on("s30", second).size(), 1u);
    // The bucket still begins with the object added last, so binding an existing object does not
    // move it.
    EXPECT_EQ(rd32(db_ + 4 * 3), second);  // buckets unchanged
    EXPECT_EQ(rd16(db_ + 0x80), 0u);
}

TEST_F(CastHeroMember, FullCastPrintsOnly) {
    // Thirty entries is the limit: indices 0 to 29 are taken and the next member is refused.
    wr32(o_ + kCastCount, 30);
    const uint32_t rec = command(60, 0, 1, 0, 3, 0x77);
    // Taken after the record is built, because command() itself writes the current event into the
    // stage.
    const std::vector<uint8_t> before = players_bytes();
    add(rec);
    // The print is the only recorded call: no lookup, no allocation and no line for an added
    // member.
    EXPECT_EQ(calls_, std::vector<std::string>{"full"});
    EXPECT_EQ(last("full").arg(0), 0x001704BCu);
    EXPECT_EQ(players_bytes(), before);
}

// The arena cannot supply the character: a member left out, the arena
// deselected and charged, the print and the count as usual.
TEST_F(CastHeroMember, SpentArenaLeavesTheMemberOut) {
    // Selector 1 with no player character would lead to a created one, and it is the allocation
    // for this character that is turned down.
    refused_ = {0};
    wr32(o_ + kFlags, kFlagPlayerCast);
    wr32(o_ + kCastCount, 4);
    const uint32_t e = entry(4);
    // The old low bits include the present bit, so the check below shows that it is cleared and
    // not merely never set.
    wr32(e + kCastFlags, kKeptFlags | 0x1FF);
    const GuestCallResult r = add(command(60, 0, 1, 0, 9, 0x77));
    // The slot counts as used although nobody plays the part, so the next member goes to index 5.
    EXPECT_EQ(r.eax, 5u);
    EXPECT_EQ(rd32(e + kCastFlags), kKeptFlags | 0x4A);
    EXPECT_EQ(rd32(e + kCastObject), 0u);
    EXPECT_EQ(rd32(e + kCastBorrowed), 0u);
    // The allocation is the last step towards an actor: neither the constructor nor an activation
    // follows it.
    EXPECT_EQ(calls_, (std::vector<std::string>{"orientation", "alloc", "added"}));
    // The flag stays set, as for any other member that is left out.
    EXPECT_EQ(rd32(o_ + kFlags), kFlagPlayerCast);
    // Both words have to be back at 0 on the failure path too, or later allocations would still go
    // to this arena.
    EXPECT_EQ(rd32(kSubArenaNext), 0u);
    EXPECT_EQ(rd32(kSubArenaCounter), 0u);
    EXPECT_EQ(rd32(kArenaUsed), kArenaSize - rd32(kArenaFree));  // and nothing written at 0: page 0 traps
}

}  // namespace
