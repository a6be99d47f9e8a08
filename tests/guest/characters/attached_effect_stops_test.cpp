// Stopping a character's status effect (with and without the keyed detach,
// a missing sub-block, an id without an object) and its burning effects
// (the count clamped to eight, not burning, no sub-block), and the burning
// loop entered at its body.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "../objects/cutscene_builder.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest routines that stop a character's status effect and burning effects, with the
// functions they call replaced by recording fakes. The fixture builds a character whose body holds
// a list of attached objects, and two maps decide which sub-blocks exist and which effect ids are
// running. A routine asks for its sub-block, stops the listed effects, looks up each node's object
// and takes that object off the body. Since the removal fake edits the real list in guest memory,
// the keyed detach is tested against entries that move under its loop. The last tests enter the
// burning loop in its middle and check one entry as unreached.
class AttachedEffectStops : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The second number is how many argument bytes the callee pops. Fakes given 0 leave the
        // cleanup to their caller, so args() states their argument count separately.
        sub_block_.emplace(0x00025450, 8);
        find_.emplace(0x0008E190, 0);
        stop_.emplace(0x0008E1B0, 0);
        remove_.emplace(0x000261C0, 4);
        post_.emplace(0x000C7030, 16);
        c_ = heap(character::kBytes);
        body_ = heap(0x180);
        const uint32_t model = heap(0x80);
        set_ = heap(0x40);
        wr32(c_ + character::kBody, body_);
        wr32(body_ + 4, model);
        wr32(model + 0x58, set_);
        block_ = heap(16);
        // A sub-block missing from counts_ gives address 0 and count 0, while a listed one may
        // still have count 0. The tests need both cases apart.
        sub_block_->body([this](const FakeCall& call) {
            const auto it = counts_.find(call.arg(0));
            const bool there = it != counts_.end();
            wr32(call.arg(1), there ? it->second : 0);
            g_eax = there ? block_ : 0;
        });
        // An unknown id finds no node, which differs from a node whose object word is 0. The stops
        // must cope with both.
        find_->args(1).body([this](const FakeCall& call) {
            const auto it = nodes_.find(call.arg(0));
            g_eax = it == nodes_.end() ? 0 : it->second;
        });
        stop_->args(2);
        // The removal moves the last entry into the hole.
        remove_->body([this](const FakeCall& call) {
            // The list is pairs of object and key from body + 0x74, eight bytes apart, with the
            // live count at body + 0x174. The count has to shrink here, or the guest loop would go
            // on seeing the removed entry.
            const uint32_t live = rd32(body_ + 0x174);
            for (uint32_t i = 0; i < live; i++) {
                if (rd32(body_ + 0x74 + 8 * i) != call.arg(0)) continue;
                wr32(body_ + 0x74 + 8 * i, rd32(body_ + 0x74 + 8 * (live - 1)));
                wr32(body_ + 0x78 + 8 * i, rd32(body_ + 0x78 + 8 * (live - 1)));
                wr32(body_ + 0x174, live - 1);
                g_eax = i;
                return;
            }
        });
    }
    // A running effect id whose node carries `object` (0: none).
    void running(uint32_t id, uint32_t object) {
        const uint32_t node = heap(28);
        wr32(node + 12, object);
        nodes_[id] = node;
    }
    // Appends an object to the body's list without calling the guest. The class flags go on the
    // object and the key beside its pointer, because the detach tests both.
    uint32_t attach(uint32_t class_flags, uint32_t key) {
        const uint32_t o = heap(0x200);
        wr32(o + game_object::kClassFlags, class_flags);
        const uint32_t i = rd32(body_ + 0x174);
        wr32(body_ + 0x74 + 8 * i, o);
        wr32(body_ + 0x78 + 8 * i, key);
        wr32(body_ + 0x174, i + 1);
        return o;
    }
    // Returns the effect ids in call order and checks on the way that every stop asked for a
    // fade-out.
    std::vector<uint32_t> stopped() const {
        std::vector<uint32_t> out;
        for (const FakeCall& call : stop_->calls) {
            EXPECT_EQ(call.arg(1), 1u) << "a fade-out";
            out.push_back(call.arg(0));
        }
        return out;
    }
    // Returns the removed objects in call order, also checking that the body, not the character,
    // was the receiver.
    std::vector<uint32_t> removed() const {
        std::vector<uint32_t> out;
        for (const FakeCall& call : remove_->calls) {
            EXPECT_EQ(call.ecx, body_);
            out.push_back(call.arg(0));
        }
        return out;
    }
    std::optional<FakeFn> sub_block_, find_, stop_, remove_, post_;
    std::map<uint32_t, uint32_t> counts_, nodes_;
    uint32_t c_ = 0, body_ = 0, set_ = 0, block_ = 0;
};

// Stopping needs the active byte, the sub-block and a count above 0 together. The object's removal
// is a separate step, skipped when the node carries none.
TEST_F(AttachedEffectStops, TheStatusEffect) {
    struct Case {
        const char* what;
        bool block;
        uint32_t count;
        uint8_t active;
        bool object;
        size_t stops;
    };
    const Case cases[] = {
        {"running with its object", true, 1, 1, true, 1},
        {"running without object", true, 1, 1, false, 1},
        {"not active", true, 1, 0, true, 0},
        {"no sub-block", false, 1, 1, true, 0},
        {"count 0", true, 0, 1, true, 0},
    };
    for (const Case& c : cases) {
        stop_->calls.clear();
        remove_->calls.clear();
        counts_.clear();
        if (c.block) counts_[1] = c.count;
        const uint32_t effect_object = heap(0x40);
        running(0x2222, c.object ? effect_object : 0);
        wr32(c_ + character::kStatusEffectId, 0x2222);
        wr8(c_ + character::kStatusActive, c.active);
        // The low byte of the argument is 0 although higher bits are set, so read as a byte flag
        // it does not ask for the keyed detach.
        GuestCall(0x000816A0).ecx(c_).args({0xFF00}).pops(4).run();
        EXPECT_EQ(stopped().size(), c.stops) << c.what;
        EXPECT_EQ(removed().size(), c.stops && c.object ? 1u : 0u) << c.what;
        if (c.stops && c.object) {
            EXPECT_EQ(removed()[0], effect_object);
        }
        // The active byte ends at 0 in every case, even where nothing was stopped, so it is the
        // byte and not the leftover id that tells whether an effect runs.
        EXPECT_EQ(rd8(c_ + character::kStatusActive), 0u) << c.what;
        EXPECT_EQ(rd32(c_ + character::kStatusEffectId), 0x2222u) << "the id stays";
        EXPECT_EQ(sub_block_->calls.back().arg(0), 1u);
    }
}

TEST_F(AttachedEffectStops, TheKeyedDetach) {
    counts_[1] = 3;
    wr32(block_, 0x0000BEEF);
    // An entry goes when its object has class flag 0x80 and the low 16 bits of its key match:
    // 0x1234BEEF matches 0xBEEF, 0xBEEE does not. The object named unmarked has every flag except
    // 0x80.
    const uint32_t a = attach(0x80, 0x0000BEEF), b = attach(0xFFFFFFFF, 0x1234BEEF), plain = attach(0x80, 0xBEEE),
                   unmarked = attach(0xFFFFFF7F, 0xBEEF), c = attach(0x80, 0xBEEF);
    // The list starts as a, b, plain, unmarked, c. Removing a puts c in slot 0, so the loop must
    // test slot 0 again before moving on. Removing c then leaves unmarked, b, plain, and removing
    // b leaves unmarked, plain.
    GuestCall(0x000816A0).ecx(c_).args({1}).pops(4).run();
    // a's hole takes c, which is removed at once; b's hole takes unmarked.
    EXPECT_EQ(removed(), (std::vector<uint32_t>{a, c, b}));
    ASSERT_EQ(post_->count(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(post_->calls[i].ecx, 0x0043C628u);
        EXPECT_EQ(post_->calls[i].arg(0), 0u);
        EXPECT_EQ(post_->calls[i].arg(1), removed()[i]);
        EXPECT_EQ(post_->calls[i].arg(2), 0u);
    }
    EXPECT_EQ(rd32(body_ + 0x174), 2u);
    EXPECT_EQ(rd32(body_ + 0x74), unmarked);
    EXPECT_EQ(rd32(body_ + 0x7C), plain);
    // An entry without an object is passed over.
    wr32(body_ + 0x74 + 8 * 2, 0);
    // The key matches here, so the null object is the only reason to skip the entry; its class
    // flags cannot be read.
    wr32(body_ + 0x78 + 8 * 2, 0xBEEF);
    wr32(body_ + 0x174, 3);
    remove_->calls.clear();
    GuestCall(0x000816A0).ecx(c_).args({1}).pops(4).run();
    EXPECT_TRUE(remove_->calls.empty());
}

TEST_F(AttachedEffectStops, TheBurningEffects) {
    struct Case {
        const char* what;
        uint8_t burning;
        bool block;
        uint32_t count;
        size_t stops;
    };
    const Case cases[] = {
        {"twelve listed, eight stopped", 1, true, 12, 8}, {"nine: eight", 1, true, 9, 8},
        {"eight", 1, true, 8, 8},                          {"one", 1, true, 1, 1},
        {"none listed", 1, true, 0, 0},                    {"no sub-block", 1, false, 3, 0},
        {"not burning", 0, true, 3, 0},
    };
    for (const Case& c : cases) {
        stop_->calls.clear();
        remove_->calls.clear();
        sub_block_->calls.clear();
        counts_.clear();
        if (c.block) counts_[7] = c.count;
        std::vector<uint32_t> objects;
        // Twelve ids are planted even though eight is the limit, so a loop running too far would
        // show up as stops of 0x108 and above.
        for (uint32_t i = 0; i < 12; i++) {
            wr32(c_ + character::kEffectIds + 4 * i, 0x100 + i);
            // Id 0x102 has a node without an object and 0x105 has no node at all. Both are still
            // stopped, but neither leads to a removal, so eight stops give six removals.
            objects.push_back(i == 2 ? 0 : heap(0x40));
            if (i != 5) running(0x100 + i, objects.back());
        }
        wr8(c_ + character::kBurning, c.burning);
        GuestCall(0x00081790).ecx(c_).pops(0).run();
        // Without the burning byte the routine leaves before it even asks for the sub-block.
        EXPECT_EQ(sub_block_->count(), c.burning ? 1u : 0u) << c.what;
        ASSERT_EQ(stopped().size(), c.stops) << c.what;
        size_t with_object = 0;
        for (size_t i = 0; i < c.stops; i++) {
            EXPECT_EQ(stopped()[i], 0x100 + i) << c.what;
            if (i != 2 && i != 5) with_object++;
        }
        EXPECT_EQ(removed().size(), with_object) << c.what;
        EXPECT_EQ(rd8(c_ + character::kBurning), 0u) << c.what;
    }
}

TEST_F(AttachedEffectStops, TheBurningLoopEnteredAtItsBody) {
    counts_[7] = 3;
    for (uint32_t i = 0; i < 3; i++) {
        wr32(c_ + character::kEffectIds + 4 * i, 0x300 + i);
        running(0x300 + i, heap(0x40));
    }
    wr8(c_ + character::kBurning, 1);
    // Recognisable register values make the saved copies easy to identify on the stack at the loop
    // entry.
    g_ebx = 0x0B0B0B0B;
    g_esi = 0x05050505;
    g_edi = 0x0D0D0D0D;
    std::vector<FakeCall> whole;
    expect_entry_matches(
        0x000817D0, 20,
        [&] {
            g_ecx = c_;
            enter_from_start(sub_00081790, {});
        },
        sub_000817D0, {{c_ + 0x4C4, 0x40}},
        [&](const EntryProbe& probe, const EntryOutcome&) {
            whole = stop_->calls;
            // At the body esi walks the id array, ebx is the index and edi the character; the
            // count lives on the stack.
            EXPECT_EQ(probe.snapshot().gprs.esi, c_ + character::kEffectIds);
            EXPECT_EQ(probe.snapshot().gprs.ebx, 0u);
            EXPECT_EQ(probe.snapshot().gprs.edi, c_);
            EXPECT_EQ(probe.stack(0), 0x0D0D0D0Du);  // saved edi
            EXPECT_EQ(probe.stack(1), 0x05050505u);  // saved esi
            EXPECT_EQ(probe.stack(2), 0x0B0B0B0Bu);  // saved ebx
            EXPECT_EQ(probe.stack(3), 3u);           // the count
            EXPECT_EQ(probe.stack(4), kEntryCaller);
            EXPECT_EQ(probe.esp() + 4 + 16, kEntryStackTop);
            // The first run has cleared the burning byte, so it is set again for the direct entry
            // to start from the same state. The ids need no repair because stopping leaves them
            // alone.
            wr8(c_ + character::kBurning, 1);
            stop_->calls.clear();
        });
    ASSERT_EQ(stop_->calls.size(), 3u);
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(stop_->calls[i].arg(0), whole[i].arg(0));
    // The direct entry also runs the epilogue, which must restore ebx from the saved stack word.
    EXPECT_EQ(g_ebx, 0x0B0B0B0Bu);
    EXPECT_EQ(rd8(c_ + character::kBurning), 0u);
}

TEST_F(AttachedEffectStops, TheLoopTestIsUnreached) { expect_unreached({0x00081800}); }

}  // namespace
