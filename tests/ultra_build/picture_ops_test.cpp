/*
 * Checks the pixel operations on pictures small enough to work out by hand: box_resize averages or
 * repeats RGBA pixels, bicubic_resize scales a single channel, and bleed gives transparent pixels
 * the colour of the nearest opaque one. make builds a picture from a list of pixels and at reads
 * one back, so expected values can be written as plain colours. The tests share no state and touch
 * no files.
 */
#include "ultra_build/picture_ops.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ub = ultra_build;

namespace VAVODO_TEST_FILE {

using Px = std::array<uint8_t, 4>;

// Pixels are listed row by row from the top. The list length is not compared with w * h, so a case
// must supply exactly that many.
ub::Img make(uint32_t w, uint32_t h, const std::vector<Px>& px) {
    ub::Img img;
    img.width = w;
    img.height = h;
    for (const Px& p : px) img.rgba.insert(img.rgba.end(), p.begin(), p.end());
    return img;
}

// Four bytes per pixel, rows without padding: pixel (1, 2) of a picture 3 wide starts at (2 * 3 +
// 1) * 4 = 28.
Px at(const ub::Img& img, uint32_t x, uint32_t y) {
    const size_t i = (size_t(y) * img.width + x) * 4;
    return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2], img.rgba[i + 3]};
}

// Alpha takes the same value, so a grey comparison covers all four channels.
Px grey(uint8_t v) { return {v, v, v, v}; }

// Output column x covers source columns from floor(x * 3 / 2) up to floor((x + 1) * 3 / 2), end
// excluded: column 0 gets only source 0, column 1 gets 1 and 2. Rows split the same way.
TEST(BoxResize, ThreeToTwoCoversFirstColumnThenTheOtherTwo) {
    // Values chosen so every rectangle has a distinct, exactly known mean.
    const ub::Img src = make(3, 3, {grey(10), grey(20), grey(40),  //
                                    grey(30), grey(60), grey(80),  //
                                    grey(50), grey(100), grey(120)});
    const ub::Img out = ub::box_resize(src, 2, 2);
    ASSERT_EQ(out.width, 2u);
    ASSERT_EQ(out.height, 2u);
    ASSERT_EQ(out.rgba.size(), 16u);
    EXPECT_EQ(at(out, 0, 0), grey(10));                           // (0,0) alone
    EXPECT_EQ(at(out, 1, 0), grey(30));                           // (20+40)/2
    EXPECT_EQ(at(out, 0, 1), grey(40));                           // (30+50)/2
    EXPECT_EQ(at(out, 1, 1), grey((60 + 80 + 100 + 120) / 4));    // 90
}

TEST(BoxResize, RoundsHalfUpPerChannel) {
    struct Case {
        // want is (a + b + 1) / 2 in whole numbers, so ties go up: 0 and 1 give 1, 0 and 3 give 2.
        // img_sig rounds ties to even instead, so the two must not share a rounding helper.
        uint8_t a, b, want;
    } cases[] = {{1, 2, 2}, {1, 4, 3}, {0, 1, 1}, {254, 255, 255}, {0, 0, 0}, {3, 3, 3}, {0, 3, 2}};
    for (const Case& c : cases) {
        // The values are swapped in green to show that channels are averaged separately. The left
        // pixel has alpha 0 and still counts in full, so colour is not weighted by alpha.
        const ub::Img src = make(2, 1, {{c.a, c.b, c.a, 0}, {c.b, c.a, c.b, 255}});
        const ub::Img out = ub::box_resize(src, 1, 1);
        const Px p = at(out, 0, 0);
        EXPECT_EQ(p[0], c.want) << int(c.a) << "," << int(c.b);
        EXPECT_EQ(p[1], c.want);
        EXPECT_EQ(p[2], c.want);
        EXPECT_EQ(p[3], 128);  // (0 + 255 + 1) / 2
    }
}

TEST(BoxResize, EnlargingRepeatsPixels) {
    const ub::Img src = make(2, 2, {grey(1), grey(2), grey(3), grey(4)});
    const ub::Img out = ub::box_resize(src, 4, 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(at(out, x, y), at(src, x / 2, y / 2)) << x << "," << y;

    // 2 -> 3 columns: floor(x * 2 / 3) = 0, 0, 1.
    const ub::Img three = ub::box_resize(make(2, 1, {grey(7), grey(9)}), 3, 1);
    EXPECT_EQ(at(three, 0, 0), grey(7));
    EXPECT_EQ(at(three, 1, 0), grey(7));
    EXPECT_EQ(at(three, 2, 0), grey(9));
}

// The requested size is kept even when there is nothing to store, so a caller cannot take a
// non-zero width as proof that pixels exist.
TEST(BoxResize, ZeroSideGivesNoPixels) {
    const ub::Img src = make(2, 2, {grey(1), grey(2), grey(3), grey(4)});
    const std::pair<uint32_t, uint32_t> sizes[] = {{0, 0}, {0, 5}, {5, 0}};
    for (auto [w, h] : sizes) {
        const ub::Img out = ub::box_resize(src, w, h);
        EXPECT_EQ(out.width, w);
        EXPECT_EQ(out.height, h);
        EXPECT_TRUE(out.rgba.empty());
    }
}

TEST(Bicubic, ConstantGreyStaysConstantAtAnySize) {
    // Source width and height, then target width and height. The list covers single pixels, equal
    // size, shrinking, enlarging and mixed directions.
    const uint32_t sizes[][4] = {{1, 1, 7, 3}, {5, 4, 5, 4}, {8, 8, 3, 2}, {7, 3, 20, 11}, {16, 1, 1, 1}, {3, 9, 64, 2}};
    for (uint8_t v : {uint8_t(0), uint8_t(77), uint8_t(255)})
        for (const auto& s : sizes) {
            const std::vector<uint8_t> in(size_t(s[0]) * s[1], v);
            const std::vector<uint8_t> out = ub::bicubic_resize(in, s[0], s[1], s[2], s[3]);
            ASSERT_EQ(out.size(), size_t(s[2]) * s[3]);
            // Holds only if the weights for each output sample add up to 1, at the edges as well.
            // A sum slightly off would shift 77 or 255, while 0 would hide it.
            for (uint8_t o : out) EXPECT_EQ(o, v) << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3];
        }
}

TEST(Bicubic, SymmetricStepStaysSymmetric) {
    // A row mirror-symmetric about its centre, resized in both directions.
    const std::vector<uint8_t> row = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0};
    const uint32_t n = uint32_t(row.size());
    // Odd and even targets on both sides of the source length 10, so the centre falls on a sample
    // in some cases and between two in others.
    for (uint32_t m : {3u, 4u, 5u, 7u, 10u, 13u, 25u}) {
        const std::vector<uint8_t> h = ub::bicubic_resize(row, n, 1, m, 1);
        for (uint32_t i = 0; i < m; ++i) EXPECT_EQ(h[i], h[m - 1 - i]) << n << " -> " << m << " at " << i;
        // The same data as a column.
        const std::vector<uint8_t> v = ub::bicubic_resize(row, 1, n, 1, m);
        // A column must give the same bytes as the row, which ties the vertical pass to the
        // horizontal one.
        EXPECT_EQ(v, h);
    }
}

TEST(Bicubic, TwoSamplesDoubledMatchTheKernel) {
    // Worked by hand: weights at x = 0.25 / 0.75 / 1.25 / 1.75 give 0.203125 of the far sample.
    const std::vector<uint8_t> out = ub::bicubic_resize({0, 255}, 2, 1, 4, 1);
    // The inner samples are 0.203125 * 255 = 51.8, rounded to 52, and 0.796875 * 255 = 203.2,
    // rounded to 203.
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 52, 203, 255}));
}

TEST(Bleed, TableOfCases) {
    // blue and faint sit on either side of the threshold: alpha 128 counts as opaque and gives its
    // colour away, alpha 127 does not and receives one. A recoloured pixel keeps its own alpha.
    const Px red{200, 0, 0, 255}, green{0, 200, 0, 255}, blue{0, 0, 200, 128};
    const Px clear{9, 9, 9, 0}, faint{1, 2, 3, 127};
    struct Case {
        const char* what;
        uint32_t w, h;
        std::vector<Px> in, want;
    } cases[] = {
        {"all opaque", 2, 2, {red, green, blue, red}, {red, green, blue, red}},
        {"all transparent", 2, 2, {clear, faint, clear, faint}, {clear, faint, clear, faint}},
        {"one opaque colours all",
         3,
         2,
         {clear, faint, clear, clear, blue, faint},
         {{0, 0, 200, 0}, {0, 0, 200, 127}, {0, 0, 200, 0}, {0, 0, 200, 0}, blue, {0, 0, 200, 127}}},
        {"1x3 both ends opaque: left wins", 3, 1, {red, clear, green}, {red, {200, 0, 0, 0}, green}},
        // The pixel at (1,2) is 2 steps below green but 1 diagonal step from red.
        {"diagonal neighbour",
         3,
         4,
         {clear, green, clear,  //
          clear, clear, clear,  //
          clear, clear, clear,  //
          clear, clear, red},
         {}},
    };
    for (Case& c : cases) {
        ub::Img img = make(c.w, c.h, c.in);
        ub::bleed(img);
        // An empty want marks the diagonal case, where only the pixels that tell the distance
        // rules apart are checked.
        if (!c.want.empty()) {
            EXPECT_EQ(img.rgba, make(c.w, c.h, c.want).rgba) << c.what;
        } else {
            const Px mid = at(img, 1, 2);
            EXPECT_EQ(mid, (Px{200, 0, 0, 0})) << c.what;
            // (1, 1) is one step from green and two from red, so it stays green while the pixel
            // below it turns red.
            EXPECT_EQ(at(img, 1, 1), (Px{0, 200, 0, 0})) << c.what;
            EXPECT_EQ(at(img, 2, 3), red) << c.what;
        }
    }
}

TEST(Bleed, DistanceIsChessboardInBothPasses) {
    // (2,2) is 2 diagonal steps from red at (0,0) and 3 steps from green at (2,5);
    // without the forward pass's diagonals it would end up green. The mirrored
    // picture needs the up-right diagonal instead of the up-left one.
    const Px red{200, 0, 0, 255}, green{0, 200, 0, 255}, clear{0, 0, 0, 0};
    const Px r0{200, 0, 0, 0}, g0{0, 200, 0, 0};
    // Nearest by chessboard distance; ties keep the colour the forward pass found.
    const Px want[6][3] = {{red, r0, r0}, {r0, r0, r0}, {r0, r0, r0}, {g0, g0, g0}, {g0, g0, g0}, {g0, g0, green}};
    for (bool mirror : {false, true}) {
        // Maps a column to its mirror image, 0 to 2 and back, so both runs can be checked against
        // the same want table.
        auto col = [&](uint32_t x) { return mirror ? 2 - x : x; };
        ub::Img img = make(3, 6, std::vector<Px>(18, clear));
        std::copy(red.begin(), red.end(), img.rgba.begin() + col(0) * 4);
        // Last row, three pixels per row: unmirrored, green starts at (5 * 3 + 2) * 4 = 68, the
        // final pixel of the 72-byte buffer.
        std::copy(green.begin(), green.end(), img.rgba.begin() + (5 * 3 + col(2)) * 4);
        ub::bleed(img);
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                EXPECT_EQ(at(img, col(x), y), want[y][x]) << (mirror ? "mirrored " : "") << x << "," << y;
    }
}

}  // namespace
