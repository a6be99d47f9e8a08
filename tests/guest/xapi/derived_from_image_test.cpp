// The derived constants built from the image's own bytes: the forms read
// back, a stretch of three whole groups, a gap entry, a copy and a negation
// derived and run by the walk with their rounding, each refusal with its
// reason while the others run, and the table's own rows agreeing with what
// their bytes give.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "guest/xapi/derived_from_image.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/initialiser_code.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using namespace derived_image;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
uint32_t once(double d) { return bits(static_cast<float>(d)); }

class DerivedFromImage : public GuestCodeTest {};

// --- the forms ---------------------------------------------------------------

struct FormCase {
    const char* what;
    std::vector<uint8_t> code;
    bool matched;
    // Byte offset from the entry to the instruction that fits no form. In a failed case it shows
    // how far the decoder got.
    uint32_t failed_at;               // when not matched
    std::vector<DerivedStore> stores;  // when matched
    unsigned leaves;
    // Number of 90 bytes skipped before the first form. They belong to the entry, so failed_at
    // counts them too: two filler bytes and nothing else fail at 2.
    uint32_t filler;
};

// fld [0x170200] ...: the operand, divisor and destination bytes.
#define A32 0x00, 0x02, 0x17, 0x00
// Addresses are stored low byte first, so 04 02 17 00 is 00170204.
#define B32 0x04, 0x02, 0x17, 0x00
#define D32 0x00, 0x01, 0x1E, 0x00

TEST_F(DerivedFromImage, FormsReadBackAsTheirStoresAndAnythingElseStops) {
    constexpr uint32_t a = 0x00170200, b = 0x00170204, d = 0x001E0100;
    // The failing offsets follow from instruction lengths. A load takes 6 bytes, so an fsub after
    // it fails at 6. A load and a 2-byte doubling put the store without pop at 8. In the case of
    // the broken second store, a copy of 5 + 5 bytes and a load of 6 come first, so it fails at
    // 16. Without a return, 6 + 2 + 6 bytes match and the failure is at 14, the end of the bytes.
    const FormCase cases[] = {
        {"double", {0xD9, 0x05, A32, 0xD8, 0xC0, 0xD9, 0x1D, D32, 0xC3}, true, 0, {{d, DerivedOp::doubled, a, 0}}, 0, 0},
        {"double, the other encoding", {0xD9, 0x05, A32, 0xDC, 0xC0, 0xD9, 0x1D, D32, 0xC3}, true, 0,
         {{d, DerivedOp::doubled, a, 0}}, 0, 0},
        {"double by adding the operand itself", {0xD9, 0x05, A32, 0xD8, 0x05, A32, 0xD9, 0x1D, D32, 0xC3}, true, 0,
         {{d, DerivedOp::doubled, a, 0}}, 0, 0},
        {"quotient", {0xD9, 0x05, A32, 0xD8, 0x35, B32, 0xD9, 0x1D, D32, 0xC3}, true, 0,
         {{d, DerivedOp::quotient, a, b}}, 0, 0},
        {"product", {0xD9, 0x05, A32, 0xD8, 0x0D, B32, 0xD9, 0x1D, D32, 0xC3}, true, 0,
         {{d, DerivedOp::product, a, b}}, 0, 0},
        {"negation", {0xD9, 0x05, A32, 0xD9, 0xE0, 0xD9, 0x1D, D32, 0xC3}, true, 0, {{d, DerivedOp::negate, a, 0}}, 0, 0},
        {"copy through eax", {0xA1, A32, 0xA3, D32, 0xC3}, true, 0, {{d, DerivedOp::copy, a, 0}}, DerivedLeaves::eax, 0},
        {"copy through eax, long forms", {0x8B, 0x05, A32, 0x89, 0x05, D32, 0xC3}, true, 0,
         {{d, DerivedOp::copy, a, 0}}, DerivedLeaves::eax, 0},
        {"copy through ecx", {0x8B, 0x0D, A32, 0x89, 0x0D, D32, 0xC3}, true, 0, {{d, DerivedOp::copy, a, 0}},
         DerivedLeaves::ecx, 0},
        {"copy through edx", {0x8B, 0x15, A32, 0x89, 0x15, D32, 0xC3}, true, 0, {{d, DerivedOp::copy, a, 0}},
         DerivedLeaves::edx, 0},
        {"two stores", {0xA1, A32, 0xA3, D32, 0xD9, 0x05, B32, 0xD9, 0xE0, 0xD9, 0x1D, A32, 0xC3}, true, 0,
         {{d, DerivedOp::copy, a, 0}, {a, DerivedOp::negate, b, 0}}, DerivedLeaves::eax, 0},
        {"a gap entry's filler first", {0x90, 0x90, 0x90, 0xD9, 0x05, A32, 0xD8, 0xC0, 0xD9, 0x1D, D32, 0xC3}, true, 0,
         {{d, DerivedOp::doubled, a, 0}}, 0, 3},
        {"fsub is no form", {0xD9, 0x05, A32, 0xD8, 0x25, B32, 0xD9, 0x1D, D32, 0xC3}, false, 6, {}, 0, 0},
        {"adding another float is no double", {0xD9, 0x05, A32, 0xD8, 0x05, B32, 0xD9, 0x1D, D32, 0xC3}, false, 6, {},
         0, 0},
        {"a store without pop", {0xD9, 0x05, A32, 0xD8, 0xC0, 0xD9, 0x15, D32, 0xC3}, false, 8, {}, 0, 0},
        {"a load alone", {0xD9, 0x05, A32, 0xD9, 0x1D, D32, 0xC3}, false, 6, {}, 0, 0},
        {"the second store broken", {0xA1, A32, 0xA3, D32, 0xD9, 0x05, B32, 0xCC}, false, 16, {}, 0, 0},
        {"a copy through two registers", {0x8B, 0x0D, A32, 0x89, 0x15, D32, 0xC3}, false, 6, {}, 0, 0},
        {"copies left in two registers", {0xA1, A32, 0xA3, D32, 0x8B, 0x0D, B32, 0x89, 0x0D, A32, 0xC3}, false, 10, {},
         0, 0},
        {"copy through ebx", {0x8B, 0x1D, A32, 0x89, 0x1D, D32, 0xC3}, false, 0, {}, 0, 0},
        {"a bare return", {0xC3}, false, 0, {}, 0, 0},
        {"no return", {0xD9, 0x05, A32, 0xD8, 0xC0, 0xD9, 0x1D, D32}, false, 14, {}, 0, 0},
        {"cut inside a form", {0xD9, 0x05, A32, 0xD8, 0x35, 0x04}, false, 6, {}, 0, 0},
        {"filler only", {0x90, 0x90}, false, 2, {}, 0, 2},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes{0x00108840, c.code.data(), c.code.size()};
        const Decoded got = decode_initialiser(bytes, 0x00108840);
        ASSERT_EQ(got.matched, c.matched);
        if (!c.matched) {
            EXPECT_EQ(got.failed_at, c.failed_at);
            // A failure gives up the whole entry: in the case of the broken second store the first
            // copy was readable, but it must not be reported, or half an initialiser could be run.
            EXPECT_TRUE(got.stores.empty());
            continue;
        }
        EXPECT_EQ(got.leaves, c.leaves);
        EXPECT_EQ(got.filler, c.filler);
        ASSERT_EQ(got.stores.size(), c.stores.size());
        for (size_t i = 0; i < c.stores.size(); i++) {
            EXPECT_EQ(got.stores[i].dest, c.stores[i].dest) << i;
            EXPECT_EQ(got.stores[i].op, c.stores[i].op) << i;
            EXPECT_EQ(got.stores[i].a, c.stores[i].a) << i;
            EXPECT_EQ(got.stores[i].b, c.stores[i].b) << i;
        }
    }
    // An entry outside the bytes given reads nothing.
    const uint8_t ret = 0xC3;
    // The only byte is at 00108840, so 00108841 is the first address past the end, and 00108830 on
    // the next line lies before the start.
    EXPECT_FALSE(decode_initialiser({0x00108840, &ret, 1}, 0x00108841).matched);
    EXPECT_FALSE(decode_initialiser({0x00108840, &ret, 1}, 0x00108830).matched);
}

// --- a planted stretch --------------------------------------------------------

constexpr uint32_t kU = 0x0018AC38, kM = 0x0017056C, kV = 0x00170570;
// The groups are E0 bytes apart, and the third ends where the copy begins: 00108AE0 + E0 =
// 00108BC0.
constexpr uint32_t kGroups[3] = {0x00108920, 0x00108A00, 0x00108AE0};
// Address of each group's P; its Q is the next float, 4 bytes on.
constexpr uint32_t kPairs[3] = {0x00170200, 0x00170208, 0x00170210};
// Where step 1 of each group stores. The other seven destinations lie around it: for the first
// group step 8 stores at 001E010C, 8 bytes below.
constexpr uint32_t kFirstDest[3] = {0x001E0114, 0x001E0214, 0x001E0314};
// The gap entry in the filler byte before the third group's second step.
constexpr uint32_t kGap = 0x00108AEF;
constexpr uint32_t kCopy = 0x00108BC0, kCopySource = 0x00170300, kCopyDest = 0x001E0400;
constexpr uint32_t kNegation = 0x00108BD0, kNegationSource = 0x00170304, kNegationDest = 0x001E0404;
// The walk reads the addresses of the initialisers from here, one word per slot.
constexpr uint32_t kThirdTable = 0x0018B6F0;

// Floats whose quotients and products round.
constexpr float kP[3] = {1.7f, -0.3f, 2.9f}, kQ[3] = {0.7f, 3.3f, -1.1f};
constexpr float kUValue = 1.1f, kMValue = 0.0174532924f, kVValue = 57.2957795f;

// Builds the image that these tests start from. The stores and destinations are plain members, so
// a case can change them before assemble() turns them into code, or change the code and the walk
// afterwards.
struct Layout {
    InitialiserCode code;
    std::vector<uint32_t> walk;  // slot order
    uint32_t dests[3][8];
    // The negation's and the copy's stores, changed by some refusals.
    InitialiserStore copy{DerivedOp::copy, kCopyDest, kCopySource, 0, 1};
    InitialiserStore negation{DerivedOp::negate, kNegationDest, kNegationSource};

    Layout() {
        // Fills in the eight destinations of each group from its first one.
        for (size_t g = 0; g < 3; g++) InitialiserCode::common_layout(kFirstDest[g], dests[g]);
    }
    // The code and the walk as they stand.
    void assemble() {
        // Everything is written from the current members, so a byte patched before this point
        // would be overwritten.
        for (size_t g = 0; g < 3; g++) code.group(kGroups[g], kPairs[g], dests[g]);
        code.filler(kGap, 1);
        code.initialiser(kCopy, {copy});
        code.initialiser(kNegation, {negation});
        // The walk is rebuilt from nothing as well, so changes to it have to come after
        // assemble(). The full walk has 3 x 8 group steps, the gap entry, the copy and the
        // negation: 27 slots.
        walk.clear();
        for (size_t g = 0; g < 3; g++)
            for (uint32_t off : kGroupOffsets) {
                // The gap entry gets a slot of its own just before the step it falls into. That
                // step keeps its slot, so its store is made twice with the same value.
                if (kGroups[g] + off == kGap + 1) walk.push_back(kGap);
                walk.push_back(kGroups[g] + off);
            }
        walk.push_back(kCopy);
        walk.push_back(kNegation);
    }
};

void plant_operands() {
    ImagePlanter().f32(kU, kUValue).f32(kM, kMValue).f32(kV, kVValue);
    for (size_t g = 0; g < 3; g++) ImagePlanter().f32(kPairs[g], kP[g]).f32(kPairs[g] + 4, kQ[g]);
    // The copy's source is a signalling NaN, which reaches its destination unchanged only if the
    // copy never goes through a floating-point load.
    ImagePlanter().u32(kCopySource, 0x7FA12345).f32(kNegationSource, 0.1f);
}

void plant_walk(const std::vector<uint32_t>& walk) {
    uint32_t slot = kThirdTable;
    for (uint32_t entry : walk) {
        ImagePlanter().u32(slot, entry);
        slot += 4;
    }
}

Family derive(const Layout& l) {
    std::vector<WalkedEntry> walked;
    // The flag is false because none of these entries has a translation yet; the test of the
    // table's own rows passes true.
    for (uint32_t e : l.walk) walked.push_back({e, false});
    const Bytes bytes{InitialiserCode::kStart, l.code.bytes().data(), l.code.bytes().size()};
    // No table is passed, so every row must come from the bytes alone.
    return derive_family(bytes, walked, nullptr, 0);
}

// The eight words a group over p, q stores, in step order.
std::vector<uint32_t> group_words(float p, float q) {
    // The doubled P is kept as a float, since step 3 reads it back from the destination of step 1.
    const float x = p + p;
    return {bits(x),
            once(double(kUValue) / p),
            once(double(kUValue) / x),
            bits(q + q),
            once(double(q) * kMValue),
            once(double(kVValue) / q),
            once(double(q) * kMValue),
            once(double(kVValue) / q)};
}

TEST_F(DerivedFromImage, AssembledGroupsGapCopyAndNegationAreDerivedAndRunInTheTablesOrder) {
    Layout l;
    l.assemble();
    const Family family = derive(l);
    // The message is evaluated only when the expectation fails, so refused[0] is never read from
    // an empty list.
    EXPECT_TRUE(family.refused.empty()) << reason_text(family.refused[0]);
    ASSERT_EQ(family.rows.size(), l.walk.size());
    EXPECT_EQ(family.totals.groups, 3u);
    // The rows must keep the order of the walk and not be sorted or grouped, because later steps
    // read what earlier ones stored.
    for (size_t i = 0; i < l.walk.size(); i++) EXPECT_EQ(family.rows[i].initialiser, l.walk[i]);
    // The third step divides by the first's destination; the gap entry runs the step after it.
    const DerivedRow& third = family.rows[2];
    EXPECT_EQ(third.stores[0].op, DerivedOp::quotient);
    EXPECT_EQ(third.stores[0].a, kU);
    // The divisor is a destination and not an address in the image's data. Such an operand is
    // accepted only because step 1 comes earlier in the walk.
    EXPECT_EQ(third.stores[0].b, kFirstDest[0]);
    // The copy is the last entry but one, and it goes through ecx.
    EXPECT_EQ(family.rows[l.walk.size() - 2].leaves, DerivedLeaves::ecx);

    // Operands, code and slots must all be in guest memory before the walk is called, as it
    // derives the rows from what it finds there.
    plant_operands();
    l.code.plant();
    plant_walk(l.walk);
    for (size_t g = 0; g < 3; g++)
        for (uint32_t d : l.dests[g]) wr32(d, 0xA5A5A5A5);
    // The walk reports on stderr, so the capture has to start before the call.
    testing::internal::CaptureStderr();
    const GuestCallResult r = GuestCall(0x000FEDAB).pops(0).result(Result::Eax).run();
    const std::string err = testing::internal::GetCapturedStderr();
    for (size_t g = 0; g < 3; g++) {
        const std::vector<uint32_t> want = group_words(kP[g], kQ[g]);
        for (size_t k = 0; k < 8; k++) EXPECT_EQ(rd32(l.dests[g][k]), want[k]) << "group " << g << " step " << k + 1;
    }
    EXPECT_EQ(rd32(kCopyDest), 0x7FA12345u);
    EXPECT_EQ(rd32(kNegationDest), bits(-0.1f));
    // Only the negation runs after the copy, and it uses no general register, so the copied word
    // is still in ecx when the walk returns.
    EXPECT_EQ(r.ecx, 0x7FA12345u) << "the copy leaves its word in its register";
    EXPECT_NE(err.find("[BOOT] 27 static initialisers: 0 translated, 27 derived from the image, none without a "
                       "translation\n"),
              std::string::npos)
        << err;
    // The small layout has 3 groups and the expected total is 205, so the walk has to report the
    // difference; it still runs what it derived.
    EXPECT_NE(err.find("[BOOT] the derived constants differ from the release's: 3 groups where 205,"), std::string::npos)
        << err;
}

// --- refusals ------------------------------------------------------------------

struct RefusalCase {
    const char* what;
    // Two hooks, because assemble() rewrites the code and the walk: changes to stores or
    // destinations go into change, and changes to finished bytes or to the walk go into after.
    void (*change)(Layout&);  // before the assembly (stores) or after (bytes, walk)
    void (*after)(Layout&);
    // A sample is enough here. The number of rows, together with the check that rows and refusals
    // add up to the walk, settles how many were refused.
    std::vector<std::pair<uint32_t, std::string>> refused;  // initialiser, reason (the others of a group too)
    size_t rows;                                            // rows still derived
};

void none(Layout&) {}

TEST_F(DerivedFromImage, EachRefusalNamesItsReasonAndTheOthersStillRun) {
    const uint32_t g1 = kGroups[0], g2 = kGroups[1], g3 = kGroups[2];
    // The row counts come from the 27 slots. A refused step takes its whole group with it, so one
    // bad byte leaves 27 - 8 = 19. Two groups sharing a destination both go: 27 - 16 = 11. A
    // refusal in the third group also takes the gap entry: 18 when its steps are out of order, and
    // 17 when the copy that shares a destination goes too. Removing a slot leaves 26, and the
    // seven steps remaining in that group are refused, giving 19.
    const RefusalCase cases[] = {
        {"a byte of a form changed (fmul into fsub)", none,
         [](Layout& l) { l.code.byte(kGroups[1] + 0x60 + 7, 0x25); },
         {{g2 + 0x60, "matches no form at +0x6"}, {g2, "group 0x00108A00: step 5 at 0x00108A60 was refused"},
          {g2 + 0xC0, "group 0x00108A00: step 5 at 0x00108A60 was refused"}},
         19},
        {"a destination below the writable data",
         [](Layout& l) { l.copy.dest = 0x0018D288; }, none,
         {{kCopy, "destination 0x0018D288 outside the writable data"}}, 26},
        {"a destination at the writable data's start", [](Layout& l) { l.copy.dest = 0x0018D28C; }, none, {}, 27},
        {"a destination at the writable data's last word", [](Layout& l) { l.copy.dest = 0x008D3998; }, none, {}, 27},
        {"a destination past the writable data", [](Layout& l) { l.negation.dest = 0x008D399C; }, none,
         {{kNegation, "destination 0x008D399C outside the writable data"}}, 26},
        {"an operand in the writable data no earlier initialiser wrote",
         [](Layout& l) { l.negation.a = 0x001E0500; }, none,
         {{kNegation, "operand 0x001E0500 written by no earlier initialiser"}}, 26},
        {"an operand an earlier initialiser wrote", [](Layout& l) { l.negation.a = kCopyDest; }, none, {}, 27},
        {"an operand a later initialiser writes",
         [](Layout& l) { l.copy.a = kNegationDest; }, none,
         {{kCopy, "operand 0x001E0404 written by no earlier initialiser"}}, 26},
        {"an operand in the code", [](Layout& l) { l.copy.a = 0x0010A000; }, none,
         {{kCopy, "operand 0x0010A000 outside the image's data"}}, 26},
        {"two groups sharing a destination", [](Layout& l) { l.dests[1][7] = l.dests[0][7]; }, none,
         {{g1 + 0xC0, "destination 0x001E010C also written by 0x00108AC0"},
          {g2 + 0xC0, "destination 0x001E010C also written by 0x001089E0"},
          {g1, "group 0x00108920: step 8 at 0x001089E0 was refused"},
          {g2 + 0x10, "group 0x00108A00: step 8 at 0x00108AC0 was refused"}},
         11},
        {"a copy sharing a group's destination", [](Layout& l) { l.copy.dest = l.dests[2][4]; }, none,
         {{kCopy, "destination 0x001E0318 also written by 0x00108B40"},
          {g3 + 0x60, "destination 0x001E0318 also written by 0x00108BC0"},
          {kGap, "group 0x00108AE0: step 5 at 0x00108B40 was refused"}},
         17},
        {"a group with a step out of order (5 and 6 swapped)", none,
         [](Layout& l) {
             // The destinations are swapped and then used crosswise below, so each address keeps
             // the destination it had and only the operations change places. That leaves the order
             // of the steps as the one thing wrong, with no destination written twice.
             std::swap(l.dests[2][4], l.dests[2][5]);
             l.code.initialiser(kGroups[2] + 0x60, {{DerivedOp::quotient, l.dests[2][5], kV, kPairs[2] + 4}});
             l.code.initialiser(kGroups[2] + 0x80, {{DerivedOp::product, l.dests[2][4], kPairs[2] + 4, kM}});
         },
         {{g3 + 0x60, "group 0x00108AE0: step 5 at 0x00108B40 is not Q x M"},
          {g3 + 0x80, "group 0x00108AE0: step 5 at 0x00108B40 is not Q x M"},
          {g3, "group 0x00108AE0: step 5 at 0x00108B40 is not Q x M"},
          {kGap, "group 0x00108AE0: step 5 at 0x00108B40 is not Q x M"}},
         18},
        {"a group step alone", none,
         [](Layout& l) { l.walk = {kGroups[0] + 0x30}; },
         {{g1 + 0x30, "in no group"}}, 0},
        {"a group's step not in the initialiser table", none,
         [](Layout& l) { l.walk.erase(l.walk.begin() + 3); },
         {{g1, "group 0x00108920: step 4 at 0x00108970 is not in the initialiser table"},
          {g1 + 0xC0, "group 0x00108920: step 4 at 0x00108970 is not in the initialiser table"}},
         19},
        {"a lone quotient of a group's shape", none,
         [](Layout& l) {
             // It divides kV as steps 6 and 8 do, but no group surrounds its address. A group's
             // shape alone is not enough, so it is refused while the other 27 rows stay.
             l.code.initialiser(0x00108C00, {{DerivedOp::quotient, 0x001E0600, kV, 0x00170400}});
             l.walk.push_back(0x00108C00);
         },
         {{0x00108C00, "in no group"}}, 27},
        {"an entry outside the initialiser stretch", none, [](Layout& l) { l.walk.push_back(0x00120000); },
         {{0x00120000, "outside the initialiser stretch"}}, 27},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Layout l;
        // The order is fixed: change the members, assemble, then patch. With the last two the
        // other way round, assemble() would undo the patch.
        c.change(l);
        l.assemble();
        c.after(l);
        const Family family = derive(l);
        EXPECT_EQ(family.rows.size(), c.rows);
        for (const auto& [initialiser, reason] : c.refused) {
            bool found = false;
            for (const Refused& r : family.refused)
                if (r.initialiser == initialiser) {
                    found = true;
                    EXPECT_EQ(reason_text(r), reason) << std::hex << initialiser;
                }
            EXPECT_TRUE(found) << std::hex << initialiser << " not refused";
            // A refused initialiser must not also be among the rows, or it would run in spite of
            // its reason.
            for (const DerivedRow& row : family.rows) EXPECT_NE(row.initialiser, initialiser);
        }
        // Every slot ends up either as a row or as a refusal; none is dropped without a word.
        EXPECT_EQ(family.rows.size() + family.refused.size(), l.walk.size());
    }
}

// The walk runs what was kept and names what was not in its count line.
TEST_F(DerivedFromImage, TheWalkRunsTheOthersAndNamesTheRefusedWithTheirReasons) {
    Layout l;
    // One word past the last allowed destination, 008D3998, so only the negation is refused by
    // this change.
    l.negation.dest = 0x008D399C;
    l.assemble();
    // The byte at +7 is the second byte of the multiplication, after the 6-byte load and the D8 at
    // +6. Changing it to 25 makes the instruction an fsub, so step 5 fails at +0x6.
    l.code.byte(kGroups[1] + 0x60 + 7, 0x25);
    plant_operands();
    l.code.plant();
    plant_walk(l.walk);
    // Marks the destination of the refused group's first step. That step is sound by itself, so
    // the marker shows that it is held back together with its group.
    wr32(l.dests[1][0], 0xA5A5A5A5);
    testing::internal::CaptureStderr();
    GuestCall(0x000FEDAB).pops(0).result(Result::Eax).run();
    const std::string err = testing::internal::GetCapturedStderr();
    // Nine are refused, the eight steps of the second group and the negation, which leaves 27 - 9
    // = 18. An untouched step is named with the step that caused its refusal.
    EXPECT_NE(err.find("[BOOT] 27 static initialisers: 0 translated, 18 derived from the image, 9 have no "
                       "translation; their constants keep the image's values: 0x00108A00 (group 0x00108A00: step 5 "
                       "at 0x00108A60 was refused) "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(" 0x00108A60 (matches no form at +0x6) "), std::string::npos) << err;
    EXPECT_NE(err.find(" 0x00108BD0 (destination 0x008D399C outside the writable data)\n"), std::string::npos) << err;
    EXPECT_EQ(rd32(l.dests[1][0]), 0xA5A5A5A5u) << "a refused group stores nothing";
    // Step 3 of the first group is right only if step 1 ran before it, so this also checks the
    // order among the rows that were kept.
    EXPECT_EQ(rd32(l.dests[0][2]), group_words(kP[0], kQ[0])[2]);
    EXPECT_EQ(rd32(l.dests[2][7]), group_words(kP[2], kQ[2])[7]);
    EXPECT_EQ(rd32(kCopyDest), 0x7FA12345u);
}

// --- the table's own rows ------------------------------------------------------

// The table's initialisers and gap entries assembled as the forms: where
// the forms can say what a row does (one register left, no x87 value kept,
// the bytes fitting before the next entry), the bytes read back as the row.
TEST_F(DerivedFromImage, TheTablesRowsAgreeWithTheirAssembledBytes) {
    const DerivedEntry* entries = derived_constant_entries();
    const size_t count = derived_constant_entry_count();
    // Sorted, so that the entry after a given address can be looked up below.
    std::set<uint32_t> addresses;
    for (size_t i = 0; i < count; i++) addresses.insert(entries[i].address);
    InitialiserCode code;
    std::vector<const DerivedEntry*> assembled;
    for (size_t i = 0; i < count; i++) {
        const DerivedEntry& e = entries[i];
        if (e.kind != DerivedEntryKind::initialiser) continue;
        // Clearing the lowest set bit leaves something only if two or more bits were set, so this
        // skips rows that leave their word in several registers. A form can leave only one.
        if (e.leaves & DerivedLeaves::x87 || (e.leaves & (e.leaves - 1)) != 0) continue;
        bool sayable = true;
        // Starts at 1 for the return byte that ends the initialiser.
        uint32_t size = 1;
        std::vector<InitialiserStore> stores;
        // The x86 register numbers: 0 for eax, 1 for ecx and 2 for edx. Rows that leave no
        // register get 0 as well.
        const int reg = e.leaves == DerivedLeaves::ecx ? 1 : e.leaves == DerivedLeaves::edx ? 2 : 0;
        for (size_t k = 0; k < e.count; k++) {
            const DerivedStore& s = e.stores[k];
            // There is no form for the sine, so a row with one cannot be written as bytes here.
            if (s.op == DerivedOp::sine) sayable = false;
            stores.push_back({s.op, s.dest, s.a, s.b, reg});
            size += InitialiserCode::size_of(s.op);
        }
        auto next = addresses.upper_bound(e.address);
        // The assembled form may be longer than the space up to the next entry and would then run
        // into it. A load, a multiplication and a store take 18 bytes, 19 with the return, so a
        // product does not fit between entries 16 bytes apart, while a doubling of 15 bytes does.
        if (next != addresses.end() && *next < e.address + size) sayable = false;
        if (!sayable) continue;
        code.initialiser(e.address, stores);
        assembled.push_back(&e);
    }
    for (size_t i = 0; i < count; i++)
        if (entries[i].kind == DerivedEntryKind::alias) {
            // An alias gets filler up to the initialiser it runs, so decoding from its address has
            // to pass over the filler and read back the stores of that initialiser.
            code.filler(entries[i].address, entries[i].runs - entries[i].address);
            assembled.push_back(&entries[i]);
        }
    // Rows the forms cannot express were skipped silently, so this keeps the test from passing
    // with few or none left to compare.
    ASSERT_GT(assembled.size(), 40u);
    const Bytes bytes{InitialiserCode::kStart, code.bytes().data(), code.bytes().size()};
    for (const DerivedEntry* e : assembled) {
        SCOPED_TRACE(e->address);
        const Decoded d = decode_initialiser(bytes, e->address);
        ASSERT_TRUE(d.matched) << d.failed_at;
        EXPECT_EQ(d.leaves, e->leaves);
        ASSERT_EQ(d.stores.size(), e->count);
        for (size_t k = 0; k < e->count; k++) {
            EXPECT_EQ(d.stores[k].dest, e->stores[k].dest);
            EXPECT_EQ(d.stores[k].op, e->stores[k].op);
            EXPECT_EQ(d.stores[k].a, e->stores[k].a);
            // b is compared only where the operation has a second operand.
            if (d.stores[k].op == DerivedOp::quotient || d.stores[k].op == DerivedOp::product) {
                EXPECT_EQ(d.stores[k].b, e->stores[k].b);
            }
        }
    }

    // The walk over them: every table row translated, none disagreeing; a
    // row whose bytes store elsewhere is named (the table still runs).
    std::vector<WalkedEntry> walked;
    // true says that the table already translates the entry, so its bytes are compared with the
    // table's row and no new row is derived.
    for (const DerivedEntry* e : assembled) walked.push_back({e->address, true});
    EXPECT_TRUE(derive_family(bytes, walked, entries, count).disagreeing.empty());
    const DerivedEntry& first = *assembled.front();
    // Rewrites the first row so that it stores 4 bytes further on. The bytes still decode, but no
    // longer say what the table does.
    code.initialiser(first.address, {{first.stores[0].op, first.stores[0].dest + 4, first.stores[0].a,
                                      first.stores[0].b}});
    const Family changed = derive_family({InitialiserCode::kStart, code.bytes().data(), code.bytes().size()}, walked,
                                         entries, count);
    EXPECT_EQ(changed.disagreeing, std::vector<uint32_t>{first.address});
    // Disagreement adds no row: the entry counts as translated, so the table's version remains the
    // one that runs.
    EXPECT_TRUE(changed.rows.empty());

    // A product whose bytes load the other factor first is the same store.
    InitialiserCode swapped;
    // The test of the special initialisers gives this product as the word at 001706E0 times the
    // one at 0018AC68. Here the factors change places, and as multiplication gives the same result
    // either way, the comparison must accept both orders.
    swapped.initialiser(0x00109570, {{DerivedOp::product, 0x00201118, 0x0018AC68, 0x001706E0}});
    const Family same = derive_family({InitialiserCode::kStart, swapped.bytes().data(), swapped.bytes().size()},
                                      {{0x00109570, true}}, entries, count);
    EXPECT_TRUE(same.disagreeing.empty());
}

TEST_F(DerivedFromImage, TotalsDifferenceNamesWhatDiffers) {
    const Totals want = expected_totals();
    EXPECT_EQ(want.groups, 205u);
    // Equal totals give an empty text, which means there is nothing to report.
    EXPECT_EQ(totals_difference(want, want), "");
    Totals got = want;
    got.groups = 204;
    // The counts of stores are indexed by operation. Only the two totals changed here may appear
    // in the text, each with the found number first and the expected one after "where".
    got.stores[static_cast<size_t>(DerivedOp::negate)] = 5;
    EXPECT_EQ(totals_difference(got, want), "204 groups where 205, 5 negations where 4");
}

}  // namespace
