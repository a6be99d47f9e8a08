// The main menu's object: constructor, init, texts, enter by the previous
// screen (with the asset load's main-menu differences), leave, the
// selection moves and the title prompt's pulse.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "answered_fakes.h"
#include "guest/app/menu_list.h"
#include "guest/screens/level_select.h"
#include "guest/screens/main_menu.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::FrontEndAssetSlots;
using screens::MainMenuElements;
using screens::MainMenuScreen;
using Call = screens_test::AnsweredFakes::Call;

namespace VAVODO_TEST_FILE {

// Runs the main menu object's guest routines one at a time on a heap instance, through GuestCall,
// with the object's address in ecx. Callees are replaced by fakes that log a mark, ecx and the
// stack words, so a test compares memory on one side and an ordered call list on the other. The
// enter tests share a second fixture that fakes the callees of enter, among them the text routine
// tested here for real. Fields are often filled with junk beforehand, so that a write of zero and
// an untouched field can be told apart.
constexpr uint32_t kOne = 0x3F800000, kLeft = 0xBF800000, kEa = 0x4A02F8;

uint32_t a(uint32_t k) { return MainMenuElements::a(k); }
uint32_t b(uint32_t k) { return MainMenuElements::b(k); }

// Holds one object of kBytes. It is raw memory: the constructor has not run on it, so a test that
// needs a field to have a value writes it first.
class MainMenuObject : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(MainMenuScreen::kBytes);
    }
    uint32_t self_ = 0;
};

// The fill comes first so that a field reading 0 must have been written by the constructor, and a
// field still reading 0x5A5A5A5A was left alone. The routine hands the object's own address back
// in eax.
TEST_F(MainMenuObject, ConstructorSetsTheVtableAndResetsTheList) {
    for (uint32_t o = 0; o < MainMenuScreen::kBytes; o += 4) wr32(self_ + o, 0x5A5A5A5A);
    const uint32_t eax = GuestCall(0x00079210).ecx(self_).pops(0).result(Result::Eax).run().eax;
    EXPECT_EQ(eax, self_);
    EXPECT_EQ(rd32(self_), MainMenuScreen::kVtable);
    EXPECT_EQ(rd32(self_ + 4), 0u);
    EXPECT_EQ(rd32(self_ + 8), 0u);
    EXPECT_EQ(rd8(self_ + 0xC), 0u);
    // The list is embedded at offset 0x1C, and its own field offsets are added to that. Enter
    // later passes the same address, self_ + 0x1C, to 0xC9240.
    EXPECT_EQ(rd32(self_ + 0x1C + app::MenuList::kVisibleRows), 5u);
    EXPECT_EQ(rd32(self_ + 0x1C + app::MenuList::kCount), 0u);
    EXPECT_EQ(rd32(self_ + 0x10), 0x5A5A5A5Au);  // the state is the enter's
}

// The copy is faked, so this checks just the argument lists and their order: source, destination,
// count, element size. Both groups are expected twice; with unchanged templates the second pass
// writes the same bytes again.
TEST_F(MainMenuObject, InitCopiesBothGroupsTwiceAndClearsTheFade) {
    FakeFn copy(0x000C88A0, 0);
    copy.args(4);
    // A non-zero start value, so that the 0 read at the end proves a write.
    wr32(self_ + 0x204, 3);
    GuestCall(0x00078DD0).ecx(self_).pops(0).result(Result::None).run();
    const std::vector<std::vector<uint32_t>> want = {{0x1AC978, 0x432728, 8, 220},
                                                     {0x1AD058, 0x432E08, 4, 220},
                                                     {0x1AC978, 0x432728, 8, 220},
                                                     {0x1AD058, 0x432E08, 4, 220}};
    std::vector<std::vector<uint32_t>> got;
    for (const FakeCall& c : copy.calls) got.push_back(c.args);
    EXPECT_EQ(got, want);
    EXPECT_EQ(rd32(self_ + 0x204), 0u);
}

TEST_F(MainMenuObject, InitWithTheRealCopyFillsTheGroupsOnly) {
    // The template groups adjoin: 0x1AC978 + 8 * 220 = 0x1AD058. The write for k = 8 therefore
    // lands on the first B template, and the next loop must run afterwards to replace 0xA008 with
    // 0xB000.
    for (uint32_t k = 0; k < 9; k++) wr32(0x1AC978 + 220 * k, 0xA000 + k);
    for (uint32_t k = 0; k < 5; k++) wr32(0x1AD058 + 220 * k, 0xB000 + k);
    GuestCall(0x00078DD0).ecx(self_).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(a(0)), 0xA000u);
    EXPECT_EQ(rd32(a(7)), 0xA007u);
    EXPECT_EQ(rd32(b(0)), 0xB000u);  // not the ninth A template
    EXPECT_EQ(rd32(b(3)), 0xB003u);
    // A fifth B template, 0xB004, was planted, but the count of 4 stops the copy before it, so
    // this element keeps the zero it started with.
    EXPECT_EQ(rd32(b(4)), 0u);
}

// The fake text lookup answers 0x10000 plus the id it was asked for, so the word stored at +0x34
// of an element names the id that was used. For example id 39 gives 0x10027.
TEST_F(MainMenuObject, TextsAndPictures) {
    FakeFn text(0x0003FA60, 4);
    text.body([](const FakeCall& c) {
        EXPECT_EQ(c.ecx, 0x3A7B44u);
        g_eax = 0x10000 + c.arg(0);
    });
    // Marks more slots than are read, so that a wrong index shows as a wrong number. 0xC016 is
    // slot 22, 0xC017 slot 23 and 0xC019 slot 25; slot 24 is passed over.
    for (uint32_t k = 20; k < 27; k++) wr32(FrontEndAssetSlots::at(k), 0xC000 + k);
    GuestCall(0x00078E40).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(a(0) + 0xB8), 0xC016u);  // 0x4AB2D0
    EXPECT_EQ(rd32(a(1) + 0xB8), 0xC017u);  // 0x4AB2D4
    EXPECT_EQ(rd32(a(2) + 0xB8), 0xC019u);  // 0x4AB2DC
    const struct {
        uint32_t element, id;
    } texts[] = {{a(3), 2},  {a(4), 4},  {a(5), 39}, {a(6), 40}, {a(7), 41},
                 {b(0), 16}, {b(1), 17}, {b(2), 18}, {b(3), 161}};
    for (const auto& t : texts) EXPECT_EQ(rd32(t.element + 0x34), 0x10000 + t.id) << t.id;
    EXPECT_EQ(text.calls.size(), 9u);
}

// Runs the real enter routine at 0x79260 against faked callees. A test sets tweak_, assets_ and
// the loaded flag, calls enter with the previous screen, and then picks the calls it cares about
// out of the log.
class MainMenuEnter : public MainMenuObject {
protected:
    void SetUp() override {
        MainMenuObject::SetUp();
        // The two float constants are planted as bit patterns, 0.2 and 21.0, because the fields
        // they end up in are compared as words. 0x1357 comes back as the first stack argument of
        // 0xD3C00 in the package cases.
        ImagePlanter().u32(0x173ECC, 0x3E4CCCCD).u32(0x173EDC, 0x41A80000).u32(0x1BB2B4, 0x1357);
        ImagePlanter().u32(0x1B19E4, 17).u32(0x1B19A4, 18).u32(0x1B19C4, 19);
        const struct {
            uint32_t address, pops, args;
        } list[] = {{0xD27F0, 0, 1}, {0xEB440, 0, 0}, {0xD1BC0, 0, 0}, {0xD3C00, 0, 2},  {0xC3180, 0, 1},
                    {0xC3610, 0, 0}, {0xC32F0, 0, 2}, {0xC35C0, 0, 0}, {0x736D0, 0, 0},  {0xCB060, 0, 0},
                    {0xFFECB, 0, 1}, {0xCAE90, 12, 3}, {0xCA6D0, 8, 2}, {0xCB920, 4, 1},  {0xCB0B0, 8, 2},  {0xCAB50, 0, 0},
                    {0xCAD90, 16, 4}, {0xCB7E0, 0, 0}, {0xE3AF0, 0, 1}, {0xCB130, 8, 2}, {0xCB4C0, 4, 1},
                    {0xCB590, 12, 3}, {0xC3640, 0, 6}, {0x3EBE0, 12, 3}, {0xE32A0, 0, 0}, {0x78E40, 0, 0},
                    {0xC9240, 4, 1}, {0xE7940, 0, 0}, {0xEC940, 0, 0}, {0x79870, 0, 0}};
        // pops is the number of bytes the callee removes from the stack: 4 * args where it cleans
        // up itself, else 0. A wrong number would leave the guest stack pointer off after the
        // call; args is how many stack words are logged.
        for (const auto& f : list) fakes_.add(f.address, f.pops, f.args);
        fakes_.answers[0xD1BC0] = [](const FakeCall&) { return 0x1357u; };
        // The lambda reads tweak_ at the time of the call, so a test can change it between two
        // enters without registering the fake again.
        fakes_.answers[0xE3AF0] = [this](const FakeCall&) { return tweak_; };
        fakes_.package_list(&assets_);
        // The loader object's slots, marked 0x1000 + slot.
        const uint32_t loader = heap(16), vtable = heap(0x40);
        wr32(loader, vtable);
        wr32(0x4B8328, loader);
        for (uint32_t slot : {0x18u, 0x1Cu, 0x2Cu}) {
            // Slot 0x2C takes three arguments and the other two take one, each popped by the
            // callee. The mark stands in the log where an address would be, so a call through slot
            // 0x18 is logged as 0x1018.
            FakeVtable(vtable).slot(slot, fakes_.add(0, slot == 0x2C ? 12 : 4, slot == 0x2C ? 3 : 1, 0x1000 + slot));
            fakes_.answers[0x1000 + slot] = [this](const FakeCall&) { return heap(16); };
        }
    }
    // Clears the log first, so what a test reads afterwards belongs to this one enter. Guest
    // memory is not reset, which the second asset load relies on.
    void enter(uint32_t previous) {
        fakes_.clear();
        GuestCall(0x00079260).ecx(self_).args({previous}).pops(4).result(Result::None).run();
    }
    // Picks the calls with the given marks and keeps their order. Element 0 of a Call is the mark,
    // element 1 is ecx and the stack arguments follow.
    std::vector<Call> of(std::set<uint32_t> marks) const {
        std::vector<Call> out;
        for (const Call& c : fakes_.log)
            if (marks.count(c[0])) out.push_back(c);
        return out;
    }
    // Calls whose ecx nobody sets compare as 0.
    std::vector<Call> of_anyecx(std::set<uint32_t> marks) const {
        std::vector<Call> out = of(marks);
        for (Call& c : out) c[1] = 0;
        return out;
    }
    screens_test::AnsweredFakes fakes_;
    uint32_t tweak_ = 0;
    std::vector<std::vector<uint32_t>> assets_;
};

// The loaded flag is set so that the asset load stays out of the log. The calls are compared in
// order: coming from screen 6, for instance, 0xC35C0 must come before 0xC3610 and the start of the
// new music.
TEST_F(MainMenuEnter, PackageAndMusicByThePreviousScreen) {
    wr32(FrontEndAssetSlots::kLoaded, 1);
    const Call package = {0xD3C00, 0, 0x1357, 3}, off = {0xC3180, 0, 1}, end = {0xC3610, 0};
    const Call menu = {0xC32F0, 0, 0, 1}, play = {0xC32F0, 0, 1, 1}, resume = {0xC35C0, 0};
    const struct {
        uint32_t previous;
        std::vector<Call> calls;
    } cases[] = {
        {0, {}},
        {1, {end, play}},
        {2, {package, off, end, menu}},
        {3, {package, off, end, menu}},
        {4, {}},
        {5, {end, menu}},
        {6, {package, off, resume, end, play}},
        {7, {package, off, end, play}},
        {8, {package, off, end, play}},
        {9, {}},
        {10, {package, off}},
        {11, {}},
        {0x40000006, {}},
    };
    // The last case guards the range check. 0x40000006 * 4 wraps to 0x18 in 32 bits, the same
    // table offset as screen 6, so an index scaled before it is checked would produce the five
    // calls of screen 6 instead of none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previous);
        enter(c.previous);
        EXPECT_EQ(of_anyecx({0xD3C00, 0xC3180, 0xC3610, 0xC32F0, 0xC35C0}), c.calls);
        // Nobody sets ecx for this call, so the logged value is compared with itself and just the
        // mark and the argument count.
        EXPECT_EQ(fakes_.log.at(0), (Call{0xD27F0, fakes_.log[0][1], 1}));
        EXPECT_EQ(fakes_.log.at(1), (Call{0xEB440, 0x6B4550}));
        EXPECT_TRUE(of({0x736D0, 0xD3A10}).empty());  // loaded already
    }
}

// A non-zero tweak wins over the previous screen: screen 8 gives state 2 with the tweak and state
// 1 without it. Coming from screen 6 gives state 0 and also places the cursor at (320, 260), the
// spot of entry 0, with sounds 2717 and 2718.
TEST_F(MainMenuEnter, FirstStateByTweakAndPreviousScreen) {
    wr32(FrontEndAssetSlots::kLoaded, 1);
    const Call shown = {0xCB130, kEa, 17, 1}, hidden = {0xCB130, kEa, 17, 0};
    const struct {
        const char* name;
        uint32_t tweak, previous, state;
        std::vector<Call> calls;
    } cases[] = {
        {"tweak", 0x4711, 8, 2, {}},
        {"from the first screen", 0, 8, 1, {shown, {0xCB4C0, kEa, 27}}},
        {"from play", 0, 6, 0,
         {hidden, {0xCB4C0, kEa, 25}, {0xCB590, kEa, 26, 320, 260},
          {0xC3640, 0, 2717, kOne, 0, kLeft, kOne, 0}, {0xC3640, 0, 2718, kOne, 0, kOne, kOne, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tweak_ = c.tweak;
        // Enter must put the selection back to 0, so it starts at another entry.
        wr32(self_ + 0x14, 3);
        enter(c.previous);
        EXPECT_EQ(rd32(self_ + 0x10), c.state);
        EXPECT_EQ(rd32(self_ + 0x14), 0u);
        std::vector<Call> got = of({0xCB130, 0xCB4C0, 0xCB590, 0xC3640});
        for (Call& g : got)
            if (g[0] == 0xC3640) g[1] = 0;
        EXPECT_EQ(got, c.calls);
        EXPECT_EQ(of_anyecx({0xE3AF0}), (std::vector<Call>{{0xE3AF0, 0, 0x173EE4}}));
    }
}

// The fill starts at offset 4 and leaves the vtable word out. With tweak_ at 1 the state is 2,
// which adds no prompt or cursor calls to the log.
TEST_F(MainMenuEnter, FieldsFadeAndTheColourSetUpLast) {
    wr32(FrontEndAssetSlots::kLoaded, 1);
    for (uint32_t o = 4; o < MainMenuScreen::kBytes; o += 4) wr32(self_ + o, 0x5A5A5A5A);
    tweak_ = 1;
    enter(4);
    EXPECT_EQ(rd32(self_ + 4), 0u);
    EXPECT_EQ(rd32(self_ + 0x20C), 0x3E4CCCCDu);
    // 0x3EBE0 is faked and writes nothing, so the 1 here and the 0 in the next field come from
    // enter itself.
    EXPECT_EQ(rd32(self_ + 0x204), 1u);
    EXPECT_EQ(rd32(self_ + 0x208), 0u);
    EXPECT_EQ(rd32(self_ + 0x1FC), 0x41A80000u);
    EXPECT_EQ(rd32(self_ + 0x200), 0u);
    EXPECT_EQ(rd32(self_ + 0x1F8), 0u);
    EXPECT_EQ(rd8(self_ + 0x1F4), 0u);
    EXPECT_EQ(rd32(self_ + 0x18), 0x5A5A5A5Au);  // the difficulty is the frame loop's
    // The order of these calls is part of the check: the fade colour is set before the texts, the
    // list is prepared after them, and 0x79870 ends the whole routine, as the last line of the
    // test confirms.
    std::vector<Call> got = of({0xCB7E0, 0x3EBE0, 0xE32A0, 0x78E40, 0xC9240, 0xE7940, 0xEC940, 0x79870});
    for (Call& g : got)
        if (g[0] == 0xE32A0 || g[0] == 0x78E40 || g[0] == 0xE7940) g[1] = 0;
    EXPECT_EQ(got, (std::vector<Call>{{0xCB7E0, kEa},
                                      {0x3EBE0, self_ + 0x204, 0, 0, 0},
                                      {0xE32A0, 0},
                                      {0x78E40, 0},
                                      {0xC9240, self_ + 0x1C, 0},
                                      {0xE7940, 0},
                                      {0xEC940, 0x6B4550},
                                      {0x79870, self_}}));
    EXPECT_EQ(fakes_.log.back()[0], 0x79870u);
}

// Each asset row is an address, a value and a type code. Codes 1100 to 1350 go through a class
// byte and then the four-word handler table, whose order is permuted here, so the handler must be
// found through the table and not by class number.
TEST_F(MainMenuEnter, AssetLoadTheMainMenuWay) {
    const uint32_t n = 0x02E00000;
    // Class handlers in code order 0x79500 (slot 0x18), 0x79550 (0x2C), 0x79600 (0x1C), 0x79700 (none).
    ImagePlanter().words(0x79758, {0x79600, 0x79500, 0x79700, 0x79550});
    // (The byte of code 1099 would be the table's last byte.)
    ImagePlanter().u8(0x7931C + 1100, 1).u8(0x7931C + 1200, 3);
    // Code 1351 lies one past the range. Its byte is planted as class 1, so reading it would add a
    // slot 0x18 call for n + 8 and fail the comparison below.
    ImagePlanter().u8(0x7931C + 1201, 2).u8(0x7931C + 1350, 0).u8(0x7931C + 1351, 1);
    // The level select's tables hold other classes: they must not be read.
    ImagePlanter().words(0x76DE4, {0x76A20, 0x76A40, 0x76A60, 0x76A80});
    // Code 1201 has class 2, whose handler calls nothing, and 1099 and 1351 are out of range at
    // either end. Rows n + 5, n + 7 and n + 8 must therefore leave no loader call.
    assets_ = {{n + 1, 5, 350},     {n + 2, 0, 700},     {n + 3, 11, 1100}, {n + 4, 12, 1200},
               {n + 5, 13, 1201},   {n + 6, 14, 1350},   {n + 7, 15, 1099}, {n + 8, 16, 1351}};
    enter(0);
    EXPECT_EQ(rd32(FrontEndAssetSlots::kLoaded), 1u);
    EXPECT_EQ(of_anyecx({0xCB060, 0xFFECB}), (std::vector<Call>{{0xCB060, 0}, {0xFFECB, 0, 0x1149F0}}));
    EXPECT_EQ(of({0xCB060}).at(0)[1], 0x4331A0u);
    // Bit 0 records that the static view at 0x4331A0 has been set up. The second enter below finds
    // it set and skips both set-up calls.
    EXPECT_EQ(rd32(0x4338B0) & 1, 1u);
    EXPECT_EQ(of({0xCAE90, 0xCA6D0, 0xCB920, 0xCB0B0}),
              (std::vector<Call>{{0xCAE90, 0x49F4C0, 0, 0, 0},
                                 {0xCAE90, 0x49FBE0, 0, 0, 0},
                                 {0xCA6D0, 0x49F440, 0x49FBE0, 8},
                                 {0xCB920, 0x4A0338, 0x49FBE0},
                                 {0xCAE90, 0x4331A0, 0, 0, 0},
                                 {0xCB0B0, kEa, n + 2, 0x4331A0}}));
    // Traced by row: 350 goes straight to slot 0x2C, 1100 is class 1 and slot 0x18, 1200 is class
    // 3 and slot 0x2C, 1350 is class 0 and slot 0x1C. The calls follow the order of the asset
    // rows.
    EXPECT_EQ(of_anyecx({0x1018, 0x101C, 0x102C}), (std::vector<Call>{{0x102C, 0, n + 1, 0, 0},
                                                                      {0x1018, 0, n + 3},
                                                                      {0x102C, 0, n + 4, 12, 0},
                                                                      {0x101C, 0, n + 6}}));
    EXPECT_EQ(of({0x736D0}).size(), 1u);

    // Loaded again in the same run (the flag cleared by a hand-over): the
    // static view is not set up a second time.
    wr32(FrontEndAssetSlots::kLoaded, 0);
    assets_ = {{n + 2, 0, 700}};
    enter(0);
    EXPECT_TRUE(of({0xCB060, 0xFFECB}).empty());
    EXPECT_EQ(of({0xCB0B0}), (std::vector<Call>{{0xCB0B0, kEa, n + 2, 0x4331A0}}));
}

// The next screen is read from offset 4 of the object. Whatever it is, the elements 18 and 19 are
// hidden last; screens 3, 5 and 6 first call 0xE7340 with 1, and 6 calls 0xC4010 before that.
TEST_F(MainMenuObject, LeaveByTheNextScreen) {
    ImagePlanter().u32(0x1B19A4, 18).u32(0x1B19C4, 19);
    screens_test::AnsweredFakes fakes;
    fakes.add(0xC4010, 0, 0);
    fakes.add(0xE7340, 0, 1);
    fakes.add(0xCB130, 8, 2);
    const Call start = {0xE7340, 0, 1}, stop = {0xC4010, 0};
    const std::vector<Call> hide = {{0xCB130, kEa, 18, 0}, {0xCB130, kEa, 19, 0}};
    const struct {
        uint32_t next;
        std::vector<Call> first;
    } cases[] = {{0, {}}, {2, {}}, {3, {start}}, {4, {}}, {5, {start}}, {6, {stop, start}}, {7, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        fakes.clear();
        wr32(self_ + 4, c.next);
        GuestCall(0x00078F00).ecx(self_).pops(0).result(Result::None).run();
        std::vector<Call> want = c.first;
        want.insert(want.end(), hide.begin(), hide.end());
        std::vector<Call> got = fakes.log;
        for (Call& g : got)
            if (g[0] != 0xCB130) g[1] = 0;
        EXPECT_EQ(got, want);
    }
}

// 0x790F0 steps towards entry 0 and 0x79180 towards entry 3. Just the exact end value stops a
// step: 4 still moves to 3 and -1 to 0, so the routines compare with the end and do not clamp.
TEST_F(MainMenuObject, SelectionMovesWithinTheFourEntries) {
    screens_test::AnsweredFakes fakes;
    fakes.add(0xCB590, 12, 3);
    fakes.add(0xC3640, 0, 6);
    const struct {
        uint32_t routine;
        int32_t from, to;  // to == from: the bump only
    } cases[] = {{0x000790F0, 0, 0}, {0x000790F0, 1, 0}, {0x000790F0, 3, 2}, {0x000790F0, 4, 3},
                 {0x00079180, 3, 3}, {0x00079180, 2, 3}, {0x00079180, 0, 1}, {0x00079180, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " from " << c.from);
        fakes.clear();
        wr32(self_ + 0x14, static_cast<uint32_t>(c.from));
        GuestCall(c.routine).ecx(self_).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(self_ + 0x14), static_cast<uint32_t>(c.to));
        std::vector<Call> got = fakes.log;
        for (Call& g : got)
            if (g[0] == 0xC3640) g[1] = 0;
        if (c.to == c.from) {
            EXPECT_EQ(got, (std::vector<Call>{{0xC3640, 0, 2709, kOne, 0, 0, kOne, 0}}));
        } else {
            // Entries are 28 apart starting at 260, so entry 3 puts the cursor at 260 + 28 * 3 =
            // 344. The y is that of the entry moved to, not the one left.
            const uint32_t y = 260 + 28 * static_cast<uint32_t>(c.to);
            EXPECT_EQ(got, (std::vector<Call>{{0xCB590, kEa, 26, 320, y},
                                              {0xC3640, 0, 2717, kOne, 0, kLeft, kOne, 0},
                                              {0xC3640, 0, 2718, kOne, 0, kOne, kOne, 0}}));
        }
    }
}

// The timer at 0x200 loses the frame time and gains one period once it is at or below the planted
// zero. For example 0.375 - 0.25 = 0.125 equals that zero, so it becomes 2.125, and the alpha is
// 0.7 * 200 = 140. The inputs are binary fractions, so the timer can be compared exactly.
TEST_F(MainMenuObject, PulseWrapsByOnePeriodAndSetsThePromptsAlpha) {
    // Period 2.0, fraction 0.625 (m = 1.25), one 1.25, zero 0.125, alpha scale 200.
    ImagePlanter().roles().f32(0x173EE0, 2.0f).f32(0x170458, 200.0f);
    const struct {
        float timer, frame, after;
        uint8_t alpha;
    } cases[] = {
        {2.0f, 0.25f, 1.75f, 80},     // above m: (1.75 - 1.25) / 1.25 = 0.4
        {1.5f, 0.25f, 1.25f, 50},     // at m: 1.25 - 1.25 / 1.25 = 0.25
        {0.5f, 0.25f, 0.25f, 210},    // 1.25 - 0.25 / 1.25 = 1.05
        {0.375f, 0.25f, 2.125f, 140}, // at zero: wrapped, (2.125 - 1.25) / 1.25 = 0.7
        {0.25f, 0.25f, 2.0f, 120},    // below zero: wrapped, 0.6
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timer);
        wrf(self_ + 0x200, c.timer);
        wrf(0x4B8BA0, c.frame);
        wr32(a(4) + 0x20, 0x11223344);
        GuestCall(0x00079060).ecx(self_).pops(0).result(Result::None).run();
        EXPECT_EQ(rdf(self_ + 0x200), c.after);
        // The alpha is the top byte of the colour word; the other 24 bits must survive. The 210
        // case comes from a factor of 1.05, so the factor is not cut off at 1.
        EXPECT_EQ(rd32(a(4) + 0x20), 0x00223344u | (static_cast<uint32_t>(c.alpha) << 24));
    }
}

}  // namespace
