// Frame buffer creation: the scale and filter words from the multisample
// type, the buffers laid out in one contiguous block rounded for the tile
// regions, the separate antialiased buffer, the depth buffer and its tile
// flags, game-supplied surfaces adopted without allocation, the flip-ring
// words, the back-buffer count held to two, and each allocation failing.
#include <functional>

#include "d3d_fixture.h"
#include "support/page_zero.h"
#include "surface_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// Device fields the routine writes.
constexpr uint32_t kScaleX = 0x0528, kScaleY = 0x052C, kMultisampleType = 0x211C, kSwapEffect = 0x2120;
constexpr uint32_t kBufferCount = 0x21BC, kBuffers = 0x21C0, kDepthSurface = 0x21CC, kHeaders = 0x21D0;
constexpr uint32_t kDepthHeader = 0x2218, kBufferMemory = 0x2230, kDisplayedMemory = 0x2234, kDepthMemory = 0x2238;
constexpr uint32_t kSeparate = 0x4000;
constexpr uint32_t kIntervalWord = 0x0012458C, kFilterWord = 0x00124588, kGaussianWord = 0x001245F8;

struct Tile {
    uint32_t index, flags, memory, size, pitch, z_tag, z_offset;
};

// The presentation parameters a test hands in.
struct Params {
    uint32_t width = 640, height = 480, format = 0, count = 1, multisample = 0, swap_effect = 1;
    uint32_t auto_depth = 0, depth_format = 0, interval = 0;
    uint32_t supplied[3] = {0, 0, 0};
    uint32_t supplied_depth = 0;
};

class FrameBuffers : public D3DSurfaceTest {
protected:
    void SetUp() override {
        D3DSurfaceTest::SetUp();
        create_device();
        plant_library_tables();
        plant_surface_formats();
        // The raw codes the game passes map to their linear counterparts:
        // swizzled A8R8G8B8 to linear (display case 0 gives 0x12), the
        // depth codes to theirs (cases 6 and 5 give 0x2E and 0x30); linear
        // codes are kept (case 9).
        wr8(0x0011BB5A + kSwizzledA8R8G8B8, 0);
        wr8(0x0011BB5A + kD24S8, 6);
        wr8(0x0011BB5A + kD16, 5);
        for (uint32_t code : {kLinearA8R8G8B8, kLinearR5G6B5, kLinearD24S8, kLinearD16}) wr8(0x0011BB5A + code, 9);
        tiles_ = std::make_unique<FakeFn>(0x00117E50, 8);
        tiles_->body([this](const FakeCall& c) {
            // A null record releases the region: logged with its words 0.
            const uint32_t r = c.arg(1);
            if (r == 0) {
                tile_log_.push_back({c.arg(0), 0, 0, 0, 0, 0, 0});
                return;
            }
            tile_log_.push_back({c.arg(0), rd32(r), rd32(r + 4), rd32(r + 8), rd32(r + 12), rd32(r + 16), rd32(r + 20)});
        });
        wr32(kIntervalWord, 0xAAAA);
        wr32(kFilterWord, 0xAAAA);
        wr32(kGaussianWord, 0xAAAA);
    }
    void TearDown() override {
        tiles_.reset();
        for (uint32_t block : made_) release_contiguous(block);
        D3DSurfaceTest::TearDown();
    }

    // Runs the routine; with the real allocator the blocks it made are
    // released at the end of the test.
    uint32_t create(const Params& p, bool track = true) {
        const uint32_t block = heap(68);
        const uint32_t words[17] = {p.width,       p.height,      p.format,      p.count, p.multisample, p.swap_effect,
                                    0,             0,             p.auto_depth,  p.depth_format,
                                    0,             0,             p.interval,    p.supplied[0],
                                    p.supplied[1], p.supplied[2], p.supplied_depth};
        for (uint32_t k = 0; k < 17; k++) wr32(block + 4 * k, words[k]);
        put_before_ = put();
        const uint32_t r = GuestCall(0x0011C950).ecx(kDevice).args({block}).pops(4).result(Result::Eax).run().eax;
        if (track)
            for (uint32_t f : {kBufferMemory, kDisplayedMemory, kDepthMemory})
                if (field(f) != 0) made_.push_back(field(f));
        return r;
    }

    // Sizes rounded the way tile regions need them: whole rows, and a
    // multiple of 16 KiB (the least common multiple of the two).
    static uint32_t rounded(uint32_t bytes, uint32_t pitch) {
        uint32_t l = pitch;
        while (l % 0x4000 != 0) l += pitch;
        return (bytes + l - 1) / l * l;
    }
    static uint32_t header(uint32_t i) { return kDevice + kHeaders + 24 * i; }

    std::unique_ptr<FakeFn> tiles_;
    std::vector<Tile> tile_log_;
    std::vector<uint32_t> made_;
    uint32_t put_before_ = 0;
};

TEST_F(FrameBuffers, DefaultMultisampleLaysTwoBuffersInOneTiledBlock) {
    Params p;
    p.format = kSwizzledA8R8G8B8;
    p.interval = 0x80000000;
    set_field(kStateFlags, kSeparate | 1);
    ASSERT_EQ(create(p), 0u);

    EXPECT_EQ(field(kMultisampleType), 0x11u);
    EXPECT_EQ(rdf(kDevice + kScaleX), 1.0f);
    EXPECT_EQ(rdf(kDevice + kScaleY), 1.0f);
    EXPECT_EQ(field(kStateFlags), 1u) << "no separate antialiased buffer";
    EXPECT_EQ(field(kBufferCount), 2u);
    EXPECT_EQ(field(kSwapEffect), 1u);
    EXPECT_EQ(rd32(kIntervalWord), 0x80000000u);
    EXPECT_EQ(rd32(kFilterWord), 2u);
    EXPECT_EQ(rd32(kGaussianWord), 0u);

    const uint32_t pitch = 0xA00;  // the first tiled pitch holding 640 × 4 bytes
    const uint32_t one = 480 * pitch, memory = field(kBufferMemory);
    ASSERT_NE(memory, 0u);
    EXPECT_EQ(memory % 0x4000, 0u);
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(field(kBuffers + 4 * i), header(i));
        EXPECT_EQ(rd32(header(i) + 4), (memory + i * one) & 0x0FFFFFFF);
        EXPECT_EQ(rd32(header(i)), 0x01050002u) << "filled, then one reference";
        EXPECT_EQ((rd32(header(i) + 12) >> 8) & 0xFF, kLinearA8R8G8B8);
        EXPECT_EQ(rd32(header(i) + 16), 639u | 479u << 12 | ((pitch >> 6) - 1) << 24);
    }
    EXPECT_EQ(field(kDepthSurface), 0u);
    EXPECT_EQ(field(kDepthMemory), 0u);
    ASSERT_EQ(tile_log_.size(), 1u);
    const Tile& t = tile_log_[0];
    EXPECT_EQ(t.index, 0u);
    EXPECT_EQ(t.flags, 0u);
    EXPECT_EQ(t.memory, memory);
    EXPECT_EQ(t.size, rounded(2 * one, pitch));
    EXPECT_EQ(t.pitch, pitch);
    EXPECT_EQ(t.z_tag, 0u);
    EXPECT_EQ(t.z_offset, 0u);

    const std::vector<PbCommand> flip_ring = {{0x120, 0}, {0x124, 1}, {0x128, 2}};
    EXPECT_EQ(decode_pushbuffer(put_before_, put()), flip_ring);
}

// The multisample word: scales, filter and Gaussian words, separate buffer
// and its format.
TEST_F(FrameBuffers, MultisampleWordTable) {
    struct Case {
        uint32_t multisample, swap_effect;
        float sx, sy;
        uint32_t filter, gaussian;
        bool separate;
        uint32_t rendered_format;
    } cases[] = {
        {0x0022, 1, 2.0f, 2.0f, 2, 0, false, kLinearA8R8G8B8},
        {0x0112, 1, 1.0f, 2.0f, 4, 0, false, kLinearA8R8G8B8},
        {0x0221, 1, 2.0f, 1.0f, 5, 0, false, kLinearA8R8G8B8},
        {0x1021, 1, 2.0f, 1.0f, 2, 1, true, kLinearA8R8G8B8},
        {0x1022, 1, 2.0f, 2.0f, 2, 2, true, kLinearA8R8G8B8},
        {0x22011, 1, 1.0f, 1.0f, 2, 0, true, 17},
        {0x41011, 1, 1.0f, 1.0f, 2, 2, true, 18},
        {0x0011, 3, 1.0f, 1.0f, 2, 0, true, kLinearA8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multisample);
        Params p;
        p.format = kSwizzledA8R8G8B8;
        p.width = 64;
        p.height = 32;
        p.count = 2;
        p.multisample = c.multisample;
        p.swap_effect = c.swap_effect;
        ASSERT_EQ(create(p), 0u);
        EXPECT_EQ(field(kMultisampleType), c.multisample);
        EXPECT_EQ(rdf(kDevice + kScaleX), c.sx);
        EXPECT_EQ(rdf(kDevice + kScaleY), c.sy);
        EXPECT_EQ(rd32(kFilterWord), c.filter);
        EXPECT_EQ(rd32(kGaussianWord), c.gaussian);
        EXPECT_EQ((field(kStateFlags) & kSeparate) != 0, c.separate);
        EXPECT_EQ(field(kBufferCount), 3u);
        EXPECT_EQ((rd32(header(0) + 12) >> 8) & 0xFF, c.rendered_format);
        const uint32_t sw = 64 * static_cast<uint32_t>(c.sx), sh = 32 * static_cast<uint32_t>(c.sy);
        EXPECT_EQ(rd32(header(0) + 16) & 0xFFFFFF, (sw - 1) | (sh - 1) << 12);
        if (c.separate) {
            // The rendered buffer alone in the first block; the two shown
            // buffers at display size, one after the other, in the second.
            const uint32_t shown = field(kDisplayedMemory), bytes = 32 * 0x100;
            ASSERT_NE(shown, 0u);
            for (uint32_t i = 1; i < 3; i++) {
                EXPECT_EQ(field(kBuffers + 4 * i), header(i));
                EXPECT_EQ(rd32(header(i) + 4), (shown + (i - 1) * bytes) & 0x0FFFFFFF);
                EXPECT_EQ(rd32(header(i) + 16) & 0xFFFFFF, 63u | 31u << 12);
            }
        } else {
            EXPECT_EQ(field(kDisplayedMemory), 0u);
        }
        for (uint32_t f : {kBufferMemory, kDisplayedMemory, kDepthMemory}) set_field(f, 0);
        tile_log_.clear();
    }
}

TEST_F(FrameBuffers, RenderedWidthOf1920SetsNoTiles) {
    Params p;
    p.format = kSwizzledA8R8G8B8;
    p.multisample = 0x31;
    p.auto_depth = 1;
    p.depth_format = kD24S8;
    ASSERT_EQ(create(p), 0u);
    EXPECT_EQ(rdf(kDevice + kScaleX), 3.0f);
    EXPECT_EQ(rd32(header(0) + 16) & 0xFFF, 1919u);
    EXPECT_NE(field(kDepthMemory), 0u);
    EXPECT_TRUE(tile_log_.empty());
}

TEST_F(FrameBuffers, DepthBufferAndItsTileFlags) {
    struct Case {
        uint32_t format, linear, pitch, flags;
    } cases[] = {
        {kD24S8, kLinearD24S8, 0xA00, 0x84000001},
        {kD16, kLinearD16, 0x500, 0x80000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Params p;
        p.format = kSwizzledA8R8G8B8;
        p.height = 100;
        p.auto_depth = 1;
        p.depth_format = c.format;
        tile_log_.clear();
        ASSERT_EQ(create(p), 0u);
        const uint32_t memory = field(kDepthMemory);
        ASSERT_NE(memory, 0u);
        EXPECT_EQ(field(kDepthSurface), kDevice + kDepthHeader);
        EXPECT_EQ(rd32(kDevice + kDepthHeader + 4), memory & 0x0FFFFFFF);
        EXPECT_EQ((rd32(kDevice + kDepthHeader + 12) >> 8) & 0xFF, c.linear);
        EXPECT_EQ(rd32(kDevice + kDepthHeader), 0x01050002u);
        ASSERT_EQ(tile_log_.size(), 2u);
        EXPECT_EQ(tile_log_[0].size, rounded(2 * 100 * 0xA00, 0xA00)) << "colour grown to whole tile rows";
        const Tile& t = tile_log_[1];
        EXPECT_EQ(t.index, 1u);
        EXPECT_EQ(t.flags, c.flags);
        EXPECT_EQ(t.memory, memory);
        EXPECT_EQ(t.size, rounded(100 * c.pitch, c.pitch));
        EXPECT_EQ(t.pitch, c.pitch);
        for (uint32_t f : {kBufferMemory, kDepthMemory}) set_field(f, 0);
    }
}

TEST_F(FrameBuffers, SuppliedSurfacesAreAdoptedWithoutAllocation) {
    Params p;
    p.count = 2;
    p.auto_depth = 1;
    p.depth_format = kD24S8;
    for (uint32_t i = 0; i < 3; i++) p.supplied[i] = colour_surface(32, 16);
    p.supplied_depth = depth_surface(32, 16);
    SlotFake allocation(kSlotContiguousAlloc, 20);
    ASSERT_EQ(create(p, false), 0u);
    EXPECT_TRUE(allocation.calls.empty());
    EXPECT_TRUE(tile_log_.empty());
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(field(kBuffers + 4 * i), header(i));
        for (uint32_t w = 4; w < 24; w += 4) EXPECT_EQ(rd32(header(i) + w), rd32(p.supplied[i] + w));
        EXPECT_EQ(rd32(header(i)), rd32(p.supplied[i]) + 1) << "copied, then referenced";
    }
    EXPECT_EQ(field(kDepthSurface), kDevice + kDepthHeader);
    EXPECT_EQ(rd32(kDevice + kDepthHeader + 4), rd32(p.supplied_depth + 4));
    EXPECT_EQ(rd32(kDevice + kDepthHeader), rd32(p.supplied_depth) + 1);
    for (uint32_t f : {kBufferMemory, kDisplayedMemory, kDepthMemory}) EXPECT_EQ(field(f), 0u);
    const std::vector<PbCommand> flip_ring = {{0x120, 0}, {0x124, 1}, {0x128, 3}};
    EXPECT_EQ(decode_pushbuffer(put_before_, put()), flip_ring);
}

// More than two back buffers would put a fourth header over the depth
// surface's slot: the count is held to two.
TEST_F(FrameBuffers, BackBufferCountIsHeldToTwo) {
    Params p;
    p.format = kSwizzledA8R8G8B8;
    p.width = 64;
    p.height = 32;
    p.count = 5;
    p.auto_depth = 1;
    p.depth_format = kD24S8;
    ASSERT_EQ(create(p), 0u);
    EXPECT_EQ(field(kBufferCount), 3u);
    EXPECT_EQ(field(kDepthSurface), kDevice + kDepthHeader);
    EXPECT_EQ((rd32(kDevice + kDepthHeader + 12) >> 8) & 0xFF, kLinearD24S8);
    const std::vector<PbCommand> flip_ring = {{0x120, 0}, {0x124, 1}, {0x128, 3}};
    EXPECT_EQ(decode_pushbuffer(put_before_, put()), flip_ring);
}

// Each allocation failing: out of memory, with what was made before it left
// in the device for the shutdown to release, and nothing after it made; the
// frame buffers' release then gives it back.
TEST_F(FrameBuffers, EachAllocationFailing) {
    const uint32_t blocks[2] = {contiguous(0x40000), contiguous(0x40000)};
    ASSERT_NE(blocks[0], 0u);
    ASSERT_NE(blocks[1], 0u);
    for (uint32_t block : blocks) made_.push_back(block);
    for (uint32_t failing = 0; failing < 3; failing++) {
        SCOPED_TRACE(failing);
        for (uint32_t f : {kBufferMemory, kDisplayedMemory, kDepthMemory, kDepthSurface}) set_field(f, 0);
        SlotFake allocation(kSlotContiguousAlloc, 20);
        uint32_t handed = 0;
        allocation.body([&](const FakeCall& c) {
            EXPECT_EQ(c.arg(3), 0x4000u);
            EXPECT_EQ(c.arg(4), 0x404u);
            g_eax = allocation.calls.size() - 1 == failing ? 0 : blocks[handed++];
        });
        Params p;
        p.format = kSwizzledA8R8G8B8;
        p.width = 64;
        p.height = 32;
        p.swap_effect = 3;  // a separate antialiased buffer: three allocations
        p.auto_depth = 1;
        p.depth_format = kD24S8;
        const uint32_t before = put();
        EXPECT_EQ(create(p, false), kOutOfMemory);
        EXPECT_EQ(allocation.calls.size(), failing + 1);
        const uint32_t expected[3] = {failing > 0 ? blocks[0] : 0, failing > 1 ? blocks[1] : 0, 0};
        EXPECT_EQ(field(kBufferMemory), expected[0]);
        EXPECT_EQ(field(kDisplayedMemory), expected[1]);
        EXPECT_EQ(field(kDepthMemory), expected[2]);
        EXPECT_EQ(field(kDepthSurface), 0u);
        EXPECT_EQ(put(), before) << "no flip-ring words";

        // The release path gives back what was made, tiles first.
        SlotFake release(kSlotContiguousFree, 4);
        SlotFake query(0x00170130, 0);
        query.returns_eax(1);
        tile_log_.clear();
        {
            // The failed creation filled headers without the reference the
            // release drops, so the release destroys them and hands the
            // device's own header words to the process heap's free. Once the
            // displayed buffers' header is filled, the word in front of the
            // first header reads as a busy big block, whose unlink stores
            // through the device's zero words at guest 0 and 4, as the
            // console would. Page 0 is mapped for that.
            PageZeroMapped unlink_at_0;
            GuestCall(0x0011C830).ecx(kDevice).run();
        }
        std::vector<uint32_t> freed;
        for (const FakeCall& c : release.calls) freed.push_back(c.arg(0));
        std::vector<uint32_t> made;
        for (uint32_t k = 0; k < failing; k++) made.push_back(blocks[k]);
        EXPECT_EQ(freed, made);
        EXPECT_EQ(tile_log_.size(), failing > 0 ? 1u : 0u) << "the colour tile; the shown buffers have none";
        for (uint32_t f : {kBufferMemory, kDisplayedMemory, kDepthMemory}) EXPECT_EQ(field(f), 0u);
    }
}

}  // namespace
}  // namespace vavodo_test
