// The hand-over of a co-op picture: a redraw goes into a buffer that is
// neither shown nor held by the overlay, comes zeroed, and is shown with its
// version by one publication; the overlay keeps the buffer it took until its
// next take.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mods/coop/coop_state.h"
#include "mods/coop/pictures.h"

namespace VAVODO_TEST_FILE {

// Takes a small picture through drawing, publishing and taking, and checks which buffer and
// version come out at each step. Drawing hands out a zeroed buffer, publishing makes it the shown
// one, and taking gives the overlay the last one published. The fixture's picture is 4 by 2 on a
// store of its own, so buffer addresses can be compared. The last two tests use the global
// pictures instead, which is why a reset runs before and after every test.
class CoopPictures : public testing::Test {
protected:
    void SetUp() override { coop_pictures_reset(); }
    void TearDown() override { coop_pictures_reset(); }
    // A small picture of its own.
    uint32_t store[3 * 4 * 2] = {};
    coop_picture picture{4, 2, store};
    static constexpr int kWords = 8;
};

// A take that returns null must leave the version as it was, so a caller cannot rely on it before
// checking the pointer.
TEST_F(CoopPictures, NothingToTakeBeforeTheFirstPublication) {
    uint32_t version = 0xDEAD;
    EXPECT_EQ(coop_pic_take(picture, &version), nullptr);
    EXPECT_EQ(version, 0xDEADu) << "untouched";
    coop_pic_draw(picture);
    EXPECT_EQ(coop_pic_take(picture, &version), nullptr) << "drawn, not yet published";
}

TEST_F(CoopPictures, ThePublishedBufferComesWithItsVersion) {
    uint32_t* pixels = coop_pic_draw(picture);
    std::fill_n(pixels, kWords, 0xFF102030u);
    EXPECT_EQ(coop_pic_drawing(picture), pixels);
    coop_pic_publish(picture, 41);
    // Publishing ends the drawing: the buffer is no longer handed out as the one in progress.
    EXPECT_EQ(coop_pic_drawing(picture), nullptr);
    uint32_t version = 0;
    EXPECT_EQ(coop_pic_take(picture, &version), pixels);
    EXPECT_EQ(version, 41u);
    EXPECT_EQ(coop_pic_take(picture, &version), pixels) << "taken again";
}

TEST_F(CoopPictures, ARedrawStartsZeroed) {
    std::fill_n(coop_pic_draw(picture), kWords, 0xFFFFFFFFu);
    coop_pic_publish(picture, 1);
    // Five draws share three buffers, so at least two of these rounds get one that still holds the
    // old ones from an earlier fill.
    for (int round = 0; round < 4; round++) {
        const uint32_t* pixels = coop_pic_draw(picture);
        EXPECT_TRUE(std::all_of(pixels, pixels + kWords, [](uint32_t p) { return p == 0; })) << round;
        std::fill_n(coop_pic_draw(picture), kWords, 0xFFFFFFFFu);
        coop_pic_publish(picture, 2 + round);
    }
}

// The second call finds nothing drawn, so both the buffer and version 5 stay and the 6 is dropped.
TEST_F(CoopPictures, APublicationWithoutARedrawChangesNothing) {
    uint32_t* pixels = coop_pic_draw(picture);
    coop_pic_publish(picture, 5);
    coop_pic_publish(picture, 6);
    uint32_t version = 0;
    EXPECT_EQ(coop_pic_take(picture, &version), pixels);
    EXPECT_EQ(version, 5u);
}

// Whatever the order of redraws and takes, the buffer drawn into is never the
// one shown nor the one the overlay holds, and every take gives the last
// publication.
TEST_F(CoopPictures, ARedrawNeverTouchesTheShownOrTheHeldBuffer) {
    // 1: the game thread redraws and publishes; 0: the overlay takes.
    const int steps[] = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1};
    // The test's own record of what is on show and what the overlay has. Both start null, so the
    // first redraw passes the comparisons trivially.
    const uint32_t *shown = nullptr, *held = nullptr;
    uint32_t version = 0;
    std::vector<const uint32_t*> used;
    for (int step : steps) {
        if (step) {
            uint32_t* pixels = coop_pic_draw(picture);
            EXPECT_NE(pixels, shown);
            EXPECT_NE(pixels, held);
            used.push_back(pixels);
            coop_pic_publish(picture, ++version);
            shown = pixels;
        } else {
            uint32_t seen = 0;
            held = coop_pic_take(picture, &seen);
            EXPECT_EQ(held, shown);
            EXPECT_EQ(seen, version);
        }
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    // The first four steps already need all three: the first buffer is shown and taken, the second
    // is shown while the first is held, and the next redraw may use neither.
    EXPECT_EQ(used.size(), 3u) << "three buffers in turn";
    // The store is 3 buffers of 8 words, so a valid start lies within its 24 words.
    for (const uint32_t* p : used) EXPECT_TRUE(p >= store && p < store + 3 * kWords);
}

TEST_F(CoopPictures, TheFivePicturesAndTheirStart) {
    EXPECT_EQ(coop_hud_px.width, 320);
    EXPECT_EQ(coop_hud_px.height, 80);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(coop_ring_px[i].width, 128);
        EXPECT_EQ(coop_ring_px[i].height, 128);
        EXPECT_EQ(coop_px_px[i].width, 280);
        EXPECT_EQ(coop_px_px[i].height, 68);
    }
    EXPECT_EQ(coop_ring_r.load(), 25.0f);
    EXPECT_EQ(coop_ring_y.load(), 398.0f);
    // Joined with OR, the values give 0 only if every one of them is 0.
    EXPECT_EQ(coop_ring_t.load() | coop_px_t.load() | coop_px_on[0].load() | coop_px_on[1].load(), 0u);
}

// Every picture is filled and published and the loose values are moved off their starting points,
// so anything the reset passed over would show.
TEST_F(CoopPictures, TheResetForgetsEveryPublication) {
    coop_picture* const all[5] = {&coop_hud_px, &coop_ring_px[0], &coop_ring_px[1], &coop_px_px[0], &coop_px_px[1]};
    for (coop_picture* p : all) {
        std::fill_n(coop_pic_draw(*p), p->width * p->height, 0xFFFFFFFFu);
        coop_pic_publish(*p, 3);
    }
    coop_hud_ver = coop_ring_ver[1] = coop_px_ver[0] = 3;
    coop_ring_t = coop_px_t = 77;
    coop_ring_r = 40.0f;
    coop_ring_y = 100.0f;
    coop_px_on[1] = 1;
    coop_pictures_reset();
    for (coop_picture* p : all) {
        uint32_t version = 0;
        EXPECT_EQ(coop_pic_take(*p, &version), nullptr);
        // No drawing may be left open either, and the next redraw must come zeroed despite the
        // earlier fill.
        EXPECT_EQ(coop_pic_drawing(*p), nullptr);
        const uint32_t* pixels = coop_pic_draw(*p);
        EXPECT_TRUE(std::all_of(pixels, pixels + p->width * p->height, [](uint32_t w) { return w == 0; }));
    }
    EXPECT_EQ(coop_hud_ver | coop_ring_ver[1] | coop_px_ver[0] | coop_ring_t | coop_px_t | coop_px_on[1], 0u);
    EXPECT_EQ(coop_ring_r.load(), 25.0f);
    EXPECT_EQ(coop_ring_y.load(), 398.0f);
}

}  // namespace
