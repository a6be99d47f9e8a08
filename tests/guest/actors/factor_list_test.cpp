// The four-slot factor list: entries made, reset and matched (every type
// bit alone), the adds up to four, the removes moving later entries down,
// the clear, the any-match query and the product query with the image's
// factors planted odd.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "support/unreached_entries.h"
#include "guest/actors/factor_list.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Calls the guest's list and entry routines by address and reads the slots back from guest memory.
// Adding and removing have one routine per kind of entry, so add() and remove() take the address:
// 0x000538B0 and 0x00054290 for an object, 0x00053870 and 0x00054390 for a type set, 0x000538F0
// and 0x00054310 for a key. SetUp plants 1.5 as the factor of an empty entry and 1.75 as the start
// of a product, so a result built on a plain 1.0 fails.
constexpr float kOne = 1.5f, kStart = 1.75f;

class FactorList : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        // The factors must be planted before the clear routine below runs, because it writes the
        // empty factor into the slots.
        ImagePlanter().f32(kEmptyFactor, kOne).f32(kProductStart, kStart);
        list_ = heap(factor_list::kBytes);
        // Junk in the whole block shows that the zero count, mode and kinds the tests expect were
        // written by the clear routine.
        vavodo_fill(list_, 0xA5, factor_list::kBytes);
        GuestCall(0x00053930).ecx(list_).pops(0).result(Result::None).run();
    }
    // Only the type word is written; the rest of the block is not set up, so such an object serves
    // matching by address or by type and nothing more.
    uint32_t object(uint32_t type) {
        const uint32_t o = heap(0x200);
        wr32(o + game_object::kKindCode, type);
        return o;
    }
    void add(uint32_t routine, uint32_t key, float on, float off) {
        GuestCall(routine)
            .ecx(list_)
            .args({key, vavodo_bits(on), vavodo_bits(off)})
            .pops(12)
            .result(Result::None)
            .run();
    }
    void remove(uint32_t routine, uint32_t key) {
        GuestCall(routine).ecx(list_).args({key}).pops(4).result(Result::None).run();
    }
    uint32_t count() const {
        return rd8(list_ + factor_list::kCount);
    }
    uint32_t entry(uint32_t i) const {
        return factor_list::entry(list_, i);
    }
    uint32_t kind(uint32_t i) const {
        return rd32(entry(i) + factor_entry::kKind);
    }
    float on(uint32_t i) const {
        return rdf(entry(i) + factor_entry::kOnMatch);
    }
    float off(uint32_t i) const {
        return rdf(entry(i) + factor_entry::kOtherwise);
    }
    // The guest reports through a pointer whether an entry matched. The word behind it starts as
    // 0xA5 bytes, so a write wider than one byte shows in the upper three.
    double product(uint32_t o, uint32_t* matched) {
        const uint32_t byte = heap(4);
        wr32(byte, 0xA5A5A5A5);
        const double r = GuestCall(0x000537C0).ecx(list_).args({o, byte}).pops(8).result(Result::X87).run().st0;
        *matched = rd8(byte);
        EXPECT_EQ(rd32(byte) >> 8, 0xA5A5A5u);  // one byte written
        return r;
    }
    uint32_t list_ = 0;
};

TEST_F(FactorList, EntriesMadeAndReset) {
    const uint32_t e = heap(24);
    vavodo_fill(e, 0xA5, 24);
    EXPECT_EQ(GuestCall(0x00056030).ecx(e).pops(0).result(Result::Eax).run().eax, e);
    EXPECT_EQ(rd32(e + factor_entry::kKind), 0u);
    EXPECT_EQ(rdf(e + factor_entry::kOnMatch), kOne);
    EXPECT_EQ(rdf(e + factor_entry::kOtherwise), kOne);
    const struct {
        uint32_t routine, kind, field;
    } setters[] = {{0x00055FC0, 1, factor_entry::kObject},
                   {0x00055FD0, 2, factor_entry::kTypeSet},
                   {0x00055FE0, 3, factor_entry::kKey}};
    // Each setter stores its own kind number and puts its argument in the field for that kind,
    // returning the argument in eax. The arguments differ (0x4243, 0x4244, 0x4245), so a value in
    // the wrong field is noticed.
    for (const auto& s : setters) {
        EXPECT_EQ(GuestCall(s.routine).ecx(e).args({0x4242 + s.kind}).pops(4).result(Result::Eax).run().eax,
                  0x4242u + s.kind);
        EXPECT_EQ(rd32(e + factor_entry::kKind), s.kind);
        EXPECT_EQ(rd32(e + s.field), 0x4242u + s.kind);
    }
    wrf(e + factor_entry::kOnMatch, 2.0f);
    EXPECT_EQ(GuestCall(0x000560B0).ecx(e).pops(0).result(Result::Eax).run().eax, vavodo_bits(kOne));
    EXPECT_EQ(rd32(e + factor_entry::kKind), 0u);
    EXPECT_EQ(rdf(e + factor_entry::kOnMatch), kOne);
    // The reset clears the kind but not the key, which still holds 0x4242 + 3 from the last
    // setter. A stale key does no harm, since kind 0 matches nothing.
    EXPECT_EQ(rd32(e + factor_entry::kKey), 0x4245u);  // the key words are left
}

TEST_F(FactorList, MatchingAndTheFactorsOfAnEntry) {
    const uint32_t e = heap(24), a = object(4), b = object(5);
    wrf(e + factor_entry::kOnMatch, 2.0f);
    wrf(e + factor_entry::kOtherwise, 0.5f);
    auto match = [&](uint32_t o) {
        return GuestCall(0x00055FF0).ecx(e).args({o}).pops(4).result(Result::Al).run().eax & 0xFF;
    };
    auto factor = [&](uint32_t o) {
        return GuestCall(0x00056050).ecx(e).args({o}).pops(4).result(Result::X87).run().st0;
    };
    wr32(e + factor_entry::kKind, 1);
    wr32(e + factor_entry::kObject, a);
    EXPECT_EQ(match(a), 1u);
    EXPECT_EQ(match(b), 0u);
    EXPECT_EQ(factor(a), 2.0);
    EXPECT_EQ(factor(b), 0.5);
    wr32(e + factor_entry::kKind, 2);
    // Bit 4 alone is set, so type 4 matches and type 5 does not. Type 36 matches too, because 36
    // modulo 32 is 4.
    wr32(e + factor_entry::kTypeSet, 0x10);
    EXPECT_EQ(match(a), 1u);
    EXPECT_EQ(match(object(36)), 1u);  // types modulo 32
    EXPECT_EQ(match(b), 0u);
    // Each type is tried against its own bit alone and then against the other 31 bits, which
    // catches both a wrong bit and a test for any bit.
    for (uint32_t t = 0; t < 32; t++) {
        SCOPED_TRACE(t);
        const uint32_t o = object(t);
        wr32(e + factor_entry::kTypeSet, 1u << t);
        EXPECT_EQ(match(o), 1u);
        wr32(e + factor_entry::kTypeSet, ~(1u << t));
        EXPECT_EQ(match(o), 0u);
    }
    // Both the key and the object word hold the address asked about, so it is the kind alone that
    // prevents a match.
    for (uint32_t k : {0u, 3u, 4u}) {
        wr32(e + factor_entry::kKind, k);
        wr32(e + factor_entry::kKey, a);
        wr32(e + factor_entry::kObject, a);
        EXPECT_EQ(match(a), 0u) << k;
        EXPECT_EQ(factor(a), 0.5) << k;
    }
    // These two routines return a factor without matching: the kind is still 4 from the loop,
    // which matches nothing, yet the first gives the on-match 2.0.
    EXPECT_EQ(GuestCall(0x000560A0).ecx(e).args({0}).pops(4).result(Result::X87).run().st0, 2.0);
    EXPECT_EQ(GuestCall(0x00056090).ecx(e).args({0}).pops(4).result(Result::X87).run().st0, 0.5);
}

TEST_F(FactorList, AddsUpToFour) {
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(rd8(list_ + factor_list::kMode), 0u);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kind(i), 0u);
    add(0x000538B0, 0x111, 2.0f, 0.5f);
    add(0x00053870, 0x10, 3.0f, 0.25f);
    add(0x000538F0, 0x333, 4.0f, 0.125f);
    add(0x000538B0, 0x111, 5.0f, 0.0625f);  // the same object twice
    add(0x000538F0, 0x555, 6.0f, 6.0f);     // a fifth: ignored
    EXPECT_EQ(count(), 4u);
    // The field offsets follow the kind: 4 for an object, 8 for a type set, 12 for a key. The
    // repeated object has a slot of its own with its own factors, so adding does not merge
    // duplicates.
    const uint32_t kinds[] = {1, 2, 3, 1}, fields[] = {4, 8, 12, 4}, keys[] = {0x111, 0x10, 0x333, 0x111};
    const float ons[] = {2.0f, 3.0f, 4.0f, 5.0f};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(kind(i), kinds[i]);
        EXPECT_EQ(rd32(entry(i) + fields[i]), keys[i]);
        EXPECT_EQ(on(i), ons[i]);
    }
    EXPECT_EQ(rd8(list_ + factor_list::kMode), 0u);
}

TEST_F(FactorList, RemovesMoveLaterEntriesDown) {
    const uint32_t a = object(1), b = object(2), c = object(3);
    add(0x000538B0, a, 2.0f, 0.5f);
    add(0x000538B0, b, 3.0f, 0.25f);
    add(0x000538B0, c, 4.0f, 0.125f);
    // The entry for c moves from slot 2 to slot 1 with its factors, and the slot it leaves goes
    // back to kind 0 and factor 1.5.
    remove(0x00054290, b);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(rd32(entry(0) + factor_entry::kObject), a);
    EXPECT_EQ(rd32(entry(1) + factor_entry::kObject), c);
    EXPECT_EQ(on(1), 4.0f);
    EXPECT_EQ(kind(2), 0u);
    EXPECT_EQ(on(2), kOne);
    EXPECT_EQ(off(2), kOne);
    remove(0x00054290, b);  // not there
    remove(0x00054390, a);  // a type-set remove does not take an object entry
    remove(0x00054310, a);
    EXPECT_EQ(count(), 2u);
    add(0x00053870, 0x30, 5.0f, 5.0f);
    add(0x000538F0, 0x77, 6.0f, 6.0f);
    // The list holds the set 0x30. The set 0x10 is a part of it but not equal, so all four entries
    // stay.
    remove(0x00054390, 0x10);  // not exactly that set
    EXPECT_EQ(count(), 4u);
    remove(0x00054390, 0x30);
    remove(0x00054310, 0x77);
    EXPECT_EQ(count(), 2u);
    remove(0x00054290, a);
    remove(0x00054290, c);
    EXPECT_EQ(count(), 0u);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kind(i), 0u);
}

TEST_F(FactorList, ClearAndAnyMatch) {
    const uint32_t a = object(4), b = object(9);
    auto any = [&](uint32_t o) {
        return GuestCall(0x000536A0).ecx(list_).args({o}).pops(4).result(Result::Al).run().eax & 0xFF;
    };
    EXPECT_EQ(any(a), 0u);
    add(0x000538F0, a, 2.0f, 2.0f);
    EXPECT_EQ(any(a), 0u);  // keys never match
    add(0x00053870, 0x10, 2.0f, 2.0f);
    EXPECT_EQ(any(a), 1u);
    EXPECT_EQ(any(b), 0u);
    // Two entries were added, so slot 2 lies just past the count. It is filled by hand with an
    // entry that would match b if the query went through all four slots.
    wr32(entry(2) + factor_entry::kKind, 1);  // an entry past the count does not count
    wr32(entry(2) + factor_entry::kObject, b);
    EXPECT_EQ(any(b), 0u);
    wr8(list_ + factor_list::kMode, 1);
    GuestCall(0x00053930).ecx(list_).pops(0).result(Result::None).run();
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(rd8(list_ + factor_list::kMode), 0u);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(kind(i), 0u);
        EXPECT_EQ(on(i), kOne);
    }
}

TEST_F(FactorList, ProductQuery) {
    const uint32_t a = object(6), other = object(7);
    uint32_t matched = 9;
    EXPECT_EQ(product(a, &matched), kStart);
    EXPECT_EQ(matched, 0u);
    add(0x000538B0, a, 2.0f, 0.5f);
    add(0x00053870, 1u << 6, 3.0f, 0.25f);
    // Both entries match a, one by address and one by type 6: 1.75 * 2 * 3 = 10.5. Neither matches
    // the other object, so its product takes the otherwise factors: 1.75 * 0.5 * 0.25 = 0.21875.
    EXPECT_EQ(product(a, &matched), kStart * 6.0);
    EXPECT_EQ(matched, 1u);
    EXPECT_EQ(product(other, &matched), kStart * 0.125);
    EXPECT_EQ(matched, 0u);
    add(0x000538F0, a, 8.0f, 0.75f);  // a key: only its factor for a miss
    // Once another entry has matched, the key entry's 0.75 stays out and the product is still
    // 10.5. For the object that nothing matches it joins in: 0.21875 * 0.75.
    EXPECT_EQ(product(a, &matched), kStart * 6.0);
    EXPECT_EQ(product(other, &matched), kStart * 0.125 * 0.75);
}

TEST_F(FactorList, ACountOutsideTheSlotsIsBounded) {
    const uint32_t a = object(6);
    add(0x000538B0, a, 2.0f, 0.5f);
    // The count is forced to 127 while one slot is in use. The add must then leave no second entry
    // for a, or the product below would be 1.75 * 4 and not 1.75 * 2.
    wr8(list_ + factor_list::kCount, 0x7F);
    const std::string log = captured_log([&] {
        add(0x000538B0, a, 2.0f, 0.5f);
        uint32_t matched = 0;
        EXPECT_EQ(product(a, &matched), kStart * 2.0);
        // The count is a signed byte, so 0xFF is read as -1 and the query treats the list as
        // empty: only the start factor 1.75 comes back.
        wr8(list_ + factor_list::kCount, 0xFF);  // -1
        EXPECT_EQ(product(a, &matched), kStart);
        remove(0x00054290, a);
    });
    EXPECT_NE(log.find("holds 127 entries"), std::string::npos) << log;
}

class FactorListDeathTest : public FactorList {};

TEST_F(FactorListDeathTest, InnerEntryIsUnreached) {
    // The address lies nine bytes inside the any-match routine at 0x000536A0.
    expect_unreached({0x000536A9});
}

}  // namespace
