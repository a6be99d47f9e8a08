// Loading the front-end room: resources arriving by type (the kind each
// starts, the minus-4 words, an address of 0), the character completed in
// its set order, weapons before and after a character (first, second,
// then the reused second attachment at points 0 and 1), the stand-alone
// table up to its 17th object, the character creator's place rules, the
// lone kind step and the create step's other kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/app/front_end_room.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using app::FrontEndRoom;
using app::LoadRequest;
using app::LoadStatus;
using app::ObjectTable;
using app::RoomItem;
using app::RoomWeapon;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kRoom = FrontEndRoom::kAddress;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kPoint0 = 0x0011, kPoint1 = 0xFF22;  // the model's attachment point ids

class RoomLoading : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        items_ = heap(8 * RoomItem::kBytes);
        wr32(kRoom + FrontEndRoom::kItems, items_);
        wr32(kRoom + FrontEndRoom::kCount, 8);
        for (uint32_t n = 0; n < 8; n++) wr32(item(n) + RoomItem::kKey, kNone);
        model_ = std::make_unique<FakeFn>(0x00025980, 20);
        model_->body([this](const FakeCall&) { g_eax = model_made_ ? 0xABCDEF01 : 0xABCDEF00; });
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        pool_->args(1).body([this](const FakeCall& c) { g_eax = pool_fails_ ? 0 : heap(c.arg(0)); });
        load_ = std::make_unique<FakeFn>(0, 0);
        vtable_ = heap(0x10);
        FakeVtable(vtable_).slot(0x00, *load_);
        construct_ = std::make_unique<FakeFn>(0x0008FD80, 0);
        construct_->body([this](const FakeCall& c) {
            wr32(c.ecx, vtable_);
            g_eax = c.ecx;
        });
        point_ = std::make_unique<FakeFn>(0x00026290, 4);
        point_->returns_eax(static_cast<uint32_t>(static_cast<int16_t>(kPoint0)));
        // The node's attach: one entry per object, with the point's id.
        attach_ = std::make_unique<FakeFn>(0x00027800, 8);
        attach_->body([](const FakeCall& c) {
            const uint32_t node = c.ecx, count = rd32(node + RoomItem::kAttachmentCount);
            for (uint32_t i = 0; i < count; i++)
                if (rd32(node + 0x74 + 8 * i) == c.arg(0)) return;
            wr32(node + 0x74 + 8 * count, c.arg(0));
            wr16(node + 0x78 + 8 * count, static_cast<uint16_t>(c.arg(1) == 0 ? kPoint0 : kPoint1));
            wr16(node + 0x7A + 8 * count, 1);
            wr32(node + RoomItem::kAttachmentCount, count + 1);
        });
        request_ = heap(LoadRequest::kBytes);
        clear(request_);
        status_ = heap(12);
    }
    static void clear(uint32_t request) {
        for (uint32_t o = 0; o < LoadRequest::kBytes; o += 4) wr32(request + o, 0);
        wr32(request + LoadRequest::kKind, kNone);
        wr32(request + LoadRequest::kLastCharacter, kNone);
    }
    uint32_t item(uint32_t n) const { return RoomItem::at(items_, n); }
    uint32_t arrive(uint32_t type, uint32_t resource) const {
        return GuestCall(0x000CAD90)
            .ecx(request_)
            .args({type, 0x5A5A5A5A, resource, status_})
            .pops(16)
            .result(Result::Eax)
            .run()
            .eax;
    }
    int32_t kind() const { return static_cast<int32_t>(rd32(request_ + LoadRequest::kKind)); }
    std::vector<uint32_t> status() const {
        return {rd8(status_ + LoadStatus::kDone), rd32(status_ + LoadStatus::kKind),
                rd32(status_ + LoadStatus::kResult)};
    }
    uint32_t character() {
        EXPECT_EQ(arrive(1050, 0x100), 0u);
        EXPECT_EQ(arrive(1100, 0x200), 0u);
        EXPECT_EQ(arrive(1150, 0x300), 0u);
        return arrive(1151, 0x400);
    }
    uint32_t weapon(uint32_t first, uint32_t second) {
        EXPECT_EQ(arrive(1200, first), 0u);
        return arrive(1250, second);
    }
    uint32_t items_ = 0, request_ = 0, status_ = 0, vtable_ = 0;
    bool model_made_ = true, pool_fails_ = false;
    std::unique_ptr<FakeFn> model_, pool_, load_, construct_, point_, attach_;
};

TEST_F(RoomLoading, TypesStartKindsAndStoreResources) {
    struct Case {
        uint32_t type, resource;
        int32_t kind;
        uint32_t field, stored;  // field 0: nothing stored
    } cases[] = {
        {1050, 0x1000, 0, LoadRequest::kResource1, 0x1000}, {1100, 0x1000, 0, LoadRequest::kResource2, 0x1000},
        {1150, 0x1000, 0, LoadRequest::kResource3, 0x0FFC}, {1151, 0x1000, -1, LoadRequest::kResource4, 0x0FFC},
        {1200, 0x1000, 1, LoadRequest::kResource1, 0x1000}, {1250, 0x1000, 1, LoadRequest::kResource3, 0x0FFC},
        {1300, 0x1000, 2, LoadRequest::kResource1, 0x1000}, {1350, 0x1000, 2, LoadRequest::kResource3, 0x0FFC},
        {1150, 0, 0, LoadRequest::kResource3, 0},           {1151, 2, -1, LoadRequest::kResource4, 0xFFFFFFFE},
        {1049, 0x1000, -1, 0, 0},                           {1152, 0x1000, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        clear(request_);
        wr32(status_, 0x5A5A5A5A);
        const uint32_t r = arrive(c.type, c.resource);
        EXPECT_EQ(kind(), c.kind);
        EXPECT_EQ(r, c.kind == -1 ? kNone : 0u);  // one resource never completes
        EXPECT_EQ(status(), (std::vector<uint32_t>{0, kNone, kNone}));
        EXPECT_EQ(rd8(status_ + 1), 0x5Au);
        for (uint32_t f = LoadRequest::kResource1; f <= LoadRequest::kResource4; f += 4)
            EXPECT_EQ(rd32(request_ + f), f == c.field ? c.stored : 0u) << f;
    }
    // A known kind stays: a weapon resource into a character request.
    clear(request_);
    arrive(1050, 0x10);
    arrive(1300, 0x20);
    EXPECT_EQ(kind(), 0);
    EXPECT_EQ(rd32(request_ + LoadRequest::kResource1), 0x20u);
    EXPECT_EQ(model_->calls.size(), 0u);
}

TEST_F(RoomLoading, CharacterCompletesInAnyOrder) {
    EXPECT_EQ(arrive(1151, 0x400), kNone);  // the kind is still unknown
    EXPECT_EQ(arrive(1050, 0x100), 0u);
    EXPECT_EQ(kind(), 0);
    EXPECT_EQ(arrive(1100, 0x200), 0u);
    EXPECT_EQ(model_->calls.size(), 0u);
    EXPECT_EQ(arrive(1150, 0x300), 0u);  // the fourth completes: key 0
    ASSERT_EQ(model_->calls.size(), 1u);
    EXPECT_EQ(model_->calls[0].ecx, item(0));
    EXPECT_EQ(model_->calls[0].args, (std::vector<uint32_t>{0x200, 0x100, 0x300, 0x400, 0}));
    EXPECT_EQ(status(), (std::vector<uint32_t>{1, kNone, 0}));
    EXPECT_EQ(kind(), -1);
    for (uint32_t f = LoadRequest::kResource1; f <= LoadRequest::kResource4; f += 4)
        EXPECT_EQ(rd32(request_ + f), 0u);
    EXPECT_EQ(rd32(request_ + LoadRequest::kLastCharacter), 0u);
    EXPECT_EQ(rd32(item(0) + RoomItem::kKey), 0u);
    EXPECT_EQ(rd8(item(0) + RoomItem::kShown), 1u);
    EXPECT_EQ(rdf(item(0) + RoomItem::kPlaceVector), -1.0f);
    EXPECT_EQ(rdf(item(0) + RoomItem::kPlaceVector + 4), 0.0f);
    EXPECT_EQ(rdf(item(0) + RoomItem::kPlaceVector + 8), 0.5f);
    EXPECT_EQ(rdf(item(0) + RoomItem::kPlaceVector + 12), 1.0f);
    // The next character takes the next place.
    EXPECT_EQ(character(), 1u);
    EXPECT_EQ(rd32(request_ + LoadRequest::kLastCharacter), 1u);
    EXPECT_EQ(status(), (std::vector<uint32_t>{1, kNone, 1}));
}

TEST_F(RoomLoading, FailedCharacterClearsTheRequest) {
    model_made_ = false;
    EXPECT_EQ(character(), kNone);
    EXPECT_EQ(model_->calls.size(), 1u);  // later free places are not tried
    EXPECT_EQ(status(), (std::vector<uint32_t>{0, kNone, kNone}));
    EXPECT_EQ(kind(), -1);
    EXPECT_EQ(rd32(request_ + LoadRequest::kResource2), 0u);
    EXPECT_EQ(rd32(request_ + LoadRequest::kLastCharacter), kNone);
    EXPECT_EQ(rd32(item(0) + RoomItem::kKey), kNone);
}

TEST_F(RoomLoading, CharacterPlaceRules) {
    struct Case {
        std::vector<int32_t> keys;
        uint32_t r3, r4;
        uint32_t result;
        int32_t place;
    } cases[] = {
        {{0, -1, -1}, 0x30, 0x40, 1, 1},
        {{-1, 5, -1}, 0, 0, 0, 0},
        {{0, 1, 2}, 0x30, 0x40, kNone, -1},  // no free place
        {{}, 0x30, 0x40, kNone, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        model_->calls.clear();
        wr32(kRoom + FrontEndRoom::kCount, static_cast<uint32_t>(c.keys.size()));
        for (size_t n = 0; n < c.keys.size(); n++)
            wr32(item(static_cast<uint32_t>(n)) + RoomItem::kKey, static_cast<uint32_t>(c.keys[n]));
        wr32(item(static_cast<uint32_t>(c.keys.size())) + RoomItem::kKey, kNone);  // past the count
        const uint32_t r = GuestCall(0x000CA490)
                               .ecx(kRoom)
                               .args({0x10, 0x20, c.r3, c.r4})
                               .pops(16)
                               .result(Result::Eax)
                               .run()
                               .eax;
        EXPECT_EQ(r, c.result);
        ASSERT_EQ(model_->calls.size(), c.place < 0 ? 0u : 1u);
        if (c.place >= 0) {
            EXPECT_EQ(model_->calls[0].ecx, item(static_cast<uint32_t>(c.place)));
            EXPECT_EQ(model_->calls[0].args,
                      (std::vector<uint32_t>{0x10, 0x20, c.r3 ? c.r3 + 4 : 0, c.r4 ? c.r4 + 4 : 0, 0}));
        }
    }
}

TEST_F(RoomLoading, WeaponBeforeAnyCharacter) {
    EXPECT_EQ(weapon(0x500, 0x600), kNone);
    EXPECT_EQ(pool_->calls.size(), 0u);
    EXPECT_EQ(kind(), -1);
    EXPECT_EQ(rd32(request_ + LoadRequest::kResource1), 0u);
    EXPECT_EQ(status(), (std::vector<uint32_t>{0, kNone, kNone}));
}

TEST_F(RoomLoading, WeaponsFillTwoAttachments) {
    ASSERT_EQ(character(), 0u);
    const uint32_t p = item(0);
    EXPECT_EQ(weapon(0x500, 0x604), 0u);
    EXPECT_EQ(status(), (std::vector<uint32_t>{1, kNone, 0}));
    const uint32_t first = rd32(p + RoomItem::kFirstAttachment);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(rd32(p + RoomItem::kSecondAttachment), 0u);
    EXPECT_EQ(rd8(p + RoomItem::kArmed), 1u);
    EXPECT_EQ(rd32(first + RoomWeapon::kFirstResource), 0x500u);
    EXPECT_EQ(rd32(first + RoomWeapon::kSecondResource), 0x600u);  // stored minus 4
    EXPECT_EQ(rd32(first + RoomWeapon::kState), 22u);
    EXPECT_EQ(weapon(0x700, 0x804), 0u);
    const uint32_t second = rd32(p + RoomItem::kSecondAttachment);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(rd32(second + RoomWeapon::kFirstResource), 0x700u);
    EXPECT_EQ(weapon(0x900, 0xA04), 0u);  // the second object reused
    EXPECT_EQ(rd32(p + RoomItem::kSecondAttachment), second);
    EXPECT_EQ(rd32(second + RoomWeapon::kFirstResource), 0x900u);
    EXPECT_EQ(rd32(second + RoomWeapon::kSecondResource), 0xA00u);
    ASSERT_EQ(pool_->calls.size(), 2u);
    for (const FakeCall& c : pool_->calls) EXPECT_EQ(c.arg(0), 1536u);
    ASSERT_EQ(construct_->calls.size(), 2u);
    ASSERT_EQ(load_->calls.size(), 3u);
    EXPECT_EQ(load_->calls[0].ecx, first);
    EXPECT_EQ(load_->calls[2].ecx, second);
    ASSERT_EQ(attach_->calls.size(), 3u);
    EXPECT_EQ(attach_->calls[0].args, (std::vector<uint32_t>{first, 0}));
    EXPECT_EQ(attach_->calls[1].args, (std::vector<uint32_t>{second, 1}));
    EXPECT_EQ(attach_->calls[2].args, (std::vector<uint32_t>{second, 1}));
    EXPECT_EQ(rd32(p + RoomItem::kAttachmentCount), 2u);
    for (const FakeCall& c : point_->calls) {
        EXPECT_EQ(c.ecx, p);
        EXPECT_EQ(c.arg(0), 0u);
    }
    // The weapon goes to the character made last: a later character's place.
    ASSERT_EQ(character(), 1u);
    EXPECT_EQ(weapon(0xB00, 0xC04), 1u);
    EXPECT_NE(rd32(item(1) + RoomItem::kFirstAttachment), 0u);
}

TEST_F(RoomLoading, AttachPointFromTheEntries) {
    ASSERT_EQ(character(), 0u);
    const uint32_t p = item(0);
    // Entries whose ids are not point 0's (a sign-extended id compared).
    wr32(p + RoomItem::kAttachmentCount, 2);
    wr16(p + 0x78, kPoint1);
    wr16(p + 0x80, static_cast<uint16_t>(kPoint0 | 0x8000));
    struct Case {
        uint32_t point_id, point;
    } cases[] = {{kPoint0, 0}, {static_cast<uint32_t>(static_cast<int16_t>(kPoint1)), 1}, {kPoint1, 0},
                 {static_cast<uint32_t>(static_cast<int16_t>(kPoint0 | 0x8000)), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point_id);
        attach_->calls.clear();
        point_->returns_eax(c.point_id);
        wr32(p + RoomItem::kFirstAttachment, 0);
        wr32(p + RoomItem::kAttachmentCount, 2);
        EXPECT_EQ(weapon(0x500, 0x604), 0u);
        ASSERT_EQ(attach_->calls.size(), 1u);
        EXPECT_EQ(attach_->calls[0].arg(1), c.point);
    }
}

TEST_F(RoomLoading, WeaponWithoutMemory) {
    ASSERT_EQ(character(), 0u);
    pool_fails_ = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(weapon(0x500, 0x604), kNone);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[ROOM] no memory for a weapon object at place 0"), std::string::npos) << log;
    EXPECT_EQ(rd32(item(0) + RoomItem::kFirstAttachment), 0u);
    EXPECT_EQ(rd8(item(0) + RoomItem::kArmed), 0u);
    EXPECT_EQ(construct_->calls.size() + load_->calls.size() + attach_->calls.size(), 0u);
    EXPECT_EQ(kind(), -1);
}

TEST_F(RoomLoading, StandAloneTable) {
    wr32(ObjectTable::kAddress + ObjectTable::kSlots + 4 * 3, 0);
    for (uint32_t k = 0; k < 16; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(arrive(1300, 0x100 + k), 0u);
        EXPECT_EQ(arrive(1350, 0x204 + k), k);
        EXPECT_EQ(status(), (std::vector<uint32_t>{1, kNone, k}));
        const uint32_t object = rd32(ObjectTable::kAddress + ObjectTable::kSlots + 4 * k);
        ASSERT_NE(object, 0u);
        EXPECT_EQ(rd32(object + RoomWeapon::kFirstResource), 0x100 + k);
        EXPECT_EQ(rd32(object + RoomWeapon::kSecondResource), 0x200 + k);
        EXPECT_EQ(rd32(object + RoomWeapon::kState), 22u);
    }
    EXPECT_EQ(load_->calls.size(), 16u);
    EXPECT_EQ(arrive(1300, 0x1000), 0u);
    EXPECT_EQ(arrive(1350, 0x2000), kNone);  // the 17th
    EXPECT_EQ(pool_->calls.size(), 16u);
    EXPECT_EQ(rd32(ObjectTable::kAddress), 0u);
    EXPECT_EQ(rd32(ObjectTable::kAddress + ObjectTable::kSlots + 64), 0u);
    // A freed slot is the first free one; a spent pool leaves it free.
    wr32(ObjectTable::kAddress + ObjectTable::kSlots + 4 * 9, 0);
    pool_fails_ = true;
    EXPECT_EQ(GuestCall(0x000CB930).ecx(ObjectTable::kAddress).args({1, 2}).pops(8).result(Result::Eax).run().eax,
              kNone);
    EXPECT_EQ(rd32(ObjectTable::kAddress + ObjectTable::kSlots + 4 * 9), 0u);
    pool_fails_ = false;
    EXPECT_EQ(GuestCall(0x000CB930).ecx(ObjectTable::kAddress).args({1, 2}).pops(8).result(Result::Eax).run().eax,
              9u);
}

TEST_F(RoomLoading, KindStepAlone) {
    const uint32_t other = heap(LoadRequest::kBytes);
    struct Case {
        int32_t other_kind;
        uint32_t type;
        int32_t kind;
        bool ran;
    } cases[] = {{-1, 1200, 1, true}, {-1, 1350, 2, true}, {-1, 1151, -1, true},
                 {-1, 77, -1, true},  {0, 1200, -1, false}, {2, 1050, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        clear(request_);
        wr32(other + LoadRequest::kKind, static_cast<uint32_t>(c.other_kind));
        const uint32_t r =
            GuestCall(0x000CACA0).ecx(request_).args({c.type, other}).pops(8).result(Result::Eax).run().eax;
        EXPECT_EQ(r, c.ran ? c.type : other);
        EXPECT_EQ(kind(), c.kind);
        EXPECT_EQ(static_cast<int32_t>(rd32(other + LoadRequest::kKind)), c.other_kind);
    }
}

TEST_F(RoomLoading, CreateStepOtherKinds) {
    FakeFn table(0x000CB930, 8);
    table.returns_eax(5);
    for (uint32_t k : {2u, 3u, 0x80000000u}) {
        SCOPED_TRACE(k);
        table.calls.clear();
        clear(request_);
        wr32(request_ + LoadRequest::kKind, k);
        wr32(request_ + LoadRequest::kResource1, 0x11);
        wr32(request_ + LoadRequest::kResource3, 0x33);
        wr32(request_ + LoadRequest::kLastCharacter, 4);
        const uint32_t r =
            GuestCall(0x000CAD00).ecx(request_).args({request_}).pops(4).result(Result::Eax).run().eax;
        EXPECT_EQ(r, k == 2 ? 5u : kNone);
        ASSERT_EQ(table.calls.size(), k == 2 ? 1u : 0u);
        if (k == 2) {
            EXPECT_EQ(table.calls[0].ecx, ObjectTable::kAddress);
            EXPECT_EQ(table.calls[0].args, (std::vector<uint32_t>{0x11, 0x33}));
        }
        EXPECT_EQ(kind(), -1);
        EXPECT_EQ(rd32(request_ + LoadRequest::kResource1), 0u);
        EXPECT_EQ(rd32(request_ + LoadRequest::kResource3), 0u);
        EXPECT_EQ(rd32(request_ + LoadRequest::kLastCharacter), 4u);
    }
}

}  // namespace
