// DXT1 and DXT5 blocks for the hero pictures (see the header): the palette
// of a colour block as every decoder and the encoder build it, the encoder's
// endpoints from the brightest and darkest pixels, and nearest entries with
// ties to the lower index.
#include "mods/heroes/block_codecs.h"

#include <cstddef>

namespace {

// Converts between rows of pixels and 4 x 4 blocks. Both decoders run through decode_blocks, which
// rebuilds a block's palette and hands each pixel inside the picture to a callback that stores it
// in the caller's format. Both encoders walk the same block grid: gather collects 16 pixels, then
// encode_colour picks endpoints and scores the pixels against the same palette function the
// decoders use, so an index is nearest to what will be decoded here. No state outlives a call, and
// the caller supplies every buffer.
constexpr uint32_t kBlock = 4;
constexpr uint32_t kDxt1Bytes = 8, kDxt5Bytes = 16;

// Built byte by byte, low byte first, so neither the host's byte order nor the alignment of p
// matters.
uint32_t u16_at(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t u32_at(const uint8_t* p) { return u16_at(p) | u16_at(p + 2) << 16; }
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t blocks_across(uint32_t width) { return (width + kBlock - 1) / kBlock; }

// The four entries of a colour block, red, green and blue each, and whether
// entry 3 is the transparent black of the three-colour mode.
struct Palette {
    uint32_t rgb[4][3];
    bool three;
};
// Works on the widened 8-bit channels, not the packed ones. For c0 = 0xF800 and c1 = 0x001F, entry
// 0 is 255,0,0 and entry 1 is 0,0,255; since c0 > c1, entry 2 is 170,0,85 and entry 3 is 85,0,170.
Palette palette(uint32_t c0, uint32_t c1) {
    Palette p{};
    const uint32_t ends[2] = {c0, c1};
    for (int e = 0; e < 2; e++) {
        p.rgb[e][0] = dxt_widen5(ends[e] >> 11 & 31);
        p.rgb[e][1] = dxt_widen6(ends[e] >> 5 & 63);
        p.rgb[e][2] = dxt_widen5(ends[e] & 31);
    }
    // Equal endpoints fall into the three-colour mode too, which is why encode_colour forces them
    // apart.
    p.three = c0 <= c1;
    for (int c = 0; c < 3; c++) {
        const uint32_t a = p.rgb[0][c], b = p.rgb[1][c];
        p.rgb[2][c] = p.three ? (a + b) / 2 : (2 * a + b) / 3;
        p.rgb[3][c] = p.three ? 0 : (a + 2 * b) / 3;
    }
    return p;
}

// Calls put(x, y, entry, transparent) for every pixel of the blocks that
// lies inside the picture; the number of bands.
template <class Put>
uint32_t decode_blocks(const uint8_t* blocks, uint32_t width, uint32_t height, Put put) {
    if (width == 0 || height == 0) return 0;
    const uint32_t across = blocks_across(width), bands = blocks_across(height);
    for (uint32_t band = 0; band < bands; band++) {
        for (uint32_t column = 0; column < across; column++) {
            // The cast makes the block index a size_t before it is multiplied, so a large picture
            // does not wrap at 32 bits on a 64-bit host.
            const uint8_t* b = blocks + (static_cast<size_t>(band) * across + column) * kDxt1Bytes;
            const Palette p = palette(u16_at(b), u16_at(b + 2));
            const uint32_t bits = u32_at(b + 4);
            // The bounds cut off blocks that cross the edge: at width 6, column 1 yields only x =
            // 4 and 5, and its other indexes are skipped.
            for (uint32_t y = 0; y < kBlock && band * kBlock + y < height; y++) {
                for (uint32_t x = 0; x < kBlock && column * kBlock + x < width; x++) {
                    // Two bits a pixel, row by row from the lowest bits: x = 1, y = 2 sits at
                    // shift 18.
                    const uint32_t index = bits >> (2 * (kBlock * y + x)) & 3;
                    put(column * kBlock + x, band * kBlock + y, p.rgb[index], p.three && index == 3);
                }
            }
        }
    }
    return bands;
}

// The 16 pixels of the block at (column, band), the picture's last column
// and row standing in for those past its edge.
void gather(const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t column, uint32_t band,
            uint32_t out[16]) {
    for (uint32_t y = 0; y < kBlock; y++) {
        uint32_t py = band * kBlock + y;
        // Needs a height of at least 1, as height - 1 would wrap at 0; the encoders return early
        // for such sizes.
        if (py >= height) py = height - 1;
        for (uint32_t x = 0; x < kBlock; x++) {
            uint32_t px = column * kBlock + x;
            if (px >= width) px = width - 1;
            out[kBlock * y + x] = pixels[static_cast<size_t>(py) * width + px];
        }
    }
}

uint32_t red(uint32_t p) { return p >> 16 & 0xFF; }
uint32_t green(uint32_t p) { return p >> 8 & 0xFF; }
uint32_t blue(uint32_t p) { return p & 0xFF; }
uint32_t alpha(uint32_t p) { return p >> 24; }

uint32_t rgb565(uint32_t p) {
    // Adding 127 before dividing by 255 rounds to the nearest level: red 128 gives 4095 / 255 =
    // 16.
    return (31 * red(p) + 127) / 255 << 11 | (63 * green(p) + 127) / 255 << 5 | (31 * blue(p) + 127) / 255;
}

// The colour block of 16 pixels, always in four-colour mode.
void encode_colour(const uint32_t px[16], uint8_t out[8]) {
    // Both searches start at pixel 0 and compare strictly, so the earliest pixel wins a tie.
    uint32_t bright = 0, dark = 0;
    for (uint32_t i = 1; i < 16; i++) {
        const uint32_t luma = 3 * red(px[i]) + 6 * green(px[i]) + blue(px[i]);
        if (luma > 3 * red(px[bright]) + 6 * green(px[bright]) + blue(px[bright])) bright = i;
        if (luma < 3 * red(px[dark]) + 6 * green(px[dark]) + blue(px[dark])) dark = i;
    }
    const uint32_t a = rgb565(px[bright]), b = rgb565(px[dark]);
    // Brightness order is not numeric order: pure green (0x07E0) is brighter than pure red
    // (0xF800) yet smaller. The larger value must come first to select four-colour mode.
    uint32_t c0 = a > b ? a : b, c1 = a > b ? b : a;
    // A block of one colour keeps it exactly: c0 stays and c1 drops by one. At 0 nothing lies
    // below, so c0 becomes 1 and black pixels pick entry 1.
    if (c0 == c1) {
        if (c0 == 0) {
            c0 = 1;
        } else {
            c1 = c0 - 1;
        }
    }
    const Palette p = palette(c0, c1);
    uint32_t bits = 0;
    for (uint32_t i = 0; i < 16; i++) {
        const int32_t r = static_cast<int32_t>(red(px[i])), g = static_cast<int32_t>(green(px[i])),
                      bl = static_cast<int32_t>(blue(px[i]));
        uint32_t best = 0, best_d = UINT32_MAX;
        for (uint32_t e = 0; e < 4; e++) {
            const int32_t dr = r - static_cast<int32_t>(p.rgb[e][0]), dg = g - static_cast<int32_t>(p.rgb[e][1]),
                          db = bl - static_cast<int32_t>(p.rgb[e][2]);
            const uint32_t d = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
            if (d < best_d) {
                best_d = d;
                best = e;
            }
        }
        bits |= best << (2 * i);
    }
    put16(out, c0);
    put16(out + 2, c1);
    for (int i = 0; i < 4; i++) out[4 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The alpha block of 16 pixels: the largest and smallest alpha and the
// nearest of their eight steps, or every index 0 when all are equal.
void encode_alpha(const uint32_t px[16], uint8_t out[8]) {
    // Starting from the opposite extremes lets the first pixel set both bounds, so a0 >= a1 holds
    // after the loop.
    uint32_t a0 = 0, a1 = 255;
    for (uint32_t i = 0; i < 16; i++) {
        if (alpha(px[i]) > a0) a0 = alpha(px[i]);
        if (alpha(px[i]) < a1) a1 = alpha(px[i]);
    }
    uint64_t bits = 0;
    if (a0 != a1) {
        uint32_t steps[8] = {a0, a1};
        // Alphas 255 and 0 give the steps 255, 0, 218, 182, 145, 109, 72, 36.
        for (uint32_t k = 2; k < 8; k++) steps[k] = ((8 - k) * a0 + (k - 1) * a1) / 7;
        for (uint32_t i = 0; i < 16; i++) {
            const int32_t a = static_cast<int32_t>(alpha(px[i]));
            uint32_t best = 0, best_d = UINT32_MAX;
            for (uint32_t k = 0; k < 8; k++) {
                const int32_t d = a - static_cast<int32_t>(steps[k]);
                if (static_cast<uint32_t>(d * d) < best_d) {
                    best_d = static_cast<uint32_t>(d * d);
                    best = k;
                }
            }
            // Sixteen 3-bit indexes take 48 bits, so best is widened before a shift that reaches
            // 45.
            bits |= static_cast<uint64_t>(best) << (3 * i);
        }
    }
    out[0] = static_cast<uint8_t>(a0);
    out[1] = static_cast<uint8_t>(a1);
    for (int i = 0; i < 6; i++) out[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

void dxt1_decode(const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* out) {
    // The transparency flag can be ignored, since palette already makes that entry black.
    decode_blocks(blocks, width, height, [&](uint32_t x, uint32_t y, const uint32_t* rgb, bool) {
        out[static_cast<size_t>(y) * width + x] = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
    });
}

uint32_t dxt1a_decode(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out) {
    return decode_blocks(blocks, width, height, [&](uint32_t x, uint32_t y, const uint32_t* rgb, bool clear) {
        uint8_t* o = out + 4 * (static_cast<size_t>(y) * width + x);
        for (int c = 0; c < 3; c++) o[c] = static_cast<uint8_t>(rgb[c]);
        o[3] = clear ? 0 : 255;
    });
}

void dxt1_encode(const uint32_t* pixels, uint32_t width, uint32_t height, uint8_t* out) {
    if (width == 0 || height == 0) return;
    const uint32_t across = blocks_across(width), bands = blocks_across(height);
    uint32_t px[16];
    for (uint32_t band = 0; band < bands; band++) {
        for (uint32_t column = 0; column < across; column++) {
            gather(pixels, width, height, column, band, px);
            encode_colour(px, out + (static_cast<size_t>(band) * across + column) * kDxt1Bytes);
        }
    }
}

void dxt5_encode(const uint32_t* pixels, uint32_t height, uint8_t* out) {
    if (height == 0) return;
    const uint32_t across = blocks_across(kDxt5Width), bands = blocks_across(height);
    uint32_t px[16];
    for (uint32_t band = 0; band < bands; band++) {
        for (uint32_t column = 0; column < across; column++) {
            gather(pixels, kDxt5Width, height, column, band, px);
            uint8_t* block = out + (static_cast<size_t>(band) * across + column) * kDxt5Bytes;
            encode_alpha(px, block);
            // Colour follows the 8 alpha bytes. Transparent pixels still influence the endpoints,
            // because encode_colour does not look at alpha.
            encode_colour(px, block + 8);
        }
    }
}
