// The plane decoder over streams of plane_writer.h: every block kind and
// scaled sub-kind against the pixels the writer put in, the block map, the
// result, and the bounds held on damaged input.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "picture_masks.h"
#include "picture_test.h"
#include "plane_writer.h"
#include "support/expected_report.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

enum Handler { kCopy, kRun, kIntra, kResidue, kInter, kFill, kPattern, kMotion, kRaw, kScaled };
const uint32_t kHandlerAt[10] = {0x00145786, 0x0014581D, 0x00145A08, 0x00145AAF, 0x00145BF0,
                                 0x00145D63, 0x00145DEC, 0x00146104, 0x001461CE, 0x00146267};
// The kind table planted permuted: kind k goes to handler kKindOrder[k].
const uint32_t kKindOrder[10] = {kMotion, kResidue, kScaled, kCopy, kFill, kRun, kRaw, kIntra, kPattern, kInter};
// Sub-kinds 3..9: raw, ending, fill, intra, run, pattern, ending.
const uint32_t kSubKindAt[7] = {0x00146C44, 0x00146EE6, 0x00146299, 0x00146BA8, 0x00146783, 0x001463BA, 0x00146EE6};
constexpr uint32_t kSubRaw = 3, kSubEnding = 4, kSubFill = 5, kSubIntra = 6, kSubRun = 7, kSubPattern = 8;

uint32_t kind_of(Handler h) {
    for (uint32_t k = 0; k < 10; k++)
        if (kKindOrder[k] == static_cast<uint32_t>(h)) return k;
    return 99;
}

constexpr uint32_t kPitch = 48;
uint32_t scan_position(uint32_t i) { return (i * 37 + 5) % 64; }  // scan order 2, permuted

class PlaneDecoder : public PictureTest {
protected:
    uint32_t plane = 0, ref = 0, map = 0, buffers = 0;
    uint32_t width = 0, height = 0, data = 0;
    std::vector<uint8_t> expected;  // kPitch × (height + 16) from 8 rows above the plane
    std::vector<uint32_t> buffer_at, capacity;

    void SetUp() override {
        PictureTest::SetUp();
        for (uint32_t k = 0; k < 10; k++) ImagePlanter().u32(kFilmKindJumps + 4 * k, kHandlerAt[kKindOrder[k]]);
        for (uint32_t k = 0; k < 7; k++) ImagePlanter().u32(kFilmScaledJumps + 4 * k, kSubKindAt[k]);
        plant_picture_masks(ImagePlanter());
        for (uint32_t i = 0; i < 64; i++) ImagePlanter().u8(kFilmScanOrders + 128 + i, scan_position(i));
        // DC-only blocks: entry 0 at 3 × 2048, so the value is 3 × DC.
        ImagePlanter().u32(kFilmIntraQuant + 256 * 1, 6144).u32(kFilmInterQuant + 256 * 2, 6144);
    }
    void make_plane(uint32_t w, uint32_t h) {
        width = w;
        height = h;
        const uint32_t rows = h + 24;
        const uint32_t area = heap(kPitch * (rows + 16));
        for (uint32_t k = 0; k < kPitch * (rows + 16); k++) wr8(area + k, 0xEE);
        plane = area + 8 * kPitch;
        expected.assign(kPitch * (rows + 8), 0xEE);
        const uint32_t ref_area = heap(kPitch * (rows + 16));
        ref = ref_area + 8 * kPitch;
        for (uint32_t r = 0; r < rows; r++)
            for (uint32_t c = 0; c < kPitch; c++) wr8(ref + r * kPitch + c, ref_pixel(r, c));
        map = heap(64);
        for (uint32_t k = 0; k < 64; k++) wr8(map + k, 0);
        PlaneWriter pw(w);
        buffers = heap(36);
        buffer_at.clear();
        capacity.clear();
        for (uint32_t n = 0; n < 9; n++) {
            const uint32_t unit = n == 6 || n == 7 ? 2 : 1;
            capacity.push_back(((1u << pw.count_bits[n]) - 1) * unit);
            buffer_at.push_back(heap(capacity.back() + 16));
            for (uint32_t k = 0; k < capacity.back() + 16; k++) wr8(buffer_at.back() + k, 0xB7);
            wr32(buffers + 4 * n, buffer_at.back());
        }
    }
    static uint8_t ref_pixel(uint32_t r, uint32_t c) { return static_cast<uint8_t>(r * 7 + c * 3 + 1); }
    uint8_t& want(uint32_t r, uint32_t c) { return expected[(r + 8) * kPitch + c]; }
    uint32_t decode(const BitWriter& w, uint32_t flags = 0, uint32_t scale = 1) {
        data = stream(w, 4);
        return GuestCall(0x00145050)
            .ecx(data)
            .args({plane, ref, width, height, kPitch, 0xDEADBEEF, map, scale, buffers, flags})
            .pops(0)
            .result(Result::Eax)
            .run()
            .eax;
    }
    void expect_plane() const {
        for (uint32_t r = 0; r + 8 < expected.size() / kPitch; r++)
            for (uint32_t c = 0; c < kPitch; c++)
                ASSERT_EQ(rd8(plane - 8 * kPitch + r * kPitch + c), expected[r * kPitch + c])
                    << "row " << static_cast<int>(r) - 8 << " column " << c;
        for (uint32_t n = 0; n < 9; n++)
            for (uint32_t k = 0; k < 16; k++) ASSERT_EQ(rd8(buffer_at[n] + capacity[n] + k), 0xB7u) << n;
    }
    static uint32_t words_for(const BitWriter& w) { return 4 * ((w.bit_count() + 31) / 32); }
};

// P 0 (no AC) and q.
std::function<void(BitWriter&)> dc_only(uint32_t q) {
    return [q](BitWriter& w) {
        w.put(0, 4);
        w.put(q, 4);
    };
}

// A plane of intra blocks whose coefficient streams are up to five bit
// planes over pseudo-random bits, under all sixteen quantisers: the decoded
// plane and the map hashed, as the decoder has always given them.
TEST_F(PlaneDecoder, IntraBlocksWithCoefficientsGiveTheRecordedPlane) {
    for (uint32_t q = 0; q < 16; q++)
        for (uint32_t i = 0; i < 64; i++) ImagePlanter().u32(kFilmIntraQuant + 256 * q + 4 * i, 900 + 131 * q + 37 * i);
    make_plane(48, 32);
    uint32_t seed = 0x0005EED5;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<std::vector<PlaneBlock>> rows(4);
    for (auto& row : rows)
        for (uint32_t c = 0; c < 6; c++) {
            const uint32_t planes = (next() >> 8) % 6, q = (next() >> 8) % 16, a = next(), b = next();
            const int32_t dc = static_cast<int32_t>((next() >> 8) % 1600);
            row.push_back({kind_of(kIntra), {{6, {dc}}}, [=](BitWriter& w) {
                               w.put(planes, 4);
                               w.put(a & 0xFFFF, 16), w.put(a >> 16, 16), w.put(b & 0xFFFF, 16), w.put(b >> 16, 16);
                               w.put(q, 4);
                           }});
        }
    decode(PlaneWriter(48).build(rows));
    uint64_t h = 0xCBF29CE484222325ull;
    std::set<uint8_t> levels;
    for (uint32_t k = 0; k < kPitch * 32; k++) {
        h = (h ^ rd8(plane + k)) * 0x100000001B3ull;
        levels.insert(rd8(plane + k));
    }
    for (uint32_t k = 0; k < 64; k++) h = (h ^ rd8(map + k)) * 0x100000001B3ull;
    EXPECT_GT(levels.size(), 64u);  // the coefficients shape the blocks
    EXPECT_EQ(h, 0x850D391911F0094Eull) << std::hex << h;
}

TEST_F(PlaneDecoder, EveryKindDrawsWhatTheStreamSays) {
    make_plane(40, 32);
    std::vector<int32_t> raw, scaled_raw;
    for (int32_t k = 0; k < 64; k++) {
        raw.push_back(100 + k);
        scaled_raw.push_back(200 - 2 * k);
    }
    const std::vector<int32_t> patterns = {0x0F, 0xF0, 0x55, 0xAA, 0x01, 0x80, 0x3C, 0xC3};
    std::vector<int32_t> run_colours = {0x44, 0x50, 0x51, 0x52, 0x53, 0x54, 0x66, 0x77};
    for (int32_t k = 0; k < 16; k++) run_colours.push_back(0x80 + k);
    run_colours.push_back(0x99);  // position 63
    auto run_bits = [](BitWriter& w) {
        w.put(2, 4);
        for (uint32_t b : {1u, 0u, 1u, 1u, 0u}) w.put(b, 1);
    };
    auto residue_bits = [](BitWriter& w) {
        w.put(0, 7);   // stop after the first event
        w.put(0, 3);   // E 0
        w.put(0b001000, 6);  // groups 0 0 0; square 0; position 0 = +1
    };
    const std::vector<std::vector<PlaneBlock>> rows = {
        {{kind_of(kFill), {{2, {0x31}}}, nullptr},
         {kind_of(kRaw), {{2, raw}}, nullptr},
         {kind_of(kPattern), {{2, {0x10, 0xF0}}, {3, patterns}}, nullptr},
         {kind_of(kRun), {{2, run_colours}, {8, {9, 4, 15, 15, 15}}}, run_bits},
         {kind_of(kCopy), {}, nullptr}},
        {{kind_of(kIntra), {{6, {2000}}}, dc_only(1)},
         {kind_of(kMotion), {{4, {-3}}, {5, {5}}}, nullptr},
         {kind_of(kResidue), {{4, {2}}, {5, {-1}}}, residue_bits},
         {kind_of(kInter), {{4, {0}}, {5, {0}}, {7, {811}}}, dc_only(2)},
         {10, {}, nullptr}},
        {{kind_of(kScaled), {{1, {kSubFill}}, {2, {0x5E}}}, nullptr},
         {kind_of(kScaled), {{1, {kSubRaw}}, {2, scaled_raw}}, nullptr},
         {kind_of(kScaled), {{1, {kSubPattern}}, {2, {0x21, 0xD2}}, {3, patterns}}, nullptr}},
        {{kind_of(kScaled), {}, nullptr},
         {kind_of(kCopy), {}, nullptr},
         {kind_of(kCopy), {}, nullptr},
         {kind_of(kFill), {{2, {0x3D}}}, nullptr}},
    };
    const BitWriter w = PlaneWriter(40).build(rows);

    // Row 0.
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t c = 0; c < 8; c++) {
            want(r, c) = 0x31;
            want(r, 8 + c) = static_cast<uint8_t>(100 + 8 * r + c);
            want(r, 16 + c) = (patterns[r] >> c & 1) ? 0xF0 : 0x10;
            want(r, 32 + c) = ref_pixel(r, 32 + c);
        }
    {
        uint8_t run[64];
        uint32_t i = 0, v = 0;
        for (uint32_t k = 0; k < 10; k++) run[scan_position(i++)] = 0x44;
        v = 1;
        for (uint32_t k = 0; k < 5; k++) run[scan_position(i++)] = static_cast<uint8_t>(run_colours[v++]);
        for (uint32_t k = 0; k < 16; k++) run[scan_position(i++)] = 0x66;
        for (uint32_t k = 0; k < 16; k++) run[scan_position(i++)] = 0x77;
        v = 8;
        for (uint32_t k = 0; k < 16; k++) run[scan_position(i++)] = static_cast<uint8_t>(run_colours[v++]);
        run[scan_position(63)] = 0x99;
        for (uint32_t p = 0; p < 64; p++) want(p / 8, 24 + p % 8) = run[p];
    }
    // Row 1: intra flat (6000 + 127) >> 8 = 23; motion from (13, 5);
    // residue from (7, 18) with +1 at the top left; inter (8, 24) + 10.
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t c = 0; c < 8; c++) {
            want(8 + r, c) = 23;
            want(8 + r, 8 + c) = ref_pixel(13 + r, 5 + c);
            want(8 + r, 16 + c) = static_cast<uint8_t>(ref_pixel(7 + r, 18 + c) + (r == 0 && c == 0 ? 1 : 0));
            want(8 + r, 24 + c) = static_cast<uint8_t>(ref_pixel(8 + r, 24 + c) + 10);
        }
    // Row 2: scaled blocks over rows 16 to 31; the last column's pattern
    // only inside the width.
    for (uint32_t r = 0; r < 16; r++)
        for (uint32_t c = 0; c < 16; c++) {
            want(16 + r, c) = 0x5E;
            want(16 + r, 16 + c) = static_cast<uint8_t>(scaled_raw[8 * (r / 2) + c / 2]);
            if (c < 8) want(16 + r, 32 + c) = (patterns[r / 2] >> (c / 2) & 1) ? 0xD2 : 0x21;
        }
    // Row 3: the scaled skip keeps row 2's pixels; copies; a fill.
    for (uint32_t r = 24; r < 32; r++)
        for (uint32_t c = 0; c < 8; c++) {
            want(r, 16 + c) = ref_pixel(r, 16 + c);
            want(r, 24 + c) = ref_pixel(r, 24 + c);
            want(r, 32 + c) = 0x3D;
        }
    const uint32_t data_end = decode(w);
    expect_plane();
    EXPECT_EQ(bytes(map, 8), (std::vector<uint8_t>{1, 1, 0, 1, 1, 1, 0, 0}));
    // The word after the one the cache came from (argument 6 read nowhere).
    EXPECT_EQ(data_end, data + words_for(w));
    EXPECT_NE(w.bit_count() % 32, 0u);
}

PlaneBlock fill_block(int32_t colour) { return {kind_of(kFill), {{2, {colour}}}, nullptr}; }

// Luma and chroma map bytes, height 20 in three block rows, and the
// colours folded when flag 0x8000 picks the other colour reader.
TEST_F(PlaneDecoder, MapColumnsRowsAndTheColourReaderFlag) {
    struct Case {
        uint32_t scale, flags;
        std::vector<uint8_t> map;
        uint8_t colour;
    };
    const Case cases[] = {
        // Luma: bytes 0, 0, 1; the map row moves after every second block row.
        {1, 0, {1, 1, 0, 1, 1, 0, 0, 0, 0}, 0x31},
        // Chroma: bytes 0, 1, 2; a map row for every block row.
        {2, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0x31},
        {1, 0x8000, {1, 1, 0, 1, 1, 0, 0, 0, 0}, 0xB1},  // folded: 0x31 + 128
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.flags);
        make_plane(24, 20);
        std::vector<std::vector<PlaneBlock>> rows(3, {fill_block(0x31), fill_block(0x31), fill_block(0x31)});
        const BitWriter w = PlaneWriter(24).build(rows);
        for (uint32_t r = 0; r < 24; r++)
            for (uint32_t k = 0; k < 24; k++) want(r, k) = c.colour;
        const uint32_t end = decode(w, c.flags, c.scale);
        expect_plane();
        // The map row step is pitch / (16 / scale): 3 for luma, 6 for chroma.
        std::vector<uint8_t> map_bytes;
        const uint32_t step = c.scale == 1 ? 3 : 6;
        for (uint32_t r = 0; r < 3; r++)
            for (uint32_t k = 0; k < 3; k++) map_bytes.push_back(rd8(map + step * r + k));
        EXPECT_EQ(map_bytes, c.map);
        EXPECT_EQ(end, data + words_for(w));
    }
}

TEST_F(PlaneDecoder, WidthsThatAreNoWholeBlocksEndTheirRows) {
    struct Case {
        uint32_t width, height, blocks;
    };
    const Case cases[] = {{12, 8, 2}, {0, 8, 0}, {7, 8, 0}, {8, 0, 0}, {8, 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        make_plane(c.width, c.height);
        std::vector<std::vector<PlaneBlock>> rows;
        if (c.blocks) rows.push_back(std::vector<PlaneBlock>(c.blocks, fill_block(0x42)));
        const BitWriter w = PlaneWriter(c.width).build(rows);
        for (uint32_t r = 0; r < (c.blocks ? 8u : 0u); r++)
            for (uint32_t k = 0; k < 8 * c.blocks; k++) want(r, k) = 0x42;
        const uint32_t end = decode(w);
        expect_plane();
        EXPECT_EQ(end, data + words_for(w));
    }
}

// Past its capacity of 2^count_bits - 1 values a bundle reads 0 without
// moving: here the kinds, read on past their one value into the guard of
// the earlier values, then past the capacity, where kind 0 (motion, its
// offsets 0) copies the reference.
TEST_F(PlaneDecoder, BundleValuesPastTheCapacityReadZero) {
    const uint32_t rows_count = 206;
    make_plane(40, 8 * rows_count);
    for (uint32_t n : {4u, 5u})
        for (uint32_t k = 0; k < capacity[n]; k++) wr8(buffer_at[n] + k, 0);
    for (uint32_t k = 1; k < capacity[0]; k++) wr8(buffer_at[0] + k, 0xB7);  // kinds above 9
    std::vector<std::vector<PlaneBlock>> rows = {{fill_block(0x42)}};
    const BitWriter w = PlaneWriter(40).build(rows);
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t k = 0; k < 8; k++) want(r, k) = 0x42;
    ASSERT_EQ(capacity[0], 1023u);
    for (uint32_t b = 1023; b < 5 * rows_count; b++) {
        const uint32_t top = 8 * (b / 5), left = 8 * (b % 5);
        for (uint32_t r = 0; r < 8; r++)
            for (uint32_t k = 0; k < 8; k++) want(top + r, left + k) = ref_pixel(top + r, left + k);
    }
    testing::internal::CaptureStderr();
    decode(w);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[FILM] picture bundle 0 read past its buffer"), std::string::npos);
    expect_plane();
    EXPECT_EQ(rd32(buffer_at[0] + capacity[0]), 0xB7B7B7B7u);
}

TEST_F(PlaneDecoder, MotionOffsetsAtThePlaneEdgesAreHeldInside) {
    make_plane(16, 16);
    const std::vector<std::vector<PlaneBlock>> rows = {
        {{kind_of(kMotion), {{4, {-15}}, {5, {-15}}}, nullptr}, {kind_of(kMotion), {{4, {15}}, {5, {-15}}}, nullptr}},
        {{kind_of(kMotion), {{4, {-15}}, {5, {15}}}, nullptr}, {kind_of(kMotion), {{4, {15}}, {5, {15}}}, nullptr}},
    };
    for (uint32_t r = 0; r < 16; r++)
        for (uint32_t k = 0; k < 16; k++) want(r, k) = ref_pixel(r, k);
    testing::internal::CaptureStderr();
    decode(PlaneWriter(16).build(rows));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[FILM] motion offset outside the reference plane"), std::string::npos);
    expect_plane();
}

TEST_F(PlaneDecoder, ARunOfSeventyPositionsStopsAtSixtyFour) {
    make_plane(16, 8);
    std::vector<int32_t> colours = {0x11, 0x22, 0x33, 0x44};
    for (int32_t k = 0; k < 6; k++) colours.push_back(0x60 + k);  // only 6 of the last run's 16
    auto run_bits = [](BitWriter& w) {
        w.put(2, 4);
        for (uint32_t b : {1u, 1u, 1u, 1u, 0u}) w.put(b, 1);
    };
    const std::vector<std::vector<PlaneBlock>> rows = {
        {{kind_of(kRun), {{2, colours}, {8, {15, 15, 15, 9, 15}}}, run_bits}, fill_block(0x7A)}};
    uint8_t run[64];
    uint32_t i = 0;
    for (uint8_t c : {0x11, 0x22, 0x33})
        for (uint32_t k = 0; k < 16; k++) run[scan_position(i++)] = c;
    for (uint32_t k = 0; k < 10; k++) run[scan_position(i++)] = 0x44;
    for (uint8_t k = 0; k < 6; k++) run[scan_position(i++)] = static_cast<uint8_t>(0x60 + k);
    for (uint32_t p = 0; p < 64; p++) want(p / 8, p % 8) = run[p];
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t k = 8; k < 16; k++) want(r, k) = 0x7A;
    decode(PlaneWriter(16).build(rows));
    expect_plane();
}

TEST_F(PlaneDecoder, ScaledEndingsOddRowsAndTheOtherScaledKinds) {
    make_plane(32, 16);
    ImagePlanter().u32(kFilmIntraQuant + 256 * 3, 6144);
    std::vector<int32_t> run_colours = {0x13, 0x24, 0x35, 0x46};
    auto run_bits = [](BitWriter& w) {
        w.put(2, 4);
        for (uint32_t b : {1u, 1u, 1u, 1u}) w.put(b, 1);
    };
    const std::vector<std::vector<PlaneBlock>> rows = {
        {{kind_of(kScaled), {{1, {kSubRun}}, {2, run_colours}, {8, {15, 15, 15, 15}}}, run_bits},
         {kind_of(kScaled), {{1, {kSubIntra}}, {6, {1000}}}, dc_only(3)}},
        {{kind_of(kScaled), {}, nullptr}, {kind_of(kCopy), {}, nullptr}, {kind_of(kCopy), {}, nullptr}},
    };
    uint8_t run[64];
    for (uint32_t i = 0; i < 64; i++) run[scan_position(i)] = static_cast<uint8_t>(run_colours[i / 16]);
    for (uint32_t r = 0; r < 16; r++)
        for (uint32_t k = 0; k < 16; k++) {
            want(r, k) = run[8 * (r / 2) + k / 2];
            want(r, 16 + k) = r >= 8 ? ref_pixel(r, 16 + k) : 12;  // (3000 + 127) >> 8; the copies below
        }
    decode(PlaneWriter(32).build(rows));
    expect_plane();
    EXPECT_EQ(bytes(map, 3), (std::vector<uint8_t>{1, 1, 0}));

    // A sub-kind outside 3..9 and one whose table word is the ending only
    // skip and mark.
    make_plane(32, 8);
    const std::vector<std::vector<PlaneBlock>> skips = {
        {{kind_of(kScaled), {{1, {2}}}, nullptr}, {kind_of(kScaled), {{1, {kSubEnding}}}, nullptr}}};
    decode(PlaneWriter(32).build(skips));
    expect_plane();
    EXPECT_EQ(bytes(map, 3), (std::vector<uint8_t>{1, 1, 0}));
}

TEST_F(PlaneDecoder, AnUnknownTableWordLeavesThroughTheDispatch) {
    make_plane(16, 8);
    ImagePlanter().u32(kFilmKindJumps + 4 * kind_of(kFill), 0x0014FFF0);
    const std::vector<std::vector<PlaneBlock>> rows = {{fill_block(0x42), fill_block(0x43)}};
    ExpectedReport lost("[ICALL] Failed to resolve VA 0x0014FFF0");
    EXPECT_EQ(decode(PlaneWriter(16).build(rows)), 0u);
    expect_plane();
}

TEST_F(PlaneDecoder, AnUnknownSubKindWordLeavesThroughTheDispatch) {
    make_plane(16, 8);
    ImagePlanter().u32(kFilmScaledJumps + 4 * (kSubFill - 3), 0x0014FFE0);
    const std::vector<std::vector<PlaneBlock>> rows = {{{kind_of(kScaled), {{1, {kSubFill}}, {2, {0x42}}}, nullptr}}};
    ExpectedReport lost("[ICALL] Failed to resolve VA 0x0014FFE0");
    EXPECT_EQ(decode(PlaneWriter(16).build(rows)), 0u);
    expect_plane();
    EXPECT_EQ(rd8(map), 0u);
}

// A scaled block marks both its columns, also when it only skips on an odd
// block row; copies mark nothing.
TEST_F(PlaneDecoder, ScaledBlocksMarkBothColumnsAndCopiesNone) {
    const PlaneBlock copy = {kind_of(kCopy), {}, nullptr};
    const PlaneBlock skip = {kind_of(kScaled), {}, nullptr};
    // Chroma, 32 wide: map bytes are block columns, one map row per block row.
    make_plane(32, 16);
    const std::vector<std::vector<PlaneBlock>> rows = {{copy, copy, copy, copy}, {copy, copy, skip}};
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t k = 0; k < 32; k++) want(r, k) = ref_pixel(r, k);
    for (uint32_t r = 8; r < 16; r++)
        for (uint32_t k = 0; k < 16; k++) want(r, k) = ref_pixel(r, k);  // the skip keeps 16..31
    decode(PlaneWriter(32).build(rows), 0, 2);
    expect_plane();
    EXPECT_EQ(bytes(map, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytes(map + 6, 4), (std::vector<uint8_t>{0, 0, 1, 1}));
}

// The open sizes each bundle buffer for the count the plane decoder gives
// the bundle (width 40: 516 kinds); the count field is wider (10 bits), so a
// damaged film can ask for up to 1023. A refill is held to the 516 the
// buffer holds: here a literal refill of copy kinds, the other bundles
// closed.
TEST_F(PlaneDecoder, RefillCountsAreHeldToTheValuesTheBufferWasSizedFor) {
    struct Case {
        uint32_t count;
        bool logged;  // the line is written once a run
    };
    for (const Case c : {Case{516, false}, Case{517, true}, Case{1023, false}}) {
        SCOPED_TRACE(c.count);
        make_plane(40, 8);
        BitWriter w;
        for (uint32_t k = 0; k < 2 + 17 + 4; k++) w.put(0, 4);  // every tree number 0
        const PlaneWriter pw(40);
        w.put(c.count, pw.count_bits[0]);
        w.put(1, 1);  // one literal for all
        w.put(kind_of(kCopy), 4);
        for (uint32_t n = 1; n < 9; n++) w.put(0, pw.count_bits[n]);  // closed
        for (uint32_t k = 0; k < 40; k++)
            for (uint32_t r = 0; r < 8; r++) want(r, k) = ref_pixel(r, k);
        testing::internal::CaptureStderr();
        decode(w);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("[FILM] picture bundle count") != std::string::npos, c.logged) << log;
        expect_plane();
        for (uint32_t k = 0; k < 516; k++) ASSERT_EQ(rd8(buffer_at[0] + k), kind_of(kCopy)) << k;
        for (uint32_t k = 516; k < capacity[0]; k++) ASSERT_EQ(rd8(buffer_at[0] + k), 0xB7u) << k;
    }
}

}  // namespace
