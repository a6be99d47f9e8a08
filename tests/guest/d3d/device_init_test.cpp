// Taking a created device down: the frame buffers let go of (surfaces in
// use stamped and unbound, buffers released, tiles and memory given back,
// the encoder told only when the system keeps no saved display data), and
// the whole device (the GPU sent back to the ring's start, the device's
// references dropped, its blocks freed, the GPU stopped, the stream table
// cleared).
#include <algorithm>
#include <memory>

#include "d3d_fixture.h"
#include "runtime/contiguous_memory.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

constexpr uint32_t kRenderTarget = 0x21B4, kDepthInUse = 0x21B8, kBuffers = 0x21C0;
constexpr uint32_t kDepthSurface = 0x21CC, kBufferMemory = 0x2230, kDisplayedMemory = 0x2234, kDepthMemory = 0x2238;
constexpr uint32_t kStreamTable = 0x00124628;

class DeviceShutdown : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        ASSERT_EQ(create_through_library(), 0u);
        // The walk: the get register follows put.
        kick_ = std::make_unique<FakeFn>(0x0011A740, 0);
        kick_->body([](const FakeCall& c) { set_gpu_at(rd32(c.ecx + kPut)); });
        block_ = std::make_unique<FakeFn>(0x0011A8E0, 8);
        destroy_ = std::make_unique<FakeFn>(0x00118ED0, 4);
        tiles_ = std::make_unique<FakeFn>(0x00117E50, 8);
        free_ = std::make_unique<SlotFake>(kSlotContiguousFree, 4);
        free_->body([this](const FakeCall& c) {
            freed_.push_back(c.arg(0));
            xbox_ContiguousFree(c.arg(0));
        });
        encoder_ = std::make_unique<SlotFake>(kSlotEncoderOption, 16);
        query_ = std::make_unique<SlotFake>(0x00170130, 0);
    }
    void TearDown() override {
        query_.reset();
        encoder_.reset();
        free_.reset();
        tiles_.reset();
        destroy_.reset();
        block_.reset();
        kick_.reset();
        D3DTest::TearDown();
    }
    static void release_frame_buffers() { GuestCall(0x0011C830).ecx(kDevice).run(); }

    std::unique_ptr<FakeFn> kick_, block_, destroy_, tiles_;
    std::unique_ptr<SlotFake> free_, encoder_, query_;
    std::vector<uint32_t> freed_;
};

TEST_F(DeviceShutdown, TheFrameBuffersAreLetGoOfAndTheirMemoryGivenBack) {
    const uint32_t target = field(kRenderTarget), depth = field(kDepthInUse);
    ASSERT_NE(target, 0u);
    ASSERT_NE(depth, 0u);
    const uint32_t colour_memory = field(kBufferMemory), depth_memory = field(kDepthMemory);
    const uint32_t target_common = rd32(target), next = field(kNextTime);
    query_->returns_eax(0);
    release_frame_buffers();

    ASSERT_EQ(encoder_->calls.size(), 1u) << "no saved display data: the encoder is told";
    EXPECT_EQ(encoder_->calls[0].args, (std::vector<uint32_t>{gpu(kNvBase), 9, 1, 0}));
    EXPECT_EQ(rd32(target + 8), next) << "the target stamped";
    EXPECT_EQ(rd32(depth + 8), next);
    EXPECT_LT(rd32(target), target_common) << "references dropped";
    for (uint32_t f : {kRenderTarget, kDepthInUse, kBuffers, kBuffers + 4, kDepthSurface, kBufferMemory,
                       kDisplayedMemory, kDepthMemory})
        EXPECT_EQ(field(f), 0u) << std::hex << f;
    ASSERT_EQ(tiles_->calls.size(), 2u);
    EXPECT_EQ(tiles_->calls[0].args, (std::vector<uint32_t>{1, 0})) << "the depth tile first";
    EXPECT_EQ(tiles_->calls[1].args, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(freed_, (std::vector<uint32_t>{depth_memory, colour_memory}));
}

TEST_F(DeviceShutdown, SavedDisplayDataKeepsTheEncoderAsItIs) {
    query_->returns_eax(0x80100000);
    release_frame_buffers();
    EXPECT_TRUE(encoder_->calls.empty());
}

// The second colour block (the shown buffers beside a separate antialiased
// one) has no tile: it is freed alone.
TEST_F(DeviceShutdown, TheShownBuffersBlockIsFreedWithoutATile) {
    const uint32_t shown = contiguous(0x4000), colour_memory = field(kBufferMemory);
    set_field(kDisplayedMemory, shown);
    const uint32_t depth_memory = field(kDepthMemory);
    release_frame_buffers();
    EXPECT_EQ(tiles_->calls.size(), 2u);
    EXPECT_EQ(freed_, (std::vector<uint32_t>{depth_memory, colour_memory, shown}));
    EXPECT_EQ(field(kDisplayedMemory), 0u);
}

TEST_F(DeviceShutdown, TheDeviceIsTakenDown) {
    // Resources the device holds by internal reference: an index buffer, a
    // texture on stage 2, a stream's vertex buffer; the one held twice
    // survives.
    const uint32_t headers = heap(3 * 16);
    const uint32_t index = headers, texture = headers + 16, vertices = headers + 32;
    wr32(index, 0x00080001 | 0x00010000);  // a game reference too: not destroyed
    wr32(texture, 0x00080000);
    wr32(vertices, 0x00100000);
    set_field(0x38C, index);
    set_field(0xB38 + 8, texture);
    wr32(kStreamTable + 12 * 3 + 8, vertices);
    const uint32_t report = contiguous(0x1000);
    set_field(0x39C + 4 * 5, report);
    FakeFn stop(0x0011ED0F, 0);
    const uint32_t old_put = put(), ring_start = start(), notifier = field(0x2C20);
    set_reg(0x140, 0x55);

    EXPECT_EQ(GuestCall(0x0011D3E0).ecx(kDevice).result(Result::Eax).run().eax, 0u);

    EXPECT_EQ(rd32(old_put), (ring_start & 0x0FFFFFFF) + 1) << "the GPU sent back to the ring's start";
    EXPECT_EQ(put(), ring_start);
    ASSERT_FALSE(block_->calls.empty()) << "all issued work waited for";
    EXPECT_EQ(rd32(index), 0x00010001u);
    EXPECT_EQ(rd32(texture), 0u);
    EXPECT_EQ(rd32(vertices), 0x00080000u);
    std::vector<uint32_t> destroyed;
    for (const FakeCall& c : destroy_->calls) destroyed.push_back(c.arg(0));
    EXPECT_EQ(std::count(destroyed.begin(), destroyed.end(), texture), 1) << "its last reference";
    EXPECT_EQ(std::count(destroyed.begin(), destroyed.end(), index), 0);
    EXPECT_EQ(std::count(destroyed.begin(), destroyed.end(), vertices), 0);
    EXPECT_NE(std::find(freed_.begin(), freed_.end(), report), freed_.end()) << "the report block";
    EXPECT_NE(std::find(freed_.begin(), freed_.end(), notifier), freed_.end()) << "the notifier block";
    notifier_ = 0;  // given back already
    EXPECT_EQ(reg(0x140), 0u) << "interrupts off";
    ASSERT_EQ(stop.calls.size(), 1u);
    EXPECT_EQ(stop.calls[0].ecx, kGpu);
    for (uint32_t i = 0; i < 48; i++) EXPECT_EQ(rd32(kStreamTable + 4 * i), 0u);
}

}  // namespace
}  // namespace vavodo_test
