// The cast and object steps with the real tracks, key reports, walk
// controller and state test: one table over the position and rotation modes
// and the tint; the first-frame work; the headings from the planted factor;
// the motion step's integer time; the object step's slots and aligned frame;
// the seven entries of the cast step against the whole routine.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace cutscene;

const float kFactor = 1.75f;  // the module's heading factor, planted odd
const float kTime = 0.001f, kToRadians = 0.0625f, kFacing0 = 0.5f;
const float kUnit = 1.25f, kZero = -0.0625f;

uint32_t b(float f) {
    return vavodo_bits(f);
}

uint32_t flags_of(uint32_t position, uint32_t rotation, uint32_t low = 0) {
    return low | (position << 3) | (rotation << 6);
}

class CutsceneCastStep : public CutsceneTest {
protected:
    void SetUp() override {
        CutsceneTest::SetUp();
        ImagePlanter()
            .f32(0x001D9960, kFactor)
            .f32(0x00170334, -1.0f)
            .f32(0x001705C0, 360.0f)
            .f32(0x00170570, 180.0f)
            .f32(0x001705BC, 0.0f)
            .f32(0x001702F8, kTime)
            .f32(0x001705B4, kFacing0)
            .f32(0x001E5DCC, 6.2831853f)
            .f32(0x001E5DC4, 57.2957795f)
            .f32(0x001E5DD4, kToRadians);
        // The image's zero and unit, odd too (the motion step's turn tests
        // have a case between the planted and the natural zero).
        ImagePlanter().f32(0x0018AC58, kZero).f32(0x0018AC38, kUnit);
        place_ = std::make_unique<FakeFn>(0x00160000, 12);
        facing_ = std::make_unique<FakeFn>(0x00160010, 4);
        first_frame_ = std::make_unique<FakeFn>(0x00160020, 4);
        settle_ = std::make_unique<FakeFn>(0x00160030, 0);
        anim_ = std::make_unique<FakeFn>(0x00027720, 24);
        world_ = std::make_unique<FakeFn>(0x00042F40, 0);
        world_->args(3).body([this](const FakeCall& c) { flag_seen_ = rd8(c.arg(1)); });
        angles_ = std::make_unique<FakeFn>(0x000F8850, 4);
        angles_->body([this](const FakeCall& c) {
            rotation_seen_ = get_vec4(c.ecx);
            wrf(c.arg(0), 11.0f);
            wrf(c.arg(0) + 4, 12.0f);
            wrf(c.arg(0) + 8, third_angle_);
        });
        tint_ = std::make_unique<FakeFn>(0x00024500, 0);
        tint_->args(4);
        walker_vt_ = heap(0x100);
        FakeVtable(walker_vt_).slot(0x28, *place_).slot(0xD4, *facing_);
        character_vt_ = heap(0x100);
        FakeVtable(character_vt_).slot(0x04, *first_frame_).slot(0x6C, *settle_);
    }
    // A cast entry with its walk controller's object and a character (the
    // same blocks every time, zeroed); the tracks finished (no key list,
    // nothing to report).
    void plant_entry(uint32_t flags, bool with_character = true) {
        if (entry_ == 0) {
            entry_ = heap(kCastSize);
            walker_ = heap(0x400);
            node_ = heap(0x40);
            character_block_ = heap(0x400);
        }
        vavodo_fill(entry_, 0, kCastSize);
        vavodo_fill(walker_, 0, 0x400);
        vavodo_fill(character_block_, 0, 0x400);
        wr32(walker_, walker_vt_);
        wr32(walker_ + 0x3D0, node_);
        wr32(wc() + kWalkObject, walker_);
        character_ = 0;
        if (with_character) {
            character_ = character_block_;
            wr32(character_, character_vt_);
            wr32(entry_ + kCastObject, character_);
        }
        wr32(entry_ + kCastFlags, flags);
        wr16(position() + spline_track::kKind, 1);
        wr16(rotation() + spline_track::kKind, 1);
    }
    uint32_t wc() const { return entry_ + kCastWalk; }
    uint32_t position() const { return entry_ + kCastPositionTrack; }
    uint32_t rotation() const { return entry_ + kCastOrientationTrack; }
    uint32_t position_mode() const { return (rd32(entry_) >> 3) & 7; }
    uint32_t rotation_mode() const { return (rd32(entry_) >> 6) & 7; }
    // A key the report delivers on the next fetch (already passed).
    uint32_t pending_key(uint32_t track, uint32_t stride, Vec4f v) {
        KeyTable t(heap(KeyTable::bytes(stride, 1)), stride, 1);
        t.head(0, 0, 0.25f).value4(0, v);
        wr32(track + spline_track::kReported, t.key(0));
        return t.key(0);
    }
    // A key list still running: the to-key far ahead, nothing new to report.
    void keys_left(uint32_t track, uint32_t stride) {
        KeyTable t(heap(KeyTable::bytes(stride, 2)), stride, 2);
        t.head(0, 0, 0.25f).head(1, 0, 100.0f);
        wr32(track + spline_track::kFrom, t.key(0));
        wr32(track + spline_track::kReported, t.key(0));
        wr32(track + spline_track::kTo, t.key(1));
    }
    void step(float dt, uint32_t first, uint32_t edi = 0x0D1D1D1D) {
        g_edi = edi;
        GuestCall(0x00018D80).ecx(entry_).args({b(dt), first}).pops(8).result(Result::None).run();
    }
    float facing_of(float h) const {
        const double turn = static_cast<double>(h) * static_cast<double>(kToRadians);
        return static_cast<float>(static_cast<double>(kFacing0) + turn);
    }
    void clear_calls() {
        for (FakeFn* f : fakes()) f->calls.clear();
    }

    std::unique_ptr<FakeFn> place_, facing_, first_frame_, settle_, anim_, world_, angles_, tint_;
    std::vector<FakeFn*> fakes() const {
        return {place_.get(), facing_.get(), first_frame_.get(), settle_.get(),
                anim_.get(),  world_.get(),  angles_.get(),      tint_.get()};
    }

    uint32_t walker_vt_ = 0, character_vt_ = 0, entry_ = 0, walker_ = 0, node_ = 0, character_block_ = 0,
             character_ = 0;
    float third_angle_ = 3.0f;
    Vec4f rotation_seen_{};
    uint32_t flag_seen_ = 0;
};

struct ModeCase {
    const char* name;
    uint32_t position, rotation;
    std::function<void()> plant;
    uint32_t first;
    uint32_t position_after, rotation_after;
    size_t places, anims, first_frames, tints;
};

TEST_F(CutsceneCastStep, Modes) {
    auto none = [] {};
    const ModeCase cases[] = {
        {"keyed position, no key, no key list: idle", 3, 0, none, 0, 1, 0, 0, 0, 0, 0},
        {"keyed position with a key: walks", 3, 0,
         [this] { pending_key(position(), 32, {4.0f, 5.0f, 6.0f, 9.0f}); }, 0, 3, 0, 0, 1, 0, 0},
        {"continuous position on a later frame: no character call", 2, 0, none, 0, 2, 0, 1, 0, 0, 0},
        {"continuous position on the first frame", 2, 0, none, 1, 2, 0, 1, 0, 1, 0},
        {"keyed rotation, no key, keys left: stays", 0, 3,
         [this] { keys_left(rotation(), 40); }, 0, 0, 3, 0, 0, 0, 0},
        {"keyed rotation, no key, no key list: idle", 0, 3, none, 0, 0, 1, 0, 0, 0, 0},
        {"tint colour 0 with a tint object: no tint", 0, 0,
         [this] { wr32(entry_ + 0xAC, 0x02345678); }, 0, 0, 0, 0, 0, 0, 0},
        {"tint colour without a tint object: no tint", 0, 0,
         [this] { wr32(entry_ + 0xDC, 0x80FF4020); }, 0, 0, 0, 0, 0, 0, 0},
        {"tint colour and object", 0, 0,
         [this] {
             wr32(entry_ + 0xAC, 0x02345678);
             wr32(entry_ + 0xDC, 0x80FF4020);
             wrf(entry_ + 0xE0, 0.375f);
         },
         0, 0, 0, 0, 0, 0, 1},
        {"modes above 3 do nothing", 5, 7, none, 1, 5, 7, 0, 0, 0, 0},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        plant_entry(flags_of(c.position, c.rotation));
        c.plant();
        clear_calls();
        step(0.5f, c.first);
        EXPECT_EQ(position_mode(), c.position_after);
        EXPECT_EQ(rotation_mode(), c.rotation_after);
        EXPECT_EQ(place_->calls.size(), c.places);
        EXPECT_EQ(anim_->calls.size(), c.anims);
        EXPECT_EQ(first_frame_->calls.size(), c.first_frames);
        ASSERT_EQ(tint_->calls.size(), c.tints);
        if (c.tints) {
            EXPECT_EQ(tint_->calls[0].args,
                      (std::vector<uint32_t>{0x02345678, 0x80FF4020, b(0.2f), b(0.375f)}));
        }
        EXPECT_TRUE(angles_->calls.empty());
        // The motion step hands the object its facing every frame.
        EXPECT_EQ(facing_->calls.size(), 1u);
        // The next frame: an idle mode does no work.
        if (c.position_after == 1 || c.rotation_after == 1) {
            clear_calls();
            step(0.5f, 0);
            EXPECT_TRUE(place_->calls.empty());
            EXPECT_TRUE(anim_->calls.empty());
            EXPECT_TRUE(angles_->calls.empty());
        }
    }
}

// The five words of the keyed step: the key as the report gives it (w 1.0)
// and the run bit, which picks the run animation.
TEST_F(CutsceneCastStep, KeyedPositionHandsTheKeyAndTheRunBit) {
    for (uint32_t run : {0u, 1u}) {
        SCOPED_TRACE(run);
        plant_entry(flags_of(3, 0, run << 1));
        pending_key(position(), 32, {4.0f, 5.0f, 6.0f, 9.0f});
        step(0.5f, 0);
        EXPECT_EQ(get_vec4(wc() + kWalkDestination).x, 4.0f);
        EXPECT_EQ(get_vec4(wc() + kWalkDestination).y, 5.0f);
        EXPECT_EQ(get_vec4(wc() + kWalkDestination).z, 6.0f);
        EXPECT_EQ(get_vec4(wc() + kWalkDestination).w, 1.0f);
        ASSERT_EQ(anim_->calls.size(), 1u);
        EXPECT_EQ(anim_->calls[0].arg(0), run ? 2u : 0u);
        anim_->calls.clear();
    }
}

// The four words of the continuous step: the track's value by value.
TEST_F(CutsceneCastStep, ContinuousPositionHandsTheTrackValue) {
    plant_entry(flags_of(2, 0));
    put_vec4(position() + spline_track::kValue, {1.5f, -2.5f, 3.25f, 7.0f});
    uint32_t w = 0;
    place_->body([&](const FakeCall& c) { w = rd32(c.esp + 32); });  // the motion call's fourth word
    step(0.5f, 0);
    ASSERT_EQ(place_->calls.size(), 1u);
    EXPECT_EQ(place_->calls[0].args, (std::vector<uint32_t>{b(1.5f), b(-2.5f), b(3.25f)}));
    EXPECT_EQ(place_->calls[0].ecx, walker_);
    EXPECT_EQ(w, b(7.0f));
}

struct FirstFrameCase {
    const char* name;
    bool character;
    uint32_t work, state;  // the character's +1016 and +272
    size_t first_frames, settles, worlds;
};

TEST_F(CutsceneCastStep, FirstFrameWork) {
    const FirstFrameCase cases[] = {
        {"all of it", true, 1, 0x5000, 1, 1, 1},
        {"state test says no", true, 1, 0x1000, 1, 1, 0},
        {"no first-frame work word", true, 0, 0x5000, 1, 0, 0},
        {"no character", false, 1, 0x5000, 0, 0, 0},
    };
    for (const FirstFrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        plant_entry(flags_of(2, 0), c.character);
        if (c.character) {
            wr32(character_ + 1016, c.work);
            wr32(character_ + 272, c.state);
        }
        clear_calls();
        step(0.5f, 0xABCDEF02u, 0x3F000000u);
        ASSERT_EQ(first_frame_->calls.size(), c.first_frames);
        if (c.first_frames) {
            EXPECT_EQ(first_frame_->calls[0].ecx, character_);
            EXPECT_EQ(first_frame_->calls[0].arg(0), 0u);
        }
        ASSERT_EQ(settle_->calls.size(), c.settles);
        if (c.settles) {
            EXPECT_EQ(settle_->calls[0].ecx, character_);
        }
        ASSERT_EQ(world_->calls.size(), c.worlds);
        if (c.worlds) {
            const FakeCall& w = world_->calls[0];
            EXPECT_EQ(w.ecx, character_);
            EXPECT_EQ(w.arg(0), 0x3F000000u);  // the caller's edi
            EXPECT_EQ(w.arg(2), 0u);
            EXPECT_EQ(flag_seen_, 1u);
            // The flag byte is the step's own second argument: its low byte
            // set to 1, the rest kept.
            EXPECT_EQ(w.arg(1), w.esp + 4 + 12 + 52);
            EXPECT_EQ(rd32(w.arg(1)), 0xABCDEF01u);
            EXPECT_LT(settle_->calls[0].seq, w.seq);
        }
    }
}

// The third angle times the planted factor: at once in the continuous mode,
// as a turn in the keyed mode; the rotation handed to the angles is the
// track's value or the key.
TEST_F(CutsceneCastStep, HeadingsFromTheThirdAngle) {
    third_angle_ = 3.1f;
    const float h = static_cast<float>(static_cast<double>(3.1f) * static_cast<double>(kFactor));

    plant_entry(flags_of(0, 2));
    put_vec4(rotation() + spline_track::kValue, {0.5f, 0.25f, 0.125f, 0.75f});
    step(0.5f, 0);
    ASSERT_EQ(angles_->calls.size(), 1u);
    EXPECT_EQ(rotation_seen_.x, 0.5f);
    EXPECT_EQ(rotation_seen_.w, 0.75f);
    EXPECT_EQ(rd32(wc() + kWalkTarget), b(h));
    EXPECT_EQ(rd32(wc() + kWalkCurrent), b(h));
    EXPECT_EQ(facing_->calls.back().arg(0), b(facing_of(h)));

    angles_->calls.clear();
    plant_entry(flags_of(0, 3));
    pending_key(rotation(), 40, {0.1f, 0.2f, 0.3f, 0.4f});
    wrf(wc() + kWalkTarget, 10.0f);
    wrf(wc() + kWalkCurrent, 10.0f);
    step(0.5f, 0);
    ASSERT_EQ(angles_->calls.size(), 1u);
    EXPECT_EQ(rotation_seen_.y, 0.2f);
    EXPECT_EQ(rotation_seen_.w, 0.4f);
    EXPECT_EQ(rd32(wc() + kWalkTarget), b(h));
    EXPECT_EQ(rd8(wc() + kWalkTurning), 1u);
    EXPECT_EQ(rotation_mode(), 3u);
}

// The motion step gets the time step chopped to an integer: 2.7 turns by
// TIME * 2 * rate.
TEST_F(CutsceneCastStep, MotionStepGetsTheTimeStepAsAnInteger) {
    plant_entry(flags_of(0, 0));
    wrf(wc() + kWalkTarget, 100.0f);
    wrf(wc() + kWalkCurrent, 0.0f);
    wr8(wc() + kWalkTurning, 1);
    wrf(wc() + kWalkRate, 3.0f);
    step(2.7f, 0);
    const double turn = (static_cast<double>(kTime) * 2.0) * 3.0;
    EXPECT_EQ(rdf(wc() + kWalkCurrent), static_cast<float>(0.0 + turn));
}

// The motion step's magnitude and direction tests read the planted zero
// (-0.0625): a turn of -0.03 is not below it, so its magnitude reads as
// -0.03, the step (0.006) exceeds that and the heading snaps onto the
// target (with the image's zero it would move 0.006 down and keep
// turning); a turn of -0.1 is below it and moves 0.006 down; +0.03 moves up.
TEST_F(CutsceneCastStep, MotionStepTestsTheTurnAgainstThePlantedZero) {
    const double step_size = (static_cast<double>(kTime) * 2.0) * 3.0;
    const struct {
        float turn;
        bool snaps;
        double moved;
    } cases[] = {{-0.03f, true, 0}, {-0.1f, false, -step_size}, {0.03f, false, step_size}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turn);
        plant_entry(flags_of(0, 0));
        const float target = static_cast<float>(10.0 + c.turn);
        wrf(wc() + kWalkTarget, target);
        wrf(wc() + kWalkCurrent, 10.0f);
        wr8(wc() + kWalkTurning, 1);
        wrf(wc() + kWalkRate, 3.0f);
        step(2.7f, 0);
        EXPECT_EQ(rdf(wc() + kWalkCurrent), c.snaps ? target : static_cast<float>(10.0 + c.moved));
        EXPECT_EQ(rd8(wc() + kWalkTurning), c.snaps ? 0u : 1u);
    }
}

// The walk's arrival test reads the planted unit (1.25) as the distance at
// which the member stops: 1.125 away it arrives (the run's stop animation,
// walking cleared), where the image's unit would keep it walking; at the
// unit exactly and beyond it walks on and turns towards the destination.
TEST_F(CutsceneCastStep, WalkArrivesWithinThePlantedUnit) {
    const struct {
        float distance;
        bool arrives;
    } cases[] = {{1.125f, true}, {1.25f, false}, {1.5f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        plant_entry(flags_of(0, 0));
        wrf(walker_ + 0xF0, 2.0f);
        wrf(walker_ + 0xF4, 3.0f);
        put_vec4(wc() + kWalkDestination, {2.0f + c.distance, 3.0f, 0.0f, 1.0f});
        wr8(wc() + kWalkWalking, 1);
        clear_calls();
        step(0.5f, 0);
        EXPECT_EQ(rd8(wc() + kWalkWalking), c.arrives ? 0u : 1u);
        ASSERT_EQ(anim_->calls.size(), c.arrives ? 1u : 0u);
        if (c.arrives) {
            EXPECT_EQ(anim_->calls[0].arg(0), 33u);
        }
        // Walking on, the heading turns towards the destination.
        EXPECT_EQ(rd8(wc() + kWalkTurning), c.arrives ? 0u : 1u);
    }
}

TEST_F(CutsceneCastStep, ObjectStepPlacesAndTurnsTheObject) {
    FakeFn place(0x00160040, 12), turn(0x00160050, 12);
    const uint32_t vt = heap(0x100);
    FakeVtable(vt).slot(0x28, place).slot(0x2C, turn);
    const uint32_t object = heap(0x100);
    wr32(object, vt);
    const uint32_t e = heap(kPropSize);
    wr32(e + 4, object);
    wr16(e + 12 + spline_track::kKind, 1);
    wr16(e + 60 + spline_track::kKind, 1);
    put_vec4(e + 12 + spline_track::kValue, {1.0f, 2.0f, 3.0f, 4.0f});
    put_vec4(e + 60 + spline_track::kValue, {0.5f, 0.25f, 0.125f, 0.0625f});
    FakeFn matrix(0x000F8080, 4), angles(0x00034CE0, 4);
    Vec4f seen{};
    matrix.body([&](const FakeCall& c) {
        seen = get_vec4(c.ecx);
        wr32(c.arg(0), 0x4D41545A);
    });
    angles.returns_eax(0).body([&](const FakeCall& c) {
        EXPECT_EQ(rd32(c.ecx), 0x4D41545Au);
        wr32(c.arg(0), 0x111);
        wr32(c.arg(0) + 4, 0x222);
        wr32(c.arg(0) + 8, 0x333);
    });
    for (uint32_t lowered : {0u, 4u, 8u, 12u}) {
        SCOPED_TRACE(lowered);
        matrix.calls.clear();
        angles.calls.clear();
        place.calls.clear();
        turn.calls.clear();
        g_esp -= lowered;
        GuestCall(0x000197F0).ecx(e).args({b(0.5f)}).pops(4).result(Result::None).run();
        g_esp += lowered;
        ASSERT_EQ(place.calls.size(), 1u);
        EXPECT_EQ(place.calls[0].ecx, object);
        EXPECT_EQ(place.calls[0].args, (std::vector<uint32_t>{b(1.0f), b(2.0f), b(3.0f)}));
        ASSERT_EQ(matrix.calls.size(), 1u);
        EXPECT_EQ(seen.x, 0.5f);
        EXPECT_EQ(seen.w, 0.0625f);
        // The frame is aligned: the 64-byte matrix on a 16-byte boundary.
        EXPECT_EQ(matrix.calls[0].arg(0) % 16, 0u);
        EXPECT_EQ(angles.calls[0].ecx, matrix.calls[0].arg(0));
        ASSERT_EQ(turn.calls.size(), 1u);
        EXPECT_EQ(turn.calls[0].ecx, object);
        EXPECT_EQ(turn.calls[0].args, (std::vector<uint32_t>{0x111u, 0x222u, 0x333u}));
        EXPECT_LT(place.calls[0].seq, turn.calls[0].seq);
    }
}

// Entries: each scenario leaves the memory before its label as the label
// finds it, so the run from the entry over the same planting must end alike.
struct EntryCase {
    uint32_t address;
    vavodo_fn entry;
    uint32_t stack_bytes;
    uint32_t position, rotation, first;
    bool key, tint;
};

TEST_F(CutsceneCastStep, EntriesMatchTheWholeRoutine) {
    const EntryCase cases[] = {
        {0x00018D90, sub_00018D90, 52, 2, 2, 1, false, true},
        {0x00018DBB, sub_00018DBB, 56, 3, 0, 0, true, false},
        {0x00018E16, sub_00018E16, 72, 2, 3, 0, false, true},
        {0x00018E18, sub_00018E18, 72, 2, 0, 1, false, false},
        {0x00018E57, sub_00018E57, 56, 2, 2, 1, false, true},
        {0x00018EE9, sub_00018EE9, 56, 0, 3, 0, false, true},
        {0x00018F5D, sub_00018F5D, 56, 1, 1, 0, false, true},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        auto plant = [&](bool pending) {
            plant_entry(flags_of(c.position, c.rotation, 2));
            wr32(character_ + 1016, 1);
            wr32(character_ + 272, 0x5000);
            put_vec4(position() + spline_track::kValue, {1.5f, -2.5f, 3.25f, 7.0f});
            put_vec4(rotation() + spline_track::kValue, {0.5f, 0.25f, 0.125f, 0.75f});
            if (c.key && pending) pending_key(position(), 32, {4.0f, 5.0f, 6.0f, 9.0f});
            if (c.tint) {
                wr32(entry_ + 0xAC, 0x02345678);
                wr32(entry_ + 0xDC, 0x80FF4020);
                wrf(entry_ + 0xE0, 0.375f);
            }
        };
        auto watched = [&] {
            return entry_outcome({{entry_, kCastSize}, {walker_, 0x10}, {character_block_, 0x10},
                                  {kEntryStackTop - 8, 8}});
        };
        clear_calls();
        plant(true);
        g_ebx = 0x0B0B0B0B, g_esi = 0x05151515, g_edi = 0x3F000000, g_ebp = 0x0E0E0E0E;
        g_ecx = entry_;
        EntryOutcome f1, f2;
        std::vector<std::vector<FakeCall>> whole;
        {
            EntryProbe probe(c.address, c.stack_bytes);
            enter_from_start(sub_00018D80, {b(0.5f), c.first});
            ASSERT_TRUE(probe.hit());
            f1 = watched();
            for (FakeFn* f : fakes()) whole.push_back(f->calls);
            const vavodo_gpr_snapshot& at = probe.snapshot().gprs;
            EXPECT_EQ(at.esi, entry_);
            // The saved registers, the return address and the arguments.
            const uint32_t saved = c.address == 0x00018D90 ? 0 : c.stack_bytes == 72 ? 5 : 1;
            if (c.address != 0x00018D90) {
                EXPECT_EQ(probe.stack(saved - 1), 0x3F000000u);  // edi
            }
            EXPECT_EQ(probe.stack(saved), 0x05151515u);
            EXPECT_EQ(probe.stack(saved + 1), 0x0B0B0B0Bu);
            EXPECT_EQ(probe.stack(saved + 10), 0x00012345u);
            EXPECT_EQ(probe.stack(saved + 11), b(0.5f));
            EXPECT_EQ(probe.esp() + c.stack_bytes, kEntryStackTop);
            switch (c.address) {
            case 0x00018D90: EXPECT_EQ(at.eax, flags_of(2, 2, 2) >> 3); break;
            case 0x00018DBB:
                EXPECT_EQ(probe.stack(3), b(4.0f));
                EXPECT_EQ(probe.stack(4), b(5.0f));
                EXPECT_EQ(probe.stack(5), b(6.0f));
                EXPECT_EQ(probe.stack(6), b(1.0f));
                break;
            case 0x00018E16: EXPECT_EQ(at.ecx, b(1.5f)); break;
            case 0x00018E18:
                EXPECT_EQ(at.ecx, b(1.5f));
                EXPECT_EQ(at.eax, probe.esp());
                break;
            case 0x00018E57:
                EXPECT_EQ(at.ecx, character_);
                EXPECT_EQ(at.eax, character_ + 984);
                break;
            case 0x00018EE9: EXPECT_EQ(at.eax, flags_of(0, 0, 2)); break;
            case 0x00018F5D:
                EXPECT_EQ(at.eax, 0x02345678u);
                EXPECT_EQ(at.ecx, 0x80FF4020u);
                break;
            }
            // Again from the entry, over the memory as the label finds it
            // (a delivered key is no longer pending).
            clear_calls();
            plant(false);
            probe.restore();
            c.entry();
            f2 = watched();
        }
        expect_same_outcome(f1, f2);
        EXPECT_EQ(f2.gprs.esp, kEntryStackTop);
        // The calls after the label are the whole run's last ones.
        const std::vector<FakeFn*> all = fakes();
        for (size_t i = 0; i < all.size(); i++) {
            const std::vector<FakeCall>& tail = all[i]->calls;
            ASSERT_LE(tail.size(), whole[i].size()) << i;
            for (size_t j = 0; j < tail.size(); j++) {
                const FakeCall& w = whole[i][whole[i].size() - tail.size() + j];
                EXPECT_EQ(tail[j].args, w.args) << i;
                EXPECT_EQ(tail[j].ecx, w.ecx) << i;
            }
        }
    }
}

}  // namespace
