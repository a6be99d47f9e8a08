// The dynamic lights: the record set's constructor and reset, registration
// and removal through the lists (slot reuse, head, tail and only record),
// the actor calls and z bounds of a registration, the bucket-8 link through
// the real database routines, the three setters with their clamps, the
// refusal of indexes that name no live light, the LightInfo methods, and
// the entries no code reaches.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "guest/render/render_records.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using render::LightActor;
using render::LightDesc;
using render::LightInfo;
using render::RenderRecord;
using render::RenderRecordSet;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kStretch = 0x001706C0, kGlobalRange = 0x001706BC;
constexpr float kOne = 1.25f, kZero = 0.125f;  // the planted role values
constexpr float kK = 0.375f, kDefaultRange = 17.75f;
constexpr uint32_t kDatabase = 0x008D2484;
constexpr uint32_t kBoundsRecord = 0x00B0B0B0;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t record(uint32_t i) { return RenderRecordSet::record(i); }
uint32_t actor(uint32_t i) { return record(i) + RenderRecord::kActor; }

class RenderRecords : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles().f32(kStretch, kK).f32(kGlobalRange, kDefaultRange);
        db_ = heap(8324);
        wr32(kDatabase, db_);
        auto fake = [this](uint32_t address, uint32_t pops) {
            fakes_.push_back(std::make_unique<FakeFn>(address, pops));
            return fakes_.back().get();
        };
        fake(0x00097AD0, 4)->body([](const FakeCall& c) {  // the game's plain word store
            wr32(c.ecx, c.arg(0));
            g_eax = 0;
        });
        draw_mode_ = fake(0x000DD4F0, 4);
        draw_mode_->body([](const FakeCall& c) {
            wr32(c.ecx + LightActor::kDrawMode, c.arg(0));
            g_eax = c.arg(0);
        });
        setup_ = fake(0x000D1640, 4);
        setup_->body([](const FakeCall& c) { wr32(c.ecx + game_object::kId, c.ecx); });
        derive_ = fake(0x0006A1F0, 24);
        set_position_ = fake(0, 12);
        set_position_->returns_eax(0x5EED);
        bounds_slot_ = fake(0, 0);
        bounds_slot_->returns_eax(kBoundsRecord);
        const uint32_t vt = heap(0x100);
        FakeVtable(vt).slot(LightActor::kSetPosition, *set_position_).slot(LightActor::kBoundsRecord, *bounds_slot_);
        for (uint32_t i = 0; i < RenderRecordSet::kRecords; i++) wr32(actor(i), vt);
    }

    static void poison_x87() { g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87; }
    void reset() { GuestCall(0x000232C0).pops(0).result(Result::None).run(); }

    uint32_t desc(int32_t kind, float x, float y, float z, float range) {
        const uint32_t d = heap(LightDesc::kBytes);
        const float words[14] = {0, x, y, z, 1.5f, 0, 0, 0, 0, 0.25f, 0.5f, 0.75f, range, 3.0f};
        for (uint32_t k = 1; k < 14; k++) wrf(d + 4 * k, words[k]);
        wr32(d + LightDesc::kKind, static_cast<uint32_t>(kind));
        return d;
    }
    int32_t add(uint32_t d) {
        return static_cast<int32_t>(GuestCall(0x00023410).args({d}).pops(0).result(Result::Eax).run().eax);
    }
    int32_t add() { return add(desc(1, 1, 2, 3, 4)); }
    uint32_t remove(int32_t index) {
        return GuestCall(0x000235E0).args({static_cast<uint32_t>(index)}).pops(0).result(Result::Eax).run().eax;
    }
    // A list from its head word, as slot numbers, checking the back links.
    static std::vector<uint32_t> slots_from(uint32_t head_word, uint32_t* last = nullptr) {
        std::vector<uint32_t> out;
        uint32_t prev = 0;
        for (uint32_t r = rd32(head_word); r && out.size() <= 32; r = rd32(r + RenderRecord::kNext)) {
            EXPECT_EQ(rd32(r + RenderRecord::kPrev), prev);
            out.push_back((r - RenderRecordSet::kAddress) / RenderRecord::kBytes);
            prev = r;
        }
        if (last) *last = prev;
        return out;
    }
    // The active list, with its tail and count.
    static std::vector<uint32_t> active() {
        uint32_t last = 0;
        const std::vector<uint32_t> out = slots_from(RenderRecordSet::kActiveHead, &last);
        EXPECT_EQ(rd32(RenderRecordSet::kActiveTail), last);
        EXPECT_EQ(rd32(RenderRecordSet::kActiveCount), out.size());
        return out;
    }
    static std::vector<uint32_t> free_list() { return slots_from(RenderRecordSet::kFreeHead); }

    uint32_t db_ = 0;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    FakeFn *draw_mode_ = nullptr, *setup_ = nullptr, *derive_ = nullptr;
    FakeFn *set_position_ = nullptr, *bounds_slot_ = nullptr;
};

TEST_F(RenderRecords, ConstructorBuildsEveryLightAndActorButNoList) {
    FakeFn actor_ctor(0x000D1610, 0);
    for (uint32_t a : {RenderRecordSet::kFreeHead, RenderRecordSet::kActiveHead, RenderRecordSet::kActiveTail,
                       RenderRecordSet::kActiveCount})
        wr32(a, 0x7777);
    for (uint32_t i = 0; i < RenderRecordSet::kRecords; i++) wr32(record(i) + RenderRecord::kNext, 0x6666);
    const GuestCallResult r = GuestCall(0x00022C30).ecx(RenderRecordSet::kAddress).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, RenderRecordSet::kAddress);
    ASSERT_EQ(actor_ctor.calls.size(), 32u);
    std::vector<uint32_t> lights;
    for (uint32_t i = 0; i < 32; i++) {
        EXPECT_EQ(actor_ctor.calls[i].ecx, actor(i));
        lights.push_back(record(i));
    }
    lights.push_back(render::GlobalLight1);
    lights.push_back(render::GlobalLight2);
    for (uint32_t l : lights) {
        SCOPED_TRACE(l);
        EXPECT_EQ(rd32(l + LightInfo::kIndex), 0xFFFFFFFFu);
        for (uint32_t off : {LightInfo::kRed, LightInfo::kGreen, LightInfo::kBlue, LightInfo::kRange})
            EXPECT_EQ(rdf(l + off), 1.0f);  // an immediate, not the role constant
    }
    for (uint32_t a : {RenderRecordSet::kFreeHead, RenderRecordSet::kActiveHead, RenderRecordSet::kActiveTail,
                       RenderRecordSet::kActiveCount})
        EXPECT_EQ(rd32(a), 0x7777u);
    EXPECT_EQ(rd32(record(5) + RenderRecord::kNext), 0x6666u);
}

TEST_F(RenderRecords, ResetFreesEverySlotInOrderAndSetsTheGlobalLights) {
    for (uint32_t i = 0; i < 32; i++) {
        wr32(record(i) + RenderRecord::kNext, 0x1111);
        wr32(record(i) + RenderRecord::kPrev, 0x2222);
        wr32(record(i) + LightInfo::kIndex, 0xFFFFFFFF);
    }
    wr32(RenderRecordSet::kActiveHead, record(3));
    wr32(RenderRecordSet::kActiveTail, record(4));
    wr32(RenderRecordSet::kActiveCount, 9);
    wr32(render::GlobalLight1 + LightInfo::kIndex, 0xFFFFFFFF);
    wr32(render::GlobalLight2 + LightInfo::kIndex, 0xFFFFFFFF);
    wr32(db_ + 0x20, 0x4444);
    reset();
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < 32; i++) {
        want.push_back(i);
        EXPECT_EQ(rd32(record(i) + LightInfo::kIndex), i);
        EXPECT_EQ(rd32(actor(i) + LightActor::kIndex), i);
    }
    EXPECT_EQ(free_list(), want);
    EXPECT_EQ(rd32(record(31) + RenderRecord::kNext), 0u);
    EXPECT_EQ(active(), std::vector<uint32_t>{});
    EXPECT_EQ(rd32(RenderRecordSet::kActiveHead), 0u);
    EXPECT_EQ(rd32(db_ + 0x20), 0x4444u) << "active actors stay in the database";
    struct Light {
        uint32_t at, kind;
        float red, green, blue;
    } lights[] = {{render::GlobalLight1, 1, 1.0f, 0.5f, 0.5f}, {render::GlobalLight2, 2, 0, 0, 0}};
    for (const Light& l : lights) {
        SCOPED_TRACE(l.at);
        EXPECT_EQ(rd32(l.at + LightInfo::kIndex), 0xFFFFFFFFu);
        EXPECT_EQ(rd32(l.at + LightInfo::kKind), l.kind);
        EXPECT_EQ(rdf(l.at + LightInfo::kRed), l.red);
        EXPECT_EQ(rdf(l.at + LightInfo::kGreen), l.green);
        EXPECT_EQ(rdf(l.at + LightInfo::kBlue), l.blue);
        EXPECT_EQ(rdf(l.at + LightInfo::kRange), kDefaultRange);
    }
}

TEST_F(RenderRecords, RegistrationsAndRemovalsKeepBothLists) {
    struct Step {
        char op;  // 'a' registers, 'r' removes the given index
        int32_t index;  // what registration answers, or the index removed
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<uint32_t> active, free_head;  // the free list's first slots
    } cases[] = {
        {"two, remove the first, the freed slot comes back",
         {{'a', 0}, {'a', 1}, {'r', 0}, {'a', 0}}, {1, 0}, {2, 3}},
        {"removing the only record", {{'a', 0}, {'r', 0}}, {}, {0, 1, 2}},
        {"removing the tail of three", {{'a', 0}, {'a', 1}, {'a', 2}, {'r', 2}}, {0, 1}, {2, 3}},
        {"removing the head of three", {{'a', 0}, {'a', 1}, {'a', 2}, {'r', 0}}, {1, 2}, {0, 3}},
        {"removing the middle of three", {{'a', 0}, {'a', 1}, {'a', 2}, {'r', 1}}, {0, 2}, {1, 3}},
        {"two removals stack on the free head", {{'a', 0}, {'a', 1}, {'r', 0}, {'r', 1}}, {}, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        for (const Step& s : c.steps) {
            if (s.op == 'a')
                EXPECT_EQ(add(), s.index);
            else
                remove(s.index);
        }
        EXPECT_EQ(active(), c.active);
        const std::vector<uint32_t> free = free_list();
        EXPECT_EQ(free.size() + c.active.size(), 32u);
        EXPECT_EQ(std::vector<uint32_t>(free.begin(), free.begin() + c.free_head.size()), c.free_head);
    }
}

TEST_F(RenderRecords, ThirtyTwoRegistrationsThenNone) {
    reset();
    for (int32_t i = 0; i < 32; i++) EXPECT_EQ(add(), i);
    EXPECT_EQ(rd32(RenderRecordSet::kActiveCount), 32u);
    EXPECT_EQ(rd32(RenderRecordSet::kFreeHead), 0u);
    const size_t calls = setup_->calls.size();
    const uint32_t d = desc(1, 1, 2, 3, 4);
    poison_x87();
    GuestSnapshot before;
    EXPECT_EQ(add(d), -1);
    EXPECT_EQ(before.changes({{g_esp - 8, g_esp}}, false), "");
    EXPECT_EQ(setup_->calls.size(), calls);
    EXPECT_EQ(active().size(), 32u);
}

// Registration's calls in order with their objects and arguments, the
// copied light, and the box: kinds 5 and 6 reach K further in z.
TEST_F(RenderRecords, RegistrationPlacesBoxesAndSetsUpTheActor) {
    struct Case {
        int32_t kind;
        float zmin, zmax;
    } cases[] = {
        {1, 8.0f, 12.0f},
        {4, 8.0f, 12.0f},
        {5, 8.0f - kK, 12.0f + kK},
        {6, 8.0f - kK, 12.0f + kK},
        {7, 8.0f, 12.0f},
        {-1, 8.0f, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        reset();
        for (auto& f : fakes_) f->calls.clear();
        const uint32_t d = desc(c.kind, -1.5f, 6.0f, 10.0f, 2.0f);
        EXPECT_EQ(add(d), 0);
        const uint32_t a = actor(0);
        const std::vector<uint32_t> order = call_order({{set_position_, 1}, {draw_mode_, 2},
                                                        {bounds_slot_, 3}, {derive_, 4}, {setup_, 5}});
        EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
        ASSERT_EQ(set_position_->calls.size(), 1u);
        const FakeCall& p = set_position_->calls[0];
        EXPECT_EQ(p.ecx, a);
        EXPECT_EQ(p.args, (std::vector<uint32_t>{vavodo_bits(-1.5f), vavodo_bits(6.0f), vavodo_bits(10.0f)}));
        EXPECT_EQ(p.ra, 0x00023411u);
        EXPECT_EQ(draw_mode_->calls[0].ecx, a);
        EXPECT_EQ(rd32(a + LightActor::kDrawMode), 2u);
        EXPECT_EQ(bounds_slot_->calls[0].ecx, a);
        const FakeCall& box = derive_->calls[0];
        EXPECT_EQ(box.ecx, kBoundsRecord);
        const float want[6] = {-3.5f, 0.5f, 4.0f, 8.0f, c.zmin, c.zmax};
        for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(std::bit_cast<float>(box.arg(k)), want[k]) << k;
        EXPECT_EQ(setup_->calls[0].ecx, a);
        EXPECT_EQ(setup_->calls[0].arg(0), d);
        EXPECT_EQ(rd32(record(0) + LightInfo::kIndex), 0u);
        for (uint32_t k = 0; k < 9; k++) {
            static const uint32_t from[9] = {0x00, 0x24, 0x28, 0x2C, 0x30, 0x04, 0x08, 0x0C, 0x10};
            EXPECT_EQ(rd32(record(0) + 4 + 4 * k), rd32(d + from[k])) << k;
        }
    }
}

// Two registrations on a zeroed database: bucket 8 through the word store,
// the count and the id table by the real add; removal unlinks through the
// real bucket removal.
TEST_F(RenderRecords, LightsEnterAndLeaveBucketEight) {
    reset();
    ASSERT_EQ(add(), 0);
    ASSERT_EQ(add(), 1);
    EXPECT_EQ(rd32(db_ + 0x20), actor(1));
    EXPECT_EQ(rd32(actor(1) + game_object::kRegistryLink), actor(0) + game_object::kRegistryLink);
    EXPECT_EQ(rd32(actor(0) + game_object::kRegistryLink), 0u);
    EXPECT_EQ(rd16(db_ + 0x80), 2u);
    for (uint32_t i : {0u, 1u}) EXPECT_EQ(rd32(db_ + 0x84 + 4 * (actor(i) & 0x7FF)), actor(i));
    remove(1);
    EXPECT_EQ(rd32(db_ + 0x20), actor(0));
    EXPECT_EQ(active(), std::vector<uint32_t>{0});
}

TEST_F(RenderRecords, PositionSetterLeavesTheBox) {
    reset();
    ASSERT_EQ(add(), 0);
    ASSERT_EQ(add(), 1);
    bounds_slot_->calls.clear();
    derive_->calls.clear();
    set_position_->calls.clear();
    const GuestCallResult r = GuestCall(0x00023260)
                                  .args({1, vavodo_bits(4.5f), vavodo_bits(-2.0f), vavodo_bits(9.0f), vavodo_bits(0.5f)})
                                  .pops(0)
                                  .result(Result::Eax)
                                  .run();
    EXPECT_EQ(r.eax, 0x5EEDu);
    const float want[4] = {4.5f, -2.0f, 9.0f, 0.5f};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(record(1) + LightInfo::kX + 4 * k), want[k]);
    ASSERT_EQ(set_position_->calls.size(), 1u);
    EXPECT_EQ(set_position_->calls[0].ecx, actor(1));
    EXPECT_EQ(set_position_->calls[0].args,
              (std::vector<uint32_t>{vavodo_bits(4.5f), vavodo_bits(-2.0f), vavodo_bits(9.0f)}));
    EXPECT_TRUE(bounds_slot_->calls.empty());
    EXPECT_TRUE(derive_->calls.empty());
}

// Each component clamped to [Zero, One] in both copies; the bounds
// themselves and a NaN stay; the flicker colour is left alone.
TEST_F(RenderRecords, ColourClampsEachComponent) {
    const float above_one = std::nextafter(kOne, 2.0f), below_zero = std::nextafter(kZero, -1.0f);
    struct Case {
        float in[3], out[3];
    } cases[] = {
        {{1.5f, -0.2f, 0.5f}, {kOne, kZero, 0.5f}},
        {{kOne, kZero, 1.0f}, {kOne, kZero, 1.0f}},
        {{above_one, below_zero, 0.0f}, {kOne, kZero, kZero}},
        {{0.5f, 7.0f, -9.0f}, {0.5f, kOne, kZero}},
    };
    reset();
    ASSERT_EQ(add(), 0);
    wrf(actor(0) + LightActor::kTargetColour, 0.3f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in[0]);
        GuestCall(0x00022AC0)
            .args({0, vavodo_bits(c.in[0]), vavodo_bits(c.in[1]), vavodo_bits(c.in[2])})
            .pops(0)
            .result(Result::None)
            .run();
        for (uint32_t k = 0; k < 3; k++) {
            EXPECT_EQ(rdf(record(0) + LightInfo::kRed + 4 * k), c.out[k]) << k;
            EXPECT_EQ(rdf(actor(0) + LightActor::kBaseColour + 4 * k), c.out[k]) << k;
        }
    }
    GuestCall(0x00022AC0).args({0, vavodo_bits(kNaN), 0, 0}).pops(0).result(Result::None).run();
    EXPECT_TRUE(std::isnan(rdf(record(0) + LightInfo::kRed)));
    EXPECT_TRUE(std::isnan(rdf(actor(0) + LightActor::kBaseColour)));
    EXPECT_EQ(rdf(actor(0) + LightActor::kTargetColour), 0.3f);
}

TEST_F(RenderRecords, RangeBelowZeroBecomesZero) {
    struct Case {
        float in, out;
    } cases[] = {{-3.0f, kZero}, {7.0f, 7.0f}, {kZero, kZero}, {0.0f, kZero}, {std::nextafter(kZero, 1.0f), std::nextafter(kZero, 1.0f)}};
    reset();
    ASSERT_EQ(add(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        GuestCall(0x00022B50).args({0, vavodo_bits(c.in)}).pops(0).result(Result::None).run();
        EXPECT_EQ(rdf(record(0) + LightInfo::kRange), c.out);
        EXPECT_EQ(rdf(actor(0) + LightActor::kBaseRange), c.out);
    }
    GuestCall(0x00022B50).args({0, vavodo_bits(kNaN)}).pops(0).result(Result::None).run();
    EXPECT_TRUE(std::isnan(rdf(record(0) + LightInfo::kRange)));
}

// The 33rd registration's -1, the first index past the table and a free
// slot's index change nothing (logged once per routine); the last slot
// still works.
TEST_F(RenderRecords, IndexesOfNoLiveLightAreRefused) {
    reset();
    for (int32_t i = 0; i < 31; i++) ASSERT_EQ(add(), i);
    const int32_t last = add();
    ASSERT_EQ(last, 31);
    ASSERT_EQ(remove(30), 0u);
    const int32_t none = -1;
    // cdecl: every call passes five words, the routine reads what it takes.
    const uint32_t rest[4] = {vavodo_bits(0.5f), vavodo_bits(0.75f), vavodo_bits(0.25f), vavodo_bits(2.0f)};
    struct Call {
        const char* name;
        uint32_t address;
        Result result;
    } calls[] = {
        {"position", 0x00023260, Result::Eax},
        {"colour", 0x00022AC0, Result::None},
        {"range", 0x00022B50, Result::None},
        {"removal", 0x000235E0, Result::Eax},
    };
    for (const Call& c : calls) {
        for (int32_t index : {none, 32, 30}) {
            if (index == 30 && c.address != 0x000235E0) continue;  // the setters check the bound only
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(index));
            poison_x87();
            GuestSnapshot before;
            testing::internal::CaptureStderr();
            GuestCall(c.address)
                .args({static_cast<uint32_t>(index), rest[0], rest[1], rest[2], rest[3]})
                .pops(0)
                .result(c.result)
                .run();
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(before.changes({{g_esp - 24, g_esp}}, false), "");
            // One line per routine and refusal: the first index out of the
            // table, and for the removal the first free slot.
            char want[64];
            std::snprintf(want, sizeof want, "[LIGHT] index %d is not a live light", index);
            if (index != 32) {
                EXPECT_NE(log.find(want), std::string::npos) << log;
            }
        }
    }
    // The last slot is a live light.
    set_position_->calls.clear();
    GuestCall(0x00023260).args({31, 0, 0, 0, 0}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(set_position_->calls.size(), 1u);
    GuestCall(0x00022B50).args({31, vavodo_bits(5.0f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(record(31) + LightInfo::kRange), 5.0f);
    remove(31);
    EXPECT_EQ(rd32(RenderRecordSet::kFreeHead), record(31));
    EXPECT_EQ(active().size(), 30u);
}

TEST_F(RenderRecords, LightInfoMethods) {
    const uint32_t info = heap(LightInfo::kBytes + 8) + 4, out = heap(16);
    const uint32_t d = desc(6, 1.0f, 2.0f, 3.0f, 9.0f);
    wr32(info, 0x0BADCAFE);
    // The constructor, from its start and from the alignment bytes.
    for (uint32_t entry : {0x000236B0u, 0x000236A5u}) {
        SCOPED_TRACE(entry);
        wr32(info + LightInfo::kIndex, 0);
        const GuestCallResult r = GuestCall(entry).ecx(info).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, info);
        EXPECT_EQ(r.ecx, 0x3F800000u);
        EXPECT_EQ(rd32(info + LightInfo::kIndex), 0xFFFFFFFFu);
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(info + LightInfo::kRed + 4 * k), 1.0f);
    }
    // Set from a descriptor: words as they are, the index kept.
    GuestCallResult r = GuestCall(0x000236D0).ecx(info).args({d}).pops(4).result(Result::Regs).run();
    EXPECT_EQ(r.eax, rd32(d + 0x10));
    EXPECT_EQ(r.edx, rd32(d + 0x0C));
    EXPECT_EQ(rd32(info + LightInfo::kIndex), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(info + LightInfo::kKind), 6u);
    const float copied[8] = {0.25f, 0.5f, 0.75f, 9.0f, 1.0f, 2.0f, 3.0f, 1.5f};
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(rdf(info + 8 + 4 * k), copied[k]) << k;
    EXPECT_EQ(rd32(info - 4), 0u);
    EXPECT_EQ(rd32(info + LightInfo::kBytes), 0u);
    // The range on the x87 stack.
    r = GuestCall(0x000236A0).ecx(info).pops(0).result(Result::X87).run();
    EXPECT_EQ(r.st0, 9.0);
    // Colour and position getters, position setter.
    r = GuestCall(0x00023710).ecx(info).args({out}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, out);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(out + 4 * k), copied[k]);
    r = GuestCall(0x00023730)
            .ecx(info)
            .args({vavodo_bits(-1.0f), vavodo_bits(-2.0f), vavodo_bits(-3.0f), vavodo_bits(-4.0f)})
            .pops(16)
            .result(Result::Regs)
            .run();
    EXPECT_EQ(r.eax, vavodo_bits(-3.0f));
    EXPECT_EQ(r.edx, vavodo_bits(-4.0f));
    r = GuestCall(0x00023750).ecx(info).args({out}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, out);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(out + 4 * k), -1.0f - k);
    EXPECT_EQ(rdf(info + LightInfo::kRange), 9.0f);
}

// Entries inside the light routines that no code reaches.
class RenderRecordsDeathTest : public GuestCodeTest {};

TEST_F(RenderRecordsDeathTest, EntriesNoCodeReachesAreTraps) {
    expect_unreached({0x00022D8B, 0x00022E00, 0x00022E15, 0x000234F7, 0x0002380C});
}

}  // namespace
