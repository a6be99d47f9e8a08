// The front-end room end to end: set up through the real set-up and node
// routines, two characters and a weapon loaded from arriving resources,
// the carousel's actions (greet, turn, fade, move) and a frame through the
// real room routines; then a menu effect started on a slot through the
// real front-end view, stepped and restarted. The model creation, the
// animation and matrix steps, the culling and the effect system are faked.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/app/front_end_room.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::ElementArray;
using app::FrontEndRoom;
using app::LoadRequest;
using app::MenuEffectEntry;
using app::RoomItem;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kRoom = FrontEndRoom::kAddress;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kNodePosition = 0x64, kModelOpacity = 0x570;

uint32_t bits(float f) {
    return vavodo_bits(f);
}

class FrontEndRoomEndToEnd : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(0x0018AC38, 1.25f)
            .f32(0x00172554, 100.0f)
            .f32(0x001B165C, 0.5f)
            .f32(0x001B1660, 2.0f)
            .f32(0x00174F48, 1.0f);
        for (uint32_t a : {0x000522C0u, 0x00022B90u, 0x00023220u, 0x000506A0u, 0x0004F310u, 0x000522E0u})
            fakes_.push_back(std::make_unique<FakeFn>(a, 0));
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        pool_->args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0)); });
        // A created model: a zeroed record whose resources are remembered.
        model_ = std::make_unique<FakeFn>(0x00025980, 20);
        model_->body([this](const FakeCall& c) {
            const uint32_t m = heap(0x600);
            wr32(m + 0x10, c.arg(0));
            wr32(c.ecx + RoomItem::kModel, m);
            g_eax = 1;
        });
        anim_ = std::make_unique<FakeFn>(0x000259F0, 28);
        anim_->body([](const FakeCall& c) {
            const uint32_t m = rd32(c.ecx + RoomItem::kModel);
            wr32(m + 0x98, c.arg(0));
            wr32(m + 0xB0, 0);
            g_eax = 1;
        });
        step_ = std::make_unique<FakeFn>(0x00026AE0, 4);
        world_ = std::make_unique<FakeFn>(0x00026C20, 8);
        cull_ = std::make_unique<FakeFn>(0x000F79C0, 12);
        cull_->returns_eax(2);
        // Weapon objects: load, move, step and opacity slots.
        weapon_table_ = heap(0x20);
        for (uint32_t s : {0u, 4u, 0xCu, 0x14u}) {
            weapon_slots_.push_back(std::make_unique<FakeFn>(0, s == 0 ? 0 : s == 0xC ? 12 : 4));
            FakeVtable(weapon_table_).slot(s, *weapon_slots_.back());
        }
        construct_ = std::make_unique<FakeFn>(0x0008FD80, 0);
        construct_->body([this](const FakeCall& c) {
            wr32(c.ecx, weapon_table_);
            g_eax = c.ecx;
        });
        point_ = std::make_unique<FakeFn>(0x00026290, 4);
        point_->returns_eax(7);
        attach_ = std::make_unique<FakeFn>(0x00027800, 8);
        attach_->body([](const FakeCall& c) {
            const uint32_t n = rd32(c.ecx + RoomItem::kAttachmentCount);
            wr32(c.ecx + 0x74 + 8 * n, c.arg(0));
            wr16(c.ecx + 0x78 + 8 * n, c.arg(1) == 0 ? 7 : 8);
            wr32(c.ecx + RoomItem::kAttachmentCount, n + 1);
        });
    }
    uint32_t arrive(uint32_t request, uint32_t type, uint32_t resource, uint32_t status) {
        return GuestCall(0x000CAD90)
            .ecx(request)
            .args({type, 0, resource, status})
            .pops(16)
            .result(Result::Eax)
            .run()
            .eax;
    }
    static uint32_t room(uint32_t address, std::initializer_list<uint32_t> args, uint32_t pops, Result r) {
        return GuestCall(address).ecx(kRoom).args(args).pops(pops).result(r).run().eax;
    }
    uint32_t weapon_table_ = 0;
    std::vector<std::unique_ptr<FakeFn>> fakes_, weapon_slots_;
    std::unique_ptr<FakeFn> pool_, model_, anim_, step_, world_, cull_, construct_, point_, attach_;
};

TEST_F(FrontEndRoomEndToEnd, LoadPlaceAndDrive) {
    const uint32_t view = heap(0x710);
    ASSERT_EQ(room(0x000CA6D0, {view, 8}, 8, Result::Eax), 1u);
    const uint32_t items = rd32(kRoom + FrontEndRoom::kItems);
    ASSERT_NE(items, 0u);
    const uint32_t first = RoomItem::at(items, 0), second = RoomItem::at(items, 1);

    // Nothing loaded yet: the queries answer their defaults.
    EXPECT_EQ(GuestCall(0x000CA460).ecx(kRoom).args({0}).pops(4).result(Result::X87).run().st0, 1.25);

    // Two characters, then a weapon for the second, as the package's
    // resources arrive one by one.
    const uint32_t request = heap(LoadRequest::kBytes), status = heap(12);
    wr32(request + LoadRequest::kKind, kNone);
    wr32(request + LoadRequest::kLastCharacter, kNone);
    std::vector<uint32_t> results;
    const uint32_t arrivals[][2] = {{1050, 0x7000}, {1100, 0x7100}, {1150, 0x7204}, {1151, 0x7304},
                                    {1100, 0x8100}, {1151, 0x8304}, {1050, 0x8000}, {1150, 0x8204},
                                    {1200, 0x9000}, {1250, 0x9104}};
    for (const auto& a : arrivals) results.push_back(arrive(request, a[0], a[1], status));
    EXPECT_EQ(results, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 1, 0, 1}));
    EXPECT_EQ(rd8(status), 1u);
    ASSERT_EQ(model_->calls.size(), 2u);
    EXPECT_EQ(model_->calls[1].args, (std::vector<uint32_t>{0x8100, 0x8000, 0x8204, 0x8304, 0}));
    EXPECT_EQ(rd32(first + RoomItem::kKey), 0u);
    EXPECT_EQ(rd32(second + RoomItem::kKey), 1u);
    const uint32_t weapon = rd32(second + RoomItem::kFirstAttachment);
    ASSERT_NE(weapon, 0u);
    EXPECT_EQ(rd32(first + RoomItem::kFirstAttachment), 0u);
    EXPECT_EQ(rd32(weapon + 0x584), 0x9000u);
    EXPECT_EQ(rd32(weapon + 0x598), 0x9100u);
    EXPECT_EQ(rd32(second + RoomItem::kAttachmentCount), 1u);
    EXPECT_EQ(rdf(second + RoomItem::kPlaceVector), -1.0f);
    // The place value set-up wrote, until the fade rewrites it.
    EXPECT_EQ(GuestCall(0x000CA460).ecx(kRoom).args({1}).pops(4).result(Result::X87).run().st0, 1.0);

    // The carousel: greet the second, turn it, fade and move it.
    EXPECT_EQ(room(0x000CA9A0, {1}, 4, Result::Al) & 0xFF, 0u);  // not played out (0 in the model)
    EXPECT_EQ(room(0x000CA960, {1, 40, 0, 100}, 16, Result::Al) & 0xFF, 1u);
    EXPECT_EQ(room(0x000CA9E0, {1}, 4, Result::Eax), 40u);
    EXPECT_EQ(room(0x000CA9E0, {2}, 4, Result::Eax), kNone);
    const uint32_t xyz = heap(12);
    wrf(xyz, 3.0f), wrf(xyz + 4, -4.0f), wrf(xyz + 8, 0.5f);
    EXPECT_EQ(room(0x000CAA10, {1, xyz}, 8, Result::Eax), 1u);
    EXPECT_EQ(rdf(second + kNodePosition), 3.0f);
    EXPECT_EQ(rdf(second + kNodePosition + 4), -4.0f);
    EXPECT_EQ(rdf(second + kNodePosition + 12), 1.0f);
    room(0x000CAAD0, {1, bits(1.5f)}, 8, Result::None);
    EXPECT_EQ(rd32(rd32(second + RoomItem::kModel) + kModelOpacity), bits(1.5f));
    EXPECT_EQ(rdf(second + RoomItem::kPlaceValue), 2.0f);  // 0.5 + 1.5 x 0.5 x 2
    ASSERT_EQ(weapon_slots_[3]->calls.size(), 1u);         // the weapon takes the opacity too
    EXPECT_EQ(weapon_slots_[3]->calls[0].arg(0), bits(1.5f));
    const uint32_t out = heap(16);
    room(0x000CA670, {out, 1}, 8, Result::Eax);
    EXPECT_EQ(rdf(out + 8), 0.5f);

    // Idle animations, then one frame: both places stepped, the weapon moved.
    anim_->calls.clear();
    EXPECT_EQ(GuestCall(0x000CAB50).pops(0).result(Result::Eax).run().eax, 8u);
    ASSERT_EQ(anim_->calls.size(), 2u);
    EXPECT_EQ(anim_->calls[0].ecx, first);
    EXPECT_EQ(anim_->calls[1].arg(0), 34u);
    room(0x000CA930, {bits(0.5f), 2}, 8, Result::None);
    ASSERT_EQ(step_->calls.size(), 2u);
    EXPECT_EQ(step_->calls[0].ecx, first);
    EXPECT_EQ(step_->calls[1].arg(0), 50u);
    ASSERT_EQ(weapon_slots_[1]->calls.size(), 1u);
    EXPECT_EQ(weapon_slots_[1]->calls[0].ecx, weapon);
    EXPECT_EQ(weapon_slots_[2]->calls[0].args, (std::vector<uint32_t>{0, 1, 1}));
    // A hidden place is left alone.
    step_->calls.clear();
    EXPECT_EQ(room(0x000CA430, {0, 0}, 8, Result::Eax), first);
    room(0x000CA930, {bits(0.5f), 2}, 8, Result::None);
    ASSERT_EQ(step_->calls.size(), 1u);
    EXPECT_EQ(step_->calls[0].ecx, second);
}

TEST_F(FrontEndRoomEndToEnd, MenuEffectStepsAndRestarts) {
    ImagePlanter()
        .f32(ElementArray::kCentreX, 320.5f)
        .f32(ElementArray::kCentreY, 240.5f)
        .f32(ElementArray::kScaleX, 1.5f)
        .f32(ElementArray::kScaleY, 1.5f)
        .f32(ElementArray::kEntryYScale, 1.5f)
        .f32(ElementArray::kMenuDepth, 10.0f)
        .f32(ElementArray::kFrameTimeMark, -1.5f)
        .f32(0x0017B514, 0.0625f)
        .f32(0x0017B518, 0.125f)
        .f64(0x0017B520, 0.5);
    // A front-end view through the real construction; its view matrix the
    // identity, so the world point is the view-space point.
    const uint32_t view = heap(0x710);
    GuestCall(0x000CB060).ecx(view).pops(0).result(Result::Eax).run();
    for (uint32_t e = 0; e < 16; e++) wrf(view + 0x670 + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
    std::vector<std::unique_ptr<FakeFn>> effects;
    for (uint32_t a : {0x0003B440u, 0x0003B6D0u, 0x0003B5D0u}) effects.push_back(std::make_unique<FakeFn>(a, 0));
    FakeFn bank(0x00036740, 0), start(0x00036C50, 0), rotate(0x00025800, 12), place(0x0003B820, 20);
    FakeFn update(0x00036D60, 0), step(0x0003BBE0, 4), group(0x0003B790, 4), draw(0x0003A170, 0);
    start.args(2);
    GuestCall(0x000CB0B0).ecx(ElementArray::kAddress).args({0x00712340, view}).pops(8).result(Result::None).run();
    const uint32_t slots = rd32(ElementArray::kAddress);
    ASSERT_NE(slots, 0u);

    // Menu entry 2 at (320, 200): y 200 x 1.5 = 300, then 240.5 + 1.5 (300 - 240.5).
    const uint32_t entry = MenuEffectEntry::kMenuTable + 2 * MenuEffectEntry::kBytes;
    wr32(entry, 55);
    wr32(entry + MenuEffectEntry::kX, 320);
    wr32(entry + MenuEffectEntry::kY, 200);
    wr32(entry + MenuEffectEntry::kSlot, kNone);
    GuestCall(0x000CB4C0).ecx(ElementArray::kAddress).args({2}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(entry + MenuEffectEntry::kSlot), 0u);
    ASSERT_EQ(start.calls.size(), 1u);
    EXPECT_EQ(start.calls[0].args, (std::vector<uint32_t>{slots, 55}));
    ASSERT_EQ(place.calls.size(), 1u);
    EXPECT_EQ(place.calls[0].arg(2), bits(10.0f));  // the depth is the view-space z
    EXPECT_EQ(place.calls[0].arg(3), bits(1.0f));
    GuestCall(0x000CB130).ecx(ElementArray::kAddress).args({0, 1}).pops(8).result(Result::None).run();

    // A step and draw with the marker time takes the frame clock's.
    wrf(ElementArray::kFrameTime, 0.03125f);
    GuestCall(0x000CB240).ecx(ElementArray::kAddress).args({bits(-1.5f)}).pops(4).result(Result::None).run();
    ASSERT_EQ(step.calls.size(), 1u);
    EXPECT_EQ(step.calls[0].arg(0), bits(0.03125f));
    EXPECT_EQ(draw.count(), 1u);

    // Restarting the entry at a new position stops its slot and takes the first free one.
    GuestCall(0x000CB590).ecx(ElementArray::kAddress).args({2, 100, 100}).pops(12).result(Result::None).run();
    ASSERT_EQ(effects[2]->calls.size(), 1u);
    EXPECT_EQ(effects[2]->calls[0].ecx, slots);
    EXPECT_EQ(rd32(entry + MenuEffectEntry::kSlot), 0u);
    EXPECT_EQ(rd32(slots + ElementArray::kEffect), 55u);
    EXPECT_EQ(start.calls.size(), 2u);
    EXPECT_NE(place.calls[1].arg(0), place.calls[0].arg(0));
}

}  // namespace
