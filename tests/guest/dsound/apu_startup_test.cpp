// The start-up against the landed audio processor emulation: the object is
// constructed and started with every routine real, and the emulation is
// left as the game expects it.
#include <cstdint>
#include <memory>
#include <string>

#include "audio/apu.h"
#include "dsound_fixture.h"
#include "guest/dsound/apu_waits.h"
#include "kernel/memory_services.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// SetUp only prepares the ground: an emulation state over guest memory, the image values the
// routines read, a settings object and raw space for the device. Each test then constructs the
// device with 0x00132337 and starts it with 0x001327C3, in that order, with the device in ecx both
// times.
class ApuStartUp : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        apu_waits_reset_for_tests();
        // The sound heap's references go through its virtual table (image data).
        ImagePlanter().u32(kVtHeap + 4, 0x00128BD3).u32(kVtHeap + 8, 0x00128BE0);
        state_ = apu_state_create(reinterpret_cast<uint8_t*>(g_xbox_mem_offset));
        ASSERT_NE(state_, nullptr);
        apu_state_publish(state_);
        ImagePlanter().u32(0x00134078, 0x2000).u32(0x0013407C, 0x4000).u32(0x001340A0, 0x00).u32(0x001340A4, 0x70);
        const uint32_t bins = heap(32);
        vavodo_fill(bins, 0, 32);
        ImagePlanter().u32(0x001338E8, bins);
        wr32(0xFEC00130, 0x100);  // the codec is ready
        // The two fakes are members rather than locals of SetUp because they must stay in place
        // while the test body runs guest code.
        stall_ = std::make_unique<SlotFake>(kSlotStall, 4);
        add_ref_ = std::make_unique<FakeFn>(0x0016E200, 4);
        settings_ = heap(16);
        const uint32_t vtable = heap(16);
        // The settings object's table entry at offset 4 is the address that add_ref_ fakes, so a
        // guest call through that slot ends in the fake.
        wr32(vtable + 4, 0x0016E200);
        wr32(settings_, vtable);
        wr32(settings_ + 8, 2);
        device_ = heap(80);
    }
    void TearDown() override {
        add_ref_.reset();
        stall_.reset();
        // The state is withdrawn before it is destroyed, so the published pointer never refers to
        // a freed state.
        apu_state_publish(nullptr);
        apu_state_destroy(state_);
        DSoundTest::TearDown();
    }
    MCPXAPUState* state_ = nullptr;
    std::unique_ptr<SlotFake> stall_;
    std::unique_ptr<FakeFn> add_ref_;
    uint32_t settings_ = 0, device_ = 0;
};

TEST_F(ApuStartUp, TheEmulationIsLeftStartedWithEmptyListsAndItsTables) {
    testing::internal::CaptureStderr();
    // The constructor hands back its own object in eax, hence the comparison with device_.
    ASSERT_EQ(GuestCall(0x00132337).ecx(device_).args({settings_}).pops(4).result(Result::Eax).run().eax, device_);
    const uint32_t r = GuestCall(0x001327C3).ecx(device_).result(Result::Eax).run().eax;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(log.find("no audio processor"), std::string::npos);
    // Front end free-running, setup engine counting: the emulation runs.
    EXPECT_EQ(xbox_apu_r32(0xFE801100) & 0xE0, 0u);
    // Of the two bits under the mask, bit 3 must be set and bit 4 clear.
    EXPECT_EQ(xbox_apu_r32(0xFE802000) & 0x18, 0x08u);
    EXPECT_EQ(state_->paused, 0);
    // 0xFFFF in a top register marks a list without entries. The address is streamed in hex so a
    // failure names the register.
    for (uint32_t top : {0xFE802054u, 0xFE802060u, 0xFE80206Cu}) EXPECT_EQ(xbox_apu_r32(top), 0xFFFFu) << std::hex << top;
    EXPECT_EQ(xbox_apu_r32(0xFE820010), 128u);
    // Scatter-gather entry 0x7FF of the table in block 5 holds block 11's page.
    const uint32_t sge = rd32(kMemoryBlocks + 16 * 5);
    // Block records are 16 bytes, with the address used for reading at offset 0 and the physical
    // one at offset 4. Table entries are 8 bytes, so entry 0x7FF lies at offset 0x3FF8; the mask
    // reduces the physical address to its page.
    EXPECT_EQ(rd32(sge + 8 * 0x7FF), rd32(kMemoryBlocks + 16 * 11 + 4) & ~0xFFFu);
    // The descriptor array was given to the emulation.
    EXPECT_EQ(xbox_apu_r32(0xFE80202C), rd32(kMemoryBlocks + 16 * 3 + 4));
}

TEST_F(ApuStartUp, AMappedBuffersPagesLandInTheScatterGatherTable) {
    testing::internal::CaptureStderr();
    GuestCall(0x00132337).ecx(device_).args({settings_}).pops(4).result(Result::Eax).run();
    ASSERT_EQ(GuestCall(0x001327C3).ecx(device_).result(Result::Eax).run().eax, 0u);
    const uint32_t allocator = heap(0x20);
    GuestCall(0x001307B2).ecx(allocator).result(Result::Eax).run();
    ASSERT_EQ(GuestCall(0x001307F4).ecx(allocator).args({0x7FF}).pops(4).result(Result::Eax).run().eax, 0u);
    // Three pages touched; the first run is taken, so the second mapping
    // starts at entry 3.
    const uint32_t buffer = heap(4 * 4096, 4096);
    // The range runs from 0x100 up to 0x2100, so it touches pages 0, 1 and 2 although its length
    // is only two pages.
    const uint32_t first = GuestCall(0x00130C16).ecx(allocator).args({buffer + 0x100, 0x2000}).pops(8)
                               .result(Result::Eax).run().eax;
    const uint32_t second = GuestCall(0x00130C16).ecx(allocator).args({buffer + 0x3000, 0x10}).pops(8)
                                .result(Result::Eax).run().eax;
    testing::internal::GetCapturedStderr();
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // The 16-bit field at offset 8 of a mapping is its first table entry.
    EXPECT_EQ(rd16(second + 8), 3);
    const uint32_t sge = rd32(kMemoryBlocks + 16 * 5);
    // Entry i matches page i because the first mapping took entries 0 to 2 and the second, which
    // covers page 3 of the buffer, took entry 3.
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const uint32_t physical = xbox_MmGetPhysicalAddress(buffer + 4096 * i);
        // Without this check a zero address would match an entry that was never filled.
        EXPECT_NE(physical, 0u);
        EXPECT_EQ(rd32(sge + 8 * i), physical & ~0xFFFu);
    }
}

TEST_F(ApuStartUp, WithoutAPublishedStateTheStartUpReturnsAndSaysSoOnce) {
    apu_state_publish(nullptr);
    testing::internal::CaptureStderr();
    GuestCall(0x00132337).ecx(device_).args({settings_}).pops(4).result(Result::Eax).run();
    // The result is not compared; what counts is that the call comes back without an emulation to
    // answer it.
    GuestCall(0x001327C3).ecx(device_).result(Result::Eax).run();
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "[DSOUND] no audio processor: sound is silent\n";
    ASSERT_NE(log.find(line), std::string::npos);
    // The first and last occurrence coincide only if the line was printed once across both calls.
    EXPECT_EQ(log.find(line), log.rfind(line));
    apu_state_publish(state_);
}

}  // namespace
