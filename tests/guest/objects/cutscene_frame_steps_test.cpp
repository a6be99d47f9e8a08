// The per-frame steps of a playing cutscene: the screen tracks over the
// third track's mode, the fade and screen value over the players, an effect
// entry (none, ended, running), a light entry (with and without a render
// record); the five entries against their whole routines and the trap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace cutscene;

// Unordered input: a NaN fails every ordered comparison, so the cases that use it fix which way
// each bound check falls.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Odd values in the image's constants.
const float kE = 1.25f, kZ = 0.125f, kLowestScale = 0.0625f, kHighestValue = 0.75f;

// ----------------------------------------------------------- screen tracks

class CutsceneScreenTracks : public CutsceneTest {
protected:
    void SetUp() override {
        CutsceneTest::SetUp();
        o_ = player(2);
        // The bound is planted as 0.0625, while a value under it is expected to become 0.01. The
        // two numbers differ, so the cases show that the replacement is a separate value and not
        // the bound itself.
        ImagePlanter().f32(0x001702FC, kLowestScale);
        step_ = std::make_unique<FakeFn>(0x0001CDA0, 4);
        // The third track gets its value only while its own step runs. The routine therefore has
        // to read the value after stepping the track; a read made earlier would see what the
        // previous case left there.
        step_->body([this](const FakeCall& c) {
            if (c.ecx == o_ + kThirdTrack) wrf(c.ecx + 0x20, third_value_);
        });
        reached_ = std::make_unique<FakeFn>(0x0001CB50, 4);
        // Only al carries the answer; the upper 24 bits are filled with junk. For "no key reached"
        // eax is 0xABCDEF00, which is not zero, so a test of the whole register would take the
        // wrong branch.
        reached_->body([this](const FakeCall&) { reached_->returns_eax(0xABCDEF00u | reached_al_); });
        scale_ = std::make_unique<FakeFn>(0x000E3510, 0);
        scale_->args(1);
    }
    // Sets the two words that steer the third track. The next key word matters only in mode 3 when
    // no key was reached: zero there means the keys have run out and the mode drops to 1.
    void plant(uint32_t mode, uint32_t next_key) {
        wr32(o_ + kThirdMode, mode);
        wr32(o_ + kThirdTrack + 0x18, next_key);
    }
    uint32_t o_ = 0;
    float third_value_ = 0;
    uint32_t reached_al_ = 0;
    std::unique_ptr<FakeFn> step_, reached_, scale_;
};

// Mode 2 hands the track's value to the scale call every frame. Mode 3 does so only on a frame
// that reaches a key, and it asks for that through the 0x0001CB50 call. In other modes the third
// track is not even stepped. A value below the bound is replaced by 0.01, while one exactly at the
// bound, or NaN, passes unchanged.
TEST_F(CutsceneScreenTracks, ThirdTrackOverItsMode) {
    struct Case {
        const char* name;
        uint32_t mode, next_key, al;
        float value;
        uint32_t mode_after;
        bool scales;
        float scale;
        bool asks;
    } cases[] = {
        {"mode 2 applies every frame", 2, 0, 0, 0.5f, 2, true, 0.5f, false},
        {"mode 2 below the bound", 2, 0, 0, 0.001f, 2, true, 0.01f, false},
        {"mode 2 at the bound", 2, 0, 0, kLowestScale, 2, true, kLowestScale, false},
        {"mode 2 NaN", 2, 0, 0, kNaN, 2, true, kNaN, false},
        {"mode 3 no key, keys left", 3, 0x02300000, 0, 0.5f, 3, false, 0, true},
        {"mode 3 reaching a key", 3, 0x02300000, 1, 1.5f, 3, true, 1.5f, true},
        {"mode 3 reaching a key below the bound", 3, 0, 1, 0.03f, 3, true, 0.01f, true},
        {"mode 3 keys run out", 3, 0, 0, 0.5f, 1, false, 0, true},
        {"idle", 1, 0, 1, 0.5f, 1, false, 0, false},
        {"another mode", 7, 0, 1, 0.5f, 7, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes live as long as the fixture, so their call lists are emptied before each row;
        // otherwise the counts below would add up over the table.
        step_->calls.clear();
        reached_->calls.clear();
        scale_->calls.clear();
        plant(c.mode, c.next_key);
        third_value_ = c.value;
        reached_al_ = c.al;
        // ecx is the address of the fade track, not of the player. The routine finds the other
        // tracks and the mode relative to that address.
        GuestCall(0x00017830).ecx(o_ + kFadeTrack).args({vavodo_bits(0.25f)}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(o_ + kThirdMode), c.mode_after);
        const bool third = c.mode == 2 || c.mode == 3;
        // The fade and second tracks are stepped in every mode; only the third depends on it. The
        // assertion stops the test on a wrong count, before the loop indexes the list.
        ASSERT_EQ(step_->calls.size(), third ? 3u : 2u);
        const uint32_t tracks[3] = {kFadeTrack, kSecondTrack, kThirdTrack};
        for (size_t i = 0; i < step_->calls.size(); i++) {
            EXPECT_EQ(step_->calls[i].ecx, o_ + tracks[i]);
            EXPECT_EQ(step_->calls[i].arg(0), vavodo_bits(0.25f));
        }
        ASSERT_EQ(reached_->calls.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(reached_->calls[0].ecx, o_ + kThirdTrack);
            // The scratch word lies in the frame, above the two saved registers.
            EXPECT_EQ(reached_->calls[0].arg(0), reached_->calls[0].esp + 8 + 8);
        }
        ASSERT_EQ(scale_->calls.size(), c.scales ? 1u : 0u);
        if (c.scales) {
            // Comparing bit patterns lets the NaN row pass, since a NaN never equals itself as a
            // float.
            EXPECT_EQ(scale_->calls[0].arg(0), vavodo_bits(c.scale));
        }
    }
}

// ---------------------------------------------------------- screen effects

class CutsceneScreenEffects : public CutsceneTest {
protected:
    void SetUp() override {
        CutsceneTest::SetUp();
        // The constants get values that are exact in binary, so the expected amounts can be
        // compared without a tolerance: 1.25 - 0.5 is exactly 0.75.
        ImagePlanter().f32(0x0018AC38, kE).f32(0x0018AC58, kZ).f32(0x00170454, kHighestValue);
        draw_ = std::make_unique<FakeFn>(0x0003ECD0, 0);
        // The state and amount are read while the call runs, so they show what the drawing routine
        // would have seen, not what the record holds once the frame is over.
        draw_->body([this](const FakeCall& c) {
            draws_.push_back({c.ecx, rd32(c.ecx), rdf(c.ecx + 4)});
            order_.push_back(c.ecx);
        });
        value_ = std::make_unique<FakeFn>(0x00022830, 0);
        // The value's bits go into the same list as the draw addresses, which makes the
        // interleaving of the two calls visible across players.
        value_->args(1).body([this](const FakeCall& c) { order_.push_back(c.arg(0)); });
    }
    struct Draw {
        uint32_t at, state;
        float amount;
    };
    std::unique_ptr<FakeFn> draw_, value_;
    std::vector<Draw> draws_;
    std::vector<uint32_t> order_;
};

// A fade is drawn only when it lies above Z, and the amount is E minus the fade. A fade of 2.0 is
// above E and is first written back to the track as 1.0, not as E, so the amount is 1.25 - 1.0 =
// 0.25. The second track's value becomes 0.95 above its upper bound and 0 at Z or for NaN;
// otherwise it is handed on as it is.
TEST_F(CutsceneScreenEffects, FadeAndScreenValueOfOnePlayer) {
    struct Case {
        const char* name;
        float fade, second;
        bool draws;
        float fade_after, amount, handed;
    } cases[] = {
        {"fade exactly Z", kZ, 0.5f, false, kZ, 0, 0.5f},
        {"fade between Z and E", 0.5f, 0.5f, true, 0.5f, static_cast<float>(double(kE) - 0.5), 0.5f},
        {"fade above E", 2.0f, 0.5f, true, 1.0f, static_cast<float>(double(kE) - 1.0), 0.5f},
        {"fade below Z", -1.0f, kZ, false, -1.0f, 0, 0.0f},
        {"second above the bound", 0.0f, 0.8f, false, 0.0f, 0, 0.95f},
        {"second NaN", 0.0f, kNaN, false, 0.0f, 0, 0.0f},
        {"second at the bound", 0.0f, kHighestValue, false, 0.0f, 0, kHighestValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draws_.clear();
        value_->calls.clear();
        const uint32_t o = player(1);
        set_player(1, kPlaying);
        wrf(o + kFadeTrack + 0x20, c.fade);
        wrf(o + kSecondTrack + 0x20, c.second);
        // Starting from state 0 and a stale amount of 9.0 proves that the routine writes both
        // words before it draws, and that it leaves the state alone when it does not draw.
        wr32(o + kFade, 0);
        wrf(o + kFade + 4, 9.0f);
        GuestCall(0x00018B70).pops(0).result(Result::None).run();
        EXPECT_EQ(rdf(o + kFadeTrack + 0x20), c.fade_after);
        ASSERT_EQ(draws_.size(), c.draws ? 1u : 0u);
        if (c.draws) {
            EXPECT_EQ(draws_[0].at, o + kFade);
            EXPECT_EQ(draws_[0].state, 1u);
            EXPECT_EQ(draws_[0].amount, c.amount);
        } else {
            EXPECT_EQ(rd32(o + kFade), 0u);
        }
        // The screen value is handed over once for a playing player even when its fade is not
        // drawn.
        ASSERT_EQ(value_->calls.size(), 1u);
        EXPECT_EQ(value_->calls[0].arg(0), vavodo_bits(c.handed));
    }
}

// The first run has no playing player and must make no call at all. Then players 0 and 2 play
// while 1 and 3 stay idle with equally drawable values, so a missing state check would show up as
// extra entries.
TEST_F(CutsceneScreenEffects, OnlyPlayingPlayersInRecordOrder) {
    GuestCall(0x00018B70).pops(0).result(Result::None).run();
    EXPECT_TRUE(order_.empty());
    for (uint32_t k = 0; k < 4; k++) {
        set_player(k, k % 2 == 0 ? kPlaying : kIdle);
        wrf(player(k) + kFadeTrack + 0x20, 0.5f);
        // Each player gets its own value between Z and the upper bound, so it passes unchanged and
        // identifies its player: 0.25 for player 0 and 0.25 + 0.125 * 2 = 0.5 for player 2.
        wrf(player(k) + kSecondTrack + 0x20, 0.25f + 0.125f * k);
    }
    GuestCall(0x00018B70).pops(0).result(Result::None).run();
    EXPECT_EQ(order_, (std::vector<uint32_t>{player(0) + kFade, vavodo_bits(0.25f), player(2) + kFade,
                                             vavodo_bits(0.5f)}));
    EXPECT_EQ(rd32(player(1) + kFade), 0u);
}

// ------------------------------------------------------------ effect entry

class CutsceneEffectEntry : public CutsceneTest {
protected:
    void SetUp() override {
        CutsceneTest::SetUp();
        // The second entry of the table is used, so the entry's address differs from the table's
        // start.
        e_ = player(0) + kEffectTable + kEffectSize;
        position_ = std::make_unique<FakeFn>(0x0001D440, 4);
        rotation_ = std::make_unique<FakeFn>(0x0001D0C0, 4);
        convert_ = std::make_unique<FakeFn>(0x000F8890, 4);
        // The input is copied during the call, because the memory at ecx need not keep its
        // contents afterwards. The fourth output, 9.0, is a marker: it must not turn up among the
        // arguments of the rotation call.
        convert_->body([this](const FakeCall& c) {
            copies_.push_back({rdf(c.ecx), rdf(c.ecx + 4), rdf(c.ecx + 8), rdf(c.ecx + 12)});
            put_vec4(c.arg(0), {0.5f, -0.25f, 0.125f, 9.0f});
        });
        find_ = std::make_unique<FakeFn>(0x0008E190, 0);
        find_->args(1).body([this](const FakeCall&) { find_->returns_eax(effect_); });
        set_position_ = std::make_unique<FakeFn>(0x00160200, 12);
        set_rotation_ = std::make_unique<FakeFn>(0x00160210, 12);
        // A recognisable result: the routine's eax is expected to be whatever this last call
        // returned.
        set_rotation_->returns_eax(0x5107);
        obj_ = heap(64);
        vtable_ = heap(64);
        wr32(obj_, vtable_);
        FakeVtable(vtable_).slot(0x28, *set_position_).slot(0x2C, *set_rotation_);
        // The track fakes write nothing, so these values stand for the tracks' current output.
        // Each lies 0x20 into its track: 0x0C + 0x20 = 0x2C and 0x3C + 0x20 = 0x5C.
        put_vec4(e_ + 0x2C, {1.0f, 2.0f, 3.0f, 4.0f});
        put_vec4(e_ + 0x5C, {0.1f, 0.2f, 0.3f, 0.9f});
    }
    GuestCallResult run() {
        return GuestCall(0x00018C40).ecx(e_).args({vavodo_bits(0.5f)}).pops(4).result(Result::Eax).run();
    }
    uint32_t e_ = 0, obj_ = 0, vtable_ = 0, effect_ = 0;
    std::unique_ptr<FakeFn> position_, rotation_, convert_, find_, set_position_, set_rotation_;
    std::vector<Vec4f> copies_;
};

// The entry's effect id is left at zero. Both tracks still advance, position first, but nothing is
// looked up or converted.
TEST_F(CutsceneEffectEntry, NoEffectOnlyStepsTheTracks) {
    GuestCallResult r = run();
    EXPECT_EQ(r.eax, 0u);
    ASSERT_EQ(position_->calls.size(), 1u);
    ASSERT_EQ(rotation_->calls.size(), 1u);
    EXPECT_EQ(position_->calls[0].ecx, e_ + 0x0C);
    EXPECT_EQ(rotation_->calls[0].ecx, e_ + 0x3C);
    EXPECT_EQ(position_->calls[0].arg(0), vavodo_bits(0.5f));
    EXPECT_LT(position_->calls[0].seq, rotation_->calls[0].seq);
    EXPECT_TRUE(convert_->calls.empty());
    EXPECT_TRUE(find_->calls.empty());
}

// The id is set but effect_ stays 0, so the lookup finds nothing. The routine then clears the id.
TEST_F(CutsceneEffectEntry, EndedEffectIsForgotten) {
    wr32(e_ + kEffectId, 77);
    GuestCallResult r = run();
    EXPECT_EQ(r.eax, 0u);
    ASSERT_EQ(find_->calls.size(), 1u);
    EXPECT_EQ(find_->calls[0].arg(0), 77u);
    EXPECT_EQ(rd32(e_ + kEffectId), 0u);
    // The second run starts with the cleared id, so the lookup count stays at one instead of
    // growing every frame.
    run();
    EXPECT_EQ(find_->calls.size(), 1u);
    EXPECT_TRUE(set_position_->calls.empty());
}

TEST_F(CutsceneEffectEntry, RunningEffectMovesItsObject) {
    wr32(e_ + kEffectId, 77);
    effect_ = heap(32);
    // The object to move is reached through the pointer at offset 12 of the record that the lookup
    // returns.
    wr32(effect_ + 12, obj_);
    GuestCallResult r = run();
    EXPECT_EQ(r.eax, 0x5107u);
    EXPECT_EQ(rd32(e_ + kEffectId), 77u);
    ASSERT_EQ(copies_.size(), 1u);
    EXPECT_EQ(copies_[0].w, 0.9f);
    EXPECT_EQ(copies_[0].x, 0.1f);
    ASSERT_EQ(set_position_->calls.size(), 1u);
    ASSERT_EQ(set_rotation_->calls.size(), 1u);
    EXPECT_EQ(set_position_->calls[0].ecx, obj_);
    EXPECT_EQ(set_position_->calls[0].args,
              (std::vector<uint32_t>{vavodo_bits(1.0f), vavodo_bits(2.0f), vavodo_bits(3.0f)}));
    EXPECT_EQ(set_rotation_->calls[0].ecx, obj_);
    // Only the first three converted values are passed on, in order and without change.
    EXPECT_EQ(set_rotation_->calls[0].args,
              (std::vector<uint32_t>{vavodo_bits(0.5f), vavodo_bits(-0.25f), vavodo_bits(0.125f)}));
}

// ------------------------------------------------------------- light entry

class CutsceneLightEntry : public CutsceneTest {};

// The tracks advance whether or not there is a render record; the index only decides whether the
// results are fed on. Index -1 stands for no record, and 3 is the record the three feeds must name
// as their first argument.
TEST_F(CutsceneLightEntry, FeedsOnlyWithARenderRecord) {
    FakeFn path(0x0001D440, 4), scalar(0x0001CDA0, 4), position(0x00023260, 0), colour(0x00022AC0, 0),
        range(0x00022B50, 0);
    position.args(5);
    colour.args(4);
    range.args(2);
    const uint32_t e = player(3) + kRenderTable + 2 * kRenderSize;
    // Each word holds 0x1000 plus its own offset, so an argument tells where it was read: 0x1028
    // comes from offset 0x28, which is 0x20 into the track at 0x08. The index word is overwritten
    // as well, so it has to be set after this loop.
    for (uint32_t w = 0; w < kRenderSize; w += 4) wr32(e + w, 0x1000 + w);
    for (int32_t index : {-1, 3}) {
        SCOPED_TRACE(index);
        for (FakeFn* f : {&path, &scalar, &position, &colour, &range}) f->calls.clear();
        wr32(e + kRenderIndex, static_cast<uint32_t>(index));
        GuestCall(0x00018D00).ecx(e).args({vavodo_bits(0.125f)}).pops(4).result(Result::None).run();
        ASSERT_EQ(path.calls.size(), 2u);
        ASSERT_EQ(scalar.calls.size(), 1u);
        EXPECT_EQ(path.calls[0].ecx, e + 0x08);
        EXPECT_EQ(path.calls[1].ecx, e + 0x38);
        EXPECT_EQ(scalar.calls[0].ecx, e + 0x68);
        EXPECT_LT(path.calls[1].seq, scalar.calls[0].seq);
        EXPECT_EQ(scalar.calls[0].arg(0), vavodo_bits(0.125f));
        if (index < 0) {
            EXPECT_TRUE(position.calls.empty() && colour.calls.empty() && range.calls.empty());
            continue;
        }
        const uint32_t i = 3;
        EXPECT_EQ(call_order({&position, &colour, &range}),
                  (std::vector<uint32_t>{0x00023260, 0x00022AC0, 0x00022B50}));
        EXPECT_EQ(position.calls[0].args, (std::vector<uint32_t>{i, 0x1028, 0x102C, 0x1030, 0x1034}));
        EXPECT_EQ(colour.calls[0].args, (std::vector<uint32_t>{i, 0x1058, 0x105C, 0x1060}));
        EXPECT_EQ(range.calls[0].args, (std::vector<uint32_t>{i, 0x1088}));
        // Each feed's words stay until all three are done.
        EXPECT_EQ(colour.calls[0].esp, position.calls[0].esp - 16);
        // The caller removes the arguments, and only at the end: colour's four words put esp 16
        // lower than at the position call, and range's two words 8 lower again. Cleaning up after
        // each call would give other differences.
        EXPECT_EQ(range.calls[0].esp, colour.calls[0].esp - 8);
    }
}

// ------------------------------------------------------------------ entries

class CutsceneStepEntries : public CutsceneScreenTracks {};

// Each label is first reached by running the routine from its start, then entered directly with
// the state captured there. Mode 3 is used throughout; the next key and al pick the path that
// leads through the label.
TEST_F(CutsceneStepEntries, ScreenTrackEntries) {
    struct Case {
        uint32_t label;
        vavodo_fn entry;
        uint32_t next_key, al;
    } cases[] = {{0x00017851, sub_00017851, 0x02300000, 1},
                 {0x000178B0, sub_000178B0, 0x02300000, 0},
                 {0x000178B0, sub_000178B0, 0, 0},
                 {0x000178B2, sub_000178B2, 0, 0},
                 {0x000178B4, sub_000178B4, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.label << " next " << c.next_key);
        auto plant_memory = [&] {
            plant(3, c.next_key);
            third_value_ = 0.75f;
            reached_al_ = c.al;
        };
        plant_memory();
        // Marker values for the caller's registers, so that the saved copies of esi and edi can be
        // recognised on the stack.
        g_ebx = 0x0B0B0B0B, g_esi = 0x05151515, g_edi = 0x0D1D1D1D;
        scale_->calls.clear();
        std::vector<FakeCall> scaled;
        const auto from_start = [this] {
            g_ecx = o_ + kFadeTrack;
            enter_from_start(sub_00017830, {vavodo_bits(0.25f)});
        };
        const EntryOutcome f2 = expect_entry_matches(
            c.label, 24, from_start, c.entry, {{o_ + kThirdMode, 4}}, [&](const EntryProbe& probe, const EntryOutcome&) {
                // The calls of the run from the start are kept before the list is cleared, so the
                // direct entry's calls can be counted against them.
                scaled = scale_->calls;
                EXPECT_EQ(probe.snapshot().gprs.esi, o_ + kFadeTrack);
                EXPECT_EQ(probe.snapshot().gprs.edi, vavodo_bits(0.25f));
                if (c.label == 0x00017851) {
                    // This is not the raw result of the 0x0001CB50 call, which would be 0xABCDEF01
                    // in this case.
                    EXPECT_EQ(probe.snapshot().gprs.eax, 1u);
                }
                if (c.label == 0x000178B0) {
                    // At this label eax still holds the next key word, on which the change to mode
                    // 1 depends.
                    EXPECT_EQ(probe.snapshot().gprs.eax, c.next_key);
                }
                EXPECT_EQ(probe.stack(0), 0x0D1D1D1Du);  // saved edi, esi, the scratch word
                EXPECT_EQ(probe.stack(1), 0x05151515u);
                EXPECT_EQ(probe.stack(3), kEntryCaller);
                EXPECT_EQ(probe.stack(4), vavodo_bits(0.25f));
                // The run from the start may already have turned mode 3 into 1. Planting again
                // gives the direct entry the same memory, so the final mode check covers what the
                // entry itself wrote.
                plant_memory();
                scale_->calls.clear();
            });
        EXPECT_EQ(f2.gprs.esp, kEntryStackTop);
        EXPECT_EQ(scale_->calls.size(), scaled.size());
        // The mode drops to 1 only when no key was reached and none is left; a key word of
        // 0x02300000 or an al of 1 keeps it at 3.
        EXPECT_EQ(rd32(o_ + kThirdMode), c.next_key == 0 && c.al == 0 ? 1u : 3u);
    }
}

TEST_F(CutsceneStepEntries, EffectEntryAtTheSetRotationCall) {
    const uint32_t e = player(0) + kEffectTable;
    FakeFn position(0x0001D440, 4), rotation(0x0001D0C0, 4), find(0x0008E190, 0), set_position(0x00160200, 12),
        set_rotation(0x00160210, 12), convert(0x000F8890, 4);
    find.args(1);
    convert.body([](const FakeCall& c) { put_vec4(c.arg(0), {0.5f, -0.25f, 0.125f, 9.0f}); });
    set_rotation.returns_eax(0x5107);
    const uint32_t obj = heap(16), vtable = heap(64), effect = heap(16);
    wr32(obj, vtable);
    wr32(effect + 12, obj);
    find.returns_eax(effect);
    FakeVtable(vtable).slot(0x28, set_position).slot(0x2C, set_rotation);
    wr32(e + kEffectId, 5);
    // Marks the caller's esi, which is looked for in its saved slot at the label.
    g_esi = 0x05151515;
    const auto from_start = [e] {
        g_ecx = e;
        enter_from_start(sub_00018C40, {vavodo_bits(0.5f)});
    };
    const EntryOutcome f2 = expect_entry_matches(
        0x00018CDE, 52, from_start, sub_00018CDE, {}, [&](const EntryProbe& probe, const EntryOutcome&) {
            EXPECT_EQ(probe.snapshot().gprs.ecx, obj);
            EXPECT_EQ(probe.snapshot().gprs.edx, vtable);
            // The label lies in the middle of passing the arguments: the third and second values
            // are already on the stack, and the first is still in eax. An entry here has to push
            // it before making the call.
            EXPECT_EQ(probe.snapshot().gprs.eax, vavodo_bits(0.5f));
            EXPECT_EQ(probe.stack(0), vavodo_bits(-0.25f));
            EXPECT_EQ(probe.stack(1), vavodo_bits(0.125f));
            EXPECT_EQ(probe.stack(2), 0x05151515u);  // saved esi, then the 32 bytes of locals
            // Two pushed arguments, the saved esi and eight words of locals come first, 2 + 1 + 8
            // = 11, which puts the return address at index 11.
            EXPECT_EQ(probe.stack(11), kEntryCaller);
            EXPECT_EQ(probe.stack(12), vavodo_bits(0.5f));
        });
    EXPECT_EQ(f2.gprs.eax, 0x5107u);
    // The rotation call is made by both runs, but the position call comes before the label, so
    // only the run from the start makes it.
    ASSERT_EQ(set_rotation.calls.size(), 2u);
    EXPECT_EQ(set_rotation.calls[0].args, set_rotation.calls[1].args);
    EXPECT_EQ(set_position.calls.size(), 1u);
}

TEST_F(CutsceneStepEntries, ScreenValueEntryIsATrap) {
    expect_unreached({0x00018BE5});
}

}  // namespace
