// The software renderer's flip: the overlay items composed into the window's
// copy of the frame (the straight-alpha blend, the texel of each pixel centre,
// the skipped items, clipping), the hook asked with 8 zeroed items, the
// frame's texture list switched, and the guest surface left as it was.
#include "gpu/present_software.h"
#include "gpu/sw3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "gpu/frame_textures.h"
#include "gpu/present_hooks.h"
#include "gpu_test_util.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "support/guest_layout.h"
#include "window/frame_copy.h"

namespace VAVODO_TEST_FILE {
using namespace gpu_test;

// The three colour channels differ, so a blend that swaps channels cannot pass unnoticed, and the
// top byte is zero.
constexpr uint32_t kBack = 0x00204060u;

// A frame in plain memory, rows packed without padding and filled with kBack. The accessor does no
// range check, so coordinates must lie inside the frame.
struct Frame {
    std::vector<uint32_t> px = std::vector<uint32_t>(FB_WIDTH * FB_HEIGHT, kBack);
    uint32_t at(int x, int y) const { return px[size_t(y) * FB_WIDTH + size_t(x)]; }
};

// Members not given here stay zero. Only the pointer to the texels is stored, so they must outlive
// the item.
xbox_overlay_item item(const uint32_t* pixels, int w, int h, float x, float y, float sw, float sh) {
    xbox_overlay_item i{};
    i.pixels = pixels;
    i.width = w;
    i.height = h;
    i.x = x;
    i.y = y;
    i.shown_w = sw;
    i.shown_h = sh;
    return i;
}

// Works out the expected blend apart from the renderer: each channel is (s * a + d * (255 - a) +
// 127) / 255, where the 127 rounds to nearest, and the frame's top byte is kept. With alpha 1,
// white over 0x20 gives (255 + 8128 + 127) / 255 = 33, or 0x21.
uint32_t blend(uint32_t d, uint32_t s) {
    const uint32_t a = s >> 24;
    uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= ((((s >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * (255 - a) + 127) / 255) << shift;
    return out;
}

TEST(SoftwareCompose, StraightAlphaOverTheFrameRoundedPerChannel) {
    const uint32_t texels[4] = {0xFF112233u, 0x80FF0000u, 0x00FFFFFFu, 0x01FFFFFFu};
    Frame f;
    const xbox_overlay_item one = item(texels, 4, 1, 10, 20, 4, 1);
    overlay_items_compose(f.px.data(), &one, 1);
    EXPECT_EQ(f.at(10, 20), 0x00112233u);  // opaque: the texel's colour, the frame's top byte
    EXPECT_EQ(f.at(11, 20), blend(kBack, 0x80FF0000u));
    // The literal guards against the helper and the renderer sharing the same mistake.
    EXPECT_EQ(f.at(11, 20), 0x00902030u);  // (255·128 + 0x20·127 + 127) / 255 = 0x90, ...
    EXPECT_EQ(f.at(12, 20), kBack);  // transparent
    EXPECT_EQ(f.at(13, 20), blend(kBack, 0x01FFFFFFu));
    EXPECT_EQ(f.at(9, 20), kBack);
    EXPECT_EQ(f.at(14, 20), kBack);
    EXPECT_EQ(f.at(10, 19), kBack);
    EXPECT_EQ(f.at(10, 21), kBack);
}

TEST(SoftwareCompose, EachPixelCentreTakesTheTexelAtItsFraction) {
    // 2 x 2 texels shown over 5 x 3 pixels from (100.25, 50.5): the centres
    // 100.5 .. 104.5 and 50.5 .. 52.5 lie in it.
    const uint32_t texels[4] = {0xFF0000AAu, 0xFF0000BBu, 0xFF0000CCu, 0xFF0000DDu};
    Frame f;
    const xbox_overlay_item one = item(texels, 2, 2, 100.25f, 50.5f, 5.0f, 3.0f);
    overlay_items_compose(f.px.data(), &one, 1);
    for (int y = 49; y <= 54; y++)
        for (int x = 99; x <= 106; x++) {
            const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
            // The rectangle is half open. Row 50's centre, 50.5, lies on the top edge and counts;
            // row 53's centre, 53.5, lies on the bottom edge and does not.
            const bool in = cx >= 100.25f && cx < 105.25f && cy >= 50.5f && cy < 53.5f;
            if (!in) {
                EXPECT_EQ(f.at(x, y), kBack) << x << ", " << y;
                continue;
            }
            // For pixel (103, 52) the column is 3.25 / 5 * 2 = 1.3, so 1, and the row is 2 / 3 * 2
            // = 1.33, so 1, which picks the last texel, 0xDD.
            const int tx = int(std::floor((cx - 100.25f) / 5.0f * 2.0f)), ty = int(std::floor((cy - 50.5f) / 3.0f * 2.0f));
            EXPECT_EQ(f.at(x, y), texels[ty * 2 + tx] & 0xFFFFFFu) << x << ", " << y;
        }
    EXPECT_EQ(f.at(100, 50), 0xAAu);
    EXPECT_EQ(f.at(102, 50), 0xAAu);  // centre 102.5: (2.25 / 5) * 2 = 0.9 -> 0
    EXPECT_EQ(f.at(103, 50), 0xBBu);
    EXPECT_EQ(f.at(103, 52), 0xDDu);
}

TEST(SoftwareCompose, ItemsInArrayOrderClippedAndTheUnusableSkipped) {
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const xbox_overlay_item items[] = {
        item(&red, 1, 1, -5, -5, 10, 10),              // clipped at the top left: pixels 0..4
        item(&green, 1, 1, 2, 2, 2, 2),                // over the red
        item(&green, 1, 1, 636, 477, 100, 100),        // clipped at the bottom right
        item(nullptr, 1, 1, 300, 300, 5, 5),           // no pixels
        item(&green, 0, 1, 310, 300, 5, 5),            // no width
        item(&green, 1, -1, 320, 300, 5, 5),           // no height
        item(&green, 1, 1, 330, 300, 0, 5),            // an empty rectangle
        item(&green, 1, 1, 340, 300, 5, -5),
        item(&green, 1, 1, nan, 300, 5, 5),
        item(&green, 1, 1, 350, 300, inf, 5),
        item(&green, 1, 1, -1e30f, -1e30f, 1e30f, 5),  // far outside: nothing, no overflow
    };
    Frame f;
    overlay_items_compose(f.px.data(), items, int(std::size(items)));
    EXPECT_EQ(f.at(0, 0), 0xFF0000u);
    EXPECT_EQ(f.at(4, 4), 0xFF0000u);
    EXPECT_EQ(f.at(2, 2), 0x00FF00u);
    EXPECT_EQ(f.at(3, 3), 0x00FF00u);
    EXPECT_EQ(f.at(1, 4), 0xFF0000u);
    EXPECT_EQ(f.at(5, 0), kBack);
    EXPECT_EQ(f.at(639, 479), 0x00FF00u);
    EXPECT_EQ(f.at(636, 477), 0x00FF00u);
    EXPECT_EQ(f.at(635, 477), kBack);
    // This block spans the places of the skipped items that have a finite position near 300.
    // ASSERT stops at the first wrong pixel instead of reporting up to 3300 of them.
    for (int y = 290; y < 320; y++)
        for (int x = 290; x < 400; x++) ASSERT_EQ(f.at(x, y), kBack) << x << ", " << y;
    // A count of 0 draws nothing; a null frame or list is ignored.
    Frame g;
    overlay_items_compose(g.px.data(), items, 0);
    overlay_items_compose(nullptr, items, 1);
    overlay_items_compose(g.px.data(), nullptr, 1);
    EXPECT_EQ(g.at(0, 0), kBack);
}

// --- the flip ----------------------------------------------------------------------

constexpr uint32_t kSurfaceOffset = 0x100000u, kSurface = 0x80100000u, kPitch = FB_WIDTH * 4;
// Opaque white in static storage, because the items still point here after the hook has returned.
const uint32_t kMark[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
int g_calls, g_capacity;
bool g_zeroed;
int g_answer;

// Fills two items whatever it returns, so a test can tell whether the renderer honours the count.
// The zero check has to run before the first write, and the capacity must be at least 2.
int overlay_hook(xbox_overlay_item* items, int capacity) {
    g_calls++;
    g_capacity = capacity;
    g_zeroed = true;
    for (int i = 0; i < capacity; i++) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&items[i]);
        for (size_t b = 0; b < sizeof items[i]; b++) g_zeroed = g_zeroed && bytes[b] == 0;
    }
    items[0] = item(kMark, 2, 2, 10, 10, 2, 2);
    items[1] = item(kMark, 2, 2, 20, 10, 2, 2);
    for (int i = 0; i < capacity; i++) items[i].change = 0x5A5A5A5Au;  // left as the hook wrote them
    return g_answer;
}

// Sets up a software-rendered guest surface full of kBack, with the overlay hook installed, and
// reads back the copy meant for the window.
class SoftwareFlip : public ::testing::Test {
protected:
    vavodo_test::GuestLayout layout_;  // the RAM's size known: the window's copy reads the frame
    std::unique_ptr<vavodo_test::Nv2aMemory> nv2a_{new vavodo_test::Nv2aMemory(true)};
    void SetUp() override {
        fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}, {"VAVODO_RENDERER", "software"}});
        g_nv2a_exec_probe = nullptr;
        gpu_device_reset_for_tests();  // the renderer chosen again: software
        xbox_ContiguousSetAllocatedBytes(0x800000);
        fb_reset_for_tests();
        fhash_reset_for_tests();
        gpu_present_software_reset_for_tests();
        s_fb_running = 1;
        g_calls = g_capacity = 0;
        g_answer = 2;
        xbox_overlay_cb.store(overlay_hook);
        // The surface is written through its address in the contiguous window, kSurfaceOffset +
        // 0x80000000. At 640 x 480 it ends at offset 0x22C000, within the 0x800000 bytes declared
        // above.
        for (uint32_t i = 0; i < FB_WIDTH * FB_HEIGHT; i++) wr32(kSurface + 4 * i, kBack);
    }
    void TearDown() override {
        xbox_overlay_cb.store(nullptr);
        gpu_device_reset_for_tests();
        s_fb_running = 0;
        fb_reset_for_tests();
        fhash_reset_for_tests();
        xbox_ContiguousReset();
    }
    // The pitch and the colour surface's offset go first, since the last method performs the flip
    // and needs to know which surface to show. The pitch word holds the colour pitch in its low
    // half and the depth pitch in its high half.
    static void flip() {
        nv2a_pb_exec_method(0, 0x020C, kPitch | kPitch << 16);
        nv2a_pb_exec_method(0, 0x0210, kSurfaceOffset);
        nv2a_pb_exec_method(0, 0x0130, 0);
    }
    // Gives null while no copy has been published, which callers check before reading pixels.
    static const uint32_t* shown() {
        const int idx = fb_published_index();
        return idx >= 0 ? fb_buffer(idx) : nullptr;
    }
};

TEST_F(SoftwareFlip, TheHooksItemsAreComposedIntoTheCopyNotTheSurface) {
    // The remaining checks mean nothing unless the software renderer was chosen, so the test stops
    // here otherwise.
    ASSERT_EQ(gpu_on(), 0);
    flip();
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_capacity, 8);
    EXPECT_TRUE(g_zeroed);
    const uint32_t* picture = shown();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture[10 * FB_WIDTH + 10], 0xFFFFFFu);
    EXPECT_EQ(picture[11 * FB_WIDTH + 21], 0xFFFFFFu);
    EXPECT_EQ(picture[10 * FB_WIDTH + 12], kBack);
    // Byte 40 of row 10 is pixel 10, the same one that is white in the window's copy.
    EXPECT_EQ(rd32(kSurface + 10 * kPitch + 40), kBack);  // the guest's frame untouched
}

TEST_F(SoftwareFlip, OnlyTheItemsTheHookCountedAreDrawn) {
    // A negative count draws nothing, like 0. With 99, beyond the capacity of 8, both filled items
    // still appear; the other slots have null pixels and add nothing.
    for (const int answer : {1, 0, -3, 99}) {
        SCOPED_TRACE(answer);
        g_answer = answer;
        flip();
        const uint32_t* picture = shown();
        ASSERT_NE(picture, nullptr);
        // The marks of the previous round must be gone too: after answer 1 drew the first item,
        // answer 0 expects kBack at the same pixel, so each flip starts from the guest's frame.
        EXPECT_EQ(picture[10 * FB_WIDTH + 10], answer >= 1 ? 0xFFFFFFu : kBack);
        EXPECT_EQ(picture[10 * FB_WIDTH + 20], answer >= 2 ? 0xFFFFFFu : kBack);
    }
    // Without a hook the frame is shown as drawn.
    xbox_overlay_cb.store(nullptr);
    flip();
    EXPECT_EQ(shown()[10 * FB_WIDTH + 10], kBack);
}

TEST_F(SoftwareFlip, TheFlipSwitchesTheFramesTextureList) {
    fhash_note(0x9E0A4B1Au);
    EXPECT_EQ(xbox_FrameUsedTexture(0x9E0A4B1Au), 0);  // still the frame being drawn
    flip();
    EXPECT_EQ(xbox_FrameUsedTexture(0x9E0A4B1Au), 1);
    // Nothing was noted since the last flip, so the list that now becomes the finished frame's is
    // empty and the texture drops out.
    flip();
    EXPECT_EQ(xbox_FrameUsedTexture(0x9E0A4B1Au), 0);
}

}  // namespace VAVODO_TEST_FILE
