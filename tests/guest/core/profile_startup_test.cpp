// Profile timing start-up: the counter frequency, ticks per sixtieth of a
// second, the order of reset, stop and the three publications, the cleared
// words; the entry at the second publication against the whole routine; and
// the empty routine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kFrequency = 0x6B1CA8, kTicks60 = 0x6B1804, kStopped = 0x6B1CA0;
const uint32_t kSwitches[] = {0x6B1CB9, 0x6B1CBA, 0x6B1CBB};
const uint32_t kNames[] = {0x17C584, 0x17C570, 0x17C558};
const uint32_t kCleared[] = {0x6B1818, 0x6B1A18, 0x6B18C0, 0x6B181C, 0x6B18A4, 0x6B18A0, 0x6B18A8};

class ProfileStartUp : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        frequency_ = std::make_unique<FakeFn>(0x000F8F50, 4);
        frequency_->body([](const FakeCall& c) {
            wr64(c.arg(0), 733333333);
            g_eax = 1;
        });
        reset_ = std::make_unique<FakeFn>(0x000E5FD0, 0);
        reset_->body([this](const FakeCall&) { log.push_back("reset stopped=" + std::to_string(rd8(kStopped))); });
        publish_ = std::make_unique<FakeFn>(0x000E4E00, 0);
        publish_->args(2).body([this](const FakeCall& c) {
            log.push_back("publish " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1)) +
                          " stopped=" + std::to_string(rd8(kStopped)));
        });
        ImagePlanter().cstr(kNames[0], "prof/table").cstr(kNames[1], "prof/details").cstr(kNames[2], "prof/timers");
    }
    std::unique_ptr<FakeFn> frequency_, reset_, publish_;
    std::vector<std::string> log;
};

TEST_F(ProfileStartUp, ReadsTheFrequencyResetsStopsAndPublishes) {
    for (uint32_t a : kCleared) wr32(a, 0xDEAD);
    for (uint32_t a : kSwitches) wr8(a, 0x5A);
    g_ebx = 0x0B0B0B0B;
    GuestCall(0x000E6A10).pops(0).result(Result::None).run();
    EXPECT_EQ(rd64(kFrequency), 733333333u);
    EXPECT_EQ(rd32(kTicks60), 12222222u);
    EXPECT_EQ(rd8(kStopped), 1);
    for (uint32_t a : kCleared) EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    for (uint32_t a : kSwitches) EXPECT_EQ(rd8(a), 0) << std::hex << a;
    std::vector<std::string> want = {"reset stopped=0"};
    for (int i = 0; i < 3; i++)
        want.push_back("publish " + std::to_string(kNames[i]) + " " + std::to_string(kSwitches[i]) + " stopped=1");
    EXPECT_EQ(log, want);
    EXPECT_EQ(frequency_->calls[0].arg(0), kFrequency);
}

// The entry at the second publication, given the frame the routine has
// there, ends like the whole routine: same memory, registers and esp.
TEST_F(ProfileStartUp, SecondPublicationEntryEndsLikeTheRoutine) {
    const uint32_t kLow = 0x6B1800, kHigh = 0x6B1CC0;
    const uint32_t top = g_esp;
    std::vector<uint8_t> frame_memory, frame_stack;
    uint32_t frame_esp = 0, frame_ebx = 0;
    publish_->body([&](const FakeCall& c) {
        if (publish_->calls.size() != 2) return;
        // The state at the call of the second publication, its return
        // address popped again: what the entry receives.
        frame_esp = c.esp + 4;
        frame_ebx = g_ebx;
        for (uint32_t a = kLow; a < kHigh; a++) frame_memory.push_back(rd8(a));
        for (uint32_t a = frame_esp; a < top; a++) frame_stack.push_back(rd8(a));
    });
    g_ebx = 0x0B0B0B0B;
    g_esi = 0x51515151;
    g_edi = 0xD1D1D1D1;
    vavodo_push32(0x00012345);
    sub_000E6A10();
    const uint32_t esp_whole = g_esp, ebx_whole = g_ebx, esi = g_esi, edi = g_edi;
    std::vector<uint8_t> memory_whole, stack_whole;
    for (uint32_t a = kLow; a < kHigh; a++) memory_whole.push_back(rd8(a));
    for (uint32_t a = top - 256; a < top; a++) stack_whole.push_back(rd8(a));
    ASSERT_EQ(frame_stack.size(), 24u) << "two names, two switch bytes, the saved ebx, the return address";
    EXPECT_EQ(esp_whole, top);

    // Again from the entry: the memory as it was, the frame on the stack.
    for (uint32_t a = kLow; a < kHigh; a++) wr8(a, 0xEE);
    for (uint32_t a = top - 256; a < top; a++) wr8(a, 0xEE);
    for (uint32_t i = 0; i < frame_memory.size(); i++) wr8(kLow + i, frame_memory[i]);
    for (uint32_t i = 0; i < frame_stack.size(); i++) wr8(frame_esp + i, frame_stack[i]);
    // The first call's return address below the frame, as the whole run left it.
    for (uint32_t a = top - 256; a < frame_esp; a++) wr8(a, stack_whole[a - (top - 256)]);
    g_esp = frame_esp;
    g_ebx = frame_ebx;
    g_esi = esi;
    g_edi = edi;
    const size_t publications = publish_->calls.size();
    sub_000E6A6E();
    EXPECT_EQ(g_esp, esp_whole);
    EXPECT_EQ(g_ebx, ebx_whole);
    EXPECT_EQ(g_ebx, 0x0B0B0B0Bu);
    EXPECT_EQ(g_esi, esi);
    EXPECT_EQ(g_edi, edi);
    EXPECT_EQ(publish_->calls.size(), publications + 2);
    for (uint32_t a = kLow; a < kHigh; a++) ASSERT_EQ(rd8(a), memory_whole[a - kLow]) << std::hex << a;
    for (uint32_t a = top - 256; a < top; a++) ASSERT_EQ(rd8(a), stack_whole[a - (top - 256)]) << std::hex << a;
}

TEST_F(ProfileStartUp, EntryStoresEbxAndRemovesItsFrame) {
    // The frame by hand, with a value other than 0 in ebx: it reaches the
    // three switches and the four words; the pops are the row's 20.
    const uint32_t ra = 0x00012345;
    for (uint32_t w : {ra, 0x77777777u, kSwitches[0], kNames[0], kSwitches[1], kNames[1]}) vavodo_push32(w);
    const uint32_t entry = g_esp;
    g_ebx = 3;
    vavodo_checked_run(sub_000E6A6E, 0x000E6A6E);
    EXPECT_EQ(g_esp, entry + 24);
    EXPECT_EQ(g_ebx, 0x77777777u);
    for (uint32_t a : kSwitches) EXPECT_EQ(rd8(a), 3);
    for (uint32_t a : {0x6B181Cu, 0x6B18A4u, 0x6B18A0u, 0x6B18A8u}) EXPECT_EQ(rd32(a), 3u);
    ASSERT_EQ(publish_->calls.size(), 2u);
    EXPECT_EQ(publish_->calls[0].arg(0), kNames[1]);
    EXPECT_EQ(publish_->calls[1].arg(0), kNames[2]);
    EXPECT_EQ(publish_->calls[1].arg(1), kSwitches[2]);
}

TEST_F(ProfileStartUp, EmptyRoutineChangesNothing) {
    wr32(0x00300000, 0x12345678);
    g_ebx = 1;
    GuestCall(0x000E47D0).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(0x00300000), 0x12345678u);
}

}  // namespace
