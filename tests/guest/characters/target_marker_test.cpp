// The target marker: the enable byte, the clock and its limit (the marker
// stopped and started again in one step), a locked character target's
// marker over its node record 1 (none without parts or with the node
// hidden), a placed target's marker at its record's height, a refused
// start, and the marker stopped without a target or the lock.
#include <gtest/gtest.h>

#include <vector>

#include "player_bench.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Guest globals that carry the marker from one step to the next: the enable and lock bytes, the id
// of the live marker, 0 when there is none, and the time collected against the limit.
constexpr uint32_t kEnabled = 0x001B1074, kMarkerId = 0x0043B3BC, kClock = 0x0043B3C0, kLock = 0x0043B158;

// The bench holds a visible, locked character target, and its fakes cover the effect calls and the
// reading of the node record. A step asks for a marker id, looks the id up to get an effect node,
// and moves the object found at +12 of that node. The members next_id_, found_ and parts_ steer
// the fakes, so a test can refuse a start, lose the node or empty the model without replacing a
// fake.
class TargetMarker : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        ImagePlanter().f32(0x0018AC38, 1.25f);  // the clock's limit
        wr8(kEnabled, 1);
        wr8(kLock, 1);
        target_ = heap(character::kBytes);
        wr32(brain_ + 0x98, target_);
        wr32(target_ + 0x124, 0x200);
        put(target_ + game_object::kPosition, 1.0f, 2.0f, 3.0f, 0.5f);
        body_ = heap(0x180);
        node_ = heap(0x100);
        wr32(target_ + character::kBody, body_);
        wr32(body_ + 4, node_);
        wr8(node_ + 0x90, 1);
        record1_ = heap(128);
        // Each float is 100 plus its index, so a result shows which element it came from: the
        // translation row, elements 12 to 14, reads 112, 113, 114.
        for (uint32_t k = 0; k < 16; k++) wrf(record1_ + 4 * k, 100.0f + k);
        effect_node_ = heap(16);
        effect_object_ = heap(0x100);
        wr32(effect_node_ + 12, effect_object_);

        stop_.emplace(0x0008E1B0, 0);
        stop_->args(2);
        start_.emplace(0x0008E470, 0);
        start_->args(4).body([this](const FakeCall& k) {
            // The rotation is checked inside the fake, while the memory the argument points to is
            // sure to be in use.
            EXPECT_EQ(rdf(k.arg(2)), 0.0f);
            EXPECT_EQ(rdf(k.arg(2) + 12), 1.0f) << "(0, 0, 0, 1)";
            // Each start hands out a new id, so a restart can be told from a marker kept alive. An
            // id of 0 plays a refused start.
            g_eax = next_id_++;
        });
        find_.emplace(0x0008E190, 0);
        find_->args(1).body([this](const FakeCall&) { g_eax = found_; });
        scratch_.emplace(0x00026640, 0);
        scratch_->returns_eax(0x02FF0000);
        chunk_.emplace(0x00025540, 4);
        // The part count is written through the pointer as 16 bits, not returned.
        chunk_->body([this](const FakeCall& k) { wr16(k.arg(0), static_cast<uint16_t>(parts_)); });
        record_.emplace(0x00026650, 4);
        record_->returns_eax(record1_);
        add_.emplace(0x0001D710, 4);
        // Adds in place over all four components, w included, which is why the placed points end
        // with a w other than 1.
        add_->body([](const FakeCall& k) {
            for (uint32_t c = 0; c < 16; c += 4) wrf(k.ecx + c, rdf(k.ecx + c) + rdf(k.arg(0) + c));
            g_eax = k.ecx;
        });
        set_position_.emplace(0x000181C0, 4);
        // The point is copied during the call, since the guest may reuse that memory afterwards.
        set_position_->body([this](const FakeCall& k) {
            placed_.clear();
            for (uint32_t c = 0; c < 16; c += 4) placed_.push_back(rdf(k.arg(0) + c));
        });
    }
    uint32_t step(float dt = 0.25f) {
        return GuestCall(0x00097E60).args({vavodo_bits(dt)}).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    uint32_t target_ = 0, body_ = 0, node_ = 0, record1_ = 0, effect_node_ = 0, effect_object_ = 0;
    uint32_t next_id_ = 41, found_ = 0, parts_ = 3;
    std::vector<float> placed_;
    std::optional<FakeFn> stop_, start_, find_, scratch_, chunk_, record_, add_, set_position_;
};

TEST_F(TargetMarker, NothingWhileDisabled) {
    wr8(kEnabled, 0);
    // A clock far beyond the limit and a live id would make an enabled step stop and restart the
    // marker. With the enable byte at 0 neither may happen, and the step must return 0.
    wrf(kClock, 5.0f);
    wr32(kMarkerId, 7);
    step();
    GuestSnapshot before;
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}}, false), "");
}

TEST_F(TargetMarker, ALockedCharacterIsMarkedOverItsNode) {
    found_ = effect_node_;
    wrf(kClock, 0.5f);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(rdf(kClock), 0.75f);
    ASSERT_EQ(start_->calls.size(), 1u);
    EXPECT_EQ(start_->calls[0].arg(0), 8u);
    EXPECT_EQ(start_->calls[0].arg(1), c_ + game_object::kPosition);
    EXPECT_EQ(as_f32(start_->calls[0].arg(3)), -1.0f);
    EXPECT_EQ(rd32(kMarkerId), 41u);
    EXPECT_EQ(find_->calls.at(0).arg(0), 41u);
    EXPECT_EQ(scratch_->calls.at(0).ecx, body_);
    EXPECT_EQ(chunk_->calls.at(0).ecx, 0x02FF0000u);
    EXPECT_EQ(record_->calls.at(0).ecx, body_);
    EXPECT_EQ(record_->calls.at(0).arg(0), 1u);
    EXPECT_EQ(set_position_->calls.at(0).ecx, effect_object_);
    // The record gives 112, 113, 114, and the third value is raised by 3. The record's own fourth
    // element, 115, does not come through: w ends at 2.
    EXPECT_EQ(placed_, (std::vector<float>{112.0f, 113.0f, 117.0f, 2.0f})) << "the translation row, 3 up";
    step();
    EXPECT_EQ(start_->calls.size(), 1u) << "a live marker is moved, not started";
    EXPECT_EQ(set_position_->calls.size(), 2u);
    EXPECT_EQ(stop_->calls.size(), 0u);
}

TEST_F(TargetMarker, AMarkerPastTheLimitIsStartedAgain) {
    found_ = effect_node_;
    wr32(kMarkerId, 7);
    struct Case {
        float clock;
        // The limit is strict: 1.0 + 0.25 = 1.25 equals it and the marker lives on, while 1.0625 +
        // 0.25 = 1.3125 is past it. The clock then returns to 0, and id 7 is stopped and replaced
        // within the same step.
        bool restarted;
    } cases[] = {{1.0f, false}, {1.0625f, true}};  // + 0.25: at the limit, past it
    for (const Case& k : cases) {
        SCOPED_TRACE(k.clock);
        stop_->calls.clear();
        start_->calls.clear();
        wrf(kClock, k.clock);
        step();
        if (k.restarted) {
            EXPECT_EQ(rdf(kClock), 0.0f);
            ASSERT_EQ(stop_->calls.size(), 1u);
            EXPECT_EQ(stop_->calls[0].arg(0), 7u);
            EXPECT_EQ(stop_->calls[0].arg(1), 0u);
            EXPECT_EQ(start_->calls.size(), 1u);
            EXPECT_EQ(rd32(kMarkerId), 41u) << "a new id";
        } else {
            EXPECT_EQ(rdf(kClock), 1.25f);
            EXPECT_EQ(stop_->calls.size() + start_->calls.size(), 0u);
            EXPECT_EQ(rd32(kMarkerId), 7u);
        }
    }
}

TEST_F(TargetMarker, NoMarkerWithoutPartsOrWithTheNodeHidden) {
    for (const int hidden : {0, 1}) {
        SCOPED_TRACE(hidden);
        // Only one condition fails per pass: first no parts with the node shown, then three parts
        // with the node byte at 0. Either one has to end a live marker before any record is read.
        parts_ = hidden ? 3 : 0;
        wr8(node_ + 0x90, hidden ? 0 : 1);
        wr32(kMarkerId, 7);
        stop_->calls.clear();
        step();
        EXPECT_EQ(stop_->calls.size(), 1u);
        EXPECT_EQ(rd32(kMarkerId), 0u);
        EXPECT_EQ(start_->calls.size() + record_->calls.size(), 0u);
    }
}

TEST_F(TargetMarker, ARefusedStartOrAMissingNodePlacesNothing) {
    // With id 0 stored there is nothing to look up, so the find call is skipped.
    next_id_ = 0;
    step();
    EXPECT_EQ(rd32(kMarkerId), 0u);
    EXPECT_EQ(find_->calls.size(), 0u);
    next_id_ = 9;
    found_ = 0;
    step();
    // A failed lookup does not drop the marker: id 9 stays stored, and just the placing is left
    // out.
    EXPECT_EQ(rd32(kMarkerId), 9u);
    EXPECT_EQ(find_->calls.size(), 1u);
    EXPECT_EQ(add_->calls.size() + set_position_->calls.size(), 0u);
}

TEST_F(TargetMarker, APlacedTargetIsMarkedAtItsRecordsHeight) {
    found_ = effect_node_;
    const uint32_t table = heap(0x100), rec = heap(0x200);
    FakeFn height(0x0016F000, 0);
    FakeVtable vt(table);
    vt.slot(0x84, height);
    height.returns_eax(rec);
    wrf(rec + 0x108, 6.5f);
    wr32(target_, table);
    // Bit 0x20 in place of 0x200 selects the placed kind, whose height comes from the object at
    // slot 0x84 instead of a node record.
    wr32(target_ + 0x124, 0x20);
    step();
    ASSERT_EQ(height.calls.size(), 1u);
    EXPECT_EQ(height.calls[0].ecx, target_);
    // The target's position (1, 2, 3, 0.5) is the base. The third value rises by 5.5, one less
    // than the 6.5 in the record, and w grows by 1.
    EXPECT_EQ(placed_, (std::vector<float>{1.0f, 2.0f, 8.5f, 1.5f}));
    EXPECT_EQ(record_->calls.size(), 0u);
}

TEST_F(TargetMarker, TheMarkerStopsWithoutATargetOrTheLock) {
    struct Case {
        const char* name;
        bool target;
        uint8_t lock;
        // The last case sets every flag except 0x200 and 0x20, so a target of neither kind counts
        // as no target even with the lock on.
        uint32_t flags;
    } cases[] = {
        {"no target", false, 1, 0x200},
        {"lock off, character", true, 0, 0x200},
        {"lock off, placed", true, 0, 0x20},
        {"neither bit", true, 1, ~0x220u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        stop_->calls.clear();
        wr32(kMarkerId, 7);
        wr32(brain_ + 0x98, k.target ? target_ : 0);
        wr8(kLock, k.lock);
        wr32(target_ + 0x124, k.flags);
        step();
        EXPECT_EQ(stop_->calls.size(), 1u);
        EXPECT_EQ(rd32(kMarkerId), 0u);
        // The second step finds id 0, so the stop call must not be repeated.
        step();
        EXPECT_EQ(stop_->calls.size(), 1u) << "nothing live to stop";
    }
    EXPECT_EQ(start_->calls.size(), 0u);
}

}  // namespace
