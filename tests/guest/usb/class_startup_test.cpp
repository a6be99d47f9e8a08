// The class drivers' start-up: the controller class's records and entries,
// the hub records and the memory-unit device objects, sized by the game's
// pre-allocation table, and their resource needs merged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guest/usb/pad_remove.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Addresses that stand for device types. A class record holds one at offset 4, and the
// pre-allocation table uses the same values as row keys, so the two must agree for a row to take
// effect.
const uint32_t kPadTypeA = 0x00168634, kPadTypeB = 0x00168650, kUnitType = 0x001686E0;
const uint32_t kHook = 0x0016FF80;

// Each test calls a guest start-up routine with a configuration block, then checks guest memory
// and the calls the fakes recorded. The merge fake copies the class record's first two bytes at
// call time, because the routine may change them again before it returns.
class ClassStartup : public UsbTest {
protected:
    // Cases run SetUp afresh: the fakes give their slots back first.
    void SetUp() override {
        merge_.reset();
        timer_.reset();
        UsbTest::SetUp();
        config_ = heap(180);
        timer_ = std::make_unique<SlotFake>(kKeInitializeTimerEx, 8);
        timer_->args(2);
        merge_ = std::make_unique<FakeFn>(0x00168C33, 4);
        // The merge routine takes the class record on the stack and the configuration block in
        // ecx, so the register is checked separately.
        merge_->args(1).body([this](const FakeCall& c) {
            merges_.push_back({rd8(c.arg(0)), rd8(c.arg(0) + 1)});
            EXPECT_EQ(c.ecx, config_);
        });
    }
    void TearDown() override {
        merge_.reset();
        timer_.reset();
        UsbTest::TearDown();
    }
    // The pre-allocation table: (device type, count) pairs.
    void table(std::vector<std::pair<uint32_t, uint32_t>> rows) {
        // One spare 8-byte row is allocated past the counted ones, so an empty table still has
        // memory behind its pointer.
        const uint32_t t = heap(8 * static_cast<uint32_t>(rows.size()) + 8);
        for (size_t i = 0; i < rows.size(); i++) {
            wr32(t + 8 * static_cast<uint32_t>(i), rows[i].first);
            wr32(t + 8 * static_cast<uint32_t>(i) + 4, rows[i].second);
        }
        // The row count goes at offset 152 of the configuration block and the table's address at
        // 156. A test that never calls this leaves both alone, which is the "no table" case.
        wr32(config_ + 152, static_cast<uint32_t>(rows.size()));
        wr32(config_ + 156, t);
    }
    // Builds a class record and stores its address in the given pointer slot. The start-up walks
    // the slots from 0x00168604, so tests with one class write zero to 0x00168608 to end the list
    // there.
    uint32_t pad_class(uint32_t pointer, uint32_t type, uint8_t free, uint8_t flags, uint32_t hook = 0) {
        const uint32_t c = heap(48);
        wr8(c + 1, free);
        wr32(c + 4, type);
        wr32(c + 20, hook);
        wr8(c + 40, flags);
        wr32(pointer, c);
        return c;
    }
    void run(uint32_t routine) { GuestCall(routine).args({config_}).pops(4).result(Result::None).run(); }

    uint32_t config_ = 0;
    std::vector<std::pair<uint8_t, uint8_t>> merges_;
    std::unique_ptr<SlotFake> timer_;
    std::unique_ptr<FakeFn> merge_;
};

TEST_F(ClassStartup, ControllerRecordsEntriesAndMergesFollowTheTableAndFlags) {
    using Merges = std::vector<std::pair<uint8_t, uint8_t>>;
    // A plain class gets at most 4 records and one with flag bit 3 at most 8. Entries start at 4,
    // with 8 more for bit 3 or 4 more for bit 2. Plain 5 beside bit 2 with 3 thus gives 4 + 3 = 7
    // records and 4 + 4 = 8 entries. A class with a count of zero is not merged.
    const struct {
        const char* what;
        bool with_table;
        uint8_t flags_a, count_a;
        bool second;
        uint8_t flags_b, count_b;
        uint32_t records, entries;
        Merges merged;
    } cases[] = {
        {"no table: the static count", false, 0, 3, false, 0, 0, 3, 4, {{0, 3}}},
        {"one gamepad class with 4", true, 0, 4, false, 0, 0, 4, 4, {{0, 4}}},
        {"flag bit 3 with 6", true, 0x08, 6, false, 0, 0, 6, 12, {{2, 6}}},
        {"flag bit 3 with 10", true, 0x08, 10, false, 0, 0, 8, 12, {{2, 10}}},
        {"plain 5 and flag bit 2 with 3", true, 0, 5, true, 0x04, 3, 7, 8, {{0, 4}, {1, 3}}},
        {"nothing listed", true, 0, 0, false, 0, 0, 0, 4, {}},
    };
    for (const auto& c : cases) {
        // The guest state must be fresh for each row. SetUp does not empty merges_, so that is
        // cleared by hand.
        SetUp();
        merges_.clear();
        auto allocations = pool();
        // The record starts with a count of 9, which no row uses, so a count taken from the table
        // is told apart from one left over.
        const uint32_t a = pad_class(0x00168604, kPadTypeA, 9, c.flags_a);
        const uint32_t b = c.second ? pad_class(0x00168608, kPadTypeB, 9, c.flags_b) : 0;
        if (!c.second) wr32(0x00168608, 0);
        // The first row has a type that belongs to neither class, so the lookup has to match on
        // type rather than position.
        if (c.with_table) table({{0x00999999, 1}, {kPadTypeA, c.count_a}, {kPadTypeB, c.count_b}});
        else wr8(a + 1, c.count_a);
        run(0x001688E0);

        const uint32_t classes = c.second ? 2 : 1;
        // The record keeps the full count even where the merge saw a lower one: plain 5 is merged
        // as 4 but reads 5 again afterwards.
        EXPECT_EQ(rd8(a + 1), c.count_a) << c.what;
        if (b) {
            EXPECT_EQ(rd8(b + 1), c.count_b) << c.what;
        }
        ASSERT_EQ(allocations->allocate.calls.size(), 1u) << c.what;
        // One block holds everything: a type word per class, then the records of 171 bytes, then
        // the entries of 22. For 7 records, 8 entries and 2 classes that is 1197 + 176 + 8 = 1381
        // bytes.
        EXPECT_EQ(allocations->allocate.calls[0].args[0], c.records * 171 + c.entries * 22 + classes * 4) << c.what;
        const uint32_t block = allocations->handed[0];
        EXPECT_EQ(rd32(0x0016878C), classes);
        EXPECT_EQ(rd32(0x001687A4), classes);
        EXPECT_EQ(rd32(0x00168790), block);
        EXPECT_EQ(rd32(0x001687A8), block);
        EXPECT_EQ(rd32(block), kPadTypeA);
        if (b) {
            EXPECT_EQ(rd32(block + 4), kPadTypeB);
        }
        // The free list runs from the last record placed back to the first.
        uint32_t n = 0, expected = block + 4 * classes + 171 * c.records;
        // The link is the last four bytes of a record, at offset 167. The limit of 20 ends the
        // walk if a broken list loops.
        for (uint32_t r = rd32(0x008D69C8); r != 0 && n < 20; r = rd32(r + 167), n++) {
            expected -= 171;
            EXPECT_EQ(r, expected) << c.what;
        }
        EXPECT_EQ(n, c.records) << c.what;
        EXPECT_EQ(rd16(0x008D69C0), c.entries) << c.what;
        EXPECT_EQ(rd16(0x008D69C2), 0);
        // The entries begin directly after the last record.
        EXPECT_EQ(rd32(0x008D69C4), block + 4 * classes + 171 * c.records) << c.what;
        EXPECT_EQ(merges_, c.merged) << c.what;
        ASSERT_EQ(timer_->calls.size(), 1u);
        EXPECT_EQ(timer_->calls[0].args, (std::vector<uint32_t>{0x008D6A18, 0}));
    }
}

// The word at 0x001687B8 is 1 after the first run, and the second run neither allocates nor calls
// the hook again.
TEST_F(ClassStartup, ControllerStartUpRunsOnceAndCallsTheClassHook) {
    auto allocations = pool();
    FakeFn hook(kHook, 0);
    pad_class(0x00168604, kPadTypeA, 2, 0, kHook);
    wr32(0x00168608, 0);
    run(0x001688E0);
    run(0x001688E0);
    EXPECT_EQ(hook.calls.size(), 1u);
    EXPECT_EQ(allocations->allocate.calls.size(), 1u);
    EXPECT_EQ(rd32(0x001687B8), 1u);
}

TEST_F(ClassStartup, ControllerStartUpBindsItsDriversRemoveRoutine) {
    auto allocations = pool();
    // Two driver records with different remove routines, placed in slots 1 and 3 of the list. The
    // right one has to be found by its start-up address at offset 4, and its remove routine is
    // then read from offset 12.
    const uint32_t hub = heap(32), controller = heap(32);
    wr32(hub + 4, 0x001691EE);
    wr32(hub + 12, 0x0016FF84);
    wr32(controller + 4, 0x001688E0);
    wr32(controller + 12, 0x0016FF88);
    wr32(kClassDrivers + 4, hub);
    wr32(kClassDrivers + 12, controller);
    testing::internal::CaptureStderr();
    run(0x001688E0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(usb::pad_remove_address(), 0x0016FF88u);
    const bool first_bind = log.find("[USB] the controller class driver's remove routine is bound at 0x0016FF88") !=
                            std::string::npos;
    EXPECT_TRUE(first_bind || log.empty()) << log;  // logged once per process
    // The list is emptied before binding again, so this second bind finds neither of the records
    // made above.
    vavodo_fill(kClassDrivers, 0, 16);
    usb::bind_pad_remove();
}

TEST_F(ClassStartup, AFailedControllerAllocationLeavesTheClassEmpty) {
    auto allocations = pool({true});
    const uint32_t a = pad_class(0x00168604, kPadTypeA, 4, 0);
    wr32(0x00168608, 0);
    // Fills the entry counts, the entry pointer and the free-list head with a non-zero pattern, so
    // the zeros checked below must have been written by the routine on its failure path.
    vavodo_fill(0x008D69C0, 0xEE, 12);
    testing::internal::CaptureStderr();
    run(0x001688E0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[USB] no memory for the controller records"), std::string::npos) << log;
    EXPECT_EQ(rd8(a + 1), 0) << "opens find no free record";
    EXPECT_EQ(rd32(0x008D69C8), 0u);
    EXPECT_EQ(rd16(0x008D69C0), 0);
    EXPECT_EQ(rd32(0x008D69C4), 0u);
    EXPECT_EQ(rd32(0x0016878C), 0u);
    EXPECT_TRUE(merges_.empty());
}

TEST_F(ClassStartup, HubRecordsBySizeOfConfiguration) {
    const struct {
        uint8_t large;
        bool fails;
        // A small configuration asks for 6 records, 384 bytes, and a large one for 14, 896 bytes.
        // When the allocation fails the size asked for is the same but the count stored is 0.
        uint32_t count;
    } cases[] = {{0, false, 6}, {1, false, 14}, {0, true, 0}};
    for (const auto& c : cases) {
        SetUp();
        auto allocations = pool({c.fails});
        wr8(kLargeConfiguration, c.large);
        // Non-zero leftovers, so that the start-up is seen to reset both fields.
        wr16(0x008D6C0A, 3);
        wr32(0x008D6C00, 9);
        testing::internal::CaptureStderr();
        run(0x001691EE);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(allocations->allocate.calls.size(), 1u);
        EXPECT_EQ(allocations->allocate.calls[0].args[0], (c.large ? 14u : 6u) * 64);
        EXPECT_EQ(rd16(0x008D6C08), c.count);
        EXPECT_EQ(rd16(0x008D6C0A), 0);
        EXPECT_EQ(rd32(0x008D6C0C), allocations->handed[0]);
        EXPECT_EQ(rd32(0x008D6C00), 0u);
        EXPECT_EQ(log.find("no hubs") != std::string::npos, c.fails) << log;
        // The timer is set up even when no hub records could be allocated.
        EXPECT_EQ(timer_->calls.size(), 1u);
    }
}

// Adds a fake IoCreateDevice that hands out a device with its extension and notes the unit digit
// of each name. It can be told to fail at a chosen call.
class MemoryUnitStartup : public ClassStartup {
protected:
    void SetUp() override {
        create_.reset();
        ClassStartup::SetUp();
        // The digit at index 11 is the part that changes from unit to unit, so the name is written
        // afresh before every case to start from '0' again.
        const char name[] = "\\Device\\MU_0";
        for (uint32_t i = 0; i < sizeof name; i++) wr8(0x0016FF58 + i, static_cast<uint8_t>(name[i]));
        wr8(0x00168708 + 7, 3);
        create_ = std::make_unique<SlotFake>(kIoCreateDevice, 24);
        create_->args(6).body([this](const FakeCall& c) {
            // The third argument is a counted string whose buffer pointer is at offset 4. The
            // digit is read during the call, since the same buffer may serve the next unit.
            names_.push_back(rd8(rd32(c.arg(2) + 4) + 11));
            // fail_at_ counts from one, because the name is already recorded here, and zero means
            // no failure. A failing call leaves the device pointer argument unwritten.
            if (fail_at_ && names_.size() == fail_at_) {
                g_eax = 0xC0000035;
                return;
            }
            const uint32_t device = heap(64), extension = heap(368);
            // The extension is handed over dirty, so the test can tell that the start-up clears
            // it.
            vavodo_fill(extension, 0xCD, 368);
            wr32(device + 20, 0x10);
            wr32(device + 24, extension);
            wr32(c.arg(5), device);
            g_eax = 0;
        });
    }
    void TearDown() override {
        create_.reset();
        ClassStartup::TearDown();
    }
    std::vector<uint8_t> names_;
    size_t fail_at_ = 0;
    std::unique_ptr<SlotFake> create_;
};

TEST_F(MemoryUnitStartup, UnitsFromTheTable) {
    // The unit count is the table's count plus one, limited to 8: 0 gives 1, 3 gives 4, and both 7
    // and 20 give 8. Without a table it is 8. In the last row the third creation fails, so three
    // names are tried and two units exist.
    const struct {
        bool with_table;
        uint32_t count;
        size_t fail_at;
        uint32_t units, created;
    } cases[] = {{false, 0, 0, 8, 8}, {true, 3, 0, 4, 4}, {true, 7, 0, 8, 8}, {true, 20, 0, 8, 8},
                 {true, 0, 0, 1, 1},  {true, 3, 3, 4, 2}};
    for (const auto& c : cases) {
        SetUp();
        names_.clear();
        merges_.clear();
        fail_at_ = c.fail_at;
        auto allocations = pool();
        if (c.with_table) table({{kUnitType, c.count}});
        run(0x001687D8);
        ASSERT_EQ(names_.size(), c.fail_at ? c.fail_at : c.units) << "count " << c.count;
        for (size_t i = 0; i < names_.size(); i++) EXPECT_EQ(names_[i], '0' + i);
        EXPECT_EQ(create_->calls[0].args[0], 0x00168718u);
        EXPECT_EQ(create_->calls[0].args[1], 368u);
        EXPECT_EQ(create_->calls[0].args[3], 0x3Au);
        // Free list: the last unit created first.
        uint32_t n = 0;
        for (uint32_t r = rd32(0x008D39A8); r != 0 && n < 10; r = rd32(r + 8), n++) {
            // Offset 4 holds the unit's index. With four units created the list reads 3, 2, 1, 0.
            EXPECT_EQ(rd32(r + 4), c.created - 1 - n);
            EXPECT_EQ(rd32(r + 12), 4u);
            EXPECT_EQ(rd32(r + 16), 0u);
            EXPECT_EQ(rd32(r + 364), 0u) << "the whole extension cleared";
            const uint32_t device = rd32(r);
            // Device and extension point at each other: the extension's first word is the device,
            // and the device's word at 24 is the extension.
            EXPECT_EQ(rd32(device + 24), r);
            EXPECT_EQ(rd8(device + 30), 1);
            // The fake returned the device with flags 0x10. The start-up has to clear that bit and
            // set 0x04.
            EXPECT_EQ(rd32(device + 20), 0x04u);
        }
        EXPECT_EQ(n, c.created) << "count " << c.count;
        EXPECT_EQ(rd8(0x00168709), c.units) << "even when creation stopped early";
        // Byte 7 of the class record starts as 3 and is doubled when there is more than one unit.
        EXPECT_EQ(rd8(0x0016870F), c.units > 1 ? 6 : 3);
        // The word holds its own address, which is how an empty circular list looks.
        EXPECT_EQ(rd32(0x008D39AC), 0x008D39ACu);
        EXPECT_EQ(rd32(0x008D69B4), allocations->handed[0]);
        ASSERT_EQ(merge_->calls.size(), 1u);
        EXPECT_EQ(merge_->calls[0].args[0], 0x00168708u);
    }
}

// With no memory for the slots the routine stops before creating any device, and the class is left
// with a count of zero.
TEST_F(MemoryUnitStartup, AFailedSlotAllocationCreatesNoUnits) {
    auto allocations = pool({true});
    testing::internal::CaptureStderr();
    run(0x001687D8);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("no memory units"), std::string::npos) << log;
    EXPECT_TRUE(names_.empty());
    EXPECT_EQ(rd32(0x008D69B4), 0u);
    EXPECT_EQ(rd8(0x00168709), 0);
}

// The record becomes the new head of the free list and the old head is returned in eax. Bytes 16
// to 103 are cleared, while the device pointer at 0 and everything checked from 104 on keep their
// contents.
TEST_F(ClassStartup, ReturningAUnitRecordClearsItsStateAndLinksIt) {
    const uint32_t record = heap(368), other = heap(368);
    vavodo_fill(record, 0xAB, 368);
    wr32(0x008D39A8, other);
    EXPECT_EQ(GuestCall(0x00169990).args({record}).pops(4).result(Result::Eax).run().eax, other);
    EXPECT_EQ(rd32(0x008D39A8), record);
    EXPECT_EQ(rd32(record + 8), other);
    EXPECT_EQ(rd32(record + 12), 4u);
    for (uint32_t i = 16; i < 104; i++) ASSERT_EQ(rd8(record + i), 0) << i;
    EXPECT_EQ(rd8(record + 104), 0xAB);
    EXPECT_EQ(rd32(record + 0), 0xABABABABu);
}

// Of the 14 dispatch entries at offset 12 of the driver object, ten receive the routine whose
// address is read from 0x001700D0. Entries 2, 3, 10 and 11 must stay as they were, here zero.
TEST_F(ClassStartup, UnservedDriverEntriesGoToTheInvalidRequestRoutine) {
    wr32(0x001700D0, 0x00012340);
    vavodo_fill(0x00168718 + 12, 0, 56);
    EXPECT_EQ(GuestCall(0x00169BDC).result(Result::Eax).run().eax, 0x00012340u);
    for (uint32_t i = 0; i < 14; i++) {
        const bool served_elsewhere = i == 2 || i == 3 || i == 10 || i == 11;
        EXPECT_EQ(rd32(0x00168718 + 12 + 4 * i), served_elsewhere ? 0u : 0x00012340u) << "entry " << i;
    }
}

}  // namespace
