// FakeVtable over the laid-out image: every fake code address it hands out is
// code of the image, lies outside the kernel import table and the addresses
// fixtures fake by hand, and reaches its fake through an indirect call, however
// many slots are planted at once.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "guest/xapi/xapi_fixture.h"
#include "runtime/abi_table.h"
#include "runtime/checked_calls.h"
#include "runtime/dispatch.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/import_slots.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Nearly a whole cycle of fake code addresses (256), so that a cycle reaching
// into the import table or a fixture's addresses shows wherever it starts;
// few enough that the fixture's and the tests' own fakes still fit the
// override table.
constexpr uint32_t kSlots = 249;

class FakeVtableOverImage : public XapiTest {
protected:
    // Plants kSlots slots reaching `fn` and returns the addresses written.
    std::vector<uint32_t> plant(FakeFn& fn) {
        FakeVtable vt(vtable_);
        std::vector<uint32_t> codes;
        for (uint32_t k = 0; k < kSlots; k++) {
            vt.slot(4 * k, fn);
            codes.push_back(rd32(vtable_ + 4 * k));
        }
        return codes;
    }
    // Calls every slot through the indirect call; the fake pops one argument.
    void call_all() {
        for (uint32_t k = 0; k < kSlots; k++) {
            vavodo_push32(k);
            vavodo_icall(rd32(vtable_ + 4 * k), 0x00012345);
        }
    }

    void SetUp() override {
        XapiTest::SetUp();
        vtable_ = heap(4 * kSlots);  // over the laid-out image
    }

    uint32_t vtable_ = 0;
};

TEST_F(FakeVtableOverImage, EverySlotReachesItsFake) {
    FakeFn method(0, 4);
    method.returns_eax(0x5EED);
    const std::vector<uint32_t> codes = plant(method);
    const uint32_t esp = g_esp;
    call_all();
    EXPECT_EQ(g_esp, esp);
    ASSERT_EQ(method.count(), kSlots);
    for (uint32_t k = 0; k < kSlots; k++) EXPECT_EQ(method.calls[k].arg(0), k) << "slot " << k;
    EXPECT_EQ(g_eax, 0x5EEDu);
    EXPECT_EQ(std::set<uint32_t>(codes.begin(), codes.end()).size(), codes.size());
}

TEST_F(FakeVtableOverImage, AddressesAreImageCodeOutsideTheImportTable) {
    FakeFn method(0, 0);
    const uint32_t table_end = ImportSlotTable::guest_libraries().end() + 4;
    for (uint32_t code : plant(method)) {
        EXPECT_TRUE(code >= g_xbox_code_lo && code < g_xbox_code_hi) << std::hex << code;
        // The game's own code range, which the fixes' code-pointer checks accept.
        EXPECT_TRUE(code >= 0x00012000 && code < 0x0016FFA0) << std::hex << code;
        EXPECT_FALSE(code >= ImportSlotTable::kFirstSlot && code < table_end) << std::hex << code;
        EXPECT_EQ(vavodo_abi_find(code), nullptr) << std::hex << code;
    }
}

// Fixtures fake routines reached through pointers at fixed code addresses
// (the import slots' own fakes, 0x00011800 on, 0x0016F000 on): one made after
// the vtable must not take a slot over.
TEST_F(FakeVtableOverImage, AFixedFakeMadeLaterTakesNoSlot) {
    FakeFn method(0, 4);
    plant(method);
    SlotFake slot_fake(0x00170104, 4);
    FakeFn thread(0x00011800, 4), usb(0x0016FF10, 4), marker(0x0016F000, 4);
    call_all();
    EXPECT_EQ(method.count(), kSlots);
    for (const FakeFn* f : std::vector<const FakeFn*>{&slot_fake, &thread, &usb, &marker})
        EXPECT_EQ(f->count(), 0u) << std::hex << f->address();
}

// A fixed fake address inside the fake code range fails the test at once;
// its neighbours on both sides do not.
TEST_F(FakeVtableOverImage, AFixedFakeInTheRangeFails) {
    for (uint32_t inside : {0x00167000u, 0x00167FF0u, 0x00167FFFu}) {
        SCOPED_TRACE(inside);
        EXPECT_NONFATAL_FAILURE(FakeFn(inside, 0), "lies in FakeVtable's fake code range");
    }
    FakeFn below(0x00166FFF, 0), above(0x00168000, 0);
    EXPECT_NE(vavodo_test_override(0x00166FFF), nullptr);
    EXPECT_NE(vavodo_test_override(0x00168000), nullptr);
}

// With every fake code address answered already, a slot fails the test
// rather than searching on.
class FakeVtableFull : public GuestCodeTest {};

void answers_nothing() {}

TEST_F(FakeVtableFull, ASlotWithNoAddressLeftFails) {
    FakeFn method(0, 0);
    const uint32_t vtable = heap(8);
    FakeVtable(vtable).slot(0, method);
    const uint32_t first = rd32(vtable);
    // Every address of the range taken by another answer.
    vavodo_test_overrides_clear();
    for (uint32_t k = 0; k < 256; k++) ASSERT_TRUE(vavodo_test_override_set(0x00167000 + 16 * k, answers_nothing));
    EXPECT_NONFATAL_FAILURE(FakeVtable(vtable).slot(4, method), "every fake code address is in use");
    EXPECT_EQ(rd32(vtable + 4), 0u);
    EXPECT_GE(first, 0x00167000u);
    EXPECT_LE(first, 0x00167FF0u);
}

}  // namespace
