// Drawing weapon objects: the carrier and placement gates (each flag alone),
// the exist flag, the main and damaged mesh sets with the blend and the
// second draw path, the model pass at and past the fade start, the pieces
// of a shattered object; the attach points: hanging at, reading and setting
// a point at each end of the set and one past it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>

#include "guest/weapons/weapon_object.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "weapon_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace weapon_object;

// Builds weapons with the real constructor, sets a few fields, runs one guest function and checks
// the calls that reached the fakes. WeaponDraw fakes the entry count, the ways of drawing and the
// model node calls, so a test can see which path a weapon took and with what arguments.
// WeaponPoints fakes what the attach point code calls, including two vtable slots of the hung
// object. The fakes keep their calls until cleared, so tests that draw repeatedly clear them or
// compare with an earlier count.
const uint32_t kStack[2] = {0x0119F000, 0x011A0000};
// The flags that together let a weapon without a carrier be drawn. The gate test removes them one
// at a time, and each removal alone must hide it.
const uint32_t kReady = game_object::flag::kActive | game_object::flag::kAreaAwake | game_object::flag::kTriggerable |
                        game_object::flag::kDrawn;

class WeaponDraw : public WeaponBench {
protected:
    // The defaults let a plain weapon through: the shown check answers 1 and the exist flag is 1.
    // The fade start 0.4375 has an exact float value, so the model pass test can stand right on
    // the limit.
    void SetUp() override {
        WeaponBench::SetUp();
        shown_ = std::make_unique<FakeFn>(0x000181A0, 0);
        count_ = std::make_unique<FakeFn>(0x0003D9B0, 0);
        submit_ = std::make_unique<FakeFn>(0x0003D8A0, 60);
        blend_ = std::make_unique<FakeFn>(0x0003D990, 0);
        second_ = std::make_unique<FakeFn>(0x0003D920, 32);
        colour_copy_ = std::make_unique<FakeFn>(0x00018160, 4);
        node_matrix_ = std::make_unique<FakeFn>(0x00025E10, 4);
        node_fade_ = std::make_unique<FakeFn>(0x000264E0, 4);
        node_colour_ = std::make_unique<FakeFn>(0x00026580, 4);
        node_events_ = std::make_unique<FakeFn>(0x000265D0, 12);
        node_draw_ = std::make_unique<FakeFn>(0x00026C20, 8);
        combine_ = std::make_unique<FakeFn>(0x000278C0, 4);
        shown_->returns_eax(1);
        submit_->args(15);
        second_->args(8);
        // The count depends on which set is asked, found by the address in ecx. A set that was not
        // registered through set() gets 0 entries from the map.
        count_->body([this](const FakeCall& c) { g_eax = count_of_[c.ecx]; });
        // Argument 2 points to a matrix that need not outlive the call, so its x translation is
        // read while the call is being made and kept for the test.
        submit_->body([this](const FakeCall& c) { frames_.push_back(rdf(c.arg(2) + 48)); });
        ImagePlanter().u8(kExistFlag, 1).f32(kFadeStart, 0.4375f);
    }
    void TearDown() override {
        // The fakes are dropped before the base TearDown, as WeaponBench does with its own.
        for (auto* f : {&shown_, &count_, &submit_, &blend_, &second_, &colour_copy_, &node_matrix_, &node_fade_,
                        &node_colour_, &node_events_, &node_draw_, &combine_})
            f->reset();
        WeaponBench::TearDown();
    }
    uint32_t set(uint32_t count) {
        const uint32_t s = heap(0x40);
        count_of_[s] = count;
        return s;
    }
    // A placed weapon of two main entries, its world matrix's x translation 7.5.
    uint32_t ready() {
        const uint32_t w = weapon();
        wr32(w + game_object::kFlags, kReady);
        wr32(w + kMeshSet, set(2));
        wrf(w + game_object::kMatrix + 48, 7.5f);
        // These three are markers and not real pointers. They only have to come back unchanged as
        // submit arguments 9, 12 and 10.
        wr32(w + kResource598, 0x598);
        wr32(w + kResource59C, 0x59C);
        wr32(w + kEventOwner, 0x420);
        return w;
    }
    void draw(uint32_t w) { GuestCall(0x000905D0).ecx(w).pops(0).result(Result::None).run(); }
    // Adds up the three ways something can be drawn, so a zero means that no path was taken.
    size_t drawn() const { return submit_->calls.size() + second_->calls.size() + node_draw_->calls.size(); }

    std::unique_ptr<FakeFn> shown_, count_, submit_, blend_, second_, colour_copy_, node_matrix_, node_fade_,
        node_colour_, node_events_, node_draw_, combine_;
    std::map<uint32_t, uint32_t> count_of_;
    std::vector<float> frames_;
};

TEST_F(WeaponDraw, MainSetEntryByEntry) {
    const uint32_t w = ready();
    wrf(w + kFade, 0.75f);
    wrf(w + kColour + 8, 0.25f);
    // Only the low byte of the answer may count: 0xFFFFFF01 means blend and 0xFFFFFF00 does not,
    // though both are nonzero as a word. The first entry is therefore submitted with 5 in argument
    // 8 and the second with 1. The body relies on a call being recorded before it runs, so the
    // first call sees a size of 1.
    blend_->body([this](const FakeCall&) { g_eax = blend_->calls.size() == 1 ? 0xFFFFFF01u : 0xFFFFFF00u; });
    draw(w);
    ASSERT_EQ(submit_->calls.size(), 2u);
    const uint32_t mesh = rd32(w + kMeshSet);
    for (uint32_t i = 0; i < 2; i++) {
        const FakeCall& c = submit_->calls[i];
        EXPECT_EQ(c.ecx, mesh);
        // Argument 3 is the fade and arguments 4 to 7 are the four colour parts. Only the third
        // part was written, as 0.25; the 1.0 of the others comes from the constructor. Argument 2
        // is the matrix pointer, which is skipped in the loop and checked below.
        const uint32_t want[15] = {w,        i,     0,     float_bits(0.75f), float_bits(1.0f), float_bits(1.0f),
                                   float_bits(0.25f), float_bits(1.0f), i == 0 ? 5u : 1u, 0x598, 0x420,
                                   w + kEventKey, 0x59C, 0, 1};
        for (uint32_t k = 0; k < 15; k++)
            if (k != 2) {
                EXPECT_EQ(c.arg(k), want[k]) << i << " " << k;
            }
        EXPECT_EQ(frames_[i], 7.5f) << "a copy of the world matrix";
        EXPECT_NE(c.arg(2), w + game_object::kMatrix);
    }
}

TEST_F(WeaponDraw, GatesOfCarrierPlacementAndExistFlag) {
    // Without a carrier: shown, placed and triggerable, each alone missing.
    for (uint32_t missing : {game_object::flag::kActive, game_object::flag::kAreaAwake, game_object::flag::kTriggerable,
                             game_object::flag::kDrawn}) {
        const uint32_t w = ready();
        wr32(w + game_object::kFlags, kReady & ~missing);
        draw(w);
        EXPECT_EQ(drawn(), 0u) << std::hex << missing;
    }
    // A carrier that hides its weapons hides this one unless it is relit.
    const struct {
        uint32_t carrier_flags;
        uint8_t hidden;
        uint32_t own;
        bool drawn;
    } cases[] = {{0x100, 1, 0, false},   {0x100, 1, flag::kRelit, true}, {0x100, 0, 0, true},
                 {0xFFFFFEFF, 1, 0, true}, {0x100, 0x80, 0, false}};
    for (auto c : cases) {
        submit_->calls.clear();
        const uint32_t w = ready(), carrier = heap(0x500);
        wr32(w + game_object::kFlags, game_object::flag::kDrawn);  // a carried object needs no placement of its own
        wr32(w + game_object::kHolder, carrier);
        wr32(carrier + game_object::kClassFlags, c.carrier_flags);
        wr8(carrier + 0x464, c.hidden);
        // Added to the flags already there, so what the constructor set is kept.
        wr32(w + kFlags, rd32(w + kFlags) | c.own);
        draw(w);
        EXPECT_EQ(submit_->calls.size(), c.drawn ? 2u : 0u) << std::hex << c.carrier_flags << " " << int(c.hidden);
    }
    submit_->calls.clear();
    const uint32_t w = ready();  // its construction set the flag
    // The flag is planted after the weapon is made, because making one sets it again.
    ImagePlanter().u8(kExistFlag, 0);
    draw(w);
    EXPECT_EQ(drawn(), 0u) << "no weapon objects: nothing drawn";
    // A nonzero byte is enough; it need not be 1.
    ImagePlanter().u8(kExistFlag, 0x80);
    draw(w);
    EXPECT_EQ(submit_->calls.size(), 2u);
    submit_->calls.clear();
    // With all the flags in place, a 0 from the shown check still stops the drawing.
    shown_->returns_eax(0);
    draw(ready());
    EXPECT_EQ(drawn(), 0u);
}

TEST_F(WeaponDraw, DamagedSetAndItsFallback) {
    const uint32_t w = ready();
    const uint32_t alt = set(3);
    // Mesh state 2 selects the third word of the damaged sets, at offset 8. In the same way part
    // state 3 selects the word at offset 12, whose 0xA3 must arrive as argument 9 in place of the
    // usual resource.
    wr32(w + kDamagedSets + 8, alt);
    wr8(w + kMeshState, 2);
    wr8(w + kPartState, 3);
    wr32(w + kPartWordsA + 12, 0xA3);
    wr32(w + kFlags, rd32(w + kFlags) | flag::kDamagedMesh);
    draw(w);
    ASSERT_EQ(submit_->calls.size(), 3u);
    // The three calls match the alternate set's count. This path always passes 1 in argument 8 and
    // 0 in argument 12, and it never asks for the blend.
    for (const FakeCall& c : submit_->calls) {
        EXPECT_EQ(c.ecx, alt);
        EXPECT_EQ(c.arg(8), 1u);
        EXPECT_EQ(c.arg(9), 0xA3u);
        EXPECT_EQ(c.arg(12), 0u);
    }
    EXPECT_EQ(blend_->calls.size(), 0u);
    // Flag clear, or the selected set missing: the main set.
    for (int variant = 0; variant < 2; variant++) {
        submit_->calls.clear();
        if (variant == 0) wr32(w + kFlags, rd32(w + kFlags) & ~flag::kDamagedMesh);
        if (variant == 1) {
            wr32(w + kFlags, rd32(w + kFlags) | flag::kDamagedMesh);
            // State 1 selects the word at offset 4, which this test never fills, so the flag is
            // set but there is no set to draw.
            wr8(w + kMeshState, 1);
        }
        draw(w);
        ASSERT_EQ(submit_->calls.size(), 2u) << variant;
        EXPECT_EQ(submit_->calls[0].ecx, rd32(w + kMeshSet));
    }
}

TEST_F(WeaponDraw, SecondDrawPath) {
    const uint32_t w = ready();
    wr32(w + game_object::kFlags, kReady | game_object::flag::kSecondDrawPath);
    draw(w);
    EXPECT_EQ(drawn(), 0u) << "no resource: nothing for the entries";
    // The blend question is still asked for both entries, although nothing is drawn.
    EXPECT_EQ(blend_->calls.size(), 2u);
    wr32(w + kSecondDrawResource, 0x5A0);
    uint32_t block_seen = 0;
    // On entry esp points to the return address, so the arguments start at esp + 4 and argument 3
    // at 12 bytes after that. The four colour words fill arguments 3 to 6, just before the
    // resource in argument 7.
    second_->body([&](const FakeCall& c) { block_seen = c.esp + 4 + 12; });
    draw(w);
    EXPECT_EQ(submit_->calls.size(), 0u);
    ASSERT_EQ(second_->calls.size(), 2u);
    // Nothing was cleared since the first draw, so a total of 2 also shows that the draw without a
    // resource copied no colour.
    ASSERT_EQ(colour_copy_->calls.size(), 2u);
    for (uint32_t i = 0; i < 2; i++) {
        const FakeCall& c = second_->calls[i];
        EXPECT_EQ(c.ecx, rd32(w + kMeshSet));
        EXPECT_EQ(c.arg(0), w);
        EXPECT_EQ(c.arg(1), i);
        EXPECT_EQ(c.arg(7), 0x5A0u);
        EXPECT_EQ(colour_copy_->calls[i].arg(0), w + kColour);
    }
    // block_seen holds the address from the last call, so it is compared with the second copy.
    EXPECT_EQ(colour_copy_->calls[1].ecx, block_seen) << "the colour goes into the argument block";
}

// Up to and including the fade start the node is drawn with pass 8, above it with pass 2.
// nextafter gives the very next float, so the limit is tested without a gap. A NaN is not at or
// below the start and gets pass 2.
TEST_F(WeaponDraw, ModelPassByFade) {
    const float start = 0.4375f;
    const struct {
        float fade;
        uint32_t pass;
    } cases[] = {{start, 8}, {std::nextafter(start, 1.0f), 2}, {0.0f, 8}, {1.0f, 2},
                 {std::numeric_limits<float>::quiet_NaN(), 2}};
    for (auto c : cases) {
        node_draw_->calls.clear();
        const uint32_t w = ready(), node = heap(0x1B0);
        // The draw mode is a field inside the flag word that starts at bit 9. The old mode has to
        // be cleared first, or its bits would mix with the new one.
        wr32(w + kFlags, (rd32(w + kFlags) & ~flag::kDrawMode) | (draw_mode::kModel << 9));
        wr32(w + kModelNode, node);
        wrf(w + kFade, c.fade);
        wr8(w + kEventFlag, 0x6B);
        draw(w);
        EXPECT_EQ(submit_->calls.size(), 0u);
        ASSERT_EQ(node_draw_->calls.size(), 1u);
        EXPECT_EQ(node_draw_->calls[0].ecx, node);
        EXPECT_EQ(node_draw_->calls[0].arg(0), c.pass) << c.fade;
        EXPECT_EQ(node_draw_->calls[0].arg(1), 0u);
        // Only the draw fake is cleared between cases, so the others are read from their latest
        // call.
        EXPECT_EQ(node_matrix_->calls.back().arg(0), w + game_object::kMatrix);
        EXPECT_EQ(node_fade_->calls.back().arg(0), float_bits(c.fade));
        EXPECT_EQ(node_colour_->calls.back().arg(0), w + kColour);
        EXPECT_EQ(node_events_->calls.back().arg(0), 0x420u);
        EXPECT_EQ(node_events_->calls.back().arg(1), w + kEventKey);
        EXPECT_EQ(node_events_->calls.back().arg(2), 0x6Bu);
    }
    // Not shown and triggerable: the matrix only.
    shown_->returns_eax(0);
    // The counts are taken before the hidden draw, because the calls from the cases above are
    // still recorded.
    const size_t matrices = node_matrix_->calls.size(), draws = node_draw_->calls.size();
    const uint32_t w = ready();
    wr32(w + kFlags, (rd32(w + kFlags) & ~flag::kDrawMode) | (draw_mode::kModel << 9));
    wr32(w + kModelNode, heap(0x1B0));
    draw(w);
    EXPECT_EQ(node_matrix_->calls.size(), matrices + 1);
    EXPECT_EQ(node_draw_->calls.size(), draws);
}

// The model mode is set but no model node is given, and the attach set is drawn as separate
// pieces. Each piece starts from its own 64-byte matrix, so piece 1 has its x translation at 64 +
// 48. The combine fake leaves the matrix alone, which is why the plain 1.25 and 2.25 show up at
// submit.
TEST_F(WeaponDraw, ShatteredPiecesAndHiddenModes) {
    const uint32_t w = ready(), points = set(2), matrices = heap(128);
    wr32(w + kFlags, (rd32(w + kFlags) & ~flag::kDrawMode) | (draw_mode::kModel << 9));
    wr32(w + kAttachSet, points);
    wr32(w + kPointMatrices, matrices);
    wrf(matrices + 48, 1.25f);
    wrf(matrices + 64 + 48, 2.25f);
    draw(w);
    ASSERT_EQ(submit_->calls.size(), 2u);
    ASSERT_EQ(combine_->calls.size(), 2u);
    EXPECT_EQ(frames_[0], 1.25f);
    EXPECT_EQ(frames_[1], 2.25f);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(submit_->calls[i].ecx, points);
        EXPECT_EQ(submit_->calls[i].arg(1), i);
        // The matrix submitted must be the same one that was combined with the weapon's world
        // matrix.
        EXPECT_EQ(submit_->calls[i].arg(2), combine_->calls[i].ecx);
        EXPECT_EQ(submit_->calls[i].arg(8), 1u);
        EXPECT_EQ(submit_->calls[i].arg(9), 0x598u);
        EXPECT_EQ(submit_->calls[i].arg(12), 0u);
        EXPECT_EQ(combine_->calls[i].arg(0), w + game_object::kMatrix);
    }
    // In these two modes the same weapon, with its sets still in place, draws nothing.
    for (uint32_t mode : {2u, 3u}) {
        submit_->calls.clear();
        wr32(w + kFlags, (rd32(w + kFlags) & ~flag::kDrawMode) | (mode << 9));
        draw(w);
        EXPECT_EQ(drawn(), 0u) << mode;
    }
}

// Works on attach points, each with a matrix and, if the weapon has an object array, the address
// of the object hung there. The faked count is 3, so the valid points are 0 to 2.
class WeaponPoints : public WeaponBench {
protected:
    void SetUp() override {
        WeaponBench::SetUp();
        count_ = std::make_unique<FakeFn>(0x0003D9B0, 0);
        count_->returns_eax(3);
        release_ = std::make_unique<FakeFn>(0x0003B580, 0);
        attach_ = std::make_unique<FakeFn>(0x00160000, 4);
        place_ = std::make_unique<FakeFn>(0x00160010, 12);
        product_ = std::make_unique<FakeFn>(0x0001FF10, 4);
        angles_ = std::make_unique<FakeFn>(0x00034CE0, 4);
        effect_table_ = heap(0x100);
        // The hung object is reached through its vtable, so attach and place are put in slots 0x40
        // and 0x28 of a table made here.
        FakeVtable(effect_table_).slot(0x40, *attach_).slot(0x28, *place_);
        // Adds only the x translations, in place in the matrix at ecx. That is not a full product,
        // but enough to see which matrices went in and where the result ended up.
        product_->body([](const FakeCall& c) { wrf(c.ecx + 48, rdf(c.ecx + 48) + rdf(c.arg(0) + 48)); });
    }
    void TearDown() override {
        for (auto* f : {&count_, &release_, &attach_, &place_, &product_, &angles_}) f->reset();
        WeaponBench::TearDown();
    }
    // Makes room for three matrices of 64 bytes and, on request, three object words. Without
    // objects neither the array nor the attach effect is set. The area word 0x0112 has a nonzero
    // upper byte, so a copy of the whole word would differ from a copy of the byte.
    uint32_t pointed(bool objects) {
        const uint32_t w = weapon();
        wr32(w + kAttachSet, heap(0x20));
        wr32(w + kPointMatrices, heap(3 * 64));
        if (objects) {
            wr32(w + kAttachEffect, 4);
            wr32(w + kPointObjects, heap(12));
        }
        wr16(w + game_object::kArea, 0x0112);
        wrf(w + game_object::kPosition, 3.5f);
        wrf(w + game_object::kPosition + 4, 4.5f);
        wrf(w + game_object::kPosition + 8, 5.5f);
        return w;
    }
    uint32_t effect() {
        const uint32_t e = heap(0x400);
        wr32(e, effect_table_);
        // The block whose address must be passed to the release call when another object takes
        // this one's point.
        wr32(e + 0x300, heap(0x40));
        return e;
    }
    // The index is signed so that -1 can be tried, and the result is cut to al, the byte the
    // function answers in.
    uint8_t hang(uint32_t w, uint32_t e, int32_t i) {
        return static_cast<uint8_t>(
            GuestCall(0x00090C80).ecx(w).args({e, static_cast<uint32_t>(i)}).pops(8).result(Result::Al).run().eax);
    }
    std::unique_ptr<FakeFn> count_, release_, attach_, place_, product_, angles_;
    uint32_t effect_table_ = 0;
};

TEST_F(WeaponPoints, HangAtAPoint) {
    const uint32_t w = pointed(true), e = effect();
    EXPECT_EQ(hang(w, e, 2), 1);
    EXPECT_EQ(rd32(rd32(w + kPointObjects) + 8), e);
    EXPECT_EQ(rd16(e + game_object::kArea), 0x12u) << "the area byte";
    ASSERT_EQ(attach_->calls.size(), 1u);
    EXPECT_EQ(attach_->calls[0].ecx, e);
    EXPECT_EQ(attach_->calls[0].arg(0), w);
    ASSERT_EQ(place_->calls.size(), 1u);
    // The object is placed at the weapon's own position, passed as three floats.
    EXPECT_EQ(place_->calls[0].arg(0), float_bits(3.5f));
    EXPECT_EQ(place_->calls[0].arg(1), float_bits(4.5f));
    EXPECT_EQ(place_->calls[0].arg(2), float_bits(5.5f));
    EXPECT_EQ(release_->calls.size(), 0u);
    // Another object at the same point: the first one's group released.
    const uint32_t e2 = effect();
    EXPECT_EQ(hang(w, e2, 2), 1);
    ASSERT_EQ(release_->calls.size(), 1u);
    EXPECT_EQ(release_->calls[0].ecx, rd32(e + 0x300));
    EXPECT_EQ(rd32(rd32(w + kPointObjects) + 8), e2);
    // The first object can be hung again, here at point 0, the lower end of the set.
    EXPECT_EQ(hang(w, e, 0), 1);
}

TEST_F(WeaponPoints, HangOutsideTheSetDoesNothing) {
    for (int32_t i : {3, -1, 100}) {
        const uint32_t w = pointed(true), e = effect();
        // Taken after the weapon and object are built, so only changes made by the call can show.
        // The guest stack range is left out of the comparison, since the call itself writes there.
        GuestSnapshot before;
        EXPECT_EQ(hang(w, e, i), 0) << i;
        EXPECT_EQ(before.changes({{kStack[0], kStack[1]}}, false), "") << i;
    }
    // Point 0 would be valid, but without an object array there is nowhere to keep the object, and
    // the call answers 0.
    const uint32_t without_objects = pointed(false), e = effect();
    EXPECT_EQ(hang(without_objects, e, 0), 0);
    const uint32_t without_set = pointed(true);
    // The matrices and the object array are still there; the missing set alone makes the call
    // refuse.
    wr32(without_set + kAttachSet, 0);
    EXPECT_EQ(hang(without_set, e, 0), 0);
    EXPECT_EQ(attach_->calls.size(), 0u);
}

TEST_F(WeaponPoints, ReadAndSetAPoint) {
    const uint32_t w = pointed(true), m = heap(64), out = heap(64);
    // Sixteen different values, 0.5 to 15.5, so a cell that was lost or moved would show.
    for (uint32_t k = 0; k < 16; k++) wrf(m + 4 * k, 0.5f + k);
    for (int32_t i : {0, 2}) {
        GuestCall(0x00090E20).ecx(w).args({static_cast<uint32_t>(i), m}).pops(8).result(Result::None).run();
        GuestCall(0x00090DE0).ecx(w).args({static_cast<uint32_t>(i), out}).pops(8).result(Result::None).run();
        for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(rdf(out + 4 * k), 0.5f + k) << i << " " << k;
    }
    EXPECT_EQ(product_->calls.size(), 0u) << "nothing hung";
    // Past either end, the setter must leave the matrices alone and the reader must leave the
    // output buffer alone.
    for (int32_t i : {3, -1}) {
        GuestSnapshot before;
        GuestCall(0x00090E20).ecx(w).args({static_cast<uint32_t>(i), m}).pops(8).result(Result::None).run();
        GuestCall(0x00090DE0).ecx(w).args({static_cast<uint32_t>(i), out}).pops(8).result(Result::None).run();
        EXPECT_EQ(before.changes({{kStack[0], kStack[1]}}, false), "") << i;
    }
}

TEST_F(WeaponPoints, SettingAPointMovesTheObjectHungThere) {
    const uint32_t w = pointed(true), e = effect(), m = heap(64);
    hang(w, e, 1);
    // The weapon is at x = 10 and the point at 0.75, so the fake product gives 10.75. The hung
    // object must take that in both its matrix and its position, while the weapon's matrix, the
    // other factor, stays at 10.
    wrf(w + game_object::kMatrix + 48, 10.0f);
    wrf(m + 48, 0.75f);
    GuestCall(0x00090E20).ecx(w).args({1, m}).pops(8).result(Result::None).run();
    ASSERT_EQ(product_->calls.size(), 1u);
    EXPECT_EQ(product_->calls[0].arg(0), m);
    EXPECT_EQ(rdf(e + game_object::kMatrix + 48), 10.75f) << "the hung object takes the product";
    EXPECT_EQ(rdf(e + game_object::kPosition), 10.75f);
    EXPECT_EQ(rdf(w + game_object::kMatrix + 48), 10.0f) << "the object's own matrix kept";
    // Without an attach effect the object array is not read.
    wr32(w + kAttachEffect, static_cast<uint32_t>(kNoAttachEffect));
    GuestCall(0x00090E20).ecx(w).args({1, m}).pops(8).result(Result::None).run();
    EXPECT_EQ(product_->calls.size(), 1u);
}

}  // namespace
