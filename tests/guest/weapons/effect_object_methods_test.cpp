// The effect object's methods on an object of the bench: activation and
// deactivation with and without holder, enabling, the attachment message,
// the per-frame step (disabled, enabled, and each reason to step the group
// alone), the group update while drawn, the finished query, the sweep box
// and the placement initialiser.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "effect_bench.h"
#include "guest/weapons/effect_object.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace effect_object;

const uint32_t kActive = game_object::flag::kActive;
// This is the bit that the enabling method sets and clears; the per-frame step moves the group
// only while it is set.
const uint32_t kEnabled = game_object::flag::kAreaAwake;

// Runs single methods of one object, by guest address and without going through the list. The
// object comes complete from the bench's set-up but is never started, so each test plants the
// flags, holder and state it needs and then reads them back from guest memory.
class EffectObjectMethods : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        bench_.emplace([this](uint32_t n) { return heap(n); });
        // Has to come before the next two lines, since the objects and their groups exist only
        // after it.
        bench_->set_up();
        object_ = EffectBench::object(5);
        group_ = rd32(object_ + kGroup);
        // Activation without a holder starts the group from the id stored in the object, so an id
        // the bank knows must be there.
        wr32(object_ + kEffectId, 175);
    }
    void activate(uint32_t on) { GuestCall(0x0008EB80).ecx(object_).args({on}).pops(4).run(); }
    void enable(uint32_t on) { GuestCall(0x0008EC70).ecx(object_).args({on}).pops(4).run(); }
    uint32_t flags() const { return rd32(object_ + game_object::kFlags); }
    void set_flags(uint32_t f) { wr32(object_ + game_object::kFlags, f); }
    // Makes a new holder with the given flags, kind bits and gone byte, and links the object to
    // it. Only the object's holder pointer is written; its held bit and its other flags stay as
    // the test left them.
    uint32_t holder(uint32_t holder_flags, uint32_t kinds = 0, uint8_t gone = 0) {
        const uint32_t h = heap(0x500);
        wr32(h + game_object::kFlags, holder_flags);
        wr32(h + game_object::kClassFlags, kinds);
        wr8(h + kCharacterGone, gone);
        wr32(object_ + game_object::kHolder, h);
        return h;
    }
    EffectBench& bench() { return *bench_; }
    std::optional<EffectBench> bench_;
    uint32_t object_ = 0, group_ = 0;
};

// Activation takes one of four ways. An active object is left alone, one without a holder is
// detached and started again from its stored id, a held one is restarted in place, and a held one
// that is still fading only gets its active bit.
TEST_F(EffectObjectMethods, Activation) {
    FakeFn restart(0x0003B910, 0);
    // Already active: nothing but the bit.
    set_flags(kActive | 0x1);
    activate(1);
    EXPECT_EQ(flags(), kActive | 0x1);
    EXPECT_EQ(bench().bank().count(), 0u);
    EXPECT_EQ(restart.count(), 0u);
    // Inactive, no holder: detached and started afresh with the stored id.
    set_flags(0);
    // 0x100 counts as on although its low byte is 0, so activation tests the whole word. The
    // enabling method differs here and looks at the low byte only.
    activate(0x100);
    EXPECT_EQ(bench().reinit().count(), 1u);
    ASSERT_EQ(bench().bank().count(), 1u);
    EXPECT_EQ(bench().bank().calls[0].arg(1), 175u);
    EXPECT_EQ(flags(), kActive | game_object::flag::kDrawn);
    // Inactive and held, not fading: restarted in place.
    holder(kActive);
    set_flags(0);
    // 0x80 is not the stopping bit, so it must neither block the restart nor be lost by it.
    wr8(object_ + kState, 0x80);
    activate(1);
    ASSERT_EQ(restart.count(), 1u);
    EXPECT_EQ(restart.calls[0].ecx, group_);
    EXPECT_EQ(flags(), kActive | game_object::flag::kDrawn);
    EXPECT_EQ(rd8(object_ + kState), 0x80);
    // Inactive and held, fading: only the bit; the group keeps fading.
    set_flags(0);
    wr8(object_ + kState, kStopping);
    activate(1);
    EXPECT_EQ(restart.count(), 1u);
    // The drawn bit stays clear on this path, because nothing was started or restarted.
    EXPECT_EQ(flags(), kActive);
    EXPECT_EQ(rd8(object_ + kState), kStopping);
    // The count is still 1 from the start without a holder: neither of the held cases looked the
    // id up again.
    EXPECT_EQ(bench().bank().count(), 1u);
}

// The active bit is cleared by each deactivation that finds it set. What happens to the group
// depends on the holder: with none it fades, with one that is gone it is released at once, and
// with one still present it runs on.
TEST_F(EffectObjectMethods, Deactivation) {
    // Inactive: nothing at all.
    set_flags(0x4);
    activate(0);
    EXPECT_EQ(flags(), 0x4u);
    EXPECT_EQ(bench().release().count() + bench().fade().count(), 0u);
    // No holder: fades out, once.
    set_flags(kActive);
    activate(0);
    EXPECT_EQ(bench().fade().count(), 1u);
    EXPECT_EQ(rd8(object_ + kState) & kStopping, kStopping);
    EXPECT_EQ(flags(), 0u);
    // Only the active bit is set again. The stopping bit is still there from the first time, so
    // the group is not told to fade twice.
    set_flags(kActive);
    activate(0);
    EXPECT_EQ(bench().fade().count(), 1u);
    // A holder: cut at once when it is gone, else left running.
    struct Case {
        uint32_t holder_flags, kinds;
        uint8_t gone;
        bool cut;
    };
    // A holder counts as present only with both bits set; the second and third cases each drop one
    // of them and expect a cut.
    const uint32_t present = kActive | game_object::flag::kTriggerable;
    // The gone byte is consulted for characters only. The same byte value 1 cuts the effect on a
    // character holder but leaves it running on a weapon holder.
    const Case cases[] = {
        {present, 0, 0, false},
        {kActive, 0, 0, true},
        {game_object::flag::kTriggerable, 0, 0, true},
        {present, game_object::class_flag::kCharacterBase, 1, true},
        {present, game_object::class_flag::kCharacterBase, 0, false},
        {present, game_object::class_flag::kWeaponObject, 1, false},
    };
    for (const Case& c : cases) {
        bench().release().calls.clear();
        holder(c.holder_flags, c.kinds, c.gone);
        // Bit 0x2 is unrelated and must be all that is left after the call.
        set_flags(kActive | 0x2);
        activate(0);
        EXPECT_EQ(bench().release().count(), c.cut ? 1u : 0u) << c.holder_flags << " " << c.kinds;
        if (c.cut) {
            EXPECT_EQ(bench().release().calls[0].ecx, group_);
        }
        EXPECT_EQ(flags(), 0x2u);
    }
    EXPECT_EQ(bench().fade().count(), 1u);
}

TEST_F(EffectObjectMethods, EnablingAndDisabling) {
    FakeFn restart(0x0003B910, 0);
    struct Case {
        uint32_t before, on;
        size_t restarts, releases;
        uint32_t after;
    };
    // A restart needs a change from disabled to enabled on an active object, so the third and
    // fourth rows expect none. Disabling has no such condition and releases the group each time.
    const Case cases[] = {
        {kActive, 1, 1, 0, kActive | kEnabled},
        {kActive, 0x100, 0, 1, kActive},          // only the low byte counts
        {0, 1, 0, 0, kEnabled},                   // not active: no restart
        {kActive | kEnabled, 1, 0, 0, kActive | kEnabled},
        {kEnabled, 0, 0, 1, 0},
        {0, 0, 0, 1, 0},                          // already disabled: released all the same
    };
    for (const Case& c : cases) {
        restart.calls.clear();
        bench().release().calls.clear();
        // Bit 0x40 travels along in each case to show that the method touches no flag but its own.
        set_flags(c.before | 0x40);
        enable(c.on);
        EXPECT_EQ(restart.count(), c.restarts) << c.before << " " << c.on;
        EXPECT_EQ(bench().release().count(), c.releases) << c.before << " " << c.on;
        EXPECT_EQ(flags(), c.after | 0x40) << c.before << " " << c.on;
    }
}

// The message carries a 4x4 matrix at 0x20. The object takes its own matrix from that and its area
// from the holder, then passes the message on to the filter, whose result becomes the return
// value.
TEST_F(EffectObjectMethods, TheAttachmentMessagePlacesTheObject) {
    FakeFn filter(0x000922A0, 8);
    filter.returns_eax(0x4455);
    const uint32_t message = heap(0x80);
    // Sixteen different values, 0.5 to 15.5, so a swapped row or a missed element would show. The
    // object's offset matrix is still the identity here, which is why they arrive unchanged.
    for (uint32_t i = 0; i < 16; i++) wrf(message + 0x20 + 4 * i, 0.5f + static_cast<float>(i));
    const uint32_t h = holder(0);
    wr16(h + game_object::kArea, 0x1234);
    wr16(object_ + game_object::kArea, 0x0001);
    // Only the low half of the type word decides, 0x002E here. The 0xABCD above it is ignored for
    // the choice, yet the filter still receives the full word.
    const GuestCallResult r =
        GuestCall(0x0008EAA0).ecx(object_).args({0xABCD002E, message}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x4455u);
    for (uint32_t i = 0; i < 16; i++)
        EXPECT_EQ(rdf(object_ + game_object::kMatrix + 4 * i), 0.5f + static_cast<float>(i)) << i;
    // The holder's 0x1234 is cut to its low byte and stored as a full 16-bit value, giving 0x0034.
    EXPECT_EQ(rd16(object_ + game_object::kArea), 0x34u) << "the holder's area byte";
    ASSERT_EQ(filter.count(), 1u);
    EXPECT_EQ(filter.calls[0].ecx, object_);
    EXPECT_EQ(filter.calls[0].arg(0), 0xABCD002Eu);
    EXPECT_EQ(filter.calls[0].arg(1), message);

    // Another type only goes on to the filter.
    for (uint32_t i = 0; i < 16; i++) wrf(object_ + game_object::kMatrix + 4 * i, 9.0f);
    GuestCall(0x0008EAA0).ecx(object_).args({0x2F, message}).pops(8).result(Result::Eax).run();
    // The matrix keeps the planted 9.0, so type 0x2F was not handled as an attachment.
    EXPECT_EQ(rdf(object_ + game_object::kMatrix), 9.0f);
    EXPECT_EQ(filter.count(), 2u);
}

// Checks the order of the product with numbers that differ between the two orders. Offset first
// gives the translation (12, 20, 30); attachment first would turn the attachment's own translation
// and give (-18, 10, 30).
TEST_F(EffectObjectMethods, TheAttachmentMessageAppliesTheOffsetFirst) {
    FakeFn filter(0x000922A0, 8);
    const uint32_t message = heap(0x80);
    for (uint32_t i = 0; i < 16; i++) wrf(message + 0x20 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    EffectBench::put(message + 0x20 + 48, {10.0f, 20.0f, 30.0f, 1.0f});  // attachment: a translation
    // Fills the first two rows with a quarter turn. The third row keeps its identity values, so z
    // is unaffected.
    EffectBench::put(object_ + kOffsetMatrix, {0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f});
    EffectBench::put(object_ + kOffsetMatrix + 48, {2.0f, 0.0f, 0.0f, 1.0f});  // a turn, then 2 along x
    // There is no holder to take an area from, and the matrix must be placed all the same.
    wr32(object_ + game_object::kHolder, 0);
    GuestCall(0x0008EAA0).ecx(object_).args({46, message}).pops(8).result(Result::Eax).run();
    // Row vectors: the offset's translation row is carried through the
    // attachment, so it lands at (12, 20, 30).
    EXPECT_EQ(rdf(object_ + game_object::kMatrix + 48), 12.0f);
    EXPECT_EQ(rdf(object_ + game_object::kMatrix + 52), 20.0f);
    // Row 0, column 1 is 1.0 in the turn and 0.0 in the attachment, so the rotation part of the
    // offset has come through too.
    EXPECT_EQ(rdf(object_ + game_object::kMatrix + 4), 1.0f);
}

// Each frame the object is placed and its area state is fetched and passed on, whether it is
// enabled or not. An enabled object also moves its group to its position and rotation. The group
// is stepped from here only if one of three things asks for it.
TEST_F(EffectObjectMethods, ThePerFrameStep) {
    FakeFn place(0x00042F40, 0);
    place.args(3);
    FakeFn area_state(0x000434B0, 0);
    // An arbitrary full word, which has to reach the second area routine uncut.
    area_state.args(1).returns_eax(0xCAFE0077);
    FakeFn move(0x0003BA00, 16), rotation(0x00030540, 12), turn(0x0003BA90, 4), step(0x0003BBE0, 4);
    const uint32_t record = heap(0x40);
    wr32(group_ + group::kStepRecord, record);
    wr16(object_ + game_object::kArea, 0x0523);
    EffectBench::put(object_ + game_object::kPosition, {1.0f, 2.0f, 3.0f, 4.0f});
    EffectBench::put(object_ + game_object::kAngles, {0.5f, 0.25f, 0.125f, 1.0f});
    struct Case {
        const char* what;
        uint32_t flags;
        uint8_t record_byte, stopping;
        bool moved, stepped;
    };
    // The first row has all three reasons to step but not the enabled bit, and nothing is moved or
    // stepped, so that bit is tested before them. The last three rows each set one reason alone,
    // so each is shown to be enough.
    const Case cases[] = {
        {"disabled", kActive | game_object::flag::kWorldDrawn, 1, 1, false, false},
        {"enabled, nothing asks", kEnabled, 0, 0, true, false},
        {"bit 0x8000", kEnabled | game_object::flag::kWorldDrawn, 0, 0, true, true},
        {"the record's byte", kEnabled, 1, 0, true, true},
        {"the stopping byte", kEnabled, 0, 1, true, true},
    };
    for (const Case& c : cases) {
        // The fakes outlive the cases, so their records are emptied to let the counts below stand
        // for one step only.
        for (FakeFn* f : {&place, &area_state, &move, &rotation, &turn, &step, &bench().area_state(), &bench().placed()})
            f->calls.clear();
        set_flags(c.flags);
        wr8(record + group::kStepRecordByte, c.record_byte);
        wr8(group_ + group::kStopping, c.stopping);
        GuestCall(0x0008E9A0).ecx(object_).args({EffectBench::bits(0.0625f)}).pops(4).run();
        ASSERT_EQ(place.count(), 1u) << c.what;
        EXPECT_EQ(place.calls[0].arg(0), object_);
        EXPECT_EQ(place.calls[0].arg(2), 0u);
        EXPECT_EQ(area_state.calls[0].arg(0), 0x23u) << "the area's low byte";
        ASSERT_EQ(bench().area_state().count(), 1u) << c.what;
        EXPECT_EQ(bench().area_state().calls[0].arg(0), 0xCAFE0077u);
        EXPECT_EQ(move.count(), c.moved ? 1u : 0u) << c.what;
        EXPECT_EQ(bench().placed().count(), c.moved ? 1u : 0u) << c.what;
        EXPECT_EQ(step.count(), c.stepped ? 1u : 0u) << c.what;
        if (c.moved) {
            EXPECT_EQ(move.calls[0].ecx, group_);
            EXPECT_EQ(move.calls[0].arg(3), EffectBench::bits(4.0f));
            EXPECT_EQ(rotation.calls[0].arg(2), EffectBench::bits(0.125f));
            // The matrix filled in by the rotation routine is the one handed to the group, so the
            // addresses must be equal.
            EXPECT_EQ(turn.calls[0].arg(0), rotation.calls[0].ecx);
        }
        if (c.stepped) {
            // The frame time reaches the group's step unchanged.
            EXPECT_EQ(step.calls[0].arg(0), EffectBench::bits(0.0625f));
        }
    }
}

TEST_F(EffectObjectMethods, AGroupNeverStartedAsksForNoStep) {
    FakeFn place(0x00042F40, 0), area_state(0x000434B0, 0);
    place.args(3);
    area_state.args(1);
    FakeFn move(0x0003BA00, 16), rotation(0x00030540, 12), turn(0x0003BA90, 4), step(0x0003BBE0, 4);
    // With no step record there is no byte to read. The pointer has to be tested first, and a null
    // one counts as no request.
    wr32(group_ + group::kStepRecord, 0);
    set_flags(kEnabled);
    GuestCall(0x0008E9A0).ecx(object_).args({0}).pops(4).run();
    // The group is still moved; only the step is left out.
    EXPECT_EQ(move.count(), 1u);
    EXPECT_EQ(step.count(), 0u);
}

TEST_F(EffectObjectMethods, GroupUpdateFinishedQuerySweepBoxAndPlacement) {
    FakeFn update(0x0003B790, 4);
    // The update depends on the drawn bit; being active is not enough.
    set_flags(kActive);
    GuestCall(0x0008EB50).ecx(object_).args({1, 2, 3}).pops(12).run();
    EXPECT_EQ(update.count(), 0u);
    set_flags(game_object::flag::kDrawn);
    GuestCall(0x0008EB50).ecx(object_).args({1, 2, 3}).pops(12).run();
    ASSERT_EQ(update.count(), 1u);
    EXPECT_EQ(update.calls[0].ecx, group_);
    // The group receives the object as its first argument, not the 1 that the caller passed in
    // that place.
    EXPECT_EQ(update.calls[0].arg(0), object_);

    // The query answers 0 until the bench marks the group as finished, and then 1.
    EXPECT_EQ(GuestCall(0x0008EB70).ecx(object_).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
    bench().finish(object_);
    EXPECT_EQ(GuestCall(0x0008EB70).ecx(object_).pops(0).result(Result::Al).run().eax & 0xFF, 1u);

    FakeFn sweep(0x0006A1F0, 24);
    EffectBench::put(group_ + group::kLower, {-1.0f, -2.0f, -3.0f});
    EffectBench::put(group_ + group::kUpper, {1.5f, 2.5f, 3.5f});
    wr32(object_ + kBaseWord29C, 0x9191);
    GuestCall(0x0008E920).ecx(object_).pops(0).run();
    ASSERT_EQ(sweep.count(), 1u);
    EXPECT_EQ(sweep.calls[0].ecx, object_ + kSweepRecord);
    // The group keeps its lower and upper corners as two separate triples, but the sweep routine
    // takes them axis by axis: lower x, upper x, lower y, upper y, lower z, upper z.
    const float order[] = {-1.0f, 1.5f, -2.0f, 2.5f, -3.0f, 3.5f};
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(sweep.calls[0].arg(i), EffectBench::bits(order[i])) << i;
    // Besides the box, the method copies the word at kBaseWord29C into kBaseWord2AC.
    EXPECT_EQ(rd32(object_ + kBaseWord2AC), 0x9191u);

    FakeFn base_placement(0x000DD650, 0);
    base_placement.returns_eax(0x3131);
    // The placement initialiser passes the object to the base routine and hands its result back
    // unchanged.
    EXPECT_EQ(GuestCall(0x0008E690).ecx(object_).pops(0).result(Result::Eax).run().eax, 0x3131u);
    EXPECT_EQ(base_placement.calls[0].ecx, object_);
}

// Calls the methods that use the group on an object whose group pointer is 0. They have to return
// normally, report the missing group and leave the group routines alone, while the work that needs
// no group is still done.
TEST_F(EffectObjectMethods, AnObjectWithoutGroupCallsNoGroupRoutine) {
    FakeFn restart(0x0003B910, 0), update(0x0003B790, 4), sweep(0x0006A1F0, 24);
    wr32(object_ + kGroup, 0);
    testing::internal::CaptureStderr();
    set_flags(kActive);
    enable(1);
    enable(0);
    activate(0);
    set_flags(game_object::flag::kDrawn);
    GuestCall(0x0008EB50).ecx(object_).args({0, 0, 0}).pops(12).run();
    // An object without a group answers that it is finished, so whoever waits for its end does not
    // wait forever.
    EXPECT_EQ(GuestCall(0x0008EB70).ecx(object_).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    GuestCall(0x0008E920).ecx(object_).pops(0).run();
    GuestCall(0x0008E6E0).ecx(object_).pops(0).run();
    GuestCall(0x0008E700).ecx(object_).pops(0).result(Result::Eax).run();
    GuestCall(0x0008E710).ecx(object_).pops(0).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[EFFECT] effect object without group"), std::string::npos) << log;
    EXPECT_EQ(restart.count() + update.count() + sweep.count(), 0u);
    // The release, the fade and the reinitialisation in the detach are each skipped when there is
    // no group to hand them.
    EXPECT_EQ(bench().release().count() + bench().fade().count() + bench().reinit().count(), 0u);
    EXPECT_EQ(bench().world_give().count(), 1u) << "the world record is given back all the same";
}

}  // namespace
