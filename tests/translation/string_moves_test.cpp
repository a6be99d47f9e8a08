// rep movs and rep stos: element by element in both directions, the
// overlap cases, count 0, and the registers the instructions leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/vavodo.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The tests share this fixture. Each sets the guest registers, runs the instruction helper and
// compares guest memory and the registers left behind with expected values worked out on the host.
class StringMoves : public GuestCodeTest {};

const uint32_t kBase = 0x00100000;  // a 96-byte area, byte i = 0x40 + i
const uint32_t kSize = 96;

// Gives each byte of the area a different value, 0x40 to 0x9F, so a byte copied from the wrong
// place is noticed.
void plant() {
    for (uint32_t i = 0; i < kSize; i++) wr8(kBase + i, static_cast<uint8_t>(0x40 + i));
}

// What the instruction does, one element at a time, on a host copy.
void model_movs(std::vector<uint8_t>& m, uint32_t unit, uint32_t df, uint32_t src, uint32_t dst, uint32_t count) {
    // A negative step is added to unsigned offsets, where it wraps modulo 2^32 and so moves them
    // down.
    int32_t step = df ? -static_cast<int32_t>(unit) : static_cast<int32_t>(unit);
    for (uint32_t k = 0; k < count; k++) {
        // One element may overlap itself, as with unit 4 from 36 to 38, so memcpy would not do.
        // Overlap between elements is left to the loop, which is the behaviour being modelled.
        std::memmove(&m[dst], &m[src], unit);
        src += step;
        dst += step;
    }
}

// The offsets keep five elements of 4 bytes inside the 96-byte area both ways: the lowest byte
// touched is 24 - 16 = 8 and the highest is 60 + 19 = 79.
TEST_F(StringMoves, MovsOverUnitDirectionAndOverlap) {
    // Offsets inside the area; walking down starts from the last element.
    struct Layout {
        const char* name;
        uint32_t src, dst;
    } layouts[] = {{"apart", 24, 60}, {"forward overlap", 36, 38}, {"backward overlap", 38, 36}};
    for (uint32_t unit : {1u, 2u, 4u}) {
        for (uint32_t df : {0u, 1u}) {
            for (const Layout& l : layouts) {
                for (uint32_t count : {0u, 5u}) {
                    SCOPED_TRACE(testing::Message() << l.name << " unit " << unit << " df " << df << " count " << count);
                    plant();
                    std::vector<uint8_t> model(kSize);
                    for (uint32_t i = 0; i < kSize; i++) model[i] = static_cast<uint8_t>(0x40 + i);
                    model_movs(model, unit, df, l.src, l.dst, count);
                    g_esi = kBase + l.src;
                    g_edi = kBase + l.dst;
                    g_ecx = count;
                    g_df = df;
                    // A marker: the move has no business with eax, so it must still be there
                    // afterwards.
                    g_eax = 0x12345678;
                    vavodo_rep_movs(unit);
                    for (uint32_t i = 0; i < kSize; i++) ASSERT_EQ(rd8(kBase + i), model[i]) << "byte " << i;
                    // Both pointers end one element past the last one moved: five units of 4 shift
                    // them by 20, up or down with df, and a count of 0 leaves them alone.
                    uint32_t moved = count * unit;
                    EXPECT_EQ(g_esi, df ? kBase + l.src - moved : kBase + l.src + moved);
                    EXPECT_EQ(g_edi, df ? kBase + l.dst - moved : kBase + l.dst + moved);
                    EXPECT_EQ(g_ecx, 0u);
                    EXPECT_EQ(g_eax, 0x12345678u);
                    EXPECT_EQ(g_df, df);
                }
            }
        }
    }
}

TEST_F(StringMoves, ForwardOverlapRepeatsThePattern) {
    plant();
    g_esi = kBase;
    g_edi = kBase + 2;
    g_ecx = 6;
    g_df = 0;
    // Byte 2 receives byte 0, then byte 4 receives the new byte 2, so 0x40, 0x41 repeats through
    // byte 7. A memmove would give 0x40 to 0x45 there instead. Byte 8 is beyond the six and keeps
    // 0x48.
    vavodo_rep_movs(1);
    const uint8_t expected[] = {0x40, 0x41, 0x40, 0x41, 0x40, 0x41, 0x40, 0x41, 0x48};
    for (uint32_t i = 0; i < sizeof expected; i++) EXPECT_EQ(rd8(kBase + i), expected[i]) << i;
}

TEST_F(StringMoves, LargeApartCopyMatches) {
    const uint32_t src = 0x00200000, dst = 0x00300000, words = 4096;
    // The product wraps modulo 2^32; as the multiplier is odd, no two words are equal.
    for (uint32_t i = 0; i < words; i++) wr32(src + 4 * i, i * 2654435761u);
    g_esi = src;
    g_edi = dst;
    g_ecx = words;
    // g_df is not set in this test, so it relies on the fixture leaving the direction upward, as
    // the sums below expect.
    vavodo_rep_movs(4);
    EXPECT_EQ(std::memcmp(vavodo_host(src), vavodo_host(dst), 4 * words), 0);
    EXPECT_EQ(g_esi, src + 4 * words);
    EXPECT_EQ(g_edi, dst + 4 * words);
}

TEST_F(StringMoves, StosOverUnitAndDirection) {
    for (uint32_t unit : {1u, 2u, 4u}) {
        for (uint32_t df : {0u, 1u}) {
            for (uint32_t count : {0u, 5u}) {
                SCOPED_TRACE(testing::Message() << "unit " << unit << " df " << df << " count " << count);
                plant();
                std::vector<uint8_t> model(kSize);
                for (uint32_t i = 0; i < kSize; i++) model[i] = static_cast<uint8_t>(0x40 + i);
                // Units 1 and 2 store only the low bytes of eax: D4, or D4 C3 in memory order.
                const uint32_t start = 30, value = 0xA1B2C3D4;
                int32_t step = df ? -static_cast<int32_t>(unit) : static_cast<int32_t>(unit);
                uint32_t at = start;
                for (uint32_t k = 0; k < count; k++, at += step) std::memcpy(&model[at], &value, unit);
                g_edi = kBase + start;
                g_ecx = count;
                g_eax = value;
                g_df = df;
                vavodo_rep_stos(unit);
                for (uint32_t i = 0; i < kSize; i++) ASSERT_EQ(rd8(kBase + i), model[i]) << "byte " << i;
                // The model's offset has already stepped past the last element: 30 - 20 = 10 for
                // five units of 4 going down, and 30 for a count of 0.
                EXPECT_EQ(g_edi, kBase + at);
                EXPECT_EQ(g_ecx, 0u);
                EXPECT_EQ(g_eax, value);
            }
        }
    }
}

TEST_F(StringMoves, GuestTextStopsAtItsLimits) {
    const uint32_t text = 0x00100000;
    std::memcpy(vavodo_host(text), "hello", 6);
    EXPECT_EQ(vavodo_guest_strlen(text, 100), 5u);
    // With no terminator within the limit, the limit itself is the answer.
    EXPECT_EQ(vavodo_guest_strlen(text, 3), 3u);
    char out[4];
    // Four bytes hold three characters and the terminator, so the text is cut and the count leaves
    // the terminator out.
    EXPECT_EQ(vavodo_guest_cstr(out, sizeof out, text), 3u);
    EXPECT_STREQ(out, "hel");
    const uint16_t wide[] = {'h', 0x263A, 'i', 0};
    std::memcpy(vavodo_host(0x00100100), wide, sizeof wide);
    EXPECT_EQ(vavodo_guest_wstrlen(0x00100100, 100), 3u);
    // The size is in 16-bit units: two characters fit before the terminator.
    uint16_t wout[3];
    EXPECT_EQ(vavodo_guest_wstr(wout, 3, 0x00100100), 2u);
    EXPECT_EQ(wout[1], 0x263A);
    EXPECT_EQ(wout[2], 0);
    EXPECT_EQ(vavodo_guest_cstr(out, 0, text), 0u);  // no room: nothing written
}

}  // namespace
