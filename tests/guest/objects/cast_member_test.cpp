// The add-cast-member command over the cast stage, with the real lookup by
// id, key table, track set-up and database routines: one table of command
// layouts and bindings; a created character in detail (resources, name,
// virtual calls, bucket 25, the asset's bit); the full cast; the spent arena;
// the trapped entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace cutscene;

const uint32_t kKeptFlags = 0xABCDE000;
const uint32_t kSentinel = 0xCCCCCCCC;

class CastMember : public CastStage {
protected:
    // An add-cast-member record of `length` bytes at the player's current
    // event: keys A, B, C, the optional D, E and float (by length), then the
    // entry key, the id to reuse, the position and the rotation.
    uint32_t command(uint16_t length, uint32_t entry_key, uint32_t reuse_id, uint32_t key_a = 0xA1) {
        const uint32_t rec = heap(80);
        wr16(rec, length);
        wr16(rec + 2, 0x2E);
        wr32(rec + 4, key_a);
        wr32(rec + 8, 0xB1);
        wr32(rec + 12, 0xC1);
        wr32(rec + 16, 0xD1);
        wr32(rec + 20, 0xE1);
        wrf(rec + 24, 2.5f);
        const uint32_t c = cursor(rec, length);
        wr32(c + 4, entry_key);
        wr32(c + 8, reuse_id);
        wrf(c + 12, 1.5f);
        wrf(c + 16, 2.25f);
        wrf(c + 20, -3.5f);
        for (uint32_t i = 0; i < 4; i++) wr32(c + 24 + 4 * i, 0x900 + i);
        wr32(o_ + kCurrentEvent, rec);
        return rec;
    }
    static uint32_t cursor(uint32_t rec, uint16_t length) {
        return rec + (length == 56 ? 16 : length == 60 ? 20 : length == 64 ? 24 : 12);
    }
    GuestCallResult add(uint32_t rec) {
        return GuestCall(0x0001A2A0).ecx(o_).args({rec}).pops(4).result(Result::Regs).run();
    }
    // The command reads an actor's model through its +0x418 link: every
    // actor has one, without a file record to check.
    uint32_t with_model(uint32_t actor) {
        const uint32_t link = heap(8);
        wr32(link + 4, heap(0x600));
        wr32(actor + 0x418, link);
        return actor;
    }
    // Makes the constructor leave marks where only some layouts write.
    void mark_character_fields() {
        fake("character").body([this](const FakeCall& c) {
            calls_.push_back("character");
            wr32(c.ecx, vtable_);
            with_model(c.ecx);
            wr32(c.ecx + 0x458, kSentinel);
            wr32(c.ecx + 0x45C, kSentinel);
            wr32(c.ecx + 0x49C, 0xFFFF7FFF);
            fake("character").returns_eax(c.ecx);
        });
    }
    size_t count_of(const std::string& name) const {
        size_t n = 0;
        for (auto& s : calls_) n += s == name;
        return n;
    }
};

struct MemberCase {
    const char* name;
    uint16_t length;
    uint32_t count;             // cast entries in use before
    int found_in;               // bucket of an object with the reuse id, or -1
    uint32_t key_a = 0xA1;      // 0x99 is not in the key table
    uint32_t flags = 0;
    std::set<uint32_t> refused = {};
    // Expected:
    uint32_t key_d = 0, key_e = 0;  // mapped keys looked up
    float scale = 1.0f;
};

TEST_F(CastMember, CommandLayoutsAndBindings) {
    const MemberCase cases[] = {
        {"29 in use: the last entry", 52, 29, -1},
        {"52 bytes", 52, 0, -1},
        {"56 bytes: key D", 56, 3, -1, 0xA1, 0, {}, 0x1D1},
        {"60 bytes: keys D and E", 60, 3, -1, 0xA1, 0, {}, 0x1D1, 0x1E1},
        {"64 bytes: keys D, E and the float", 64, 3, -1, 0xA1, 0, {}, 0x1D1, 0x1E1, 2.5f},
        {"57 bytes read as 52", 57, 3, -1},
        {"an object of bucket 3 with the id", 52, 4, 3},
        {"the id only in bucket 25", 52, 4, 25},
        {"a key missing from the table", 52, 4, -1, 0x99},
        {"flag 0x40: the reused object, staged, not activated", 64, 5, 3, 0xA1, kFlagLeaveWorld},
        {"a weapon allocation refused", 52, 5, -1, 0xA1, 0, {1}},
    };
    uint32_t n = 0;
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.name);
        calls_.clear();
        names_.clear();
        refused_ = c.refused;
        allocations_ = 0;
        mark_character_fields();
        vavodo_fill(db_, 0, 0x80);
        const uint32_t reuse_id = 0x5000 + n;
        const uint32_t entry_key = 40 + n++;
        const uint32_t level =
            c.found_in >= 0 ? with_model(level_object(reuse_id, static_cast<uint32_t>(c.found_in))) : 0;
        const uint32_t found = c.found_in == 3 ? level : 0;
        // A reused object already staged (byte +0x464 set) is not staged again.
        const bool staged = found && (c.flags & kFlagLeaveWorld);
        if (staged) wr8(found + 0x464, 1);
        wr32(o_ + kFlags, c.flags);
        wr32(o_ + kCastCount, c.count);
        const uint32_t e = entry(c.count);
        vavodo_fill(e, 0xCC, kCastSize);
        wr32(e + kCastFlags, kKeptFlags | 0x1FF);
        const uint32_t rec = command(c.length, entry_key, reuse_id, c.key_a);
        const uint32_t cur = cursor(rec, c.length == 57 ? 52 : c.length);
        const uint32_t charge = rd32(o_ + kArenaCharge), used = rd32(kArenaUsed), free = rd32(kArenaFree);

        const GuestCallResult r = add(rec);
        EXPECT_EQ(r.eax, c.count + 1);
        EXPECT_EQ(rd32(o_ + kCastCount), c.count + 1);

        // The entry.
        EXPECT_EQ(rd32(e + kCastFlags), kKeptFlags | 0x4B);
        EXPECT_EQ(rd32(e + kCastId), entry_key);
        EXPECT_EQ(rd32(cur + 4), entry_key);
        EXPECT_EQ(rdf(e + kCastPositionValue), 1.5f);
        EXPECT_EQ(rdf(e + kCastPositionValue + 4), 2.25f);
        EXPECT_EQ(rdf(e + kCastPositionValue + 8), -3.5f);
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(e + kCastOrientationValue + 4 * i), 0x900 + i);
        for (uint32_t off : {0x10u, 0xACu, 0xB0u, 0xB4u, 0xB8u, 0xCCu, 0xD0u, 0xD4u, 0xD8u, 0xDCu})
            EXPECT_EQ(rd32(e + off), 0u) << off;
        // Four weapon objects, each constructed in its block; a refused one is 0.
        const auto weapons = fake("weapon").calls;
        EXPECT_EQ(weapons.size(), 4 - c.refused.size());
        for (uint32_t k = 0, made = 0; k < 4; k++) {
            const uint32_t w = rd32(e + kCastWeapons + 4 * k);
            if (c.refused.count(k)) {
                EXPECT_EQ(w, 0u) << k;
            } else {
                ASSERT_LT(made, weapons.size());
                EXPECT_EQ(w, weapons[made++].ecx) << k;
                EXPECT_EQ(rd32(w), vtable_);
            }
        }
        const uint32_t actor = rd32(e + kCastObject);
        EXPECT_EQ(rd32(e + kCastWalk + kWalkObject), actor);
        if (found) {
            EXPECT_EQ(actor, found);
            EXPECT_EQ(rd32(e + kCastBorrowed), found);
            EXPECT_EQ(count_of("character"), 0u);
            EXPECT_EQ(count_of("alloc"), 4u);  // only the weapon objects
            EXPECT_EQ(calls_on("s30", found).size(), (c.flags & kFlagLeaveWorld) ? 0u : 1u);
            if (!(c.flags & kFlagLeaveWorld)) {
                EXPECT_EQ(calls_on("s30", found)[0].arg(0), 1u);
            }
            EXPECT_TRUE(fake("res").calls.empty());
            EXPECT_EQ(free - rd32(kArenaFree), 4 * 0x600u);
        } else {
            ASSERT_EQ(count_of("character"), 1u);
            EXPECT_EQ(actor, last("character").ecx);
            EXPECT_EQ(rd32(e + kCastBorrowed), 0u);
            EXPECT_EQ(rd32(actor + 0x450), c.key_a == 0xA1 ? 0x7040u : 0u);
            EXPECT_EQ(rd32(actor + 0x44C), 0x7080u);
            EXPECT_EQ(rd32(actor + 0x454), 0x7110u - 4);
            EXPECT_EQ(rd32(actor + 0x458), c.key_d ? 0x7120u - 4 : 0u);
            EXPECT_EQ(rd32(actor + 0x45C), c.key_e ? 0x7130u - 4 : kSentinel);
            std::vector<uint32_t> looked_up;
            for (auto& call : fake("res").calls) looked_up.push_back(call.arg(1));
            std::vector<uint32_t> expected = {c.key_a == 0xA1 ? 0x1A1u : 0u, 0x1B1, 0x1C1};
            if (c.key_d) expected.push_back(c.key_d);
            if (c.key_e) expected.push_back(c.key_e);
            EXPECT_EQ(looked_up, expected);
            EXPECT_EQ(last("s14").args, std::vector<uint32_t>{vavodo_bits(c.scale)});
            EXPECT_TRUE(in_bucket(actor, 25));
            if (c.found_in == 25) {
                EXPECT_TRUE(in_bucket(level, 25));
            }
        }
        EXPECT_EQ(last("added").args, (std::vector<uint32_t>{4, 0x0017049C, entry_key}));
        EXPECT_EQ(calls_on("s04", actor).size(), 1u);
        EXPECT_EQ(calls_on("s04", actor)[0].arg(0), 0u);
        EXPECT_EQ(calls_on("sC8", actor).size(), staged ? 0u : 1u);
        EXPECT_EQ(rd32(kSubArenaNext), 0u);
        EXPECT_EQ(rd32(kSubArenaCounter), 0u);
        EXPECT_EQ(rd32(kArenaUsed), kArenaSize - rd32(kArenaFree));
        EXPECT_EQ(rd32(o_ + kArenaCharge) - charge, rd32(kArenaUsed) - used);
        for (auto& f : owned_) f->calls.clear();
    }
}

TEST_F(CastMember, CreatedCharacterInDetail) {
    for (uint8_t asset_bit : {0, 1}) {
        SCOPED_TRACE(asset_bit);
        calls_.clear();
        names_.clear();
        mark_character_fields();
        wr8(asset_ + 19, static_cast<uint8_t>(0xFE | asset_bit));
        wr32(o_ + kCastCount, asset_bit);
        const uint32_t before_head = rd32(db_ + 4 * 25);
        const uint16_t before_count = rd16(db_ + 0x80);
        const uint32_t charge = rd32(o_ + kArenaCharge), used = rd32(kArenaUsed);
        // A model whose file record is checked.
        fake("character").body([this](const FakeCall& c) {
            calls_.push_back("character");
            wr32(c.ecx, vtable_);
            const uint32_t link = heap(8), model = heap(0x600);
            wr32(c.ecx + 0x418, link);
            wr32(link + 4, model);
            wr32(model + 0x584, 0x02F00000);
            wr32(c.ecx + 0x49C, 0xFFFF7FFF);
            fake("character").returns_eax(c.ecx);
        });
        const uint32_t rec = command(64, 77 + asset_bit, 0x6000);
        const uint32_t entry_esp = g_esp - 8;
        add(rec);
        const uint32_t e = entry(asset_bit);
        const uint32_t actor = rd32(e + kCastObject);
        ASSERT_NE(actor, 0u);

        EXPECT_EQ(calls_, (std::vector<std::string>{
                              "orientation", "alloc", "weapon", "alloc", "weapon", "alloc", "weapon", "alloc",
                              "weapon", "alloc", "character", "res", "res", "res", "res", "res", "name", "hash",
                              "s28", "s2C", "s64", "s68", "s00", "s30", "s14", "link", "check", "sC8", "added",
                              "s04"}));
        // The resources by type.
        std::vector<std::pair<uint32_t, uint32_t>> asked;
        for (auto& call : fake("res").calls) asked.push_back({call.arg(0), call.arg(1)});
        EXPECT_EQ(asked, (std::vector<std::pair<uint32_t, uint32_t>>{
                             {4, 0x1A1}, {8, 0x1B1}, {1, 0x1C1}, {1, 0x1D1}, {1, 0x1E1}}));
        EXPECT_EQ(rd32(actor + 0x114), 25u);
        // The name: formatted into the frame's buffer, copied and hashed.
        const std::string name = "Cast" + std::to_string(77 + asset_bit);
        EXPECT_EQ(names_, std::vector<std::string>{name});
        EXPECT_EQ(last("name").ecx, actor + 0x10);
        EXPECT_EQ(last("hash").arg(0), last("name").arg(0));
        EXPECT_EQ(last("name").arg(0), entry_esp - 0x20);  // the frame's last 32 bytes
        EXPECT_EQ(rd32(actor + 0x14), name_hash(name));
        // The virtual calls and their arguments.
        EXPECT_EQ(last("s28").args,
                  (std::vector<uint32_t>{vavodo_bits(1.5f), vavodo_bits(2.25f), vavodo_bits(-3.5f)}));
        EXPECT_EQ(last("s2C").args, (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(last("s64").args, std::vector<uint32_t>{actor + 0xF0});
        EXPECT_EQ(last("s68").args, std::vector<uint32_t>{actor + 0xE0});
        EXPECT_EQ(last("s30").args, std::vector<uint32_t>{1});
        EXPECT_EQ(last("s14").args, std::vector<uint32_t>{vavodo_bits(2.5f)});
        for (const char* s : {"s28", "s2C", "s64", "s68", "s00", "s30", "s14", "sC8", "s04"})
            EXPECT_EQ(last(s).ecx, actor) << s;
        EXPECT_EQ(last("check").ecx, 0x02F00000u);
        // Low three flag bits cleared before slot 0; bit 15 from the asset.
        EXPECT_EQ(rd32(actor + 0x49C), 0xFFFF7FF8u | (asset_bit ? 0x8000u : 0u));
        // Bucket 25: linked at the head, counted, in the id table by its hash.
        EXPECT_EQ(rd32(db_ + 4 * 25), actor);
        EXPECT_EQ(last("link").ecx, actor + 0x10);
        EXPECT_EQ(last("link").arg(0), before_head ? before_head + 0x10 : 0u);
        EXPECT_EQ(rd32(actor + 0x10), before_head ? before_head + 0x10 : 0u);
        EXPECT_EQ(rd16(db_ + 0x80), before_count + 1);
        EXPECT_EQ(rd32(db_ + 132 + 4 * (name_hash(name) & 0x7FF)), actor);
        // The entry: created, not borrowed; the arena charged for the four
        // weapons, the character and its name, deselected.
        EXPECT_EQ(rd32(e + kCastBorrowed), 0u);
        EXPECT_EQ(rd32(o_ + kArenaCharge) - charge, (kArenaSize - rd32(kArenaFree)) - used);
        EXPECT_EQ(rd32(kArenaUsed), kArenaSize - rd32(kArenaFree));
        EXPECT_EQ(rd32(kSubArenaNext), 0u);
        for (auto& f : owned_) f->calls.clear();
    }
}

TEST_F(CastMember, FullCastPrintsOnly) {
    wr32(o_ + kCastCount, 30);
    const uint32_t rec = command(64, 3, 0x6000);
    const std::vector<uint8_t> before = players_bytes();
    const uint32_t free = rd32(kArenaFree);
    add(rec);
    EXPECT_EQ(calls_, std::vector<std::string>{"full"});
    EXPECT_EQ(last("full").arg(0), 0x001704BCu);
    EXPECT_EQ(players_bytes(), before);
    EXPECT_EQ(rd32(kArenaFree), free);
}

// The arena cannot supply the character: the entry is a member left out of
// the scene, the arena is deselected and charged, the print and the count as
// usual, and nothing is written through a null actor.
TEST_F(CastMember, SpentArenaLeavesTheMemberOut) {
    refused_ = {4};
    wr32(o_ + kCastCount, 2);
    const uint32_t e = entry(2);
    wr32(e + kCastFlags, kKeptFlags | 0x1FF);
    const GuestCallResult r = add(command(52, 9, 0x6000));
    EXPECT_EQ(r.eax, 3u);
    EXPECT_EQ(rd32(o_ + kCastCount), 3u);
    EXPECT_EQ(rd32(e + kCastFlags), kKeptFlags | 0x4A);
    EXPECT_EQ(rd32(e + kCastObject), 0u);
    EXPECT_EQ(rd32(e + kCastBorrowed), 0u);
    EXPECT_EQ(calls_, (std::vector<std::string>{"orientation", "alloc", "weapon", "alloc", "weapon", "alloc",
                                                "weapon", "alloc", "weapon", "alloc", "added"}));
    EXPECT_EQ(last("added").args, (std::vector<uint32_t>{4, 0x0017049C, 9}));
    EXPECT_EQ(rd32(kSubArenaNext), 0u);
    EXPECT_EQ(rd32(kSubArenaCounter), 0u);
    EXPECT_EQ(rd32(kArenaUsed), kArenaSize - rd32(kArenaFree));
    EXPECT_EQ(rd32(db_ + 4 * 25), 0u);  // and nothing written through the null actor: page 0 traps
}

// One line for the first such member of a process (a fresh one: the child
// runs only this test).
TEST_F(CastMember, SpentArenaIsLoggedOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing::internal::CaptureStderr();
            for (uint32_t key : {11, 12}) {
                refused_ = {4};
                allocations_ = 0;
                add(command(52, key, 0x6000));
            }
            const std::string log = testing::internal::GetCapturedStderr();
            std::exit(log == "[CINE] scene arena full: cast member 11 not made\n" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(CastMember, EntriesInsideTheCommandAreTraps) {
    expect_unreached({0x0001A4DC});
}

}  // namespace
