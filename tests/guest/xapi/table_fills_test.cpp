// The initialisers that fill global tables in place: record arrays, string
// stores in both directions, the identity matrix and the screen element
// records, with the bytes around them kept.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "runtime/dispatch.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Each test plants an address-dependent pattern over and around a table, runs the guest
// initialiser, then checks both the values stored and the bytes that still hold the pattern.
// Planting must come first: otherwise a zero that was never stored could not be told from memory
// that was zero already.
class TableFills : public GuestCodeTest {
protected:
    // Fills [from, to) with a byte pattern standing for the image's contents.
    static void plant_image(uint32_t from, uint32_t to) {
        // The low address byte XOR 0xA5, so neighbouring bytes differ: the byte at 0x001BB36F
        // becomes 0x6F ^ 0xA5 = 0xCA.
        for (uint32_t a = from; a < to; a++) wr8(a, static_cast<uint8_t>(0xA5 ^ a));
    }
    // Recomputes the planted value from the address instead of keeping a snapshot, so it means
    // something only inside a range given to plant_image beforehand.
    static bool kept(uint32_t a) { return rd8(a) == static_cast<uint8_t>(0xA5 ^ a); }
};

TEST_F(TableFills, RecordArraysGetTheirStartValuesAndKeepTheOtherBytes) {
    // One range covers two arrays: the 24000 zeroed bytes end at 0x003B1AE0, below the first
    // 72-byte record at 0x003B1B54, and the end lies past record 999.
    plant_image(0x003ABD00, 0x003B2000 + 72 * 1000);
    plant_image(0x0041CC00, 0x0041E420 + 16 * 256 + 16);
    plant_image(0x00439A40, 0x00439D00);
    plant_image(0x0043BD60, 0x0043BD80 + 40 * 50 + 16);
    plant_image(0x001BB360, 0x001BB390);
    // All the routines run before any check, so the checks also see a store by a later routine
    // into an earlier one's table.
    for (uint32_t init : {0x0010AA50u, 0x0010AB50u, 0x0010C2F0u, 0x0010C320u, 0x0010E9C0u, 0x00111170u})
        GuestCall(init).pops(0).result(Result::None).run();
    EXPECT_EQ(GuestCall(0x00112A30).pops(0).result(Result::Eax).run().eax, 0u);

    EXPECT_TRUE(kept(0x003ABD1F));
    for (uint32_t a = 0x003ABD20; a < 0x003ABD20 + 24000; a += 4) ASSERT_EQ(rd32(a), 0u) << std::hex << a;
    // 0x003B1B54 + 72 i: four zero words, a marker word, a zero byte, the rest kept.
    for (uint32_t i : {0u, 1u, 999u}) {
        const uint32_t w = 0x003B1B54 + 72 * i;
        for (uint32_t k = 0; k < 16; k += 4) EXPECT_EQ(rd32(w + k), 0u);
        EXPECT_EQ(rd32(w + 16), 0xFFFFFFFFu);
        EXPECT_EQ(rd8(w + 20), 0u);
        // The routine writes 16 + 4 + 1 = 21 bytes of each record, so 51 of the 72 must survive.
        for (uint32_t b = 21; b < 72; b++) EXPECT_TRUE(kept(w + b)) << std::hex << w + b;
    }
    // Record 0 again by literal address: 0x003B1B54 + 16 is 0x003B1B64. The three bytes after the
    // zero byte would be lost if that store were a whole word.
    EXPECT_EQ(rd32(0x003B1B64), 0xFFFFFFFFu);
    EXPECT_EQ(rd8(0x003B1B68), 0u);
    for (uint32_t a = 0x003B1B69; a <= 0x003B1B6B; a++) EXPECT_TRUE(kept(a));
    // 12-byte records: the half at +8 marked, bytes +10 and +11 kept.
    EXPECT_EQ(rd32(0x0041CC18), 0u);
    EXPECT_EQ(rd16(0x0041CC20), 0xFFFFu);
    EXPECT_TRUE(kept(0x0041CC22) && kept(0x0041CC23));
    // The first byte past 512 records, 0x0041E418, which lies eight bytes below the next table.
    EXPECT_TRUE(kept(0x0041CC18 + 12 * 512));
    EXPECT_EQ(rd32(0x0041E420), 3u);
    // Record 255 is the last of 256 records of 16 bytes; its first word is 3 and its last is 0.
    EXPECT_EQ(rd32(0x0041E420 + 16 * 255), 3u);
    EXPECT_EQ(rd32(0x0041E420 + 16 * 255 + 12), 0u);
    EXPECT_TRUE(kept(0x0041E420 + 16 * 256));
    for (uint32_t i = 0; i < 10; i++) {
        EXPECT_EQ(rd32(0x00439A64 + 64 * i + 8), 0u);
        EXPECT_TRUE(kept(0x00439A64 + 64 * i + 12));
    }
    // The first and last of fifty 40-byte records. 0x3F800000 is 1.0 in single precision, and the
    // zeros at +24 and +36 are single bytes, which the kept neighbours prove.
    for (uint32_t i : {0u, 49u}) {
        const uint32_t r = 0x0043BD80 + 40 * i;
        EXPECT_EQ(rd32(r + 12), 0x3F800000u);
        EXPECT_EQ(rd32(r + 20), 0u);
        EXPECT_EQ(rd8(r + 24), 0u);
        EXPECT_TRUE(kept(r + 25) && kept(r + 35) && kept(r + 37));
        EXPECT_EQ(rd8(r + 36), 0u);
    }
    // Five words, the last at 0x001BB380, so 0x001BB384 is the first byte beyond them.
    for (uint32_t a = 0x001BB370; a <= 0x001BB380; a += 4) EXPECT_EQ(rd32(a), 0u);
    EXPECT_TRUE(kept(0x001BB36F) && kept(0x001BB384));
}

struct StringStoreCase {
    // `words` counts 32-bit stores, so a case clears 4 * words bytes in either direction.
    uint32_t initialiser, address, words;
};

TEST_F(TableFills, StringStoresClearTheirRunInTheFlagsDirection) {
    const StringStoreCase cases[] = {
        {0x0010BB90, 0x004105D4, 256}, {0x0010BF30, 0x00410A64, 256},
        {0x0010C350, 0x004204B0, 32}, {0x001123E0, 0x004A033C, 16},
    };
    for (const StringStoreCase& c : cases) {
        for (uint32_t df : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.initialiser << " df " << df);
            const uint32_t span = 4 * c.words;
            // The range reaches a full run to both sides with 8 bytes to spare. It is planted anew
            // for each direction, so zeros left by the upward pass cannot satisfy the downward
            // one.
            plant_image(c.address - span - 8, c.address + span + 8);
            uint32_t eax = 0xBAD, ecx = 0xBAD;
            if (df) {
                // The checked call starts with the flag clear: call the routine as the walk would.
                const uint32_t esp = g_esp, edi = g_edi = 0x1234;
                g_df = 1;
                // The routine's return pops this word, so it has to be on the guest stack before
                // the direct call; g_esp then comes back to its saved value.
                vavodo_push32(0x000FEDF9);
                vavodo_lookup(c.initialiser)();
                // Cleared straight after the call, as the checked call in the next case expects
                // the flag to be clear.
                g_df = 0;
                EXPECT_EQ(g_esp, esp);
                // String stores advance edi, so the routine has to save and restore it for 0x1234
                // to come back.
                EXPECT_EQ(g_edi, edi);
                eax = g_eax;
                ecx = g_ecx;
            } else {
                GuestCallResult r = GuestCall(c.initialiser).pops(0).result(Result::Regs).run();
                eax = r.eax;
                ecx = r.ecx;
            }
            EXPECT_EQ(eax, 0u);
            EXPECT_EQ(ecx, 0u);
            // Upward from the address, or downward ending at it.
            const uint32_t low = df ? c.address - span + 4 : c.address;
            for (uint32_t a = low; a < low + span; a += 4) ASSERT_EQ(rd32(a), 0u) << std::hex << a;
            // Going upward from 0x00410A64, the byte below belongs to the word at 0x00410A60,
            // which this initialiser clears as well, so it cannot be expected to keep its pattern.
            if (c.initialiser != 0x0010BF30 || df) { EXPECT_TRUE(kept(low - 1)); }
            EXPECT_TRUE(kept(low + span));
        }
    }
    EXPECT_EQ(rd32(0x00410A60), 0u);  // 0x0010BF30's own word
}

TEST_F(TableFills, IdentityMatrixIsMovedFromAnAlignedStackArea) {
    plant_image(0x00201190, 0x002011F0);
    GuestCallResult r = GuestCall(0x00109A90).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.ecx, 0u);
    // In a 4 by 4 matrix the diagonal words are 0, 5, 10 and 15, the multiples of 5; they hold 1.0
    // and the others 0. The planted range leaves 16 bytes on either side.
    for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(rd32(0x002011A0 + 4 * k), k % 5 == 0 ? 0x3F800000u : 0u) << k;
    EXPECT_TRUE(kept(0x0020119F) && kept(0x002011E0));
}

constexpr uint32_t kElements = 0x001B1668;
// Expected contents of one 32-byte record. `index` is its place in the table and `number` the
// value in its first word; they part in the second group, where record 80 carries number 41.
struct Element {
    uint32_t index, number, id;
    int32_t x, y;
    bool scaled;
};
constexpr Element kWhole[] = {
    {26, 26, 314, 0, 0, false},   {27, 27, 389, 320, 240, false}, {28, 28, 421, 91, 378, false},
    {29, 29, 422, 535, 378, false}, {30, 30, 433, 0, 0, false},   {31, 31, 447, 136, 129, false},
    {32, 32, 446, 504, 129, false}, {33, 33, 314, 0, 0, false},   {34, 34, 434, 320, 240, true},
    {35, 35, 449, 121, -1, true},  {36, 36, 448, 618, 115, true}, {37, 37, 450, -18, 335, true},
    {38, 38, 451, 537, 453, true},  {80, 41, 449, 125, 5, true},   {81, 42, 448, 623, 123, true},
    {82, 43, 450, -10, 325, true},  {83, 44, 451, 528, 451, true}, {84, 45, 433, 0, 0, false},
};

TEST_F(TableFills, ScreenElementRecordsCarryTheirWordsAndScale) {
    ImagePlanter().f32(0x0017B52C, 1.7f).f32(0x0018AC34, 0.3f);
    // The comparison is by bits, so the expected scale has to be multiplied and rounded in single
    // precision too.
    const uint32_t s = std::bit_cast<uint32_t>(1.7f * 0.3f);
    plant_image(kElements, kElements + 32 * 100);
    GuestCallResult a = GuestCall(0x00111EB0).pops(0).result(Result::Regs).run();
    EXPECT_EQ(a.eax, 0u);
    EXPECT_EQ(a.ecx, 129u);
    // The registers left behind count as well: 240 in edx is what the inner-entry test passes in
    // by hand.
    EXPECT_EQ(a.edx, 240u);
    GuestCallResult b = GuestCall(0x001121C0).pops(0).result(Result::Regs).run();
    EXPECT_EQ(b.eax, 0u);
    EXPECT_EQ(b.ecx, 451u);
    for (const Element& e : kWhole) {
        SCOPED_TRACE(e.index);
        const uint32_t r = kElements + 32 * e.index;
        EXPECT_EQ(rd32(r), e.number);
        EXPECT_EQ(rd32(r + 4), e.id);
        // Negative positions are stored in two's complement: -18 reads back as 0xFFFFFFEE.
        EXPECT_EQ(rd32(r + 8), static_cast<uint32_t>(e.x));
        EXPECT_EQ(rd32(r + 12), static_cast<uint32_t>(e.y));
        EXPECT_EQ(rd32(r + 16), e.scaled ? s : 0u);
        for (uint32_t k = 20; k < 32; k += 4) EXPECT_EQ(rd32(r + k), 0u);
    }
    // The records just before each whole run, 25 and 79, get only their scale at +16 and a zero at
    // +28; the two loops cover the other 24 bytes.
    for (uint32_t index : {25u, 79u}) {
        const uint32_t r = kElements + 32 * index;
        EXPECT_EQ(rd32(r + 16), s);
        EXPECT_EQ(rd32(r + 28), 0u);
        for (uint32_t k = 0; k < 16; k++) EXPECT_TRUE(kept(r + k));
        for (uint32_t k = 20; k < 28; k++) EXPECT_TRUE(kept(r + k));
    }
    // The nearest untouched records on both sides of the two groups, 25 to 38 and 79 to 84.
    for (uint32_t index : {24u, 39u, 78u, 85u})
        for (uint32_t k = 0; k < 32; k++) EXPECT_TRUE(kept(kElements + 32 * index + k)) << index;
}

// The entry inside the records routine, given the registers and x87 top the
// full routine has there, writes what the full routine writes from there on;
// given other values, it writes those.
TEST_F(TableFills, EntryInsideTheRecordsTakesItsValuesFromRegisters) {
    ImagePlanter().f32(0x0017B52C, 1.7f).f32(0x0018AC34, 0.3f);
    const float s = 1.7f * 0.3f;
    GuestCall(0x00111EB0).pops(0).result(Result::Regs).run();
    // A snapshot of records 33 to 38 as the full routine leaves them, taken before the area is
    // planted again.
    std::vector<uint8_t> full(32 * 6);
    for (uint32_t k = 0; k < full.size(); k++) full[k] = rd8(kElements + 32 * 33 + k);

    plant_image(kElements + 32 * 33, kElements + 32 * 39);
    const uint32_t scale34 = rd32(kElements + 32 * 34 + 16);
    // The entry finds the scale already on the x87 stack and pops it, so it must be pushed before
    // the call.
    vavodo_fpush(static_cast<double>(s));
    GuestCall(0x00112078).eax(0).edx(240).pops(0).result(Result::X87Pop).run();
    for (uint32_t k = 0; k < 16; k++) EXPECT_TRUE(kept(kElements + 32 * 33 + k)) << "before the entry";
    EXPECT_EQ(rd32(kElements + 32 * 34 + 16), scale34) << "record 34's scale lies before the entry";
    for (uint32_t k = 16; k < full.size(); k++)
        if (k < 32 * 1 + 16 || k >= 32 * 1 + 20) { EXPECT_EQ(rd8(kElements + 32 * 33 + k), full[k]) << k; }

    // Too close to 2 for single precision to tell apart, so a narrowing store must give exactly
    // 0x40000000. The odd values 7 and 9 then show which fields come from eax and edx.
    vavodo_fpush(2.0000000001);
    GuestCall(0x00112078).eax(7).edx(9).pops(0).result(Result::X87Pop).run();
    EXPECT_EQ(rd32(kElements + 32 * 33 + 16), 7u);
    EXPECT_EQ(rd32(kElements + 32 * 34 + 12), 9u);
    EXPECT_EQ(rd32(kElements + 32 * 34 + 28), 7u);
    EXPECT_EQ(rd32(kElements + 32 * 35 + 16), 0x40000000u) << "the top rounded to single";
    EXPECT_EQ(rd32(kElements + 32 * 38 + 28), 7u);
    // This position is the same whatever the registers hold.
    EXPECT_EQ(rd32(kElements + 32 * 37 + 8), static_cast<uint32_t>(-18));
}

}  // namespace
