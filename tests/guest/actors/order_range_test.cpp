// The order-target range behaviour (kind 6): the band messages at the
// strict limits and for a NaN distance, the lost order target ending the
// message, an ended message left alone, and event 55 beyond the leash (the
// real length routine). The end test, the poster and the flag mask are
// faked; the subject's measuring point comes from its slot +0x58.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "game_bodies.h"
#include "guest/actors/kind_messages.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Runs one update of the behaviour at a time against a record, a subject and two targets planted
// by SetUp, then reads the outcome from the fakes' recorded calls and the record's flags. Two
// distances matter: from the measuring point to the order target, which picks the posted message,
// and from the order target to the brain's target, which decides event 55. The three limits sit in
// the subject, and the third also serves as the leash.
constexpr float kFirst = 2.5f, kSecond = 3.25f, kThird = 7.5f;

class OrderRange : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        c_ = character();
        t_ = actor();
        x_ = actor();
        h_ = kind_handler(0x000B5E60);
        m_ = heap(pool::kRecordBytes);
        wr32(m_ + record::kFlags, record::kLive | 6);
        wr32(m_ + record::kSender, c_.actor);
        wr32(m_ + kind_message::kBrain, c_.brain);
        wr32(c_.brain + brain::kOrderTarget, t_);
        wrf(c_.actor + 0x350, kFirst);
        wrf(c_.actor + 0x34C, kSecond);
        wrf(c_.actor + 0x348, kThird);
        point_ = heap(16);
        wrf(point_, 1.0f);
        wrf(point_ + 4, -2.0f);
        end_test_ = std::make_unique<FakeFn>(0x000C78B0, 4);
        // The body reads ends_ when it is called, so a test can change the answer after SetUp.
        end_test_->body([this](const FakeCall&) { g_eax = ends_ ? 1 : 0; });
        post_ = std::make_unique<FakeFn>(0x000C7030, 16);
        event_ = std::make_unique<FakeFn>(0x00055C70, 4);
        slot_ = std::make_unique<FakeFn>(0, 0);
        slot_->returns_eax(point_);
        // This fake has no fixed address; the code under test reaches it only through the vtable
        // slot.
        FakeVtable(kActorVtable).slot(0x58, *slot_);
    }
    void place(uint32_t o, float x, float y, float z) {
        wrf(o + game_object::kPosition, x);
        wrf(o + game_object::kPosition + 4, y);
        wrf(o + game_object::kPosition + 8, z);
        wrf(o + game_object::kPosition + 12, 1.0f);
    }
    void run() {
        // Clearing first makes calls[0] and the call counts refer to this run alone, also inside a
        // loop.
        post_->calls.clear();
        event_->calls.clear();
        slot_->calls.clear();
        GuestCall(0x000B6330).ecx(h_).args({m_}).pops(4).result(Result::None).run();
    }
    Character c_{};
    uint32_t t_ = 0, x_ = 0, h_ = 0, m_ = 0, point_ = 0;
    bool ends_ = false;
    std::unique_ptr<FakeFn> end_test_, post_, event_, slot_;
};

// Below 2.5 the message is 32, below 3.25 it is 34, below 7.5 it is 35, and otherwise 36. NaN
// fails each of these comparisons and so lands in the last band.
TEST_F(OrderRange, BandsAreStrict) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        float dx, dy;
        uint32_t type;
    } cases[] = {
        {"inside the first", 0.0f, 2.4f, 32}, {"at the first", 1.5f, 2.0f, 34}, {"at the second", 0.0f, 3.25f, 35},
        {"at the third", 0.0f, -7.5f, 36},    {"beyond", 9.0f, 0.0f, 36},       {"not a number", nan, 0.0f, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Offsets are taken from the measuring point (1, -2): 1.5 and 2.0 put the target at (-0.5,
        // -4), exactly 2.5 away, hence 34. The height of 40 must not count, or even the nearest
        // case would give 36.
        place(t_, 1.0f - c.dx, -2.0f - c.dy, 40.0f);
        run();
        ASSERT_EQ(post_->calls.size(), 1u);
        EXPECT_EQ(post_->calls[0].ecx, kQueue);
        EXPECT_EQ(post_->calls[0].args, (std::vector<uint32_t>{c.type, c_.actor, t_, 0}));
        EXPECT_EQ(slot_->calls.size(), 3u);
        EXPECT_EQ(slot_->calls[0].ecx, c_.actor);
        EXPECT_EQ(rd32(m_ + record::kFlags), record::kLive | 6u);
        EXPECT_TRUE(event_->calls.empty());  // no brain target
    }
}

TEST_F(OrderRange, ALostOrderTargetEndsTheMessage) {
    wr32(c_.brain + brain::kOrderTarget, 0);
    run();
    ASSERT_EQ(post_->calls.size(), 1u);
    EXPECT_EQ(post_->calls[0].args, (std::vector<uint32_t>{34, c_.actor, 0, 0}));
    EXPECT_EQ(rd32(m_ + record::kFlags), record::kLive | record::kEnded | 6u);
    EXPECT_TRUE(slot_->calls.empty());
}

TEST_F(OrderRange, AnEndedMessageIsLeftAlone) {
    ends_ = true;
    wr32(c_.brain + brain::kTarget, x_);
    place(x_, 100.0f, 0.0f, 0.0f);
    // Either value would leave a trace if the end test were ignored: t_ a band message, 0 message
    // 34 and the ended flag.
    for (uint32_t order_target : {t_, 0u}) {
        wr32(c_.brain + brain::kOrderTarget, order_target);
        run();
        EXPECT_TRUE(post_->calls.empty());
        EXPECT_TRUE(event_->calls.empty());
        EXPECT_EQ(rd32(m_ + record::kFlags), record::kLive | 6u);
    }
}

TEST_F(OrderRange, Event55BeyondTheLeash) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        float dz;
        bool target;
        size_t events;
    } cases[] = {
        {"beyond", 7.75f, true, 1},
        {"at the leash", 7.5f, true, 0},
        {"not a number", nan, true, 0},
        {"no brain target", 100.0f, false, 0},
    };
    // Both targets share x and y, so dz alone is their distance, and height counts here. The order
    // target stays 1.0 from the measuring point in the plane, so each case still posts one band
    // message.
    place(t_, 1.0f, -1.0f, 40.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        place(x_, 1.0f, -1.0f, 40.0f + c.dz);
        wr32(c_.brain + brain::kTarget, c.target ? x_ : 0u);
        run();
        EXPECT_EQ(post_->calls.size(), 1u);
        ASSERT_EQ(event_->calls.size(), c.events);
        if (c.events) {
            EXPECT_EQ(event_->calls[0].ecx, c_.flags);
            EXPECT_EQ(event_->calls[0].arg(0), 55u);
        }
    }
}

}  // namespace
