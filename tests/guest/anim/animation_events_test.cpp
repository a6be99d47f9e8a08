// Animation events: the dispatcher, the event step and data event selection,
// contacts, marks, bone marks, the node's messages to attached objects and
// the animation flag test.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "guest/anim/event_cases.h"
#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace m = anim::model;
namespace l = anim::layer;

namespace VAVODO_TEST_FILE {

// The bits of 1.0f. Arguments are recorded and compared as raw 32-bit words, so a float
// expectation has to be written as its bit pattern.
const uint32_t kOne = 0x3F800000;
// The object expected in ecx at both message calls: the posts at 0x000C7690 and the matrix message
// at 0x000C7730.
const uint32_t kQueue = 0x0043C628;
// The word that holds the player character's address. The dispatcher compares it with the node's
// owner, so a test makes the owner the player by storing its address here.
const uint32_t kPlayer = 0x0043B15C;
// An unordered comparison is false both ways, so this value shows which branch the tested code
// takes when neither "less" nor "greater" holds.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One data event entry: tick and the extra word beside it.
struct Tick {
    // Stored as the two halves of a 4-byte table entry, the tick at +0 and the extra word at +2.
    uint16_t tick, extra;
};

// Builds the world shared by these tests: a bare model on a bare node with an owner, an own set of
// three animations and an override set of two. An animation word with bit 0x8000 names the
// override set and its low bits the index, so 0x8001 is override animation 1.
class AnimationEvents : public GuestCodeTest {
protected:
    // The order follows the addresses: the model takes the vtable, the node takes the model, and
    // the owner is linked into the finished node. Tests that need another owner or model rewrite
    // the node's fields afterwards.
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles();  // zero 0.125
        bench_ = std::make_unique<ModelBench>(heap(0x10000), 0x10000);
        AnimationSetPlan own;
        own.parts = 4;
        // The contact cases are laid out around this height: 3 is below it, 5 exactly on it and 7
        // above it.
        own.contact_threshold = 5.0f;
        // Chunk 3 names bone 1 for contact A and chunk 2 names bone 2 for contact B. The same
        // numbers 3 and 2 come back as the fourth argument of the contact dispatches.
        own.chunks = {{3, {1}}, {2, {2}}};
        AnimationPlan a;
        // Room behind each own record for the tables that put_data_events and put_marks write.
        // Both start at the beginning of these bytes, so the two would overwrite each other if
        // used on the same animation.
        a.spare_bytes = 0x800;
        own.animations = {a, a, a};
        bench_->build_set(own);
        AnimationSetPlan other;
        other.parts = 4;
        other.animations = {a, a};
        bench_->build_override(other);
        vtable_ = heap(0x40);
        model_ = bench_->bare_model(vtable_);
        node_ = bench_->bare_node(model_);
        owner_ = heap(0x500);
        wr32(node_ + anim::node::kOwner, owner_);
    }

    uint32_t record(uint32_t i, bool override_set = false) const {
        return (override_set ? bench_->override_set() : bench_->own()).record(i);
    }
    uint32_t spare(uint32_t i, bool override_set = false) const {
        return (override_set ? bench_->override_set() : bench_->own()).spare(i);
    }

    // Data events of animation i: the tick entries in its spare bytes, the
    // 24-byte event records after them.
    uint32_t put_data_events(uint32_t i, const std::vector<Tick>& ticks) {
        // The tick table has 0x200 bytes before the event records begin, which is room for 128
        // entries. Nothing is written at the event addresses, since the tests compare the
        // addresses alone.
        const uint32_t r = record(i), times = spare(i), events = spare(i) + 0x200;
        wr32(r + anim::animation::kDataEventCount, static_cast<uint32_t>(ticks.size()));
        // The record stores offsets from its own start, while the function returns the absolute
        // address, so a caller can expect event k at the result plus 24 * k.
        wr32(r + anim::animation::kDataEventTicks, times - r);
        wr32(r + anim::animation::kDataEvents, events - r);
        for (size_t k = 0; k < ticks.size(); k++) {
            wr16(times + 4 * static_cast<uint32_t>(k), ticks[k].tick);
            wr16(times + 4 * static_cast<uint32_t>(k) + 2, ticks[k].extra);
        }
        return events;
    }

    std::unique_ptr<ModelBench> bench_;
    uint32_t vtable_ = 0, model_ = 0, node_ = 0, owner_ = 0;
};

// A faked callee whose second argument tells its calls apart: the
// dispatcher's kind, the poster's message parameter.
struct Calls {
    Calls(uint32_t address, uint32_t pops) : fake(address, pops) {}
    FakeFn fake;
    // Gathers the second argument in call order, so one comparison checks the number of calls,
    // their order and their kinds together.
    std::vector<uint32_t> kinds() const {
        std::vector<uint32_t> out;
        for (const FakeCall& c : fake.calls) out.push_back(c.arg(1));
        return out;
    }
};
struct Dispatches : Calls {
    // The 44 bytes popped are the dispatcher's eleven argument words. This stands in for the
    // dispatcher where a test is about the code that raises events; the dispatcher's own tests
    // must leave it real and use Posts instead.
    Dispatches() : Calls(0x00025E80, 44) {}
};
struct Posts : Calls {
    // The poster takes twelve words, 48 bytes: the dispatcher's eleven rearranged, with the owner
    // added in front and the kind turned into the message parameter.
    Posts() : Calls(0x000C7690, 48) {}
};

// ---- dispatcher -------------------------------------------------------------

// The kinds' case table, planted in a permuted order: the cases lie inside
// the dispatcher.
void plant_case_table() {
    // The table covers kinds 0 to 9. Kinds -1 and 10, just outside on either side, have no entry
    // and must be turned away before the table is read.
    for (uint32_t k = 0; k < 10; k++)
        ImagePlanter().u32(vavodo_test::kAnimEventCaseTable + 4 * k, vavodo_test::kAnimEventCases[k]);
}

// Most kinds post their own number, but kind 0 posts parameter 2 and kind 2 posts 10. Kind 1 also
// depends on the placement: for animation 5 it is held back while the node waits for animation 6.
// When the node waits for 5, it posts and ends the placement, clearing the flag and setting the
// word to 0xFFFFFFFF.
TEST_F(AnimationEvents, DispatcherPostsEachKindsParameter) {
    plant_case_table();
    Posts posts;
    FakeFn hook(0x00081B60, 4);
    AnimVec4 hook_point{};
    // The vector is copied while the call runs, because what the pointer refers to need not
    // outlast the call.
    hook.body([&](const FakeCall& c) { hook_point = get_anim_vec4(c.arg(0)); });
    // The placement fields are given before and after the call, so a case also shows when the
    // dispatcher must leave them as they were. Kind 3 with the placement running is such a case.
    struct Case {
        const char* name;
        uint32_t kind;
        uint8_t placing;
        uint32_t place_word;
        uint32_t owner_flags;
        std::optional<uint32_t> parameter;
        bool hooked;
        uint8_t placing_after;
        uint32_t place_word_after;
    } cases[] = {
        {"kind -1", 0xFFFFFFFF, 0, 0, 0, std::nullopt, false, 0, 0},
        {"kind 0: a finished blend", 0, 0, 0, 0, 2, false, 0, 0},
        {"kind 1 without placement", 1, 0, 0, 0, 1, false, 0, 0},
        {"kind 1 waiting for another animation", 1, 1, 6, 0, std::nullopt, false, 1, 6},
        {"kind 1 ending the placement", 1, 1, 5, 0, 1, false, 0, 0xFFFFFFFF},
        {"kind 2: near the end", 2, 0, 0, 0, 10, false, 0, 0},
        {"kind 3: data event", 3, 1, 6, 0, 3, false, 1, 6},
        {"kind 4 with the contact hook", 4, 0, 0, 0x200, 4, true, 0, 0},
        {"kind 4 without it", 4, 0, 0, 0x100, 4, false, 0, 0},
        {"kind 5 with the contact hook", 5, 0, 0, 0x200, 5, true, 0, 0},
        {"kind 6", 6, 0, 0, 0x200, 6, false, 0, 0},
        {"kind 7", 7, 0, 0, 0, 7, false, 0, 0},
        {"kind 8", 8, 0, 0, 0, 8, false, 0, 0},
        {"kind 9, the last", 9, 0, 0, 0, 9, false, 0, 0},
        {"kind 10", 10, 0, 0, 0, std::nullopt, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posts.fake.calls.clear();
        hook.calls.clear();
        wr8(node_ + anim::node::kPlacing, c.placing);
        wr32(node_ + anim::node::kPlaceAnimation, c.place_word);
        wr32(owner_ + game_object::kClassFlags, c.owner_flags);
        // The arguments are mostly distinct values, so an exchanged or dropped word shows up in
        // the comparison below.
        GuestCall(0x00025E80)
            .ecx(node_)
            .args({5, c.kind, 0x0E000000, 33, vavodo_bits(1.5f), vavodo_bits(2.5f), vavodo_bits(3.5f), kOne, 44, 55,
                   vavodo_bits(0.75f)})
            .pops(44)
            .result(Result::None)
            .run();
        // The hook needs both owner flag 0x200 and kind 4 or 5. Kind 6 with the same flag must not
        // reach it.
        EXPECT_EQ(hook.calls.size(), c.hooked ? 1u : 0u);
        if (c.hooked) {
            EXPECT_EQ(hook.calls[0].ecx, owner_);
            EXPECT_EQ(hook_point.x, 1.5f);
            EXPECT_EQ(hook_point.z, 3.5f);
            EXPECT_EQ(hook_point.w, 1.0f);
        }
        if (c.parameter) {
            ASSERT_EQ(posts.fake.calls.size(), 1u);
            const FakeCall& p = posts.fake.calls[0];
            EXPECT_EQ(p.ecx, kQueue);
            // The first two dispatcher words after the kind are split up: the number 33 and the
            // point follow the parameter, while animation 5 and the event address 0x0E000000 move
            // to the end.
            const std::vector<uint32_t> want = {owner_, *c.parameter, 33, vavodo_bits(1.5f), vavodo_bits(2.5f),
                                                vavodo_bits(3.5f), kOne, 44, 55, vavodo_bits(0.75f), 5, 0x0E000000};
            EXPECT_EQ(p.args, want);
        } else {
            EXPECT_TRUE(posts.fake.calls.empty());
        }
        EXPECT_EQ(rd8(node_ + anim::node::kPlacing), c.placing_after);
        EXPECT_EQ(rd32(node_ + anim::node::kPlaceAnimation), c.place_word_after);
    }
}

// A quiet owner (flag 0x100 and its byte +0x464) hears nothing unless it is
// the player character; the contact hook still runs first.
TEST_F(AnimationEvents, DispatcherKeepsQuietOwnersQuiet) {
    plant_case_table();
    Posts posts;
    FakeFn hook(0x00081B60, 4);
    // The flags 0x300 combine 0x100, which lets the quiet byte count, with 0x200, which enables
    // the contact hook. With 0x200 alone the quiet byte has no effect and the message is posted.
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t quiet;
        bool player;
        bool posted;
    } cases[] = {
        {"quiet", 0x300, 1, false, false},
        {"quiet byte without the flag", 0x200, 1, false, true},
        {"flag without the quiet byte", 0x300, 0, false, true},
        {"the player is never quiet", 0x300, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posts.fake.calls.clear();
        hook.calls.clear();
        wr32(owner_ + game_object::kClassFlags, c.flags);
        wr8(owner_ + anim::owner::kQuiet, c.quiet);
        // In the other cases the player word gets the address of a fresh block, so it is a real
        // address that differs from the owner.
        wr32(kPlayer, c.player ? owner_ : heap(16));
        GuestCall(0x00025E80).ecx(node_).args({5, 4, 0, 3, 0, 0, 0, kOne, 0, 0, kOne}).pops(44).result(Result::None).run();
        EXPECT_EQ(hook.calls.size(), 1u);
        EXPECT_EQ(posts.fake.calls.size(), c.posted ? 1u : 0u);
    }
    // Without an owner nothing at all happens.
    wr32(node_ + anim::node::kOwner, 0);
    GuestCall(0x00025E80).ecx(node_).args({5, 4, 0, 3, 0, 0, 0, kOne, 0, 0, kOne}).pops(44).result(Result::None).run();
    // The counts are not cleared after the loop. The 1s are left from its last case, which hooked
    // and posted once, so an unchanged count means that the ownerless call did neither.
    EXPECT_EQ(hook.calls.size(), 1u);
    EXPECT_EQ(posts.fake.calls.size(), 1u);
}

// A case word outside the dispatcher is followed: whatever lies there
// finishes the call.
TEST_F(AnimationEvents, DispatcherFollowsAnUnknownCaseWord) {
    plant_case_table();
    // Overwrites the entry of kind 3, four bytes for each kind before it. This has to come after
    // plant_case_table, which fills all ten entries.
    ImagePlanter().u32(0x00025FB0 + 4 * 3, 0x00030010);
    Posts posts;
    // It pops 44 bytes because it finishes the dispatcher's call in the dispatcher's place.
    // Reading 3 from its second argument shows that the original arguments are still where the
    // caller put them.
    FakeFn elsewhere(0x00030010, 44);
    GuestCall(0x00025E80).ecx(node_).args({5, 3, 0, 0, 0, 0, 0, kOne, 0, 0, kOne}).pops(44).result(Result::None).run();
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(elsewhere.calls[0].arg(1), 3u);
    EXPECT_TRUE(posts.fake.calls.empty());
}

// ---- data events ------------------------------------------------------------

TEST_F(AnimationEvents, DataEventSelectionByWindow) {
    // The ticks sit on and next to the window bounds used below, and each value occurs once, so
    // the search by value further down finds exactly one index.
    const std::vector<uint16_t> ticks = {0, 4, 5, 9, 10, 15, 19, 20, 249, 250, 255, 65535};
    // The event address is a plain number that the test never fills; the expected results are just
    // this base plus 24 bytes for each entry.
    const uint32_t times = heap(64), events = 0x02F00000, list = heap(0x410);
    for (size_t k = 0; k < ticks.size(); k++) {
        wr16(times + 4 * static_cast<uint32_t>(k), ticks[k]);
        wr16(times + 4 * static_cast<uint32_t>(k) + 2, static_cast<uint16_t>(0xFF00 + k));
    }
    // Forwards, a tick is selected when start <= tick < end, so 10 to 20 takes 10, 15 and 19 but
    // not 20. Backwards the two ends swap roles and give the same three. A forward window with
    // start above end wraps and takes tick >= start or tick < end: from 250 to 5 that is 0, 4,
    // 250, 255 and 65535. A flag of 0x100 has a zero low byte, so 20 to 10 runs forwards and
    // wraps.
    struct Case {
        const char* name;
        uint32_t start, end, backwards;
        std::vector<uint16_t> selected;
    } cases[] = {
        {"10 to 20", 10, 20, 0, {10, 15, 19}},
        {"20 to 10 backwards", 20, 10, 1, {10, 15, 19}},
        {"the flag is a byte", 20, 10, 0x100, {0, 4, 5, 9, 20, 249, 250, 255, 65535}},
        {"wrapping 250 to 5", 250, 5, 0, {0, 4, 250, 255, 65535}},
        {"start = end", 10, 10, 0, {}},
        {"16-bit ends", 0x1000A, 0x20014, 0, {10, 15, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(list, 2);  // appended after what is there
        // The count and the animation word carry extra upper halves. The low 16 bits alone must
        // count, giving 12 ticks and the animation word 0x8005.
        GuestCall(0x00027E50)
            .args({list, c.start, c.end, c.backwards, times, events, 0xFFFF0000u | static_cast<uint32_t>(ticks.size()),
                   0xABCD8005})
            .pops(0)
            .result(Result::None)
            .run();
        ASSERT_EQ(rd32(list), 2 + c.selected.size());
        for (size_t n = 0; n < c.selected.size(); n++) {
            // Turns the expected tick back into its table index, from which both the event address
            // and the extra word 0xFF00 + k are derived.
            const uint32_t k = static_cast<uint32_t>(std::find(ticks.begin(), ticks.end(), c.selected[n]) - ticks.begin());
            const uint32_t r = anim::event_list::record(list, 2 + static_cast<uint32_t>(n));
            EXPECT_EQ(rd16(r + anim::event_list::kAnimation), 0x8005u);
            EXPECT_EQ(rd32(r + anim::event_list::kEvent), events + 24 * k) << n;
            EXPECT_EQ(rd32(r + anim::event_list::kExtra), 0xFF00u + k);
        }
    }
    // A count whose low 16 bits are 0 selects nothing.
    wr32(list, 0);
    GuestCall(0x00027E50).args({list, 0, 20, 0, times, events, 0x10000, 1}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(list), 0u);
}

// The step first raises each layer's nonzero status as a kind with that layer's animation word, A
// before B, then a finished blend as kind 0 with the word 0xFFFFFFFF. Data events follow as kind
// 3. They are collected in the model's list before they are dispatched, and the list count stays
// behind for inspection.
TEST_F(AnimationEvents, EventStepRaisesSignalsThenDataEvents) {
    Dispatches dispatches;
    const uint32_t events0 = put_data_events(0, {{12, 7}, {30, 8}});
    const uint32_t events2 = put_data_events(2, {{40, 9}});
    const uint32_t a = model_ + m::kLayerA, b = model_ + m::kLayerB;
    // Layer A's events are at ticks 12 and 30, layer B's at 40. In the case with both layers, A's
    // window 10 to 35 takes two and B's 35 to 45 takes one, so three are listed. The rate 0.0625
    // is below the planted zero of 0.125, so 35 to 10 runs backwards and takes 12 and 30. With a
    // rate that is not a number it runs forwards, wraps, and takes neither.
    struct Case {
        const char* name;
        uint32_t mode, a_status, b_status, blend_finished, a_word;
        float rate;
        uint32_t a_start, a_end;
        std::vector<uint32_t> kinds;
        std::vector<uint32_t> words;  // a1 of each dispatch
        uint32_t list_count;
    } cases[] = {
        {"nothing plays: signals only, the list kept", 0, 2, 1, 1, 0, 1.0f, 10, 20, {2, 1, 0}, {0, 2, 0xFFFFFFFF}, 9},
        {"layer A alone", 1, 1, 0, 0, 0, 1.0f, 10, 20, {1, 3}, {0, 0}, 1},
        {"both layers, A first", 2, 0, 2, 0, 0, 1.0f, 10, 35, {2, 3, 3, 3}, {2, 0, 0, 2}, 3},
        {"backwards below the planted zero", 1, 0, 0, 0, 0, 0.0625f, 35, 10, {3, 3}, {0, 0}, 2},
        {"not a number runs forwards", 1, 0, 0, 0, 0, kNaN, 35, 10, {}, {}, 0},
        {"an override word collects nothing", 1, 0, 0, 0, 0x8000, 1.0f, 10, 20, {}, {}, 0},
        {"mode 3 collects layer A only", 3, 0, 0, 0, 0, 1.0f, 10, 35, {3, 3}, {0, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dispatches.fake.calls.clear();
        wr32(model_ + m::kMode, c.mode);
        wr32(a + l::kStatus, c.a_status);
        wr32(b + l::kStatus, c.b_status);
        wr32(model_ + m::kBlendFinished, c.blend_finished);
        wr32(a + l::kAnimation, c.a_word);
        wr32(a + l::kPrevious, c.a_start);
        wr32(a + l::kCurrent, c.a_end);
        wr32(b + l::kAnimation, 2);
        wr32(b + l::kPrevious, 35);
        wr32(b + l::kCurrent, 45);
        wrf(model_ + m::kRate, c.rate);
        // A stale count tells two outcomes apart: with mode 0 the step leaves the 9, while in the
        // other modes it restarts the list, even when nothing is then collected.
        wr32(model_ + m::kEvents, 9);
        GuestCall(0x0002A610).ecx(model_).pops(0).result(Result::None).run();
        EXPECT_EQ(dispatches.kinds(), c.kinds);
        std::vector<uint32_t> words;
        for (const FakeCall& call : dispatches.fake.calls) {
            words.push_back(call.arg(0));
            EXPECT_EQ(call.ecx, node_);
            // These raisers fill the arguments they have no value for with fixed words: 1.0f for
            // the point's w and for the last argument, and 0xFFFFFFFF for the ninth.
            EXPECT_EQ(call.arg(7), kOne);
            EXPECT_EQ(call.arg(8), 0xFFFFFFFFu);
            EXPECT_EQ(call.arg(10), kOne);
        }
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(rd32(model_ + m::kEvents), c.list_count);
    }
    // The data events' addresses and extra words reach the dispatcher.
    dispatches.fake.calls.clear();
    // The remaining fields are those of the loop's last case: layer A on animation 0, layer B on
    // animation 2 with the window 35 to 45, and the rate 1.0. With A's window at 10 to 35 the
    // ticks 12, 30 and 40 are selected again.
    wr32(model_ + m::kMode, 2);
    wr32(b + l::kStatus, 0);
    wr32(a + l::kPrevious, 10);
    wr32(a + l::kCurrent, 35);
    GuestCall(0x0002A60D).ecx(model_).pops(0).result(Result::None).run();  // the filler runs the step
    ASSERT_EQ(dispatches.fake.calls.size(), 3u);
    EXPECT_EQ(dispatches.fake.calls[0].arg(2), events0);
    EXPECT_EQ(dispatches.fake.calls[0].arg(3), 7u);
    EXPECT_EQ(dispatches.fake.calls[1].arg(2), events0 + 24);
    EXPECT_EQ(dispatches.fake.calls[1].arg(3), 8u);
    EXPECT_EQ(dispatches.fake.calls[2].arg(2), events2);
    EXPECT_EQ(dispatches.fake.calls[2].arg(3), 9u);
}

// The list holds 64 records: a step that selects 70 posts 64 and leaves
// the blend words after the list alone.
TEST_F(AnimationEvents, EventListStopsAtSixtyFourRecords) {
    Dispatches dispatches;
    std::vector<Tick> ticks;
    // The ticks run from 10 to 79, all inside the window 0 to 200, and each extra word is the
    // entry's index, so the last dispatch tells which records were kept.
    for (uint16_t k = 0; k < 70; k++) ticks.push_back({static_cast<uint16_t>(10 + k), k});
    put_data_events(0, ticks);
    wr32(model_ + m::kMode, 1);
    wr32(model_ + m::kLayerA + l::kPrevious, 0);
    wr32(model_ + m::kLayerA + l::kCurrent, 200);
    wr32(model_ + m::kBlendElapsed, 0x0A000000);
    wr32(model_ + m::kBlendLength, 0x0A000001);
    // Four words from model offset 0x520 are saved after the blend fields have recognisable
    // values. A record written past the end of the list would change them.
    const uint32_t before[4] = {rd32(model_ + 0x520), rd32(model_ + 0x524), rd32(model_ + 0x528), rd32(model_ + 0x52C)};
    GuestCall(0x0002A610).ecx(model_).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(model_ + m::kEvents), 64u);
    EXPECT_EQ(dispatches.fake.calls.size(), 64u);
    // The first 64 selected events are kept in table order and the last six are dropped, so the
    // final extra word is 63.
    EXPECT_EQ(dispatches.fake.calls.back().arg(3), 63u);
    for (uint32_t w = 0; w < 4; w++) EXPECT_EQ(rd32(model_ + 0x520 + 4 * w), before[w]) << w;
}

// ---- contacts ---------------------------------------------------------------

TEST_F(AnimationEvents, ContactsGoDownAndUpAcrossTheThreshold) {
    Dispatches dispatches;
    FakeFn transform(0x0002F710, 8);
    transform.body([](const FakeCall& c) {
        const AnimVec4 v = get_anim_vec4(c.arg(1));
        put_anim_vec4(c.arg(0), {v.x + 100, v.y + 200, v.z + 300, 1.0f});
        g_eax = c.arg(0);
    });
    // The palette has 64-byte matrices, and bone b uses entry b + 1, hence five entries for four
    // parts. The translation starts at +0x30, so the height compared with the threshold is the
    // float at +0x38.
    const uint32_t palette = heap(64 * 5), world = heap(64);
    // Bone 1 (contact A) at palette entry 2; bone 2 (contact B) at entry 3.
    wrf(palette + 64 * 2 + 0x30, 1.5f);
    wrf(palette + 64 * 2 + 0x34, 2.5f);
    wrf(palette + 64 * 3 + 0x38, 100.0f);  // contact B: far above
    // The contact mode decides what going down posts: mode 1 posts kind 4, mode 2 kind 5, and mode
    // 3 updates the state without posting.
    wr8(record(0) + anim::animation::kContactMode, 1);
    wr8(record(1) + anim::animation::kContactMode, 2);
    wr8(record(2) + anim::animation::kContactMode, 3);
    wr8(record(0, true) + anim::animation::kContactMode, 1);
    // A contact goes down when the height is both below the last height and below 5, and up when
    // it is above both. Falling from 10 to 3 meets the first rule and rising from 3 to 7 the
    // second. Falling from 8 to 7 changes nothing, although 7 is above the threshold. Both
    // comparisons are strict, so equal heights and a height of exactly 5 keep the state.
    struct Case {
        const char* name;
        uint32_t word;
        uint8_t down;
        float last, height;
        uint8_t down_after;
        std::optional<uint32_t> kind;
    } cases[] = {
        {"falling below both: down, kind 4", 0, 0, 10.0f, 3.0f, 1, 4},
        {"mode 2 posts kind 5", 1, 0, 10.0f, 3.0f, 1, 5},
        {"mode 3 tracks without posting", 2, 0, 10.0f, 3.0f, 1, std::nullopt},
        {"the override set's record, the own set's bones", 0x8000, 0, 10.0f, 3.0f, 1, 4},
        {"equal height", 0, 0, 3.0f, 3.0f, 0, std::nullopt},
        {"exactly at the threshold", 0, 0, 10.0f, 5.0f, 0, std::nullopt},
        {"rising below the threshold", 0, 0, 2.0f, 3.0f, 0, std::nullopt},
        {"not a number", 0, 0, 10.0f, kNaN, 0, std::nullopt},
        {"rising above both: up", 0, 1, 3.0f, 7.0f, 0, std::nullopt},
        {"down at the threshold stays", 0, 1, 3.0f, 5.0f, 1, std::nullopt},
        {"down and falling above it stays", 0, 1, 8.0f, 7.0f, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dispatches.fake.calls.clear();
        transform.calls.clear();
        wr32(model_ + m::kLayerA + l::kAnimation, c.word);
        wr8(model_ + m::kContactA, c.down);
        wrf(model_ + m::kContactA + 4, c.last);
        // Contact B starts down at 50 and is found at 100, so it goes up in each case. That shows
        // the two contacts keep separate states, and as going up posts nothing, the dispatch count
        // belongs to contact A.
        wr8(model_ + m::kContactB, 1);
        wrf(model_ + m::kContactB + 4, 50.0f);
        wrf(palette + 64 * 2 + 0x38, c.height);
        GuestCall(0x0002A8C0).ecx(model_).args({palette, world}).pops(8).result(Result::None).run();
        EXPECT_EQ(rd8(model_ + m::kContactA), c.down_after);
        const float last = rdf(model_ + m::kContactA + 4);
        // The last height is stored even when it is not a number. Such a value does not compare
        // equal to itself, so it needs its own check.
        if (std::isnan(c.height))
            EXPECT_TRUE(std::isnan(last));
        else
            EXPECT_EQ(last, c.height);
        EXPECT_EQ(rd8(model_ + m::kContactB), 0u);  // contact B rose above both
        EXPECT_EQ(rdf(model_ + m::kContactB + 4), 100.0f);
        if (c.kind) {
            ASSERT_EQ(transform.calls.size(), 1u);
            EXPECT_EQ(transform.calls[0].ecx, world);
            ASSERT_EQ(dispatches.fake.calls.size(), 1u);
            const FakeCall& d = dispatches.fake.calls[0];
            EXPECT_EQ(d.ecx, node_);
            const std::vector<uint32_t> want = {c.word, *c.kind, 0, 3, vavodo_bits(101.5f), vavodo_bits(202.5f),
                                                vavodo_bits(303.0f), kOne, 0xFFFFFFFF, 0, kOne};
            EXPECT_EQ(d.args, want);
        } else {
            EXPECT_TRUE(dispatches.fake.calls.empty());
        }
    }
}

TEST_F(AnimationEvents, ContactsSkipMissingBonesAndMode0) {
    Dispatches dispatches;
    const uint32_t palette = heap(64 * 5), world = heap(64);
    // Contact B's bone 2 uses entry 3. Its height 1 is below both the last height 10, set further
    // down, and the threshold 5, so it goes down and posts.
    wrf(palette + 64 * 3 + 0x38, 1.0f);  // contact B's bone falls below
    wr8(record(0) + anim::animation::kContactMode, 2);
    wr32(model_ + m::kLayerA + l::kAnimation, 0);
    // Contact A's chunk names no bone; contact B posts with number 2.
    wr32(bench_->own().chunk(3) + anim::chunk::kData, 0xFFFFFFFF);
    wr8(model_ + m::kContactA, 0);
    wrf(model_ + m::kContactA + 4, 77.0f);
    wrf(model_ + m::kContactB + 4, 10.0f);
    // This has no body because the dispatched point is not checked here; it merely keeps the real
    // transform from running.
    FakeFn transform(0x0002F710, 8);
    GuestCall(0x0002A8C0).ecx(model_).args({palette, world}).pops(8).result(Result::None).run();
    // A contact without a bone is passed over before its last height is stored, so the 77
    // survives.
    EXPECT_EQ(rdf(model_ + m::kContactA + 4), 77.0f);
    ASSERT_EQ(dispatches.fake.calls.size(), 1u);
    EXPECT_EQ(dispatches.fake.calls[0].arg(1), 5u);
    EXPECT_EQ(dispatches.fake.calls[0].arg(3), 2u);
    // Contact B's chunk absent; mode 0 does nothing at all.
    wr32(bench_->own().directory + 4 * 2, 0);
    wrf(model_ + m::kContactB + 4, 10.0f);
    // Contact B is put back to up with the last height 10, the state from which it went down
    // before. The missing chunk is then the one thing that holds it back.
    wr8(model_ + m::kContactB, 0);
    GuestCall(0x0002A8C0).ecx(model_).args({palette, world}).pops(8).result(Result::None).run();
    EXPECT_EQ(rdf(model_ + m::kContactB + 4), 10.0f);
    wr8(record(0) + anim::animation::kContactMode, 0);
    // Contact A gets its bone back, so mode 0 alone explains why its last height stays at 77. The
    // dispatch count is still the 1 from the first call.
    wr32(bench_->own().chunk(3) + anim::chunk::kData, 1);
    GuestCall(0x0002A8C0).ecx(model_).args({palette, world}).pops(8).result(Result::None).run();
    EXPECT_EQ(rdf(model_ + m::kContactA + 4), 77.0f);
    EXPECT_EQ(dispatches.fake.calls.size(), 1u);
}

// ---- marks ------------------------------------------------------------------

class AnimationMarks : public AnimationEvents {
protected:
    // Animation 1's marks: a single mark, a mark list and random-choice
    // items, all in its spare bytes.
    struct Item {
        uint16_t tick;
        float low, high;
        std::vector<uint32_t> choices;  // first words; values are 0x0C000000 + k
    };
    // The mark ticks start at the spare bytes, the table of item offsets 0x40 after them, and the
    // items another 0x40 on, 0x80 apart. That limits a test to 32 listed ticks, 16 items and 8
    // choices of 12 bytes for each item. Calling it again replaces the earlier marks.
    void put_marks(uint16_t single, const std::vector<uint16_t>& list, const std::vector<Item>& items) {
        const uint32_t r = record(1), s = spare(1);
        wr16(r + anim::animation::kMarkTick, single);
        wr16(r + anim::animation::kMarkCount, static_cast<uint16_t>(list.size()));
        wr32(r + anim::animation::kMarkTicks, s - r);
        for (size_t k = 0; k < list.size(); k++) wr16(s + 2 * static_cast<uint32_t>(k), list[k]);
        const uint32_t table = s + 0x40;
        wr32(r + anim::animation::kChoiceCount, static_cast<uint32_t>(items.size()));
        wr32(r + anim::animation::kChoiceTable, table - r);
        uint32_t at = table + 0x40;
        for (size_t i = 0; i < items.size(); i++) {
            const Item& it = items[i];
            // Offsets nest: the record points to the table from its own start, the table to each
            // item from the table's start, and each item to its choices from the item's start,
            // here 0x20.
            wr32(table + 4 * static_cast<uint32_t>(i), at - table);
            wr16(at, it.tick);
            wrf(at + 4, it.low);
            wrf(at + 8, it.high);
            wr16(at + 0xC, static_cast<uint16_t>(it.choices.size()));
            wr32(at + 0x10, 0x20);
            for (size_t k = 0; k < it.choices.size(); k++) {
                wr32(at + 0x20 + 12 * static_cast<uint32_t>(k), it.choices[k]);
                wr32(at + 0x24 + 12 * static_cast<uint32_t>(k), 0x0C000000 + static_cast<uint32_t>(k));
            }
            at += 0x80;
        }
    }
};

TEST_F(AnimationMarks, MarksFireInsideTheWindow) {
    Dispatches dispatches;
    put_marks(10, {5, 10, 15, 20, 0, 4, 250}, {});
    // The single mark raises kind 7 and the listed ones kind 8. The window 10 to 20 takes the
    // single 10 and the listed 10 and 15, but not 20. Unlike the data events, a wrapped window
    // from 250 to 5 takes 0 and 4 but not 250. The window words are compared in full, so 0x1000A
    // to 0x10014 matches no 16-bit tick.
    struct Case {
        const char* name;
        uint32_t start, end;
        std::vector<uint32_t> kinds;
    } cases[] = {
        {"10 to 20", 10, 20, {7, 8, 8}},
        {"a wrapped window fires only below its end", 250, 5, {8, 8}},
        {"start = end", 10, 10, {}},
        {"32-bit window words", 0x1000A, 0x10014, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dispatches.fake.calls.clear();
        // The animation word 0x10001 has a bit above its low half, and the dispatches must carry
        // the plain index 1.
        GuestCall(0x0002AB50).ecx(model_).args({0x10001, c.start, c.end}).pops(12).result(Result::None).run();
        EXPECT_EQ(dispatches.kinds(), c.kinds);
        for (const FakeCall& d : dispatches.fake.calls) {
            EXPECT_EQ(d.arg(0), 1u);  // the index alone
            EXPECT_EQ(d.arg(8), 0xFFFFFFFFu);
            EXPECT_EQ(d.arg(10), kOne);
        }
    }
}

TEST_F(AnimationMarks, RandomChoicesDrawTwiceForEachItem) {
    Dispatches dispatches;
    FakeFn random(0x000F8980, 0);
    const double draws[] = {0.5, 0.25, 0.99, 0.75, 0.4, 0.5};
    size_t next = 0;
    // The random function returns its result on the floating-point stack, so the body pushes it
    // instead of setting eax. The remainder keeps the index within the array if there are too many
    // calls, and the call count below then reports them.
    random.body([&](const FakeCall&) { vavodo_fpush(draws[next++ % 6]); });
    // The single mark at 999 is outside the window and adds no kind 7. The item at tick 99 is
    // outside as well and must use no draw; otherwise the values for the item at 14 would shift.
    put_marks(999, {}, {{12, 1.0f, 3.0f, {0xABCD0000, 0xABCD0001, 0xABCD0002}},
                        {13, -2.0f, 2.0f, {0x00000009}},
                        {99, 0.0f, 1.0f, {0x00000004}},
                        {14, 0.0f, 1.0f, {0x00000005, 0x00000006}}});
    GuestCall(0x0002AB50).ecx(model_).args({1, 10, 20}).pops(12).result(Result::None).run();
    // Two draws for each of the three items inside the window. The first, times the number of
    // choices and truncated, picks the choice; the second places the value between low and high.
    EXPECT_EQ(random.calls.size(), 6u);
    struct Want {
        uint32_t choice, value;
        float random;
    } want[] = {
        {1, 0x0C000001, 1.5f},  // 3 x 0.5 picks choice 1 (id 0xABCD0001's low half); 1 + 2 x 0.25
        {9, 0x0C000000, 1.0f},  // one choice: 0.99 picks choice 0; -2 + 4 x 0.75
        {5, 0x0C000000, 0.5f},  // 2 x 0.4 = 0.8 truncates to choice 0; 0 + 1 x 0.5
    };
    ASSERT_EQ(dispatches.fake.calls.size(), 3u);
    for (size_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        const FakeCall& d = dispatches.fake.calls[k];
        EXPECT_EQ(d.arg(1), 6u);
        EXPECT_EQ(d.arg(0), 1u);
        EXPECT_EQ(d.arg(8), want[k].choice);
        EXPECT_EQ(d.arg(9), want[k].value);
        EXPECT_EQ(d.arg(10), vavodo_bits(want[k].random));
        EXPECT_EQ(d.arg(7), kOne);
    }
}

// An item without choices draws nothing and posts nothing; one choice
// still posts choice 0.
TEST_F(AnimationMarks, AnItemWithoutChoicesIsSkipped) {
    Dispatches dispatches;
    // The random function is not faked here. A draw changes the word at 0x001D80A0, so a known
    // value in it reveals whether one was made.
    ImagePlanter().u32(0x001D80A0, 0x12345678).f32(0x00184BAC, 0x1p-32f);
    put_marks(999, {}, {{12, 0.0f, 1.0f, {}}});
    GuestCall(0x0002AB50).ecx(model_).args({1, 10, 20}).pops(12).result(Result::None).run();
    EXPECT_TRUE(dispatches.fake.calls.empty());
    // The word is unchanged, so the item without choices was passed over before any draw.
    EXPECT_EQ(rd32(0x001D80A0), 0x12345678u);
    put_marks(999, {}, {{12, 0.0f, 1.0f, {0x00000007}}});
    GuestCall(0x0002AB50).ecx(model_).args({1, 10, 20}).pops(12).result(Result::None).run();
    ASSERT_EQ(dispatches.fake.calls.size(), 1u);
    EXPECT_EQ(dispatches.fake.calls[0].arg(8), 7u);
    // The item with one choice does draw, although the choice can only be the first.
    EXPECT_NE(rd32(0x001D80A0), 0x12345678u);
}

// ---- bone marks -------------------------------------------------------------

TEST_F(AnimationEvents, BoneMarksWhileThePlacementRuns) {
    Dispatches dispatches;
    FakeFn product(0x000FF246, 12);
    std::vector<bool> aligned;
    // Each product is filled with its call number times 100 plus the element index, so a
    // dispatched point names both the product it came from and the elements that were read.
    product.body([&](const FakeCall& c) {
        // Records whether the output matrix lies on a 16-byte boundary, which is required of each
        // product below.
        aligned.push_back((c.arg(0) & 15) == 0);
        for (uint32_t e = 0; e < 16; e++) wrf(c.arg(0) + 4 * e, static_cast<float>(product.calls.size() * 100 + e));
        g_eax = c.arg(0);
    });
    const uint32_t palette = heap(64 * 8), world = heap(64);
    // Marks of override animation 1: ticks 12 (bone 3, value 0x55), 30 and 15 (bone 0, value 0x66).
    const uint32_t r = record(1, true), table = spare(1, true);
    // The table starts with the mark count and the offset of the entries, 0x10. An entry takes 8
    // bytes: the tick, a 16-bit value and a 32-bit bone number.
    wr32(r + anim::animation::kBoneMarks, table - r);
    wr32(table, 3);
    wr32(table + 4, 0x10);
    const uint16_t marks[3][2] = {{12, 0x55}, {30, 0x77}, {15, 0x66}};
    const uint32_t bones[3] = {3, 1, 0};
    for (uint32_t k = 0; k < 3; k++) {
        wr16(table + 0x10 + 8 * k, marks[k][0]);
        wr16(table + 0x12 + 8 * k, marks[k][1]);
        wr32(table + 0x14 + 8 * k, bones[k]);
    }
    const uint32_t header = bench_->override_set().header;
    // The first factor expected for both marks lies 64 bytes into the override header's part
    // records. It does not depend on the mark's bone.
    const uint32_t base = header + rd32(header + anim::skeleton_header::kPartRecords) + 64;
    // Marks are raised while the node is placing and its owner has flag 0x100. The count is
    // signed, so -1 means no marks and not a very large number.
    struct Case {
        const char* name;
        uint8_t placing;
        uint32_t flags;
        int32_t count;
        size_t posted;
    } cases[] = {
        {"placing, quiet-capable owner", 1, 0x100, 3, 2},
        {"not placing", 0, 0x100, 3, 0},
        {"owner without the flag", 1, 0x200, 3, 0},
        {"no marks", 1, 0x100, 0, 0},
        {"a negative count", 1, 0x100, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dispatches.fake.calls.clear();
        product.calls.clear();
        aligned.clear();
        wr8(node_ + anim::node::kPlacing, c.placing);
        wr32(owner_ + game_object::kClassFlags, c.flags);
        wr32(table, static_cast<uint32_t>(c.count));
        GuestCall(0x0002AD40).ecx(model_).args({palette, 0x8001, 10, 20, world}).pops(20).result(Result::None).run();
        ASSERT_EQ(dispatches.fake.calls.size(), c.posted);
        if (!c.posted) continue;
        // Each of the two marks inside the window 10 to 20 takes two products; the mark at tick 30
        // must take none.
        ASSERT_EQ(product.calls.size(), 4u);
        for (bool a : aligned) EXPECT_TRUE(a);
        for (size_t k = 0; k < 2; k++) {
            SCOPED_TRACE(k);
            const uint32_t bone = k == 0 ? 3 : 0;
            // The calls come in pairs. The first multiplies the base by the palette entry of the
            // bone, bone + 1, and the second multiplies that result by the world matrix.
            const FakeCall& first = product.calls[2 * k];
            const FakeCall& second = product.calls[2 * k + 1];
            EXPECT_EQ(first.arg(1), base);
            EXPECT_EQ(first.arg(2), palette + 64 * (bone + 1));
            EXPECT_EQ(second.arg(1), first.arg(0));
            EXPECT_EQ(second.arg(2), world);
            // The point comes from the second product of each pair, calls 2 and 4. For the first
            // mark its row starts at 200, so the point is 212, 213, 214, the elements 12 to 14 of
            // the matrix.
            const float row = static_cast<float>((2 * k + 2) * 100);
            const std::vector<uint32_t> want = {0x8001, 9, 0, bone, vavodo_bits(row + 12), vavodo_bits(row + 13),
                                                vavodo_bits(row + 14), kOne, k == 0 ? 0x55u : 0x66u, 0, kOne};
            EXPECT_EQ(dispatches.fake.calls[k].args, want);
        }
    }
}

// ---- attached objects -------------------------------------------------------

TEST_F(AnimationEvents, AttachedMatrixGoesDirectOrByMessage) {
    // The factor for the half-size velocity, which is the matrix's position less the owner's,
    // times 2. On x that is (1 - 0.5) * 2 = 1, on y (2 - 1) * 2 = 2, on z (3 - 1.5) * 2 = 3, and w
    // becomes (1 - 1) * 2 = 0.
    ImagePlanter().f32(0x00170620, 2.0f);
    FakeFn transform(0x0002F710, 8), direct(0x00097980, 4), message(0x000C7730, 8);
    AnimVec4 origin{};
    transform.body([&](const FakeCall& c) {
        origin = get_anim_vec4(c.arg(1));
        put_anim_vec4(c.arg(0), {1.0f, 2.0f, 3.0f, 1.0f});
        g_eax = c.arg(0);
    });
    const uint32_t matrix = heap(64);
    const uint32_t objects[2] = {heap(0x120), heap(0x120)};
    for (uint32_t i = 0; i < 2; i++) {
        wr32(anim::node::attachment(node_, i), objects[i]);
        // The flag is a 16-bit field, and 0x100 sets just its upper byte. A test of the low byte
        // alone would take the entry as unflagged.
        wr16(anim::node::attachment(node_, i) + anim::attachment::kFlag, static_cast<uint16_t>(i == 1 ? 0x100 : 0));
    }
    wr32(node_ + anim::node::kAttachmentCount, 2);
    put_anim_vec4(owner_ + game_object::kPosition, {0.5f, 1.0f, 1.5f, 1.0f});
    put_anim_vec4(owner_ + game_object::kMotion, {0.25f, 0.5f, 0.75f, 1.0f});
    // The entry's flag decides how the matrix travels and the half-size byte whether a velocity is
    // written; the cases cover all four combinations. Owner flags of 0x3FFFFF have each bit below
    // 0x400000 set and add nothing, while 0x400000 itself adds the owner's motion, so x becomes 1
    // + 0.25 = 1.25 and w becomes 0 + 1 = 1.
    struct Case {
        const char* name;
        uint32_t entry;
        uint8_t half_size;
        uint32_t owner_motion;
        bool by_message;
        std::optional<AnimVec4> velocity;
    } cases[] = {
        {"unflagged entry: a message", 0, 0, 0, true, std::nullopt},
        {"flagged entry: set at once", 1, 0, 0, false, std::nullopt},
        {"half size: the velocity to the matrix", 0, 1, 0x3FFFFF, true, AnimVec4{1.0f, 2.0f, 3.0f, 0.0f}},
        {"half size plus the owner's velocity", 1, 1, 0x400000, false, AnimVec4{1.25f, 2.5f, 3.75f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transform.calls.clear();
        direct.calls.clear();
        message.calls.clear();
        const uint32_t object = objects[c.entry];
        // The nines and the flags 0x11 are known starting values. They must survive when no
        // velocity is written, and the 0x11 must remain when bit 0x400000 is added to it.
        put_anim_vec4(object + game_object::kMotion, {9, 9, 9, 9});
        wr32(object + game_object::kFlags, 0x11);
        wr8(model_ + m::kHalfSize, c.half_size);
        wr32(owner_ + game_object::kFlags, c.owner_motion);
        GuestCall(0x00025FE0).ecx(node_).args({c.entry, matrix}).pops(8).result(Result::None).run();
        if (c.by_message) {
            ASSERT_EQ(message.calls.size(), 1u);
            EXPECT_EQ(message.calls[0].ecx, kQueue);
            EXPECT_EQ(message.calls[0].args, (std::vector<uint32_t>{object, matrix}));
            EXPECT_TRUE(direct.calls.empty());
        } else {
            ASSERT_EQ(direct.calls.size(), 1u);
            EXPECT_EQ(direct.calls[0].ecx, object);
            EXPECT_EQ(direct.calls[0].arg(0), matrix);
            EXPECT_TRUE(message.calls.empty());
        }
        if (c.velocity) {
            ASSERT_EQ(transform.calls.size(), 1u);
            EXPECT_EQ(transform.calls[0].ecx, matrix);
            // The transformed vector is zero on x, y and z, so the result is the position that the
            // matrix itself holds.
            EXPECT_EQ(origin.x, 0.0f);
            EXPECT_EQ(origin.y, 0.0f);
            EXPECT_EQ(origin.z, 0.0f);
            const AnimVec4 v = get_anim_vec4(object + game_object::kMotion);
            EXPECT_EQ(v.x, c.velocity->x);
            EXPECT_EQ(v.y, c.velocity->y);
            EXPECT_EQ(v.z, c.velocity->z);
            EXPECT_EQ(v.w, c.velocity->w);
            EXPECT_EQ(rd32(object + game_object::kFlags), 0x400011u);
        } else {
            EXPECT_TRUE(transform.calls.empty());
            EXPECT_EQ(rdf(object + game_object::kMotion), 9.0f);
            EXPECT_EQ(rd32(object + game_object::kFlags), 0x11u);
        }
    }
}

TEST_F(AnimationEvents, TextureRecordReachesTheModelAndEveryObject) {
    const uint32_t words = heap(8);
    wr32(words, 0x0A0A0A0A);
    wr32(words + 4, 0x0B0B0B0B);
    // The fakes are held by pointer so that they stay at their addresses while the vector grows;
    // each is already in a vtable when the next one is added.
    std::vector<std::unique_ptr<FakeFn>> slots;
    const uint32_t count = 3;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t object = heap(16), vt = heap(0x50);
        wr32(object, vt);
        slots.push_back(std::make_unique<FakeFn>(0, 12));
        FakeVtable(vt).slot(0x48, *slots.back());
        wr32(anim::node::attachment(node_, i), object);
    }
    for (const uint32_t with_model : {1u, 0u}) {
        SCOPED_TRACE(with_model);
        for (auto& s : slots) s->calls.clear();
        // The count has to be restored for each pass, because the second object's slot lowers it
        // to 2 during the call.
        wr32(node_ + anim::node::kAttachmentCount, count);
        wr32(node_ + anim::node::kModel, with_model ? model_ : 0);
        // Cleared so that the pass without a model can show that this model was left alone.
        wr32(model_ + m::kTextureHolder, 0);
        // The second object's slot removes the last entry: the count is read
        // again after each call.
        slots[1]->body([&](const FakeCall&) { wr32(node_ + anim::node::kAttachmentCount, 2); });
        GuestCall(0x000265D0).ecx(node_).args({0x0D000000, words, 0x1FF}).pops(12).result(Result::None).run();
        EXPECT_EQ(slots[0]->calls.size(), 1u);
        EXPECT_EQ(slots[1]->calls.size(), 1u);
        // The third object was still attached when the call began. It is left out because the loop
        // sees the lowered count after the second object.
        EXPECT_EQ(slots[2]->calls.size(), 0u);
        EXPECT_EQ(slots[0]->calls[0].args, (std::vector<uint32_t>{0x0D000000, words, 0x1FF}));
        EXPECT_EQ(slots[1]->calls[0].ecx, rd32(anim::node::attachment(node_, 1)));
        if (with_model) {
            EXPECT_EQ(rd32(model_ + m::kTextureHolder), 0x0D000000u);
            EXPECT_EQ(rd32(model_ + m::kTextureWords), 0x0A0A0A0Au);
            EXPECT_EQ(rd32(model_ + m::kTextureWords + 4), 0x0B0B0B0Bu);
            // The objects receive the full word 0x1FF, while the model keeps its low byte, 0xFF.
            EXPECT_EQ(rd8(model_ + m::kTextureSwitch), 0xFFu);
        } else {
            EXPECT_EQ(rd32(model_ + m::kTextureHolder), 0u);
        }
    }
}

// ---- flag test --------------------------------------------------------------

TEST_F(AnimationEvents, FlagTestNeedsEveryCondition) {
    FakeFn level(0x000D27E0, 0);
    uint8_t level_byte = 0;
    // Replaces al and leaves the rest of eax as it was, so the caller has to judge the answer by
    // the byte alone.
    level.body([&](const FakeCall&) { g_eax = (g_eax & ~0xFFu) | level_byte; });
    wr8(record(0) + anim::animation::kFlag, 1);
    // The override record has its flag set too, so the word 0x8000 fails because of its set bit
    // and not because of the record it names.
    wr8(record(0, true) + anim::animation::kFlag, 1);
    struct Case {
        const char* name;
        uint8_t level;
        bool owner;
        uint32_t flags;
        uint8_t quiet;
        uint32_t word;
        uint8_t flag;
        uint32_t al;
    } cases[] = {
        {"all met", 0, true, 0x200, 0, 0, 1, 1},
        {"the level's own", 1, true, 0x200, 0, 0, 1, 0},
        {"no owner", 0, false, 0x200, 0, 0, 1, 0},
        {"no contact hook", 0, true, 0x100, 0, 0, 1, 0},
        {"quiet", 0, true, 0x200, 1, 0, 1, 0},
        {"from the override set", 0, true, 0x200, 0, 0x8000, 1, 0},
        {"the record's flag clear", 0, true, 0x200, 0, 0, 0, 0},
        {"bits above 15 ignored", 0, true, 0x200, 0, 0x10000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        level_byte = c.level;
        wr32(node_ + anim::node::kOwner, c.owner ? owner_ : 0);
        wr32(owner_ + game_object::kClassFlags, c.flags);
        wr8(owner_ + anim::owner::kQuiet, c.quiet);
        wr8(record(0) + anim::animation::kFlag, c.flag);
        EXPECT_EQ(GuestCall(0x00029B80).ecx(model_).args({c.word}).pops(4).result(Result::Al).run().eax & 0xFF, c.al);
    }
}

TEST_F(AnimationEvents, LayersPassTheFlagTestTogether) {
    FakeFn test(0x00029B80, 4);
    std::vector<uint32_t> answers;
    // The two layers carry the words 0xA and 0xB, so the fake can answer for each separately and
    // the recorded words show who was asked and in what order.
    test.body([&](const FakeCall& c) { g_eax = c.arg(0) == 0xA ? answers[0] : answers[1]; });
    wr32(model_ + m::kLayerA + l::kAnimation, 0xA);
    wr32(model_ + m::kLayerB + l::kAnimation, 0xB);
    // Mode 0 passes without asking and mode 1 asks about layer A alone. Modes 2 and 3 need both
    // layers, but B is not asked once A has failed. Mode 3 thus includes layer B here, although
    // the event step collects nothing from B in that mode.
    struct Case {
        uint32_t mode, a, b, al;
        std::vector<uint32_t> asked;
    } cases[] = {
        {0, 0, 0, 1, {}},           {1, 1, 0, 1, {0xA}},       {1, 0, 1, 0, {0xA}},
        {2, 1, 1, 1, {0xA, 0xB}},   {2, 1, 0, 0, {0xA, 0xB}},  {2, 0, 1, 0, {0xA}},
        {3, 1, 0, 0, {0xA, 0xB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        test.calls.clear();
        // The upper bits are filled so that a "no" is 0xFFFFFF00, which is nonzero as a whole
        // word. The code passes these cases only if it tests al.
        answers = {c.a | 0xFFFFFF00u, c.b | 0xFFFFFF00u};
        wr32(model_ + m::kMode, c.mode);
        EXPECT_EQ(GuestCall(0x00029BE0).ecx(model_).pops(0).result(Result::Al).run().eax & 0xFF, c.al);
        std::vector<uint32_t> asked;
        for (const FakeCall& call : test.calls) {
            asked.push_back(call.arg(0));
            EXPECT_EQ(call.ecx, model_);
        }
        EXPECT_EQ(asked, c.asked);
    }
}

}  // namespace
