// The prop event: the creation path's calls in order with the arena charge,
// the bucket link and the id table; the two record sizes; a found object;
// the full table; the spent arena.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace cutscene;

// While a prop is created, the first word holds the next address inside the scene arena and the
// second the address of the arena's free-byte word. Both are zero when no sub-arena is selected.
const uint32_t kSubArenaNext = 0x006B1D00, kSubArenaCounter = 0x006B1D04;

// The callees of the prop event are fakes that add their name to order_, so a test can compare the
// whole sequence of calls. The fakes for allocation and name copy also charge the arena, which
// lets the tests follow the accounting.
class CutsceneProp : public CutsceneTest {
protected:
    void SetUp() override {
        CutsceneTest::SetUp();
        o_ = player(1);
        set_player(1, 3);
        wr32(o_ + kBindings, bindings({{0x51, 0x1510}, {0x52, 0x1520}}));
        wr32(o_ + kBindingCount, 2);
        // The id table starts at 132 and has 2048 slots of four bytes, ending at 0x2084, so 0x2100
        // bytes hold the whole database.
        db_ = heap(0x2100);
        wr32(0x008D2484, db_);
        arena_ = heap(0x4000);
        wr32(kArenaBase, arena_);
        // Free says 0x100 bytes are gone while used says 0x80. The mismatch is planted so that the
        // tests can tell whether a path works out the used count again.
        wr32(kArenaFree, kArenaSize - 0x100);
        wr32(kArenaUsed, 0x80);
        wr32(o_ + kArenaCharge, 0x1000);
        ImagePlanter().cstr(0x00170508, "Pr<%u>").cstr(0x00170528, "full").cstr(0x00170510, "made %u");
        vtable_ = heap(0x100);
        orientation_ = std::make_unique<FakeFn>(0x000F8380, 0);
        // The default body only records the name. Where a fake gets its own body further down,
        // that one replaces this, so it has to push the name itself.
        auto fake = [&](uint32_t address, uint32_t pops, const char* name) {
            auto f = std::make_unique<FakeFn>(address, pops);
            f->body([this, name](const FakeCall&) { order_.push_back(name); });
            return f;
        };
        find_ = fake(0x0001A1E0, 4, "find");
        // A null result sends the event down the creation path; the found-object test overrides
        // it.
        find_->returns_eax(0);
        alloc_ = fake(0x000E6B50, 0, "alloc");
        alloc_->args(1).body([this](const FakeCall& c) {
            order_.push_back("alloc");
            // The selected sub-arena: its next address, its free-byte word charged.
            EXPECT_EQ(rd32(kSubArenaCounter), kArenaFree);
            EXPECT_EQ(rd32(kSubArenaNext), arena_ + kArenaSize - rd32(kArenaFree));
            wr32(kArenaFree, rd32(kArenaFree) - c.arg(0));
        });
        alloc_->returns_eax(0x02800000);
        construct_ = fake(0x0008FD80, 0, "construct");
        construct_->body([this](const FakeCall& c) {
            order_.push_back("construct");
            // The constructor plants the vtable pointer in the object's first word; without it the
            // virtual calls that follow would not reach the slot fakes.
            wr32(c.ecx, vtable_);
        });
        construct_->returns_eax(0x02800000);
        placement_ = fake(0x000F5530, 8, "placement");
        placement_->body([this](const FakeCall& c) {
            order_.push_back("placement");
            // The result is chosen inside the body, by the first argument, since the event asks
            // twice in a row and needs a different answer each time.
            placement_->returns_eax(c.arg(0) == 2 ? 0x7002 : placement_one_);
        });
        name_ = fake(0x00097A80, 4, "name");
        name_->body([this](const FakeCall& c) {
            order_.push_back("name");
            std::string text;
            for (uint32_t a = c.arg(0); rd8(a) && text.size() < 64; a++) text += static_cast<char>(rd8(a));
            names_.push_back(text);
            wr32(kArenaFree, rd32(kArenaFree) - 16);  // the copy comes from the selected pool
        });
        hash_ = fake(0x000B4910, 0, "hash");
        hash_->args(1).returns_eax(0xABCD);
        link_ = fake(0x00097AD0, 4, "link");
        link_->body([this](const FakeCall& c) {
            order_.push_back("link");
            wr32(c.ecx, c.arg(0));
        });
        print_ = fake(0x000E5220, 0, "print");
        print_->args(3);
        full_ = fake(0x000E3CA0, 0, "full");
        full_->args(1);
        // The order has to match the names array in slot(), which finds a fake by its position
        // here.
        const struct {
            uint32_t offset, pops;
            const char* name;
        } slots[] = {{0x28, 12, "place"}, {0x2C, 12, "rotate"}, {0x64, 4, "s64"}, {0x68, 4, "s68"},
                     {0x00, 0, "s00"},    {0x30, 4, "s30"},     {0xB0, 4, "sB0"}};
        for (uint32_t i = 0; i < 7; i++) {
            slots_.push_back(fake(0x00160000 + 16 * i, slots[i].pops, slots[i].name));
            FakeVtable(vtable_).slot(slots[i].offset, *slots_.back());
        }
    }
    // A prop record of 48 or 52 bytes at the player's current event.
    uint32_t record(uint16_t size, uint32_t number, uint32_t hash) {
        const uint32_t rec = heap(64);
        wr16(rec, size);
        wr16(rec + 2, 0x2A);
        wr32(rec + 4, 0x51);
        wr32(rec + 8, 0x52);
        // The 52-byte record has one more word at +12, which moves the number and what follows by
        // four. The last word ends at p + 0x28, which gives 48 or 52 bytes.
        const uint32_t p = size == 52 ? rec + 12 : rec + 8;
        wr32(p + 4, number);
        wr32(p + 8, hash);
        wrf(p + 0x0C, 1.5f);
        wrf(p + 0x10, 2.5f);
        wrf(p + 0x14, -3.5f);
        for (uint32_t i = 0; i < 4; i++) wr32(p + 0x18 + 4 * i, 0x900 + i);
        wr32(o_ + kCurrentEvent, rec);
        return rec;
    }
    GuestCallResult handle(uint32_t rec) {
        return GuestCall(0x0001B2B0).ecx(o_).args({rec}).pops(4).result(Result::Eax).run();
    }
    FakeFn& slot(const char* name) {
        static const char* names[] = {"place", "rotate", "s64", "s68", "s00", "s30", "sB0"};
        for (uint32_t i = 0; i < 7; i++)
            if (std::string(names[i]) == name) return *slots_[i];
        return *slots_[0];
    }
    // Checks the placement part of a table entry: eight zero words, the position from the record,
    // another zero, and the record's four last words. A found prop gets the same values as a
    // created one.
    void expect_tracks(uint32_t e) {
        for (uint32_t off = 0x0C; off < 0x2C; off += 4) EXPECT_EQ(rd32(e + off), 0u) << off;
        EXPECT_EQ(rdf(e + 0x2C), 1.5f);
        EXPECT_EQ(rdf(e + 0x30), 2.5f);
        EXPECT_EQ(rdf(e + 0x34), -3.5f);
        EXPECT_EQ(rd32(e + 0x38), 0u);
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(e + 0x5C + 4 * i), 0x900 + i);
    }

    uint32_t o_ = 0, db_ = 0, arena_ = 0, vtable_ = 0, placement_one_ = 0x7001;
    std::vector<std::string> order_, names_;
    std::unique_ptr<FakeFn> orientation_, find_, alloc_, construct_, placement_, name_, hash_, link_, print_, full_;
    std::vector<std::unique_ptr<FakeFn>> slots_;
};

// The second pass builds on the first: the bucket already has a head, the hash slot is taken, and
// the placement asked with 1 now comes back as zero.
TEST_F(CutsceneProp, CreatesPlacesNamesAndLinksInOrder) {
    for (uint16_t size : {48, 52}) {
        SCOPED_TRACE(size);
        order_.clear();
        const uint32_t count = size == 48 ? 3 : 4;
        wr32(o_ + kPropCount, count);
        const uint32_t e = o_ + kPropTable + count * kPropSize;
        // The entry is filled with 0xCC so that the zeros expected in it must have been written.
        vavodo_fill(e, 0xCC, kPropSize);
        const uint32_t old_head = rd32(db_ + 0x68);
        const uint32_t charge = rd32(o_ + kArenaCharge);
        const uint32_t obj = size == 48 ? 0x02800000 : 0x02801000;
        alloc_->returns_eax(obj);
        construct_->returns_eax(obj);
        const GuestCallResult r = handle(record(size, 17 + size, 0x4444));
        EXPECT_EQ(r.eax, count + 1);
        EXPECT_EQ(rd32(o_ + kPropCount), count + 1);
        EXPECT_EQ(order_, (std::vector<std::string>{"find", "alloc", "construct", "placement", "placement", "name",
                                                    "hash", "place", "rotate", "s64", "s68", "s00", "s30", "link",
                                                    "sB0", "print"}));
        EXPECT_EQ(find_->calls.back().arg(0), 0x4444u);
        EXPECT_EQ(find_->calls.back().ecx, o_);
        EXPECT_EQ(alloc_->calls.back().arg(0), 0x600u);
        EXPECT_EQ(construct_->calls.back().ecx, obj);
        ASSERT_GE(placement_->calls.size(), 2u);
        const FakeCall& p2 = placement_->calls[placement_->calls.size() - 2];
        const FakeCall& p1 = placement_->calls.back();
        EXPECT_EQ(p2.ecx, db_);
        EXPECT_EQ(p2.args, (std::vector<uint32_t>{2, 0x1510}));
        EXPECT_EQ(p1.args, (std::vector<uint32_t>{1, 0x1520}));
        EXPECT_EQ(rd32(obj + 0x584), 0x7002u);
        // A nonzero placement is stored less four, so 0x7001 becomes 0x6FFD.
        EXPECT_EQ(rd32(obj + 0x598), size == 48 ? 0x7001u - 4 : 0u);  // a placement of 0 stays 0
        EXPECT_EQ(rd32(obj + 0x114), 0x1Au);
        EXPECT_EQ(names_.back(), "Pr<" + std::to_string(17 + size) + ">");
        EXPECT_EQ(name_->calls.back().ecx, obj + 0x10);
        EXPECT_EQ(rd32(obj + 0x14), 0xABCDu);
        EXPECT_EQ(slot("place").calls.back().args,
                  (std::vector<uint32_t>{vavodo_bits(1.5f), vavodo_bits(2.5f), vavodo_bits(-3.5f)}));
        EXPECT_EQ(slot("rotate").calls.back().args, (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(slot("s64").calls.back().arg(0), obj + 0xF0);
        EXPECT_EQ(slot("s68").calls.back().arg(0), obj + 0xE0);
        EXPECT_EQ(slot("s30").calls.back().arg(0), 1u);
        EXPECT_EQ(slot("sB0").calls.back().arg(0), 1u);
        EXPECT_EQ(slot("sB0").calls.back().ecx, obj);
        // Deselected, then charged the object and its name copy only.
        EXPECT_EQ(rd32(kSubArenaNext), 0u);
        EXPECT_EQ(rd32(kSubArenaCounter), 0u);
        // The charge is the growth of the used count. In the first pass that goes from the stale
        // 0x80 to 0x100 + 0x600 + 16 = 0x710, which is 0x690; in the second the count is already
        // right and only 0x610 is added.
        EXPECT_EQ(rd32(o_ + kArenaCharge), charge + 0x600 + 16 + (size == 48 ? 0x100 - 0x80 : 0));
        EXPECT_EQ(rd32(kArenaUsed), kArenaSize - rd32(kArenaFree));
        // Entry.
        EXPECT_EQ(rd32(e + kPropNumber), 17u + size);
        EXPECT_EQ(rd32(e + kPropObject), obj);
        EXPECT_EQ(rd32(e + kPropFound), 0u);
        expect_tracks(e);
        // Bucket 26 and the id table.
        EXPECT_EQ(link_->calls.back().ecx, obj + 0x10);
        // The chain links the parts at +0x10, not the objects. An empty bucket passes 0 and not
        // 0x10, so the end of the chain stays null.
        EXPECT_EQ(link_->calls.back().arg(0), old_head ? old_head + 0x10 : 0u);
        EXPECT_EQ(rd32(db_ + 0x68), obj);
        EXPECT_EQ(rd16(db_ + 0x80), size == 48 ? 1u : 2u);
        // The id table from the hash's slot on.
        EXPECT_EQ(rd32(db_ + 132 + 4 * ((0xABCDu + (size == 48 ? 0 : 1)) & 0x7FF)), obj);
        EXPECT_EQ(print_->calls.back().args, (std::vector<uint32_t>{4, 0x00170510, 17u + size}));
        placement_one_ = 0;
    }
}

// A found object skips allocation, naming and linking. The used count stays at the stale 0x80,
// which shows that this path does not work it out again.
TEST_F(CutsceneProp, FoundObjectOnlyGetsSlotB0) {
    const uint32_t found = heap(0x600);
    wr32(found, vtable_);
    find_->returns_eax(found);
    wr32(o_ + kPropCount, 0);
    const uint32_t charge = rd32(o_ + kArenaCharge);
    const GuestCallResult r = handle(record(48, 5, 0x77));
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(order_, (std::vector<std::string>{"find", "sB0", "print"}));
    const uint32_t e = o_ + kPropTable;
    EXPECT_EQ(rd32(e + kPropObject), found);
    EXPECT_EQ(rd32(e + kPropFound), found);
    EXPECT_EQ(rd32(o_ + kArenaCharge), charge);
    EXPECT_EQ(rd32(kArenaUsed), 0x80u);
    expect_tracks(e);
}

TEST_F(CutsceneProp, TwentyFirstPropPrintsOnly) {
    wr32(o_ + kPropCount, 20);
    const uint32_t rec = record(48, 5, 0x77);
    // Taken after record(), which itself writes the player's current event; an earlier snapshot
    // would differ for that reason alone.
    const std::vector<uint8_t> before = players_bytes();
    handle(rec);
    EXPECT_EQ(order_, (std::vector<std::string>{"full"}));
    EXPECT_EQ(full_->calls[0].arg(0), 0x00170528u);
    EXPECT_EQ(players_bytes(), before);
}

// Creation can fail in two ways: no memory, or memory but a null result from the constructor. Both
// have to end alike, with the count still 2, a line logged, the sub-arena deselected and the used
// count in step with the free one.
TEST_F(CutsceneProp, SpentArenaMakesNoProp) {
    for (bool constructor_fails : {false, true}) {
        SCOPED_TRACE(constructor_fails);
        order_.clear();
        alloc_->returns_eax(constructor_fails ? 0x02800000 : 0);
        construct_->returns_eax(0);
        wr32(o_ + kPropCount, 2);
        testing::internal::CaptureStderr();
        const GuestCallResult r = handle(record(48, 9, 0x77));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[CINE] scene arena full: prop 9 not made"), std::string::npos) << log;
        EXPECT_EQ(r.eax, 2u);
        EXPECT_EQ(rd32(o_ + kPropCount), 2u);
        EXPECT_EQ(rd32(kSubArenaNext), 0u);
        EXPECT_EQ(rd32(kSubArenaCounter), 0u);
        EXPECT_EQ(rd32(kArenaUsed), kArenaSize - rd32(kArenaFree));
        EXPECT_TRUE(placement_->calls.empty());
        EXPECT_TRUE(slot("sB0").calls.empty());  // and nothing written through the null prop: page 0 traps
    }
}

}  // namespace
