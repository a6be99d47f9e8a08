// The residue reader's events, refinements and stop, and the residue block
// added to its prediction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_test.h"
#include "tree_layout.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

// Runs the guest's residue reader on hand-written bit streams, then the residue block that adds
// such a result to a prediction. A stream starts with a 3-bit plane number p, giving a first step
// B of 1 << p, and each later pass halves B. read() makes the coefficient block and
// expect_values() compares it, so read() has to come first. The ResidueBlock tests run the adding
// code once with a fake reader and once with the real one.
class ResidueReader : public PictureTest {
protected:
    uint32_t buffer = 0;
    uint32_t read(const BitWriter& w, uint32_t limit, uint32_t extra = 2) {
        // The 16 bytes past the block are a guard. The 0xA5 fill also proves that the reader
        // clears all 64 coefficients itself, since expect_values() wants 0 wherever nothing was
        // coded.
        buffer = heap(64 + 16);
        for (uint32_t k = 0; k < 80; k++) wr8(buffer + k, 0xA5);
        const uint32_t r = reader_at(stream(w, extra));
        GuestCall(0x0014B0A0).args({buffer, r, limit}).pops(0).run();
        for (uint32_t k = 64; k < 80; k++) EXPECT_EQ(rd8(buffer + k), 0xA5u);
        return r;
    }
    // Takes position and raw byte pairs, so -1 is given as 0xFF. Positions must be below 64.
    void expect_values(const std::vector<std::pair<uint32_t, uint8_t>>& at) const {
        std::vector<uint8_t> expected(64, 0);
        for (const auto& [p, v] : at) expected[p] = v;
        EXPECT_EQ(bytes(buffer, 64), expected);
    }
    // Writes one bit per put, so the list reads in stream order.
    static void bits(BitWriter& w, std::initializer_list<uint32_t> list) {
        for (uint32_t b : list) w.put(b, 1);
    }
};

TEST_F(ResidueReader, LimitZeroStopsRightAfterTheFirstEvent) {
    BitWriter w;
    w.put(0, 3);
    bits(w, {0, 0, 0, 1, 0, 0});  // groups; square 0; position 0 significant, positive
    const uint32_t bits_written = w.bit_count();
    // Ones after the expected stop: a reader that went on would take more than the 9 bits.
    bits(w, {1, 1, 1, 1});
    const uint32_t r = read(w, 0);
    EXPECT_EQ(bits_taken(r), bits_written);
    EXPECT_EQ(bits_written, 9u);
    expect_values({{0, 1}});
}

TEST_F(ResidueReader, TheStopCanFallBetweenMembersOfASquare) {
    BitWriter w;
    w.put(0, 3);
    bits(w, {0, 0, 0, 1, 0, 1, 1, 0, 0});  // 0 = -1 (event 0), 1 inserted, 2 = +1 (event 1)
    const uint32_t bits_written = w.bit_count();
    // Position 3 of the square would be read from here, but the second event already passes limit
    // 1.
    bits(w, {0, 0});
    const uint32_t r = read(w, 1);
    EXPECT_EQ(bits_taken(r), bits_written);
    expect_values({{0, 0xFF}, {2, 1}});
}

TEST_F(ResidueReader, RefinementsMoveAwayFromZeroByThePlane) {
    BitWriter w;
    w.put(2, 3);
    bits(w, {0, 0, 0, 1, 0, 1, 0, 0, 1, 1});  // B 4: 0 = -4, 1 = +4, 2 and 3 inserted
    bits(w, {1, 1});                          // B 2: both refined: -6, 6
    bits(w, {0, 0, 0, 0, 0});                 // coefficients 3, 2; the groups
    bits(w, {0, 1, 0, 0, 0, 0, 0});           // B 1: 0 kept, 1 refined to 7; the walk
    // Limit 127 is never reached, so the reader ends after the B 1 pass, having taken 3 + 10 + 2 +
    // 5 + 7 = 27 bits.
    const uint32_t r = read(w, 127, 0);
    EXPECT_EQ(bits_taken(r), w.bit_count());
    expect_values({{0, static_cast<uint8_t>(-6)}, {1, 7}});
}

// Each later pass holds one refinement, so the limit equals the number of refinements applied. B
// is -128 as a signed byte and halves to -64; the negative value has B subtracted, and -128 -
// (-64) = -64, which is 0xC0.
TEST_F(ResidueReader, PlaneSevenStartsAtMinus128AndHalvesAsASignedByte) {
    const uint8_t values[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
    for (uint32_t limit = 0; limit < 8; limit++) {
        SCOPED_TRACE(limit);
        BitWriter w;
        w.put(7, 3);
        bits(w, {0, 0, 0, 1, 0, 0, 1, 1, 1});  // position 0 = B; 1, 2, 3 inserted
        for (uint32_t pass = 1; pass < 8; pass++) bits(w, {1, 0, 0, 0, 0, 0, 0});
        read(w, limit);
        expect_values({{0, values[limit]}});
    }
}

TEST_F(ResidueReader, AStreamCutShortReadsZerosAndEnds) {
    BitWriter w;
    w.put(7, 3);
    bits(w, {0, 0, 0, 1, 0, 0, 1, 1, 1});
    // Ones lie beyond the bound too, so zeros read there can only come from the bound, not from
    // the data.
    for (uint32_t k = 0; k < 8; k++) w.put(0xFFFFFFFF, 32);
    // read() is not used because the bound must be set between placing the stream and the call.
    buffer = heap(64);
    const uint32_t data = stream(w);
    const uint32_t r = reader_at(data);
    set_picture_data_bound(data, data + 4);
    testing::internal::CaptureStderr();
    GuestCall(0x0014B0A0).args({buffer, r, 127}).pops(0).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[FILM] picture data read past the frame"), std::string::npos);
    // Word 0 ends in the second pass; the rest of the passes read zeros,
    // which split nothing, and the reader ends after the last pass.
    EXPECT_GT(rd32(r + bit_reader::kNext), data + 4);
    EXPECT_LT(rd32(r + bit_reader::kNext), data + 64);
    EXPECT_NE(rd8(buffer), 0u);
}

class ResidueBlock : public PictureTest {};

TEST_F(ResidueBlock, AddsTheDifferencesByTreePositionWithWrap) {
    FakeFn reader(0x0014B0A0, 0);
    reader.args(3).body([](const FakeCall& c) {
        // Each position gets its own value, so a coefficient added at the wrong pixel shows.
        // Position 0 gets 1 to make 255 wrap.
        for (uint32_t p = 0; p < 64; p++) wr8(c.arg(0) + p, p == 0 ? 1 : p);
    });
    const uint32_t prediction = heap(64), dest = heap(24 * 8 + 16), bit_reader_at = heap(16);
    for (uint32_t k = 0; k < 64; k++) wr8(prediction + k, k == 0 ? 255 : 3 * k);
    // With a stride of 24, columns 8 to 23 of each row must keep this fill.
    for (uint32_t k = 0; k < 24 * 8 + 16; k++) wr8(dest + k, 0x5A);
    g_esi = prediction;
    g_edi = dest;
    // eax carries the event limit, ecx the bit reader and edx the destination stride; the first
    // two must reach the reader unchanged.
    GuestCall(0x0014B5A0).eax(77).ecx(bit_reader_at).edx(24).pops(0).run();
    ASSERT_EQ(reader.count(), 1u);
    EXPECT_EQ(reader.calls[0].arg(1), bit_reader_at);
    EXPECT_EQ(reader.calls[0].arg(2), 77u);
    EXPECT_EQ(reader.calls[0].ra, 0x0014B5A1u);
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t c = 0; c < 24; c++) {
            const uint8_t want = c >= 8 ? 0x5A
                                 : r == 0 && c == 0
                                     ? 0  // 255 + 1 wraps
                                     : static_cast<uint8_t>(3 * (8 * r + c) + kTreePositionAt[r][c]);
            EXPECT_EQ(rd8(dest + 24 * r + c), want) << r << " " << c;
        }
}

TEST_F(ResidueBlock, RunsTheRealReader) {
    BitWriter w;
    w.put(0, 3);
    w.put(0b001000, 6);  // groups 0 0 0; square 0; position 0 = +1
    const uint32_t r = reader_at(stream(w));
    const uint32_t prediction = heap(64), dest = heap(64);
    // The prediction itself wraps from k = 56 on, where 200 + 56 is stored as 0.
    for (uint32_t k = 0; k < 64; k++) wr8(prediction + k, 200 + k);
    g_esi = prediction;
    g_edi = dest;
    GuestCall(0x0014B5A0).eax(0).ecx(r).edx(8).pops(0).run();
    EXPECT_EQ(rd8(dest), 201u);
    for (uint32_t k = 1; k < 64; k++) EXPECT_EQ(rd8(dest + k), static_cast<uint8_t>(200 + k));
    EXPECT_EQ(bits_taken(r), 9u);
}

}  // namespace
