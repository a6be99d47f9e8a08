// Effects hung on a character: the attach at a key, the wound set (start,
// the step's count from the lost health with its floor and the cap at the
// keys, the last-breath swap, the stop), burning (who is fireproof, the
// flame keys, the timer), the status effect and the burst; the two loop
// bodies entered directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../objects/cutscene_builder.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives the guest routines that hang effects on a character: wounds, flames, the status effect
// and a burst, plus the attach routine they go through. The fake starter hands out ids and builds
// a node for each accepted start, so a routine can look up the object and attach it at a key from
// a planted chunk. Wounds and flames write the same array of eight ids, which the tests read back
// beside the recorded calls. The wound set has to be started before the step that adds wounds, and
// that start needs a message fake installed by the test.
struct Started {
    // The position and orientation are guest addresses, the duration is raw float bits, and the id
    // stays 0 when the start was refused.
    uint32_t effect, id, position, orientation, duration;
};

class AttachedEffects : public GuestCodeTest {
protected:
    // Health and maximum health are virtual calls, so these fakes sit at addresses of their own
    // and are reached through the vtable slots filled in SetUp.
    AttachedEffects() : health_(0x00160000, 0), max_health_(0x00160010, 0) {}
    void SetUp() override {
        GuestCodeTest::SetUp();
        // Odd on purpose: A, B, C, D of the wound count and the attach lift.
        ImagePlanter().f32(0x0018AC38, 1.25f).f32(0x001706A4, 0.5f).f32(0x0018AC58, 0.125f).f32(0x0018AC34, 0.75f);
        vtable_ = heap(0x100);
        FakeVtable(vtable_).slot(0x98, health_).slot(0xA4, max_health_);
        c_ = heap(character::kBytes);
        wr32(c_, vtable_);
        // Flags 0x1000 and 0x4000 are both set and type 12 is not an excluded one, so by default
        // the character can burn.
        wr32(c_ + game_object::kFlags, 0x5000);
        wr32(c_ + character::kTypeId, 12);
        body_ = heap(0x180);
        const uint32_t model = heap(0x80);
        wr32(c_ + character::kBody, body_);
        wr32(body_ + 4, model);
        wr32(model + 0x58, heap(0x40));
        set_health(100, 100);
        chunk_.emplace(0x00025450, 8);
        // A chunk that is not in the map returns table 0 and count 0, which is how the tests model
        // a model without those keys.
        chunk_->body([this](const FakeCall& call) {
            const auto it = chunks_.find(call.arg(0));
            const bool there = it != chunks_.end();
            wr32(call.arg(1), there ? it->second.second : 0);
            g_eax = there ? it->second.first : 0;
        });
        start_.emplace(0x0008E470, 0);
        start_->args(4).body([this](const FakeCall& call) {
            // The start is logged before the refusal check, so started_ counts attempts, not
            // running effects.
            started_.push_back({call.arg(0), 0, call.arg(1), call.arg(2), call.arg(3)});
            // The four orientation words are copied during the call, since the address may point
            // into the caller's stack frame and be reused afterwards.
            for (uint32_t k = 0; k < 4; k++) orientations_.push_back(rd32(call.arg(2) + 4 * k));
            if (refused_.count(call.arg(0))) {
                g_eax = 0;
                return;
            }
            const uint32_t id = next_id_++;
            const uint32_t node = heap(28);
            // An objectless effect still gets a valid id and node; only the object word is left
            // unset, so the start succeeds but there is nothing to attach.
            if (!objectless_.count(call.arg(0))) wr32(node + 12, heap(0x40));
            nodes_[id] = node;
            started_.back().id = id;
            g_eax = id;
        });
        find_.emplace(0x0008E190, 0);
        find_->args(1).body([this](const FakeCall& call) {
            const auto it = nodes_.find(call.arg(0));
            g_eax = it == nodes_.end() ? 0 : it->second;
        });
        stop_.emplace(0x0008E1B0, 0);
        stop_->args(2);
        remove_.emplace(0x000261C0, 4);
        attach_.emplace(0x00086030, 8);
        attach_->returns_eax(1);
    }
    void set_health(int32_t h, int32_t m) {
        health_.returns_eax(static_cast<uint32_t>(h));
        max_health_.returns_eax(static_cast<uint32_t>(m));
    }
    // A key chunk of `count` keys 0x70 + i (its count word as given).
    uint32_t keys(uint32_t chunk, uint32_t count) {
        // The table holds sixteen keys whatever count is given, so reading past the count or the
        // cap of eight yields a recognisable key rather than unmapped memory. The chunk number is
        // part of the key: key 2 of chunk 11 is 0xB72, and key 2 of chunk 7 is 0x772.
        const uint32_t t = heap(4 * 16);
        for (uint32_t i = 0; i < 16; i++) wr32(t + 4 * i, 0x70 + i + 0x100 * chunk);
        chunks_[chunk] = {t, count};
        return t;
    }
    // Works only for ids the fake starter accepted, because at() throws on an unknown one.
    uint32_t object_of(uint32_t id) { return rd32(nodes_.at(id) + 12); }
    uint32_t effect_id(uint32_t i) const { return rd32(c_ + character::kEffectIds + 4 * i); }
    void step() { GuestCall(0x00081EB0).ecx(c_).pops(0).run(); }
    // Starts the set with exactly eight keys. The caller must already have a fake at 0x000B8960,
    // as a start with keys sends a message there.
    void start_set() {
        keys(11, 8);
        GuestCall(0x00081E50).ecx(c_).pops(0).result(Result::Al).run();
    }
    FakeFn health_, max_health_;
    // These are optional because they are installed in SetUp, after the base fixture has run its
    // own.
    std::optional<FakeFn> chunk_, start_, find_, stop_, remove_, attach_;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> chunks_;
    std::map<uint32_t, uint32_t> nodes_;
    std::set<uint32_t> refused_, objectless_;
    std::vector<Started> started_;
    std::vector<uint32_t> orientations_;
    uint32_t next_id_ = 0x501, vtable_ = 0, c_ = 0, body_ = 0;
};

// A fresh start returns 0 in al, and a call while the set is active returns nonzero and sends
// nothing. Twelve listed keys are stored as a count of eight.
TEST_F(AttachedEffects, StartingTheWoundSet) {
    FakeFn message(0x000B8960, 8);
    // The message's receiver is read from this global, so the planted value must come back as ecx.
    wr32(0x0049E914, 0x02A00000);
    keys(11, 12);
    EXPECT_EQ(GuestCall(0x00081E50).ecx(c_).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
    EXPECT_EQ(rd8(c_ + character::kWoundKeyCount), 8u);
    EXPECT_EQ(rd32(c_ + character::kWoundKeys), chunks_[11].first);
    EXPECT_EQ(rd8(c_ + character::kWoundsActive), 1u);
    ASSERT_EQ(message.count(), 1u);
    EXPECT_EQ(message.calls[0].ecx, 0x02A00000u);
    EXPECT_EQ(message.calls[0].arg(0), c_);
    EXPECT_EQ(message.calls[0].arg(1), c_);
    EXPECT_NE(GuestCall(0x00081E50).ecx(c_).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
    EXPECT_EQ(message.count(), 1u);
    // Eight keys stay eight; without the chunk the set runs with no keys.
    for (uint32_t n : {8u, 7u}) {
        // The active byte is cleared by hand, since otherwise the start would return early and
        // keep the old key count.
        wr8(c_ + character::kWoundsActive, 0);
        keys(11, n);
        GuestCall(0x00081E50).ecx(c_).pops(0).result(Result::Al).run();
        EXPECT_EQ(rd8(c_ + character::kWoundKeyCount), n);
    }
    chunks_.clear();
    wr8(c_ + character::kWoundsActive, 0);
    GuestCall(0x00081E50).ecx(c_).pops(0).result(Result::Al).run();
    EXPECT_EQ(rd8(c_ + character::kWoundsActive), 1u);
    EXPECT_EQ(rd32(c_ + character::kWoundKeys), 0u);
    // The first start and the two restarts with eight and seven keys make three. The start without
    // a chunk marks the set active but sends no message.
    EXPECT_EQ(message.count(), 3u);
}

TEST_F(AttachedEffects, WoundsFollowTheLostHealthAndStay) {
    FakeFn message(0x000B8960, 8);
    start_set();
    // f = 1.25 - (h/m - 0.5), at least 0.125; wanted = trunc(0.75 x 8 x f).
    struct Case {
        int32_t h, m;
        uint32_t shown;
    };
    // The cases run in order on one character, so each shown count builds on the last. At 90 of
    // 100, f is 1.25 - (0.9 - 0.5) = 0.85 and 0.75 x 8 x 0.85 = 5.1 gives five; at 95 four are
    // wanted, yet five stay.
    const Case cases[] = {{200, 100, 0},  // below the floor: 0.75 x 8 x 0.125 = 0.75
                          {100, 100, 4},  // 4.5
                          {90, 100, 5},   // 5.1
                          {95, 100, 5},   // 4.8: fewer wanted, none removed
                          {50, 100, 7},   // 7.5
                          {100, 100, 7}};
    for (const Case& c : cases) {
        set_health(c.h, c.m);
        step();
        EXPECT_EQ(rd8(c_ + character::kWoundsShown), c.shown) << c.h;
    }
    // A step starts just the difference to the count already shown: four, then one, then two.
    // Restarting the existing wounds would give more than seven calls.
    ASSERT_EQ(started_.size(), 7u);
    // Wound i takes slot i and key i even though the starts are spread over several steps. The
    // duration of -1 is passed as raw float bits.
    for (uint32_t i = 0; i < 7; i++) {
        EXPECT_EQ(started_[i].effect, 262u);
        EXPECT_EQ(started_[i].position, c_ + game_object::kPosition);
        EXPECT_EQ(started_[i].duration, vavodo_bits(-1.0f));
        EXPECT_EQ(effect_id(i), started_[i].id) << i;
        EXPECT_EQ(attach_->calls[i].arg(0), object_of(started_[i].id));
        EXPECT_EQ(attach_->calls[i].arg(1), 0x70u + i + 0xB00) << "wound key " << i;
        EXPECT_EQ(attach_->calls[i].ecx, c_);
    }
    // The orientation is the identity quaternion, with x, y and z 0 and w 1.
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(orientations_[k], k == 3 ? vavodo_bits(1.0f) : 0u);
    EXPECT_EQ(stop_->count(), 0u);
}

TEST_F(AttachedEffects, WoundsAreCappedAtTheKeysAndFailedStartsStayEmpty) {
    FakeFn message(0x000B8960, 8);
    // Replaces the factor 0.75 from SetUp. At health 10 of 100, f is 1.25 - (0.1 - 0.5) = 1.65,
    // and 4.5 x 8 x 1.65 = 59.4 asks for 59 wounds.
    ImagePlanter().f32(0x0018AC34, 4.5f);
    start_set();
    refused_.insert(262);
    testing::internal::CaptureStderr();
    set_health(10, 100);
    step();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[CHARACTER] 59 wounds asked for, the model has 8 keys"), std::string::npos) << log;
    // The shown count advances even when a start is refused, so it counts used slots. Their ids
    // are 0, and without an effect there is nothing to attach.
    EXPECT_EQ(rd8(c_ + character::kWoundsShown), 8u);
    EXPECT_EQ(started_.size(), 8u);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(effect_id(i), 0u);
    EXPECT_EQ(attach_->count(), 0u);
    EXPECT_EQ(rd32(c_ + character::kStatusEffectId), 0u) << "nothing written past the eight ids";
}

TEST_F(AttachedEffects, TheLastBreathShowsAllWoundsAndSwapsWoundThreeOnce) {
    FakeFn message(0x000B8960, 8);
    start_set();
    set_health(50, 100);
    step();  // 7 wounds
    // Slot 3 is remembered now because the swap overwrites its id, and the old effect must be the
    // one that gets stopped.
    const uint32_t third = effect_id(3);
    // This word has to be nonzero for the swap to happen; low health alone is not enough.
    wr32(c_ + 0x3C0, 1);
    // Health 2 already wants 0.75 x 8 x 1.73 = 10.38 wounds, capped at eight, so the eighth wound
    // starts in this step through the ordinary count. The step at health 1 then adds just the
    // swap.
    set_health(2, 100);
    step();
    EXPECT_EQ(rd8(c_ + character::kNearDeathShown), 0u) << "health 2 is no last breath";
    set_health(1, 100);
    step();
    EXPECT_EQ(rd8(c_ + character::kWoundsShown), 8u);
    EXPECT_EQ(rd8(c_ + character::kNearDeathShown), 1u);
    ASSERT_EQ(started_.size(), 9u);
    EXPECT_EQ(started_[7].effect, 262u);
    EXPECT_EQ(effect_id(7), started_[7].id);
    EXPECT_EQ(attach_->calls[7].arg(1), 0x70u + 7 + 0xB00);
    EXPECT_EQ(started_[8].effect, 346u);
    EXPECT_EQ(effect_id(3), started_[8].id);
    // The replacement effect goes on the same key as the wound it replaces, and its id takes over
    // slot 3.
    EXPECT_EQ(attach_->calls[8].arg(1), 0x70u + 3 + 0xB00);
    ASSERT_EQ(stop_->count(), 1u);
    EXPECT_EQ(stop_->calls[0].arg(0), third);
    EXPECT_EQ(stop_->calls[0].arg(1), 1u);
    EXPECT_EQ(remove_->calls[0].arg(0), object_of(third));
    EXPECT_EQ(remove_->calls[0].ecx, body_);
    // The condition still holds at health 0, so it is the near-death byte that prevents a second
    // swap.
    set_health(0, 100);
    step();
    EXPECT_EQ(started_.size(), 9u) << "once";
    // Without the last-breath word, health 1 swaps nothing.
    wr8(c_ + character::kNearDeathShown, 0);
    // The near-death byte is cleared as well, leaving this word as the only thing that holds the
    // swap back. The health is still 0 here.
    wr32(c_ + 0x3C0, 0);
    step();
    EXPECT_EQ(started_.size(), 9u);
}

TEST_F(AttachedEffects, TheLastBreathLoopEnteredAtItsBody) {
    FakeFn message(0x000B8960, 8);
    // A small factor keeps the ordinary count below eight at health 1, so the loop that fills the
    // remaining slots has work to do.
    ImagePlanter().f32(0x0018AC34, 0.25f);
    start_set();
    set_health(100, 100);
    step();  // 0.25 x 8 x 0.75 = 1.5: one wound
    wr32(c_ + 0x3C0, 1);
    set_health(1, 100);  // 0.25 x 8 x 1.74 = 3.48: two more, then five at the last breath
    g_ebx = 0x0B0B0B0B;
    g_esi = 0x05050505;
    g_edi = 0x0D0D0D0D;
    g_ebp = g_seh_ebp = 0x0E0E0E0E;
    std::vector<Started> whole;
    // The wound from the first step is not part of the comparison, so its position in the log is
    // kept as the starting point.
    const size_t before = started_.size();
    expect_entry_matches(
        0x00082033, 36,
        [&] {
            g_ecx = c_;
            enter_from_start(sub_00081EB0, {});
        },
        sub_00082033, {{c_ + 0x4C4, 0x40}},
        [&](const EntryProbe& probe, const EntryOutcome&) {
            whole.assign(started_.begin() + static_cast<std::ptrdiff_t>(before), started_.end());
            EXPECT_EQ(probe.snapshot().gprs.esi, c_);
            // Three wounds are shown at this point, so edi is the next slot, ebx the five still to
            // start, and ebp the address of slot 3 in the id array. Here ebp walks the array and
            // is no frame pointer.
            EXPECT_EQ(probe.snapshot().gprs.edi, 3u);
            EXPECT_EQ(probe.snapshot().gprs.ebx, 5u);
            EXPECT_EQ(probe.snapshot().ebp, c_ + 0x4C4 + 12);
            // The last word of the identity quaternion, which the code before the loop has already
            // built on the stack; a direct entry depends on it.
            EXPECT_EQ(probe.stack(3), vavodo_bits(1.0f));
            EXPECT_EQ(probe.stack(4), 0x0D0D0D0Du);  // saved edi
            EXPECT_EQ(probe.stack(5), 0x05050505u);
            EXPECT_EQ(probe.stack(6), 0x0B0B0B0Bu);
            EXPECT_EQ(probe.stack(7), 0x0E0E0E0Eu);  // saved ebp
            EXPECT_EQ(probe.stack(8), kEntryCaller);
            EXPECT_EQ(probe.esp() + 4 + 32, kEntryStackTop);
            // Back to the state at the entry: three wounds shown.
            wr8(c_ + character::kNearDeathShown, 0);
            wr8(c_ + character::kWoundsShown, 3);
            for (uint32_t i = 3; i < 8; i++) wr32(c_ + 0x4C4 + 4 * i, 0);
            // The id counter goes back to the third effect of the full run, the first one the loop
            // started. The compared memory includes the id array, so the second run must hand out
            // the same ids.
            next_id_ = whole.at(2).id;
            started_.resize(before);
        },
        EntryEbp::Ignored);
    ASSERT_EQ(whole.size(), 8u);
    // The full run starts two wounds by count, five in the loop and one replacement. Entering at
    // the loop leaves out the first two, which makes six.
    ASSERT_EQ(started_.size(), before + 6);
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(started_[before + i].effect, whole[2 + i].effect) << i;
    EXPECT_EQ(whole[7].effect, 346u);
    EXPECT_EQ(rd8(c_ + character::kWoundsShown), 8u);
    EXPECT_EQ(g_ebp, 0x0E0E0E0Eu);
}

TEST_F(AttachedEffects, StoppingTheWoundSet) {
    FakeFn message(0x000B8960, 8);
    start_set();
    set_health(50, 100);
    step();  // 7 wounds
    // An empty slot among the seven must be passed over, which leaves six stops and six removals.
    wr32(c_ + character::kEffectIds + 4 * 2, 0);
    GuestCall(0x00082180).ecx(c_).pops(0).run();
    EXPECT_EQ(stop_->count(), 6u);
    EXPECT_EQ(remove_->count(), 6u);
    EXPECT_EQ(rd8(c_ + character::kWoundsActive), 0u);
    // Only the active byte changes. The shown count and the ids stay, so the second stop below
    // must rely on that byte or it would stop the same effects again.
    EXPECT_EQ(rd8(c_ + character::kWoundsShown), 7u);
    EXPECT_NE(effect_id(0), 0u) << "ids stay";
    GuestCall(0x00082180).ecx(c_).pops(0).run();
    EXPECT_EQ(stop_->count(), 6u);
}

// Burning needs both flags 0x1000 and 0x4000, a type other than 11, 33 and 94, and a character
// that is not the player. Anyone else gets no flames, no input call and no burning byte.
TEST_F(AttachedEffects, WhoCanBurn) {
    FakeFn input(0x00053090, 4), timer(0x000C66E0, 12), old_flames(0x00081790, 0);
    keys(7, 2);
    wr32(0x0043B15C, heap(16));
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t type;
        bool player, burns;
    };
    const Case cases[] = {
        {"active and triggerable", 0x5000, 12, false, true},
        {"type 10", 0x5000, 10, false, true},
        {"the player", 0x5000, 12, true, false},
        {"type 11", 0x5000, 11, false, false},
        {"type 33", 0x5000, 33, false, false},
        {"type 94", 0x5000, 94, false, false},
        {"no 0x1000", 0x4000, 12, false, false},
        {"no 0x4000", 0x1000, 12, false, false},
    };
    for (const Case& c : cases) {
        started_.clear();
        input.calls.clear();
        // The extra bit 0x1 shows that the flags are tested by mask and not compared with 0x5000
        // as a whole.
        wr32(c_ + game_object::kFlags, c.flags | 0x1);
        wr32(c_ + character::kTypeId, static_cast<uint32_t>(c.type));
        // The player is recognised by comparing this global pointer with the character.
        wr32(0x0043B15C, c.player ? c_ : 0x02F00000);
        wr8(c_ + character::kBurning, 0);
        GuestCall(0x000840C0).ecx(c_).args({vavodo_bits(5.0f), 77}).pops(8).run();
        EXPECT_EQ(started_.size(), c.burns ? 2u : 0u) << c.what;
        EXPECT_EQ(input.count(), c.burns ? 1u : 0u) << c.what;
        EXPECT_EQ(rd8(c_ + character::kBurning), c.burns ? 1u : 0u) << c.what;
    }
    // The burning byte was 0 before each call, so there were no earlier flames to stop.
    EXPECT_EQ(old_flames.count(), 0u);
}

TEST_F(AttachedEffects, Flames) {
    FakeFn input(0x00053090, 4), timer(0x000C66E0, 12), old_flames(0x00081790, 0);
    struct Case {
        uint32_t listed;
        bool chunk;
        float duration;
        size_t flames;
        bool timed;
    };
    // Twelve keys are cut to eight flames. A timer starts at 0.25 but not at 0.125, 0 or -1. With
    // no keys or no chunk there are no flames, yet the character still counts as burning and a
    // long enough duration is still timed.
    const Case cases[] = {{12, true, 0.0f, 8, false},    {3, true, 0.125f, 3, false},
                          {3, true, 0.25f, 3, true},     {0, true, 1.0f, 0, true},
                          {3, false, -1.0f, 0, false}};
    for (const Case& c : cases) {
        started_.clear();
        attach_->calls.clear();
        timer.calls.clear();
        chunks_.clear();
        if (c.chunk) keys(7, c.listed);
        // The filler 0x99 shows which slots were written: with three flames, slot 3 must still
        // hold it.
        for (uint32_t i = 0; i < 8; i++) wr32(c_ + character::kEffectIds + 4 * i, 0x99);
        // Already burning, so the call has to stop the earlier flames before it reuses their
        // slots.
        wr8(c_ + character::kBurning, 1);
        old_flames.calls.clear();
        GuestCall(0x000840C0).ecx(c_).args({vavodo_bits(c.duration), 77}).pops(8).run();
        EXPECT_EQ(old_flames.count(), 1u) << "earlier flames stopped first";
        EXPECT_EQ(input.calls.back().arg(0), 20u);
        EXPECT_EQ(input.calls.back().ecx, c_ + 0x3D8);
        ASSERT_EQ(started_.size(), c.flames) << c.listed;
        for (uint32_t i = 0; i < c.flames; i++) {
            EXPECT_EQ(started_[i].effect, 77u);
            EXPECT_EQ(effect_id(i), started_[i].id);
            EXPECT_EQ(attach_->calls[i].arg(1), 0x770u + i);
        }
        // With fewer than eight flames this looks at the first slot after them, otherwise at the
        // last slot, which must hold the eighth id.
        EXPECT_EQ(effect_id(c.flames < 8 ? static_cast<uint32_t>(c.flames) : 7), c.flames < 8 ? 0x99u : started_[7].id);
        EXPECT_EQ(rd8(c_ + character::kBurning), 1u);
        ASSERT_EQ(timer.count(), c.timed ? 1u : 0u) << c.duration;
        if (c.timed) {
            EXPECT_EQ(timer.calls[0].ecx, 0x0043C5E8u);
            EXPECT_EQ(timer.calls[0].arg(0), c_);
            EXPECT_EQ(timer.calls[0].arg(1), vavodo_bits(c.duration));
            // Flames pass 55 here, while the status effect passes 57 to the same timer function.
            EXPECT_EQ(timer.calls[0].arg(2), 55u);
        }
    }
}

TEST_F(AttachedEffects, TheFlameLoopEnteredAtItsBody) {
    FakeFn input(0x00053090, 4), timer(0x000C66E0, 12);
    keys(7, 3);
    // Distinct register values let the probe recognise the saved copies, and the final state must
    // match after a direct entry too.
    g_ebx = 0x0B0B0B0B;
    g_esi = 0x05050505;
    g_edi = 0x0D0D0D0D;
    g_ebp = g_seh_ebp = 0x0E0E0E0E;
    std::vector<uint32_t> whole;
    expect_entry_matches(
        0x00084170, 56,
        [&] {
            g_ecx = c_;
            enter_from_start(sub_000840C0, {vavodo_bits(3.0f), 88});
        },
        sub_00084170, {{c_ + 0x4C4, 0x40}},
        [&](const EntryProbe& probe, const EntryOutcome&) {
            for (const Started& s : started_) whole.push_back(s.effect);
            EXPECT_EQ(probe.snapshot().gprs.edi, c_);
            EXPECT_EQ(probe.snapshot().gprs.esi, c_ + 0x4C4);
            EXPECT_EQ(probe.snapshot().gprs.ebx, 0u);
            EXPECT_EQ(probe.snapshot().ebp, c_ + 0xF0);
            EXPECT_EQ(probe.stack(3), vavodo_bits(1.0f));
            // The key table and its count are kept in stack words, so a direct entry works only
            // with this frame in place.
            EXPECT_EQ(probe.stack(4), chunks_[7].first);  // the key table
            EXPECT_EQ(probe.stack(5), 3u);                // the key count
            EXPECT_EQ(probe.stack(6), 0x0D0D0D0Du);
            EXPECT_EQ(probe.stack(9), 0x0E0E0E0Eu);
            EXPECT_EQ(probe.stack(10), kEntryCaller);
            EXPECT_EQ(probe.stack(11), vavodo_bits(3.0f));
            EXPECT_EQ(probe.stack(12), 88u);
            EXPECT_EQ(probe.esp() + 4 + 48, kEntryStackTop);
            // The full run's results are undone: the same ids are handed out again, the log and
            // slots are emptied and the burning byte is cleared.
            next_id_ = started_.at(0).id;
            started_.clear();
            for (uint32_t i = 0; i < 8; i++) wr32(c_ + 0x4C4 + 4 * i, 0);
            wr8(c_ + character::kBurning, 0);
        },
        EntryEbp::Ignored);
    EXPECT_EQ(whole, (std::vector<uint32_t>{88, 88, 88}));
    EXPECT_EQ(started_.size(), 3u);
    // One timer from each run, so the timer is started after the loop. The burning byte, cleared
    // in between, is likewise set again by the direct entry.
    EXPECT_EQ(timer.count(), 2u);
    EXPECT_EQ(rd8(c_ + character::kBurning), 1u);
}

// Starts one effect at the first key of chunk 1, however many keys are listed. An effect that is
// already active is stopped first, with argument 0, so without the keyed detach.
TEST_F(AttachedEffects, TheStatusEffect) {
    FakeFn timer(0x000C66E0, 12), previous(0x000816A0, 4);
    struct Case {
        uint8_t active;
        bool chunk;
        uint32_t listed;
        float duration;
        bool started, timed;
    };
    const Case cases[] = {{0, true, 1, 0.5f, true, true},   {1, true, 2, 0.0f, true, false},
                          {0, true, 0, 0.5f, false, true},  {0, false, 1, 0.0f, false, false}};
    for (const Case& c : cases) {
        started_.clear();
        attach_->calls.clear();
        timer.calls.clear();
        previous.calls.clear();
        chunks_.clear();
        if (c.chunk) keys(1, c.listed);
        wr8(c_ + character::kStatusActive, c.active);
        wr32(c_ + character::kStatusEffectId, 0x44);
        GuestCall(0x00083FF0).ecx(c_).args({vavodo_bits(c.duration), 66}).pops(8).run();
        EXPECT_EQ(previous.count(), c.active ? 1u : 0u);
        if (c.active) {
            EXPECT_EQ(previous.calls[0].arg(0), 0u);
        }
        ASSERT_EQ(started_.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(started_[0].effect, 66u);
            EXPECT_EQ(rd32(c_ + character::kStatusEffectId), started_[0].id);
            EXPECT_EQ(attach_->calls[0].arg(1), 0x170u);
        } else {
            // Without a key nothing starts and the old id stays, but the active byte is set and a
            // nonzero duration is still timed.
            EXPECT_EQ(rd32(c_ + character::kStatusEffectId), 0x44u);
        }
        EXPECT_EQ(rd8(c_ + character::kStatusActive), 1u);
        ASSERT_EQ(timer.count(), c.timed ? 1u : 0u);
        if (c.timed) {
            EXPECT_EQ(timer.calls[0].arg(2), 57u);
        }
    }
}

// The burst uses the flame keys of chunk 7 with the same cap of eight, but throws the ids away, so
// effects already held in the slots are not lost track of.
TEST_F(AttachedEffects, TheBurst) {
    for (uint32_t listed : {3u, 12u}) {
        started_.clear();
        attach_->calls.clear();
        keys(7, listed);
        objectless_ = {};
        for (uint32_t i = 0; i < 8; i++) wr32(c_ + character::kEffectIds + 4 * i, 0x99);
        GuestCall(0x000825C0).ecx(c_).pops(0).run();
        const uint32_t n = listed < 8 ? listed : 8;
        ASSERT_EQ(started_.size(), n);
        for (uint32_t i = 0; i < n; i++) {
            EXPECT_EQ(started_[i].effect, 298u);
            EXPECT_EQ(attach_->calls[i].arg(1), 0x770u + i);
        }
        EXPECT_EQ(effect_id(0), 0x99u) << "ids are not kept";
    }
    // An effect without an object is not attached.
    started_.clear();
    attach_->calls.clear();
    // Both effects start, but their nodes carry no object, so the attach must not be called with a
    // null one.
    objectless_.insert(298);
    keys(7, 2);
    GuestCall(0x000825C0).ecx(c_).pops(0).run();
    EXPECT_EQ(started_.size(), 2u);
    EXPECT_EQ(attach_->count(), 0u);
    chunks_.clear();
    GuestCall(0x000825C0).ecx(c_).pops(0).run();
    // Without the chunk the count stays at the two starts from the call before.
    EXPECT_EQ(started_.size(), 2u);
}

// A fixture of its own, because AttachedEffects replaces the attach routine at 0x00086030 that is
// under test here.
class AttachAtAKey : public GuestCodeTest {};

TEST_F(AttachAtAKey, TakesTheAreaTheOwnerAndOnlyWhenAddedThePlace) {
    ImagePlanter().f32(0x0018AC50, 0.75f);
    FakeFn owner(0x00160020, 4), place(0x00160030, 12), add(0x00026140, 8);
    const uint32_t ovt = heap(0x100);
    FakeVtable(ovt).slot(0x40, owner).slot(0x28, place);
    const uint32_t object = heap(0x200);
    wr32(object, ovt);
    const uint32_t c_ = heap(character::kBytes), body_ = heap(0x180);
    wr32(c_ + character::kBody, body_);
    // Only the low byte goes over to the object: 0x0312 here becomes 0x12 there.
    wr16(c_ + 0x11A, 0x0312);
    for (uint32_t i = 0; i < 3; i++) wrf(c_ + game_object::kPosition + 4 * i, 2.0f + static_cast<float>(i));
    // Both results have their upper bytes set and differ in the low byte, so a check of the whole
    // register would take the failure for a success.
    for (uint32_t added : {0xFFFFFF01u, 0xFFFFFF00u}) {
        add.returns_eax(added);
        place.calls.clear();
        const GuestCallResult r =
            GuestCall(0x00086030).ecx(c_).args({object, 0x00AB0004}).pops(8).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, added & 1);
        // The area and the owner are set on the object whether or not the body accepts it; placing
        // it depends on the result.
        EXPECT_EQ(rd16(object + 0x11A), 0x12u);
        EXPECT_EQ(owner.calls.back().arg(0), c_);
        EXPECT_EQ(add.calls.back().ecx, body_);
        EXPECT_EQ(add.calls.back().arg(1), 0x00AB0004u);
        ASSERT_EQ(place.count(), added & 1);
        if (added & 1) {
            EXPECT_EQ(place.calls[0].arg(0), vavodo_bits(2.0f));
            // The position is 2, 3, 4 and the lift 0.75, so the third coordinate becomes 4.75.
            EXPECT_EQ(place.calls[0].arg(2), vavodo_bits(4.75f)) << "lifted by the image's height";
        }
    }
}

// The first two addresses lie beyond the last-breath loop entry at 0x00082033, the third beyond
// the flame loop entry at 0x00084170.
TEST_F(AttachedEffects, SecondEntriesNothingReaches) { expect_unreached({0x00082078, 0x000820D0, 0x000841DC}); }

}  // namespace
