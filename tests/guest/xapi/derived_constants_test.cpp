// The derived constants: the store runner's arithmetic on planted operands,
// the order of a group's stores, the shipped initialisers and entries, the
// formulas rounded once, and the shipped table's bounds.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "guest/xapi/derived_constants.h"
#include "runtime/abi_table.h"
#include "runtime/dispatch.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Addresses of three words shared by the groups: kU and kV hold dividends, kM a factor. The names
// for the values in the tests below follow them.
constexpr uint32_t kU = 0x0018AC38, kM = 0x0017056C, kV = 0x00170570;
// Each register gets its own value, so a register that was changed or mixed up with another can be
// told apart.
constexpr uint32_t kPoisonEax = 0x0BAD0EAD, kPoisonEcx = 0x0BAD0ECC, kPoisonEdx = 0x0BAD0EDD;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
float from_bits(uint32_t w) { return std::bit_cast<float>(w); }
// The single-precision result of an exact double-precision operation rounded once.
uint32_t once(double d) { return bits(static_cast<float>(d)); }

class DerivedConstants : public GuestCodeTest {};

// Operand and destination words for the runner's own cases.
constexpr uint32_t kA = 0x00170600, kB = 0x00170604, kDest = 0x0018E000;

struct OperationCase {
    const char* what;
    DerivedOp op;
    // Raw words, so that NaN patterns can be given exactly. b is 0 where the operation reads one
    // operand, but in the two quotient cases with b of 0 it is the real divisor.
    uint32_t a, b;     // operand words
    uint32_t expected;  // the stored word
};

TEST_F(DerivedConstants, EachOperationStoresItsRoundedResult) {
    const float big = 3.0e38f, tiny = std::numeric_limits<float>::denorm_min();
    const uint32_t nan_payload = 0x7FC12345;
    // 7F812345 is a signalling NaN, which an x87 load and store would turn into 7FC12345, so the
    // copy has to move the word as an integer. In the case of the denormal times a half, word
    // 00000003 becomes 1.5 units and rounds to even, giving 00000002. Doubling 3.0e38 gives
    // 6.0e38, above the largest float of about 3.4e38, hence infinity.
    const OperationCase cases[] = {
        {"quotient", DerivedOp::quotient, bits(1.25f), bits(3.0f), once(1.25 / 3.0)},
        {"product", DerivedOp::product, bits(0.1f), bits(7.3f), once(double(0.1f) * double(7.3f))},
        {"double", DerivedOp::doubled, bits(2.75f), 0, bits(5.5f)},
        {"copy keeps the word", DerivedOp::copy, 0x7F812345, 0, 0x7F812345},
        {"negate flips the sign", DerivedOp::negate, bits(1.5f), 0, bits(-1.5f)},
        {"negate of a NaN keeps its payload", DerivedOp::negate, nan_payload, 0, nan_payload ^ 0x80000000},
        {"negate of zero", DerivedOp::negate, 0, 0, 0x80000000},
        {"zero divisor gives infinity", DerivedOp::quotient, bits(-2.0f), 0, bits(-std::numeric_limits<float>::infinity())},
        {"zero over zero gives NaN", DerivedOp::quotient, 0, 0, bits(std::numeric_limits<float>::quiet_NaN()) | 0x80000000},
        {"denormal operand", DerivedOp::doubled, bits(tiny), 0, bits(2 * tiny)},
        {"denormal result", DerivedOp::quotient, bits(1.0e-30f), bits(1.0e10f), once(double(1.0e-30f) / 1.0e10)},
        {"denormal times a half", DerivedOp::product, bits(3 * tiny), bits(0.5f), once(3 * double(tiny) * 0.5)},
        {"double overflows", DerivedOp::doubled, bits(big), 0, bits(std::numeric_limits<float>::infinity())},
        {"sine through the runtime", DerivedOp::sine, bits(0.7f), 0, bits(vavodo_f32(rc_sin(double(0.7f))))},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The destination starts with a marker word, so a store that never happens cannot pass as
        // a result.
        ImagePlanter().u32(kA, c.a).u32(kB, c.b).u32(kDest, 0xDEADBEEF);
        const DerivedStore store{kDest, c.op, kA, kB};
        run_derived_stores(&store, 1, 0);
        const uint32_t got = rd32(kDest);
        // Only the NaN made by 0/0 is checked loosely, by being a NaN. The copy and negate cases
        // also expect NaN words, but those are carried over from the operand and must match bit
        // for bit.
        if (std::isnan(from_bits(c.expected)) && c.op == DerivedOp::quotient) {
            EXPECT_TRUE(std::isnan(from_bits(got))) << std::hex << got;  // 0/0: the default NaN
        } else {
            EXPECT_EQ(got, c.expected) << std::hex << got;
        }
    }
}

// Invented groups, one in the common layout and one with its own
// destinations: every initialiser at its offset stores its step.
struct GroupSlot {
    // Distance of the step's initialiser from the group's first one.
    uint32_t offset;
    int dest_delta;
};
// Entry k is step k + 1, and the offsets rise in step order, so running the table from the front
// also runs step 1 before step 3, which needs its result.
constexpr GroupSlot kCommon[] = {{0x00, 0}, {0x10, -4}, {0x30, -12}, {0x50, -20},
                                 {0x60, 4}, {0x80, -16}, {0xA0, 8}, {0xC0, -8}};

void plant_roles(float u, float m, float v) { ImagePlanter().f32(kU, u).f32(kM, m).f32(kV, v); }

// The eight expected words of a group over P, Q (steps in order).
std::vector<uint32_t> group_words(float p, float q, float u, float m, float v) {
    // x is a float because step 3 divides by the word step 1 stored. Doubling only raises the
    // exponent, so x is exact unless it overflows.
    const float x = p + p;
    // In order: 2P, U/P, U/2P, 2Q, Q x M, V/Q, then Q x M and V/Q again for two more destinations.
    // With P = 3.1 and U = 1.25 the third word is 1.25/6.2 rounded once.
    return {bits(x), once(double(u) / p), once(double(u) / x), bits(q + q),
            once(double(q) * m), once(double(v) / q), once(double(q) * m), once(double(v) / q)};
}

TEST_F(DerivedConstants, FirstGroupStoresItsEightSteps) {
    plant_roles(1.25f, 0.3f, 7.0f);
    ImagePlanter().f32(0x001701A0, 3.1f).f32(0x001701A4, -0.7f);
    // Destinations in step order. Steps 5 and 7 store at 001E5D70 and 001E5D74, away from the
    // block at 001D9954 that takes the other six, so they are listed here in full.
    const uint32_t dests[] = {0x001D9968, 0x001D9964, 0x001D995C, 0x001D9954,
                              0x001E5D70, 0x001D9958, 0x001E5D74, 0x001D9960};
    const std::vector<uint32_t> want = group_words(3.1f, -0.7f, 1.25f, 0.3f, 7.0f);
    for (size_t k = 0; k < 8; k++) {
        // The steps must run in ascending order: step 3 reads the destination of step 1, and any
        // other order would divide by whatever that word held before.
        GuestCall(0x00108840 + kCommon[k].offset).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(dests[k]), want[k]) << "step " << k + 1;
    }
}

TEST_F(DerivedConstants, ThirdStepReadsTheFirstStoreSoOrderMatters) {
    plant_roles(1.25f, 0.3f, 7.0f);
    // P is 0.75, and 9.0 is placed in the destination of step 1 as the stale value that step 3
    // will find if it runs first.
    ImagePlanter().f32(0x00170B54, 0.75f).f32(0x00170B58, 2.0f).f32(0x003ABD08, 9.0f);
    // Reverse slot order: step 3 divides by what the first destination held.
    GuestCall(0x0010A8C0).pops(0).result(Result::None).run();
    const uint32_t reversed = rd32(0x003A7BA8);
    EXPECT_EQ(reversed, once(1.25 / 9.0));
    // This is step 1 of the group: it replaces the 9.0 with 2 x 0.75 = 1.5, and the same step 3,
    // run again, now stores 1.25/1.5.
    GuestCall(0x0010A890).pops(0).result(Result::None).run();
    GuestCall(0x0010A8C0).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(0x003A7BA8), once(1.25 / 1.5));
    EXPECT_NE(rd32(0x003A7BA8), reversed);
}

// Every registered entry: the same store through the gap entry as through the
// initialiser after it; registers untouched (but the copies' leftovers).
TEST_F(DerivedConstants, GapEntriesStoreWhatTheInitialiserAfterThemStores) {
    plant_roles(1.25f, 0.3f, 7.0f);
    ImagePlanter().f32(0x00170B54, 0.75f).f32(0x001706B0, -3.0f).f32(0x0017AFC4, 5.5f);
    const struct {
        // gap lies a few bytes before initialiser: 10, 1 and 6 bytes in the three pairs. dest is
        // the single word both of them store.
        uint32_t gap, initialiser, dest;
    } pairs[] = {{0x001091B6, 0x001091C0, 0x001E780C},
                 {0x0010A89F, 0x0010A8A0, 0x003ABD04},
                 {0x00110DAA, 0x00110DB0, 0x0043BAE0}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.gap);
        // The destination is zeroed before each of the two runs, so the comparison cannot succeed
        // on a value left by the other entry; the nonzero check below rules out two runs that
        // store nothing.
        wr32(p.dest, 0);
        GuestCall(p.initialiser).pops(0).result(Result::None).run();
        const uint32_t stored = rd32(p.dest);
        EXPECT_NE(stored, 0u);
        wr32(p.dest, 0);
        GuestCall(p.gap).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(p.dest), stored);
    }
    // Fixed values back up the comparison, which would also pass if both entries were wrong in the
    // same way: 7.0 divided by -3.0, and 5.5 times the factor 0.3.
    EXPECT_EQ(rd32(0x001E780C), once(7.0 / -3.0));
    EXPECT_EQ(rd32(0x0043BAE0), once(5.5 * double(0.3f)));
}

TEST_F(DerivedConstants, ReturnEntriesChangeOnlyTheStack) {
    // These entries do nothing but return, so the three poison values must come back as they went
    // in.
    for (uint32_t entry : {0x00109782u, 0x0010C37Eu}) {
        SCOPED_TRACE(entry);
        GuestCallResult r = GuestCall(entry).eax(kPoisonEax).ecx(kPoisonEcx).edx(kPoisonEdx)
                                .pops(0).result(Result::None).run();
        EXPECT_EQ(r.eax, kPoisonEax);
        EXPECT_EQ(r.ecx, kPoisonEcx);
        EXPECT_EQ(r.edx, kPoisonEdx);
    }
}

struct LeftoverCase {
    uint32_t initialiser, source;
    // Which registers hold the copied word after the return. Code that runs next can see them, so
    // they count as part of the result.
    bool eax, ecx, edx;
};

TEST_F(DerivedConstants, CopiesLeaveTheWordInTheStatedRegisters) {
    ImagePlanter().roles().f32(0x00170620, 1.5f).f32(0x00170590, -2.25f);
    const LeftoverCase cases[] = {
        {0x0010A190, 0x00170A90, true, true, false}, {0x0010B360, 0x00171174, true, true, false},
        {0x0010A210, 0x00170A98, true, true, true},  {0x0010B620, 0x00171264, true, false, false},
        {0x0010C1F0, 0x0017220C, true, false, false}, {0x001124E0, 0x0017B554, true, false, false},
        {0x001142C0, 0x0017CF10, true, false, false}, {0x00114300, 0x001D7E78, true, false, false},
        {0x00109570, 0x001706E0, false, false, false}, {0x0010A1F0, 0x00170A98, false, false, false},
    };
    for (const LeftoverCase& c : cases) {
        SCOPED_TRACE(c.initialiser);
        // The initialiser's address is added so that each case copies a word of its own: 0010A190
        // gives 7FB0A191. All of them stay signalling NaNs, so a copy through the floating-point
        // unit would alter them.
        ImagePlanter().u32(c.source, 0x7FA00001 + c.initialiser);  // a NaN word: copied unchanged
        // An initialiser that leaves a word behind is called with the result kind for registers
        // and the others with none. 0010A210 and 0010A1F0 read the same source, yet only the first
        // leaves anything.
        const bool any = c.eax || c.ecx || c.edx;
        GuestCallResult r = GuestCall(c.initialiser).eax(kPoisonEax).ecx(kPoisonEcx).edx(kPoisonEdx)
                                .pops(0).result(any ? Result::Regs : Result::None).run();
        const uint32_t word = 0x7FA00001 + c.initialiser;
        EXPECT_EQ(r.eax, c.eax ? word : kPoisonEax);
        EXPECT_EQ(r.ecx, c.ecx ? word : kPoisonEcx);
        EXPECT_EQ(r.edx, c.edx ? word : kPoisonEdx);
    }
}

TEST_F(DerivedConstants, SpecialInitialisersStoreTheirRows) {
    ImagePlanter().roles().f32(0x00170620, 1.5f).f32(0x00170590, -2.25f).f32(0x0018AC68, 3.5f);
    ImagePlanter().f32(0x001706E0, 0.3f).f32(0x00170A90, 0.9f).f32(0x00170A98, -4.5f).f32(0x00171174, 1.1f);
    ImagePlanter().f32(0x001711A4, 0.7f).f32(0x0017058C, 1.3f).f32(0x001712EC, 6.25f);
    // Of these six only 0010A210 leaves its word in registers, so it alone needs the register
    // result kind; 0010A190 and 0010B360 below need it as well.
    for (uint32_t init : {0x00109570u, 0x0010A1F0u, 0x0010A210u, 0x0010B4B0u, 0x0010B4D0u, 0x0010B710u})
        GuestCall(init).pops(0).result(init == 0x0010A210 ? Result::Regs : Result::None).run();
    GuestCall(0x0010A190).pops(0).result(Result::Regs).run();
    GuestCall(0x0010B360).pops(0).result(Result::Regs).run();
    // Short names for three of the planted operands: s is at 00170A90, t at 00170A98 and w at
    // 00171174.
    const float s = 0.9f, t = -4.5f, w = 1.1f;
    // Expected words by destination. The rows from t are plain copies and sign flips, so they are
    // compared without rounding. The sine is taken of the product after it was rounded to a float,
    // the same word expected at 0040F7C8. The last row is twice the 6.25 planted at 001712EC.
    const std::map<uint32_t, uint32_t> want = {
        {0x00201118, once(double(0.3f) * 3.5)},
        {0x003A31F8, once(double(s) * 0.625)}, {0x003A3200, bits(s)}, {0x003A3204, once(double(s) * 1.5)},
        {0x003A320C, once(double(s) * 0.125)}, {0x003A3218, once(double(s) * 0.625)},
        {0x003A3224, once(double(s) * 1.5)}, {0x003A3230, bits(s)},
        {0x003A3244, once(double(t) * 1.5)}, {0x003A3250, once(double(t) * 1.5)},
        {0x0018D668, bits(-t)}, {0x0018D66C, bits(t)}, {0x0018D670, bits(t)}, {0x0018D67C, bits(-t)},
        {0x0018D680, bits(t)}, {0x0018D684, bits(-t)}, {0x0018D690, bits(t)}, {0x0018D694, bits(t)},
        {0x0018D698, bits(t)}, {0x0018D6A4, bits(t)}, {0x0018D6A8, bits(t)}, {0x0018D6AC, bits(-t)},
        {0x00408B18, once(double(w) * 0.125)}, {0x00408B1C, once(double(w) * 0.625)}, {0x00408B20, bits(w)},
        {0x00408B24, once(double(w) * -2.25)}, {0x00408B28, once(double(w) * 0.125)},
        {0x00408B2C, once(double(w) * 0.625)}, {0x00408B30, bits(w)}, {0x00408B34, once(double(w) * -2.25)},
        {0x00408B38, once(double(w) * 0.125)}, {0x00408B3C, once(double(w) * 0.125)},
        {0x0040F7C8, once(double(0.7f) * double(1.3f))},
        {0x0040E970, bits(vavodo_f32(rc_sin(double(0.7f * 1.3f))))},
        {0x0040F994, bits(12.5f)},
    };
    for (const auto& [address, word] : want) EXPECT_EQ(rd32(address), word) << std::hex << address;
}

// Operands where rounding after every operation gives other bits than one
// rounding at the store.
TEST_F(DerivedConstants, LagrangeDenominatorsRoundOnceAtTheStore) {
    const float u = 1.0000001f;
    const float x0 = -2.452920913696289f, x1 = -0.9555568099021912f;
    const float y0 = -2.657994508743286f, y1 = 2.850597381591797f, y2 = -2.862806558609009f;
    const float z0 = 1.7833601236343384f, z1 = 2.15816593170166f, z2 = -2.780210494995117f, z3 = 2.6748011112213135f;
    ImagePlanter().f32(kU, u).f32(0x001706E4, x0).f32(0x001706E8, x1);
    ImagePlanter().f32(0x001706F4, y0).f32(0x001706F8, y1).f32(0x001706FC, y2);
    ImagePlanter().f32(0x00170704, z0).f32(0x00170708, z1).f32(0x0017070C, z2).f32(0x00170710, z3);
    // One initialiser stores all nine words: two for the pair of x nodes, three for the y nodes
    // and four for the z nodes, each u divided by the product of that node's differences from the
    // others in its set.
    GuestCall(0x00109590).pops(0).result(Result::None).run();
    // The expected values are computed in double from the float operands and rounded only by
    // once(). The parentheses in the four z rows matter, because a product of three differences
    // can round in double too and then depends on the grouping.
    const double U = u, X0 = x0, X1 = x1, Y0 = y0, Y1 = y1, Y2 = y2, Z0 = z0, Z1 = z1, Z2 = z2, Z3 = z3;
    const std::pair<uint32_t, double> want[] = {
        {0x0018D28C, U / (X0 - X1)}, {0x0018D290, U / (X1 - X0)},
        {0x0018D29C, U / ((Y0 - Y1) * (Y0 - Y2))}, {0x0018D2A0, U / ((Y1 - Y0) * (Y1 - Y2))},
        {0x0018D2A4, U / ((Y2 - Y0) * (Y2 - Y1))},
        {0x0018D2AC, U / ((Z0 - Z1) * ((Z0 - Z2) * (Z0 - Z3)))}, {0x0018D2B0, U / ((Z1 - Z0) * ((Z1 - Z2) * (Z1 - Z3)))},
        {0x0018D2B4, U / ((Z2 - Z0) * ((Z2 - Z1) * (Z2 - Z3)))}, {0x0018D2B8, U / ((Z3 - Z0) * ((Z3 - Z1) * (Z3 - Z2)))},
    };
    for (const auto& [address, value] : want) EXPECT_EQ(rd32(address), once(value)) << std::hex << address;
    // The operands are chosen so that rounding at every step gives other bits everywhere.
    const float stepwise[] = {
        u / (x0 - x1), u / (x1 - x0), u / ((y0 - y1) * (y0 - y2)), u / ((y1 - y0) * (y1 - y2)),
        u / ((y2 - y0) * (y2 - y1)), u / ((z0 - z1) * ((z0 - z2) * (z0 - z3))),
        u / ((z1 - z0) * ((z1 - z2) * (z1 - z3))), u / ((z2 - z0) * ((z2 - z1) * (z2 - z3))),
        u / ((z3 - z0) * ((z3 - z1) * (z3 - z2)))};
    // Rows are paired by index, so stepwise must keep the order of want. If new operands made a
    // pair equal, the test could no longer tell the two ways of rounding apart.
    for (size_t k = 0; k < 9; k++) EXPECT_NE(bits(stepwise[k]), rd32(want[k].first)) << std::hex << want[k].first;
}

TEST_F(DerivedConstants, QuotientOfTheFormulaRoundsOnceAndTheProductIsShared) {
    const float r = 1.8862963914871216f, a = 1.862860083580017f, b = -0.5313244462013245f, k = 3.3f;
    ImagePlanter().f32(0x0018D74C, r).f32(0x001711EC, a).f32(0x0018D750, b).f32(0x00171260, k);
    GuestCall(0x0010B4E0).pops(0).result(Result::None).run();
    // r * k is a single float operation and so already rounded once. The quotient has two
    // operations, and its difference must stay in double until the division is done.
    const uint32_t product = bits(r * k), quotient = once(double(r) / (double(a) - double(b)));
    // The product and the quotient each go to four destinations, and the two sets are interleaved
    // in memory, so a store shifted by one word shows up.
    for (uint32_t d : {0x0040F7D8u, 0x0040F7DCu, 0x0040F7E8u, 0x0040F7FCu}) EXPECT_EQ(rd32(d), product) << std::hex << d;
    for (uint32_t d : {0x0040F7ECu, 0x0040F7F8u, 0x0040F808u, 0x0040F80Cu}) EXPECT_EQ(rd32(d), quotient) << std::hex << d;
    EXPECT_NE(bits(r / (a - b)), quotient);  // rounding the difference first gives other bits
}

TEST_F(DerivedConstants, X87EntryStoresTheTopTimesMAndPops) {
    ImagePlanter().f32(kM, 0.3f);
    const double top = 1.0 + 1.0 / (1 << 26);
    // The entry takes its first factor from the x87 stack and not from memory, so the caller must
    // have pushed one value. The result kind says that this value is gone after the return.
    vavodo_fpush(top);
    GuestCall(0x00112B06).pops(0).result(Result::X87Pop).run();
    EXPECT_EQ(rd32(0x004ACBD8), once(top * double(0.3f)));
}

// The shipped table: bounds, group layout, each destination written once
// (but by the gap entries), each entry in the dispatch table exactly once.
TEST_F(DerivedConstants, ShippedTableKeepsItsBounds) {
    const DerivedEntry* entries = derived_constant_entries();
    const size_t count = derived_constant_entry_count();
    ASSERT_GT(count, 0u);
    std::map<uint32_t, uint32_t> writer;  // destination -> initialiser
    std::set<uint32_t> addresses, written, destinations;
    // All destinations are collected before the main pass, so that the pass can recognise an
    // operand which some entry stores only later.
    for (size_t i = 0; i < count; i++)
        for (size_t k = 0; k < entries[i].count; k++) destinations.insert(entries[i].stores[k].dest);
    for (size_t i = 0; i < count; i++) {
        const DerivedEntry& e = entries[i];
        SCOPED_TRACE(e.address);
        EXPECT_TRUE(addresses.insert(e.address).second) << "named twice";
        EXPECT_GE(e.address, 0x00108840u);
        EXPECT_LE(e.address, 0x00114AB0u);
        const vavodo_abi_row* row = vavodo_abi_find(e.address);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->built);
        EXPECT_EQ(row->pops, 0);
        EXPECT_EQ(vavodo_lookup(e.address), row->fn);
        // The address and dispatch checks above hold for every kind of entry; the checks on stores
        // are only for initialisers, as a gap entry repeats the stores of another entry.
        if (e.kind != DerivedEntryKind::initialiser) continue;
        for (size_t k = 0; k < e.count; k++) {
            const DerivedStore& s = e.stores[k];
            EXPECT_GE(s.dest, 0x0018D28Cu);
            EXPECT_LE(s.dest, 0x008D3998u);
            // For these operations b is not an operand, so only a is checked against the bounds.
            const bool one_operand = s.op == DerivedOp::doubled || s.op == DerivedOp::copy ||
                                     s.op == DerivedOp::negate || s.op == DerivedOp::sine;
            for (uint32_t operand : one_operand ? std::vector<uint32_t>{s.a} : std::vector<uint32_t>{s.a, s.b}) {
                // At or above the image's constants; a store of the table only
                // once an earlier initialiser has made it.
                EXPECT_GE(operand, 0x001701A0u);
                // An operand that no entry stores comes from the image and is fine at any time.
                // One that the table stores must come from an entry further up, so the table has
                // to stay in running order: step 3 of a group may read the destination of step 1
                // only because step 1 is listed first.
                EXPECT_TRUE(!destinations.count(operand) || written.count(operand)) << std::hex << operand;
            }
            // emplace keeps the first writer. One initialiser may store the same destination
            // twice, but two different ones may not, since the result would then depend on which
            // ran last.
            const auto [it, fresh] = writer.emplace(s.dest, e.address);
            EXPECT_TRUE(fresh || it->second == e.address) << std::hex << s.dest << " written by two initialisers";
        }
        // Added only after the whole entry was checked, so an initialiser that reads one of its
        // own destinations fails unless an earlier entry has already stored it.
        for (size_t k = 0; k < e.count; k++) written.insert(e.stores[k].dest);
    }
    // Aliases run the initialiser right after them.
    for (size_t i = 0; i < count; i++) {
        if (entries[i].kind != DerivedEntryKind::alias) continue;
        EXPECT_GT(entries[i].runs, entries[i].address);
        // Together with the line above this allows a distance of 1 to 15 bytes, so an alias stays
        // within 16 bytes of what it runs.
        EXPECT_LT(entries[i].runs - entries[i].address, 0x10u);
        EXPECT_TRUE(addresses.count(entries[i].runs));
    }
    // The two groups the table gives: eight initialisers at the rule's offsets.
    for (uint32_t g : {0x00108840u, 0x0010A890u})
        for (const GroupSlot& slot : kCommon) EXPECT_TRUE(addresses.count(g + slot.offset)) << std::hex << g + slot.offset;
}

}  // namespace
