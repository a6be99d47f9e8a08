// The level-select enter routine: music and area package by the screen
// left, the assets loaded once (every asset-list code), the cursor search,
// the fields it resets, the room sounds and the fourth hero's flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using screens::FrontEndAssetSlots;
using screens::LevelSelectScreen;

namespace VAVODO_TEST_FILE {

using Call = std::vector<uint32_t>;  // address (or slot mark), ecx, arguments

// One row of the planted asset list. The fakes for 0xD3BB0, 0xD3B00 and 0xD3B50 hand out name,
// value and code by index, and 0xD3A10 gives the row count.
struct AssetEntry {
    uint32_t name, value, code;
};

// Runs the guest routine at 0x768C0 on a heap object while its callees are fakes that log each
// call. A test sets edition_, null_objects_, assets_, open_ or beaten_ before enter(), because the
// fakes read them at the moment they are called.
class LevelSelectEnter : public GuestCodeTest {
public:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(LevelSelectScreen::kBytes);
        // Source words for values checked later: 0x173D9C turns up in the object at +0x224,
        // 0x173D90 at +0x208, and 0x1BB2B4 as the first argument of the 0xD3C00 call.
        wr32(0x173D9C, 0x40490FDB);
        wr32(0x173D90, 0x3E4CCCCD);
        wr32(0x1BB2B4, 0x1357);
        // pops is the number of bytes the callee itself takes off the stack: 12 for the three
        // arguments of 0xCAE90, but 0 for the two of 0xC32F0, which the caller removes. A wrong
        // number would leave the guest stack pointer off after the call.
        const struct {
            uint32_t address, pops, args;
        } fakes[] = {{0xD27F0, 0, 1},  {0xEB440, 0, 0},  {0xC32F0, 0, 2},  {0xC3030, 0, 0},  {0xC35C0, 0, 0},
                     {0xD3C00, 0, 2},  {0x736D0, 0, 0},  {0xCAE90, 12, 3}, {0xCA6D0, 8, 2},  {0xD3A10, 0, 1},
                     {0xD3BB0, 0, 2},  {0xD3B00, 0, 2},  {0xD3B50, 0, 2},  {0xF0FA0, 0, 0},  {0xCB0B0, 8, 2},
                     {0x3F180, 0, 3},  {0xCAD90, 16, 4}, {0xCAB50, 0, 0},  {0x73720, 0, 2},  {0x73760, 0, 3},
                     {0x739A0, 0, 1},  {0xC9200, 0, 0},  {0xE7940, 0, 0},  {0x3EBE0, 12, 3}, {0x74750, 0, 0},
                     {0xC3640, 0, 6},  {0xD2420, 0, 2},  {0xCA430, 8, 2},  {0xCB880, 0, 0},  {0x76440, 0, 0},
                     {0xCB650, 4, 1},  {0xC9240, 4, 1},  {0x73C10, 0, 0},  {0x73C60, 0, 0},  {0xE32A0, 0, 0},
                     {0xEC940, 0, 0},  {0xC3610, 0, 0}};
        for (const auto& f : fakes) add(f.address, f.pops, f.args, f.address);
        // The loader object's slots, marked 0x1000 + slot.
        const uint32_t loader = heap(16), vtable = heap(0x40);
        wr32(loader, vtable);
        // The routine finds the loader through this global, then its vtable through the object's
        // first word, so both links have to be planted.
        wr32(0x4B8328, loader);
        const struct {
            uint32_t slot, args;
        } slots[] = {{0x14, 1}, {0x18, 1}, {0x1C, 1}, {0x24, 1}, {0x2C, 3}};
        for (const auto& s : slots) {
            // Address 0 is given because these fakes are reached through the vtable. The next line
            // wires the fake just added, so add() has to come first.
            add(0, 4 * s.args, s.args, 0x1000 + s.slot);
            FakeVtable(vtable).slot(s.slot, *fakes_.back());
        }
    }
    // The call is logged before it is answered, as {mark, ecx, arguments...}, so in a log entry
    // the first argument is element 2.
    void add(uint32_t address, uint32_t pops, uint32_t args, uint32_t mark) {
        auto f = std::make_unique<FakeFn>(address, pops);
        f->args(args).body([this, mark](const FakeCall& c) {
            Call v = {mark, c.ecx};
            for (uint32_t x : c.args) v.push_back(x);
            log_.push_back(v);
            answer(mark, c);
        });
        // Held by pointer, so a fake stays where it is when the vector grows; the vtable slots
        // were given references to some of them.
        fakes_.push_back(std::move(f));
    }
    void answer(uint32_t mark, const FakeCall& c) {
        const uint32_t i = c.arg(0);
        switch (mark) {
        case 0xD3A10: g_eax = static_cast<uint32_t>(assets_.size()); break;
        case 0xD3BB0: g_eax = assets_.at(i).name; break;
        case 0xD3B00: g_eax = assets_.at(i).value; break;
        case 0xD3B50: g_eax = assets_.at(i).code; break;
        case 0xF0FA0: g_eax = edition_; break;
        // The upper 24 bits are junk on purpose, since the answer is just the low byte. A routine
        // testing the whole register would take each place for open. The 0xD2420 fake does the
        // same.
        case 0x739A0: g_eax = 0x66666600u | (open_.count(i) ? 1u : 0u); break;
        case 0xD2420: g_eax = 0x77777700u | (beaten_.count({c.arg(0), c.arg(1)}) ? 1u : 0u); break;
        case 0xD1BC0: break;
        default:
            // Code addresses lie above 0x1000 as well, so a fake without a case of its own also
            // returns a heap block, or null when null_objects_ is set.
            if (mark >= 0x1000) g_eax = null_objects_ ? 0 : heap(16);
            break;
        }
    }
    // The log is emptied first, so log_[0] is the first call of this run. The routine takes one
    // argument and removes it itself, hence the 4 bytes popped.
    void enter(uint32_t previous) {
        log_.clear();
        GuestCall(0x000768C0).ecx(self_).args({previous}).pops(4).result(Result::None).run();
    }
    // Calls to different marks stay in the order they were made, so a test can compare the
    // sequence across several functions.
    std::vector<Call> calls_to(std::set<uint32_t> marks) const {
        std::vector<Call> out;
        for (const Call& c : log_)
            if (marks.count(c[0])) out.push_back(c);
        return out;
    }
    uint32_t self_ = 0, edition_ = 0;
    bool null_objects_ = false;
    std::vector<AssetEntry> assets_;
    std::set<uint32_t> open_;
    // Pairs of the two arguments of 0xD2420 that get a yes, as in {11, 3}.
    std::set<std::pair<uint32_t, uint32_t>> beaten_;
    std::vector<Call> log_;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
};

TEST_F(LevelSelectEnter, MusicAndAreaPackageByThePreviousScreen) {
    wr32(FrontEndAssetSlots::kLoaded, 1);
    const Call none = {};
    // Screen 4 gives 0xC32F0 the arguments 0, 0 and screen 6 gives 1, 1 after two extra calls; the
    // other rows give 0, 1. The package call to 0xD3C00 is expected after 2, 3, 6, 7, 9, 10 and
    // 11.
    const struct {
        uint32_t previous;
        std::vector<Call> calls;
    } cases[] = {
        {4, {{0xC32F0, 0, 0, 0}}},
        {6, {{0xC3030, 0}, {0xC35C0, 0}, {0xC32F0, 0, 1, 1}, {0xD3C00, 0, 0x1357, 3}}},
        {8, {{0xC32F0, 0, 0, 1}}},
        {0, {{0xC32F0, 0, 0, 1}}},
        {1, {{0xC32F0, 0, 0, 1}}},
        {2, {{0xC32F0, 0, 0, 1}, {0xD3C00, 0, 0x1357, 3}}},
        {3, {{0xC32F0, 0, 0, 1}, {0xD3C00, 0, 0x1357, 3}}},
        {5, {{0xC32F0, 0, 0, 1}}},
        {7, {{0xC32F0, 0, 0, 1}, {0xD3C00, 0, 0x1357, 3}}},
        {9, {{0xC32F0, 0, 0, 1}, {0xD3C00, 0, 0x1357, 3}}},
        {10, {{0xC32F0, 0, 0, 1}, {0xD3C00, 0, 0x1357, 3}}},
        {11, {{0xC32F0, 0, 0, 1}, {0xD3C00, 0, 0x1357, 3}}},
        {12, {{0xC32F0, 0, 0, 1}}},
        {0xFFFFFFFF, {{0xC32F0, 0, 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previous);
        enter(c.previous);
        std::vector<Call> got = calls_to({0xC3030, 0xC35C0, 0xC32F0, 0xD3C00});
        // The expected rows carry 0 for ecx, so it is blanked here and not compared.
        for (Call& g : got) g[1] = 0;
        EXPECT_EQ(got, c.calls);
        const std::vector<Call> first = {{0xD27F0, log_[0][1], 1}, {0xEB440, 0x6B4550}};
        EXPECT_EQ(std::vector<Call>(log_.begin(), log_.begin() + 2), first);
        EXPECT_TRUE(calls_to({0xD3A10, 0x736D0}).empty());  // loaded already
    }
}

TEST_F(LevelSelectEnter, CursorSearchKeepsThePlaceFromFiveAndEleven) {
    wr32(FrontEndAssetSlots::kLoaded, 1);
    // Place 13 is open yet 7 is the expected result, which shows that the search starts at 12 and
    // goes down to the first open place.
    open_ = {3, 7, 13};
    for (uint32_t previous : {5u, 11u, 4u, 6u, 8u}) {
        wr32(self_ + 0x10, 0x21), wr32(self_ + 0x14, 0x22);
        enter(previous);
        const bool kept = previous == 5 || previous == 11;
        EXPECT_EQ(rd32(self_ + 0x10), kept ? 0x21u : 7u) << previous;
        EXPECT_EQ(rd32(self_ + 0x14), kept ? 0x22u : 7u) << previous;
        // 12..7 asked twice.
        EXPECT_EQ(calls_to({0x739A0}).size(), kept ? 0u : 12u);
    }
    open_ = {};
    // With nothing open, both searches run from 12 down to 0, which makes 2 * 13 = 26 questions,
    // and the cursor ends on 0.
    enter(4);
    EXPECT_EQ(rd32(self_ + 0x10), 0u);
    EXPECT_EQ(calls_to({0x739A0}).size(), 26u);
    EXPECT_EQ(calls_to({0x739A0}).back(), (Call{0x739A0, self_, 0}));
}

TEST_F(LevelSelectEnter, FieldsFadeSoundsAndPanels) {
    wr32(FrontEndAssetSlots::kLoaded, 1);
    // A non-zero fill makes a reset to 0 visible; on a fresh block a forgotten field could pass
    // unnoticed. The first word is left alone.
    for (uint32_t o = 4; o < LevelSelectScreen::kBytes; o += 4) wr32(self_ + o, 0x5A5A5A5A);
    enter(8);
    EXPECT_EQ(rd32(self_ + 0x224), 0x40490FDBu);
    EXPECT_EQ(rd32(self_ + 0x20), 1u);
    EXPECT_EQ(rd8(self_ + 0x218), 0u);
    EXPECT_EQ(rd32(self_ + 4), 0u);
    EXPECT_EQ(rd32(self_ + 0x21C), 0u);
    EXPECT_EQ(rd32(self_ + 0x18), 0u);
    EXPECT_EQ(rd8(self_ + 0x220), 0u);
    EXPECT_EQ(rd32(self_ + 0x208), 0x3E4CCCCDu);
    EXPECT_EQ(rd32(self_ + 0x200), 1u);
    EXPECT_EQ(rd32(self_ + 0x204), 0u);
    EXPECT_EQ(rd8(self_ + 0x211), 0u);
    EXPECT_EQ(rd8(self_ + 0x210), 1u);
    EXPECT_EQ(rd32(self_ + 0x214), 0xFFFFFFFFu);
    EXPECT_EQ(rd8(self_ + 0x400), 0u);
    // The first two are the bit patterns of 1.0f and -1.0f. The two room sounds below differ in
    // their id and in the fourth argument, -1 for 2715 and +1 for 2716.
    const uint32_t one = 0x3F800000, minus = 0xBF800000, ea = 0x4A02F8;
    // Order matters here. A row with log_[0][1] in the ecx place means that ecx is not checked for
    // that call; the loop below copies the expected value over it.
    const std::vector<Call> want = {
        {0xC9200, self_ + 0x28},
        {0xE7940, log_[0][1]},
        {0x3EBE0, self_ + 0x200, 0, 0, 0},
        {0x74750, self_},
        {0xC3640, log_[0][1], 2715, one, 0, minus, one, 0},
        {0xC3640, log_[0][1], 2716, one, 0, one, one, 0},
        {0xCA430, 0x49F440, 3, 0},
        {0xCB880, ea},
        {0x76440, self_},
        {0xCB650, ea, 40}, {0xCB650, ea, 41}, {0xCB650, ea, 42}, {0xCB650, ea, 43}, {0xCB650, ea, 44},
        {0xC9240, self_ + 0x228, 7},
        {0x73C10, self_},
        {0x73C60, self_},
        {0xE32A0, log_[0][1]},
        {0xEC940, 0x6B4550},
        {0xC3610, log_[0][1]},
    };
    std::vector<Call> got;
    for (const Call& c : log_)
        if (c[0] != 0xD27F0 && c[0] != 0xEB440 && c[0] != 0xC32F0 && c[0] != 0x739A0 && c[0] != 0xD2420)
            got.push_back(c);
    // Registers nobody sets before a call are not compared.
    for (size_t i = 0; i < got.size() && i < want.size(); i++)
        if (want[i][1] == log_[0][1]) got[i][1] = want[i][1];
    // The loop above stops at the shorter list, so a missing or additional call still fails here
    // through the differing sizes.
    EXPECT_EQ(got, want);
}

// The last argument of 0xCA430 is 1 just when both {11, 3} and {13, 2} are beaten. The rows try
// neither, one without the other, and the right levels with a wrong second number.
TEST_F(LevelSelectEnter, FourthHeroNeedsTheLastAndTheSecretLevel) {
    wr32(FrontEndAssetSlots::kLoaded, 1);
    const struct {
        std::set<std::pair<uint32_t, uint32_t>> beaten;
        uint32_t present;
    } cases[] = {{{}, 0}, {{{13, 1}, {13, 2}}, 0}, {{{11, 3}}, 0}, {{{11, 3}, {13, 2}}, 1}, {{{11, 4}, {13, 4}}, 0}};
    for (const auto& c : cases) {
        beaten_ = c.beaten;
        enter(8);
        EXPECT_EQ(calls_to({0xCA430}), (std::vector<Call>{{0xCA430, 0x49F440, 3, c.present}}));
    }
}

TEST_F(LevelSelectEnter, AssetsLoadedOnceByCode) {
    const uint32_t n = 0x02E00000;  // names
    // Class bytes of codes 1100..1350 and the four handlers in code order.
    const uint32_t cases[] = {0x76A20, 0x76A40, 0x76A60, 0x76A80};
    // The class byte indexes this table. Byte 1 for code 1100 picks table[1], which is 0x76A20,
    // and byte 3 for 1200 picks table[3], which is 0x76A40. Permuting the words shows that the
    // planted table is followed, not a fixed order.
    const uint32_t table[] = {cases[2], cases[0], cases[3], cases[1]};  // permuted
    for (uint32_t k = 0; k < 4; k++) wr32(0x76DE4 + 4 * k, table[k]);
    // The byte table is addressed by the code itself. Code 1100 is 0x44C, so its byte is at
    // 0x76DF4, right behind the four handler words that start at 0x76DE4.
    wr8(0x769A8 + 1100, 1);  // slot 0x18
    wr8(0x769A8 + 1200, 3);  // slot 0x2C with the value
    wr8(0x769A8 + 1300, 0);  // slot 0x1C
    wr8(0x769A8 + 1350, 2);  // nothing
    // Codes 1099 and 1351 sit just outside the range 1100..1350 and must cause no load and no
    // registration.
    assets_ = {{n + 1, 5, 350},  {n + 2, 6, 351},  {n + 3, 7, 352},  {n + 4, 0, 700},  {n + 5, 2, 800},
               {n + 6, 9, 905},  {n + 7, 10, 1050}, {n + 8, 11, 1100}, {n + 9, 12, 1200}, {n + 10, 13, 1300},
               {n + 11, 14, 1350}, {n + 12, 15, 1099}, {n + 13, 16, 1351}, {n + 14, 17, 906}, {n + 15, 18, 907}};
    edition_ = 1;
    // Fills slots 0 to 117 with a marker, so the zeros expected below in slots 7, 8 and 117 prove
    // that the routine clears them before loading.
    for (uint32_t v = 0; v < 118; v++) wr32(FrontEndAssetSlots::at(v), 0xEEEE);
    enter(8);
    EXPECT_EQ(rd32(FrontEndAssetSlots::kLoaded), 1u);
    std::vector<Call> loads = calls_to({0x1014, 0x1018, 0x101C, 0x1024, 0x102C});
    for (Call& c : loads) c[1] = 0;
    EXPECT_EQ(loads, (std::vector<Call>{{0x102C, 0, n + 1, 0, 0},
                                        {0x102C, 0, n + 2, 0, 0},
                                        {0x1024, 0, n + 6},
                                        {0x1014, 0, n + 7},
                                        {0x1018, 0, n + 8},
                                        {0x102C, 0, n + 9, 12, 0},
                                        {0x101C, 0, n + 10}}));
    // The asset's value is its slot number: code 350 with value 5 fills slot 5.
    EXPECT_NE(rd32(FrontEndAssetSlots::at(5)), 0u);
    EXPECT_NE(rd32(FrontEndAssetSlots::at(6)), 0u);
    EXPECT_EQ(rd32(FrontEndAssetSlots::at(7)), 0u);  // 352 without the second edition
    EXPECT_EQ(rd32(FrontEndAssetSlots::at(8)), 0u);
    EXPECT_EQ(rd32(FrontEndAssetSlots::at(117)), 0u);
    EXPECT_EQ(calls_to({0xCB0B0}), (std::vector<Call>{{0xCB0B0, 0x4A02F8, n + 4, 0x430BD0}}));
    EXPECT_EQ(calls_to({0xCAE90}), (std::vector<Call>{{0xCAE90, 0x49F4C0, 0, 0, 0},
                                                      {0xCAE90, 0x49FBE0, 0, 0, 0},
                                                      {0xCAE90, 0x430BD0, 0, 0, 0}}));
    EXPECT_EQ(calls_to({0xCA6D0}), (std::vector<Call>{{0xCA6D0, 0x49F440, 0x49FBE0, 8}}));
    EXPECT_EQ(calls_to({0x3F180}).at(0), (Call{0x3F180, calls_to({0x3F180}).at(0)[1], 2, n + 5, 0}));
    const std::vector<Call> reg = calls_to({0xCAD90});
    ASSERT_EQ(reg.size(), 4u);
    const uint32_t codes[] = {1050, 1100, 1200, 1300};
    const uint32_t values[] = {10, 11, 12, 13};
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(reg[k][1], 0x49F470u);
        EXPECT_EQ(reg[k][2], codes[k]);
        EXPECT_EQ(reg[k][3], values[k]);
        EXPECT_GT(reg[k][5], 0x01000000u);  // a local word
    }
    EXPECT_EQ(rd32(reg[0][4] + 4), 10u);
    EXPECT_EQ(rd32(reg[1][4] + 4), 11u);
    // In each case the value sits one word past the pointer that was passed. For code 1200 that
    // pointer is already object + 4, so the value is at object + 8.
    EXPECT_EQ(rd32(reg[2][4] - 4 + 8), 12u);  // object + 4 passed, object + 8 the value
    EXPECT_EQ(rd32(reg[3][4] + 4), 13u);
    const std::vector<Call> keyed = calls_to({0x73720});
    ASSERT_EQ(keyed.size(), 1u);
    EXPECT_EQ(rd32(keyed[0][2] + 4), 9u);
    EXPECT_EQ(keyed[0][3], 9u);
    EXPECT_EQ(calls_to({0x73760}).size(), 2u);
    std::vector<Call> lines = calls_to({0x73760});
    for (Call& c : lines) c[1] = 0;
    // The last argument tells the two line codes apart: 906 passes 1 and 907 passes 2.
    EXPECT_EQ(lines, (std::vector<Call>{{0x73760, 0, n + 14, 17, 1}, {0x73760, 0, n + 15, 18, 2}}));
    EXPECT_EQ(calls_to({0xCAB50}), (std::vector<Call>{{0xCAB50, 0x49F440}}));
    EXPECT_EQ(calls_to({0x736D0}).size(), 1u);

    // A second enter loads nothing, even with a changed list.
    assets_.push_back({n + 20, 20, 350});
    // If the list were read again, the added row with code 350 would show up as a 0x102C call.
    enter(8);
    EXPECT_TRUE(calls_to({0x736D0, 0xD3A10, 0x102C, 0xCAB50}).empty());
}

TEST_F(LevelSelectEnter, SecondEditionAssetAndMissingObjects) {
    assets_ = {{0x100, 6, 351}, {0x101, 7, 352}, {0x102, 9, 905}, {0x103, 10, 1050}};
    // Edition 2 swaps the pair: 351 is skipped and 352 loaded, the reverse of the test above.
    edition_ = 2;
    // The loader now returns null, and the routine is expected to carry on and pass that null to
    // 0x73720 and 0xCAD90.
    null_objects_ = true;
    testing::internal::CaptureStderr();
    enter(8);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd32(FrontEndAssetSlots::at(6)), 0u);
    EXPECT_EQ(calls_to({0x102C}).size(), 1u);  // 352 only
    EXPECT_EQ(calls_to({0x73720}).at(0)[2], 0u);
    EXPECT_EQ(calls_to({0xCAD90}).at(0)[4], 0u);
    EXPECT_NE(log.find("[LEVELSEL] asset code 905: the loader gave no object"), std::string::npos) << log;
}

}  // namespace
