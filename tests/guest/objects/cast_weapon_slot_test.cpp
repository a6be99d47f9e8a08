// The cast weapon-slot command over the cast stage, with the real key table
// and database routines: one table over the slot, the attach flag, the slot's
// weapon object and attached weapon, the record's length, the entry's state
// and the faults (no entry with the key, a slot past the four, a weapon
// object the arena cannot supply); two attachments on one slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace cutscene;

// Runs the weapon-slot command against one cast member in guest memory and checks what it leaves
// in the entry, the arena, the object database and the order of fake calls. The fixture plants
// three cast entries, command() writes a record and makes it the player's current event, and run()
// calls the routine with that record. The table test rebuilds the slots for each row and splits
// the rows into those that change nothing, those that only detach and those that attach. The other
// tests cover state kept between two commands and the log line for a refused allocation.
const uint32_t kMember = 0x4D;

class CastWeaponSlot : public CastStage {
protected:
    void SetUp() override {
        CastStage::SetUp();
        // The base SetUp must have run first, since it creates the virtual table that this actor
        // points to.
        actor_ = game_object(0x3030, vtable_, 0x600);
        // Three members; the one named kMember is the second.
        wr32(o_ + kCastCount, 3);
        // Keys come out as 0x40, 0x4D and 0x42. Only the middle entry has an actor, so a lookup
        // that stopped at the wrong entry would find a null object.
        for (uint32_t i = 0; i < 3; i++) {
            wr32(entry(i) + kCastFlags, 0x4B);
            wr32(entry(i) + kCastId, i == 1 ? kMember : 0x40 + i);
            wr32(entry(i) + kCastObject, i == 1 ? actor_ : 0);
        }
    }
    // A weapon-slot record: the member's key, keys F and G, H and I in a
    // 32-byte record, then the slot and the attach flag.
    uint32_t command(uint16_t length, uint32_t slot, uint32_t attach, uint32_t key = kMember) {
        const uint32_t rec = heap(40);
        wr16(rec, length);
        wr16(rec + 2, 0x30);
        wr32(rec + 4, key);
        wr32(rec + 8, 0xF1);
        wr32(rec + 12, 0xC1);
        // The slot and flag follow the last key, so their place depends on the length: at +16 and
        // +20 in a 28-byte record, at +24 and +28 in a 32-byte one.
        const uint32_t c = length == 32 ? rec + 20 : rec + 12;
        if (length == 32) {
            wr32(rec + 16, 0xD1);
            wr32(rec + 20, 0xE1);
        }
        wr32(c + 4, slot);
        wr32(c + 8, attach);
        wr32(o_ + kCurrentEvent, rec);
        return rec;
    }
    GuestCallResult run(uint32_t rec) {
        return GuestCall(0x0001AE00).ecx(o_).args({rec}).pops(4).result(Result::Regs).run();
    }
    // A weapon object registered in bucket 22, as an attached one is.
    uint32_t attached_weapon(uint32_t id) {
        // level_object only links the list. The count at +0x80 and the id table are filled here so
        // that the command can remove a fully registered object.
        const uint32_t w = level_object(id, 22);
        wr16(db_ + 0x80, static_cast<uint16_t>(rd16(db_ + 0x80) + 1));
        wr32(db_ + 132 + 4 * (id & 0x7FF), w);
        return w;
    }

    uint32_t actor_ = 0;
};

// Rows are filled by position, so the field order matters. The defaults describe an entry in use
// whose command attaches nothing; a row that attaches must spell out every field up to the point.
struct SlotCase {
    const char* name;
    uint16_t length;
    uint32_t slot, attach;
    bool has_weapon, has_attached;
    uint32_t key = kMember;
    bool in_use = true;
    std::set<uint32_t> refused = {};
    // Expected.
    bool attaches = false;
    uint32_t point = 0;
};

TEST_F(CastWeaponSlot, Commands) {
    const SlotCase cases[] = {
        {"attach flag 0 on an attached slot: detached only", 28, 1, 0, true, true},
        {"attach flag 0 on an empty slot: the object made, nothing else", 28, 1, 0, false, false},
        {"slot 0 at point 0", 28, 0, 1, true, false, kMember, true, {}, true, 0},
        {"slot 1 at point 1, the weapon object made", 28, 1, 1, false, false, kMember, true, {}, true, 1},
        {"slot 2 at point 8 over an attached weapon", 28, 2, 1, true, true, kMember, true, {}, true, 8},
        {"slot 3 at point 12, 32 bytes: keys H and I", 32, 3, 1, true, false, kMember, true, {}, true, 12},
        {"32 bytes, attach flag 0", 32, 2, 0, true, true},
        {"an entry not in use", 28, 2, 1, true, true, kMember, false},
        {"no entry with the key", 28, 2, 1, true, true, 0x99},
        {"slot 4", 28, 4, 1, true, true},
        {"slot 0xFFFFFFFF", 32, 0xFFFFFFFF, 1, true, true},
        {"the weapon object refused, an attached one detached", 28, 2, 1, false, true, kMember, true, {0}},
    };
    uint32_t n = 0;
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        calls_.clear();
        names_.clear();
        // Each fake keeps its own call list besides the shared calls_. Both are cleared at the
        // start of a row because the early continues below would skip a clean-up at the end.
        for (auto& f : owned_) f->calls.clear();
        refused_ = c.refused;
        allocations_ = 0;
        // This empties the 32 bucket heads only. The count and the id table behind them keep what
        // earlier rows left, and the old weapon's id, 0x700 + n, gives each row its own table
        // slot.
        vavodo_fill(db_, 0, 0x80);
        const uint32_t e = entry(1);
        wr32(e + kCastFlags, c.in_use ? 0x4B : 0x4A);
        // The slot is unsigned, so 0xFFFFFFFF falls outside the range just as 4 does; k stays a
        // valid index for both.
        const uint32_t k = c.slot < 4 ? c.slot : 0;
        for (uint32_t s = 0; s < 4; s++) {
            wr32(e + kCastWeapons + 4 * s, 0);
            wr32(e + kCastAttached + 4 * s, 0);
        }
        const uint32_t weapon = c.has_weapon ? game_object(0, vtable_, 0x600) : 0;
        const uint32_t old = c.has_attached ? attached_weapon(0x700 + n) : 0;
        // All four slots get the same pair, so a change to any slot but the one asked for shows up
        // in the comparison further down.
        for (uint32_t s = 0; s < 4; s++) {
            wr32(e + kCastWeapons + 4 * s, weapon);
            wr32(e + kCastAttached + 4 * s, old);
        }
        const uint32_t rec = command(c.length, c.slot, c.attach, c.key);
        // Taken after command(), which itself writes the current-event word; an earlier snapshot
        // would differ even when the routine does nothing.
        const std::vector<uint8_t> before = players_bytes();
        const uint32_t entry_key = rd32(rec + 4);
        n++;

        const GuestCallResult r = run(rec);
        const bool acts = c.in_use && c.key == kMember && c.slot < 4;
        if (!acts) {
            EXPECT_EQ(r.eax, 0u);
            EXPECT_TRUE(calls_.empty());
            EXPECT_EQ(players_bytes(), before);
            if (old) {
                EXPECT_TRUE(in_bucket(old, 22));
            }
            continue;
        }
        // The slot's weapon object: kept, or made from the arena.
        uint32_t w = weapon;
        if (!c.has_weapon) {
            ASSERT_EQ(fake("alloc").calls.size(), 1u);
            EXPECT_EQ(fake("alloc").calls[0].arg(0), 0x600u);
            // The constructor fake receives the new block in ecx, which makes that the expected
            // object. After a refusal the slot must hold 0, and the arena must be deselected in
            // both cases.
            w = c.refused.empty() ? last("weapon").ecx : 0;
            EXPECT_EQ(rd32(kSubArenaNext), 0u);
            EXPECT_EQ(rd32(kSubArenaCounter), 0u);
        } else {
            EXPECT_TRUE(fake("alloc").calls.empty());
        }
        EXPECT_EQ(rd32(e + kCastWeapons + 4 * k), w);
        // The old weapon: put away, taken off the actor, deactivated, unlinked.
        if (old) {
            EXPECT_EQ(calls_on("sB0", old).size(), 1u);
            EXPECT_EQ(calls_on("sB0", old)[0].arg(0), 0u);
            EXPECT_EQ(last("detach").ecx, actor_);
            EXPECT_EQ(last("detach").args, std::vector<uint32_t>{old});
            EXPECT_EQ(calls_on("s30", old).size(), 1u);
            EXPECT_EQ(calls_on("s30", old)[0].arg(0), 0u);
            EXPECT_FALSE(in_bucket(old, 22));
            EXPECT_FALSE(in_id_table(old));
        } else {
            EXPECT_TRUE(fake("detach").calls.empty());
        }
        // Other slots untouched.
        for (uint32_t s = 0; s < 4; s++) {
            if (s == k) continue;
            EXPECT_EQ(rd32(e + kCastAttached + 4 * s), old) << s;
            EXPECT_EQ(rd32(e + kCastWeapons + 4 * s), weapon) << s;
        }
        // Detaching alone still clears the attached word and answers 0, although the sB0 fake
        // returns kEquipAnswer. No resource is looked up, so the weapon object is not set up
        // either.
        if (!c.attaches) {
            EXPECT_EQ(r.eax, 0u);
            EXPECT_EQ(rd32(e + kCastAttached + 4 * k), 0u);
            EXPECT_TRUE(fake("attach").calls.empty());
            EXPECT_TRUE(fake("res").calls.empty());
            continue;
        }
        ASSERT_NE(w, 0u);
        // The answer is the one returned by the last virtual call, sB0 with argument 1.
        EXPECT_EQ(r.eax, kEquipAnswer);
        std::vector<std::pair<uint32_t, uint32_t>> asked;
        for (auto& call : fake("res").calls) asked.push_back({call.arg(0), call.arg(1)});
        std::vector<std::pair<uint32_t, uint32_t>> expected = {{2, 0x1F1}, {1, 0x1C1}};
        if (c.length == 32) expected.insert(expected.end(), {{1, 0x1D1}, {1, 0x1E1}});
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(rd32(w + 0x584), 0x7200u);
        // Type 1 resources are stored as the found address less 4, while the type 2 one at +0x584
        // is stored unchanged.
        EXPECT_EQ(rd32(w + 0x598), 0x7110u - 4);
        EXPECT_EQ(rd32(w + 0x59C), c.length == 32 ? 0x7120u - 4 : 0u);
        EXPECT_EQ(rd32(w + 0x5A0), c.length == 32 ? 0x7130u - 4 : 0u);
        EXPECT_EQ(rd32(w + 0x114), 22u);
        // The number is the member's key, not the slot: key 0x4D gives Wpn77 for any of its slots.
        const std::string name = "Wpn" + std::to_string(entry_key);
        EXPECT_EQ(names_, std::vector<std::string>{name});
        EXPECT_EQ(rd32(w + 0x14), name_hash(name));
        EXPECT_EQ(last("name").ecx, w + 0x10);
        // The weapon's calls in order, then the attachment and the result.
        std::vector<std::string> tail(calls_.end() - std::min<size_t>(calls_.size(), 11), calls_.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"name", "hash", "s28", "s2C", "s64", "s68", "s00", "s30", "link",
                                                  "attach", "sB0"}));
        EXPECT_EQ(calls_on("s28", w)[0].args, (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(calls_on("s2C", w)[0].args, (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(calls_on("s64", w)[0].args, std::vector<uint32_t>{w + 0xF0});
        EXPECT_EQ(calls_on("s68", w)[0].args, std::vector<uint32_t>{w + 0xE0});
        EXPECT_EQ(calls_on("s30", w)[0].args, std::vector<uint32_t>{1});
        EXPECT_EQ(calls_on("sB0", w)[0].args, std::vector<uint32_t>{1});
        EXPECT_EQ(last("attach").ecx, actor_);
        EXPECT_EQ(last("attach").args, (std::vector<uint32_t>{w, c.point}));
        EXPECT_EQ(rd32(e + kCastAttached + 4 * k), w);
        EXPECT_EQ(rd32(db_ + 4 * 22), w);
        EXPECT_TRUE(in_id_table(w));
        // SetUp plants a used count of 0x80 against 0x100 bytes taken, so this holds only if the
        // command recomputes the count.
        EXPECT_EQ(rd32(kArenaUsed), kArenaSize - rd32(kArenaFree));
    }
}

// The second attachment on a slot takes the first off and registers the same
// object again: one entry in bucket 22 and in the id table.
TEST_F(CastWeaponSlot, TwoAttachmentsOnOneSlot) {
    run(command(28, 2, 1));
    const uint32_t e = entry(1);
    const uint32_t w = rd32(e + kCastWeapons + 8);
    ASSERT_NE(w, 0u);
    run(command(28, 2, 1));
    EXPECT_EQ(rd32(e + kCastWeapons + 8), w);
    EXPECT_EQ(rd32(e + kCastAttached + 8), w);
    EXPECT_EQ(fake("alloc").calls.size(), 1u);
    EXPECT_EQ(calls_on("sB0", w).size(), 3u);  // equipped, put away, equipped
    EXPECT_EQ(fake("detach").calls.size(), 1u);
    EXPECT_EQ(fake("attach").calls.size(), 2u);
    EXPECT_EQ(rd32(db_ + 4 * 22), w);
    // A zero link means the object is alone in the list. Linking it again without unlinking it
    // first would make it point to itself.
    EXPECT_EQ(rd32(w + 0x10), 0u);
    EXPECT_EQ(rd16(db_ + 0x80), 1u);
    // The whole id table is scanned, since a stale second entry would not show in a lookup by
    // hash.
    uint32_t slots = 0;
    for (uint32_t s = 0; s < 2048; s++) slots += rd32(db_ + 132 + 4 * s) == w;
    EXPECT_EQ(slots, 1u);
}

TEST_F(CastWeaponSlot, RefusedWeaponIsLoggedOnce) {
    // The threadsafe style runs the test in a freshly started process, so a once-only log line
    // cannot have been used up by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing::internal::CaptureStderr();
            for (uint32_t slot : {1, 2}) {
                // Allocations are counted from 0, so the counter is reset for each slot; otherwise
                // the second command's allocation would be number 1 and succeed.
                refused_ = {0};
                allocations_ = 0;
                run(command(28, slot, 1));
            }
            const std::string log = testing::internal::GetCapturedStderr();
            std::exit(log == "[CINE] scene arena full: weapon of cast member 77 not made\n" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
