// The game's device set-up through the real graphics library: the device
// made on the game's own two colour surfaces and depth surface (their memory
// zeroed), the colour and depth tiles read back from the library, the two
// frame push buffers from the game's creation call and the vertical-blank
// callback in the GPU record.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/d3d/d3d_fixture.h"
#include "guest/render/frame_globals.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

class DeviceSetUpThroughTheLibrary : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        mk_setenv("MK_PB3MB", "1");  // the game's buffers stay in the window, given back below
        mk_env_reset_for_tests();
    }
    void TearDown() override {
        timer_thread_reset_for_tests();
        for (uint32_t word : {render::colour_memory_1, render::colour_memory_0, render::depth_memory})
            if (rd32(word) != 0) release_contiguous(rd32(word));
        for (uint32_t word : {render::frame_push_buffer_0, render::frame_push_buffer_1})
            if (rd32(word) != 0 && rd32(rd32(word) + 4) != 0) release_contiguous(rd32(rd32(word) + 4));
        created_ = true;  // the ring and notifier the creation made
        notifier_ = field(0x2C20);
        ring_block_ = start();
        mk_setenv("MK_PB3MB", nullptr);
        mk_env_reset_for_tests();
        D3DTest::TearDown();
    }

    void tile(uint32_t index, uint32_t out[6]) {
        const uint32_t record = heap(24);
        GuestCall(0x00117440).args({index, record}).pops(8).result(Result::None).run();
        for (uint32_t k = 0; k < 6; k++) out[k] = rd32(record + 4 * k);
    }
};

TEST_F(DeviceSetUpThroughTheLibrary, MakesTheDeviceOnTheGamesSurfaces) {
    for (uint32_t i = 0; i < 0x2C30; i += 4) wr32(kDevice + i, 0);
    wr32(d3d::kDevicePointer, 0);
    plant_creation_tables();
    ImagePlanter().u32(render::tile_last, 2).u32(render::depth_tile, 0xFFFFFFFF);
    wr32(render::BufferIndex, 1);
    wr8(render::vblank_signal_on, 1);
    {
        FakeFn walk(0x0011A740, 0);
        walk.body([](const FakeCall& c) { creation_kick(c, false); });
        PollingBound bound("device set-up");
        GuestCall(0x000E06F0).pops(0).result(Result::None).run();
    }
    vavodo_test_override_set(0x0011A740, nullptr);

    ASSERT_EQ(rd32(render::render_device), kDevice) << "the device written to the game's word";
    EXPECT_EQ(rd32(d3d::kDevicePointer), kDevice);
    // The game's surfaces: their memory zeroed and adopted by the device.
    const uint32_t headers[3] = {render::colour_surface_1, render::colour_surface_0, render::depth_surface};
    const uint32_t words[3] = {render::colour_memory_1, render::colour_memory_0, render::depth_memory};
    for (uint32_t s = 0; s < 3; s++) {
        SCOPED_TRACE(s);
        const uint32_t memory = rd32(words[s]);
        ASSERT_NE(memory, 0u);
        EXPECT_EQ(memory % 0x4000, 0u);
        EXPECT_EQ(rd32(headers[s] + 4) & 0x0FFFFFFF, memory & 0x0FFFFFFF) << "registered with its header";
        for (uint32_t at : {0u, 0x96000u, render::kSurfaceBytes - 4}) EXPECT_EQ(rd32(memory + at), 0u);
    }
    EXPECT_EQ(rd32(rd32(kDevice + 0x21C0) + 4), rd32(render::colour_surface_1 + 4)) << "first buffer";
    // The tiles: colour surface 1 at 3, the depth surface at 4 from tag 0.
    uint32_t colour[6], depth[6];
    tile(3, colour);
    tile(4, depth);
    EXPECT_EQ(colour[0], 0u);
    EXPECT_EQ(colour[1], rd32(render::colour_surface_1 + 4) | 0x80000000u);
    EXPECT_EQ(colour[2], render::kSurfaceBytes);
    EXPECT_EQ(colour[3], 2560u);
    EXPECT_EQ(depth[0], 0x84000001u);
    EXPECT_EQ(depth[1], rd32(render::depth_surface + 4) | 0x80000000u);
    EXPECT_EQ(depth[3], 2560u);
    EXPECT_EQ(depth[4], 0u);
    EXPECT_EQ(rd32(render::tile_last), 4u);
    EXPECT_EQ(rd32(render::depth_tile), 4u);
    // The frame push buffers, 3 MB each, and the frame words.
    for (uint32_t word : {render::frame_push_buffer_0, render::frame_push_buffer_1}) {
        ASSERT_NE(rd32(word), 0u);
        EXPECT_EQ(rd32(rd32(word) + 16), render::kFramePushBufferBytes);
    }
    EXPECT_NE(rd32(render::frame_push_buffer_0), rd32(render::frame_push_buffer_1));
    EXPECT_TRUE(called(0x000E089C, 0x0011AF30));
    EXPECT_EQ(gpu(d3d::kVblankCallback), 0x000DFF80u);
    EXPECT_EQ(rd32(render::BufferIndex), 0u);
    EXPECT_EQ(rd8(render::vblank_signal_on), 0);
}

}  // namespace
}  // namespace vavodo_test
