// The level-select place panel: the hero rows (count, names, results,
// the first two places' single row) and the two mode markers.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using screens::FrontEndAssetSlots;
using screens::LevelEntry;
using screens::LevelSelectScreen;
using screens::PlaceMarker;
using screens::PlaceTexts;

namespace VAVODO_TEST_FILE {

// Drives three guest routines: 0x75250 fills the hero rows, 0x763B0 sets the mode markers and
// 0x76440 shows a whole place. Each test plants tables and state, runs the routine and reads the
// element records back from their fixed addresses. For 0x76440 the row routine itself is a fake,
// so there the tests check just whether it is called. The last two tests run 0x76440 from its
// start, catch the state at an inner address with a probe, then enter there and expect the same
// outcome.
constexpr uint32_t kShown = 0x42D5B4, kLine = 0x42D5C8, kStride = 220;

// Texts are planted at 0x02F00000 + 0x100 * id; a row's line is kept as the
// ids appended, the separator as -1.
class LevelSelectHeroRows : public GuestCodeTest {
public:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(LevelSelectScreen::kBytes);
        // The routine's two jump tables, planted in plain order: row k goes to the k-th name case
        // and result k to the k-th result case.
        plant_rows({0x75300, 0x75330, 0x75360, 0x75390});
        plant_results({0x753C0, 0x753D0, 0x753E0, 0x753F0});
        last_ = std::make_unique<FakeFn>(0x73960, 0);
        // Just the low byte carries the answer; the bits above are noise that a test of the full
        // register would take for true.
        last_->body([this](const FakeCall&) { g_eax = 0x12345600u | last_level_; });
        text_ = std::make_unique<FakeFn>(0x3FA60, 4);
        text_->args(1).body([](const FakeCall& c) { g_eax = 0x02F00000 + 0x100 * c.arg(0); });
        copy_ = std::make_unique<FakeFn>(0xC90D0, 0);
        // A copy starts a line afresh, while appends add to it. The id is worked back from the
        // address: 0x02F07400 - 0x02F00000 = 0x7400, and 0x7400 / 0x100 = 116.
        copy_->args(3).body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(2), 128u);
            lines_[c.arg(0)] = {static_cast<int>((c.arg(1) - 0x02F00000) / 0x100)};
        });
        // Writes no text and just remembers the destination, by which the append fake knows the
        // separator. The routine must therefore widen it before the first append, or the pointer
        // would be decoded as a string id.
        widen_ = std::make_unique<FakeFn>(0xC9080, 0);
        widen_->args(2).body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 0x173E3Cu);  // (source, destination)
            separator_ = c.arg(1);
        });
        append_ = std::make_unique<FakeFn>(0xC9150, 0);
        append_->args(2).body([this](const FakeCall& c) {
            lines_[c.arg(0)].push_back(c.arg(1) == separator_ ? -1
                                                                : static_cast<int>((c.arg(1) - 0x02F00000) / 0x100));
        });
        result_ = std::make_unique<FakeFn>(0xD2440, 0);
        // A hero missing from results_ reads as result 0, which is a real result with its own
        // text, so cases plant all four heroes.
        result_->args(2).body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), place_);
            g_eax = results_[c.arg(1)];
        });
        level_ = std::make_unique<FakeFn>(0xD2420, 0);
        level_->args(2).body([this](const FakeCall& c) {
            const auto it = bytes_.find({c.arg(0), c.arg(1)});
            g_eax = 0xABCDEF00u | (it == bytes_.end() ? 0u : it->second);
        });
    }
    void plant_rows(std::vector<uint32_t> words) {
        for (uint32_t k = 0; k < 4; k++) wr32(0x7540C + 4 * k, words[k]);
    }
    void plant_results(std::vector<uint32_t> words) {
        for (uint32_t k = 0; k < 4; k++) wr32(0x7541C + 4 * k, words[k]);
    }
    // place_ must be set before the call because the result fake compares its argument with it.
    void run(uint32_t place) {
        place_ = place;
        wr32(self_ + 0x10, place);
        lines_.clear();
        GuestCall(0x00075250).ecx(self_).pops(0).result(Result::None).run();
    }
    // A row that was not written yields an empty vector, since the lookup creates one; the tests
    // use this to tell "no text" from a wrong text.
    std::vector<int> line(uint32_t r) { return lines_[kLine + kStride * r]; }
    uint32_t shown(uint32_t r) { return rd8(kShown + kStride * r); }

    uint32_t self_ = 0, separator_ = 0, place_ = 0;
    uint8_t last_level_ = 0;
    std::map<uint32_t, uint32_t> results_;
    std::map<std::pair<uint32_t, uint32_t>, uint8_t> bytes_;  // (level, hero)
    std::map<uint32_t, std::vector<int>> lines_;
    std::unique_ptr<FakeFn> last_, text_, copy_, widen_, append_, result_, level_;
};

TEST_F(LevelSelectHeroRows, RowCountNamesAndResults) {
    using L = std::vector<int>;
    // A line is name, separator, string 29, separator, result text. Results 0 to 3 give 450 to
    // 453, result 4 gives nothing although its separator stays, and a hero who has not beaten the
    // place gets 83. The fourth row needs both the last level and some hero's level 13. Lines are
    // also written for hidden rows: place 0 writes four and shows one.
    const struct {
        const char* name;
        uint32_t place;
        uint8_t last;
        std::vector<uint32_t> secret_heroes;  // heroes who beat level 13
        std::vector<uint32_t> shown;
        std::vector<L> lines;  // rows written
    } cases[] = {
        {"three heroes", 5, 0, {1}, {1, 1, 1, 0},
         {{116, -1, 29, -1, 450}, {117, -1, 29, -1, 453}, {118, -1, 29, -1}}},
        {"last level without the secret", 5, 1, {}, {1, 1, 1, 0},
         {{116, -1, 29, -1, 450}, {117, -1, 29, -1, 453}, {118, -1, 29, -1}}},
        {"four heroes", 5, 1, {3}, {1, 1, 1, 1},
         {{116, -1, 29, -1, 450}, {117, -1, 29, -1, 453}, {118, -1, 29, -1}, {119, -1, 29, -1, 83}}},
        {"place 0 names its one row 119", 0, 1, {2}, {1, 0, 0, 0},
         {{119, -1, 29, -1, 450}, {117, -1, 29, -1, 453}, {118, -1, 29, -1}, {119, -1, 29, -1, 83}}},
        {"place 1 shows one row", 1, 0, {}, {1, 0, 0, 0},
         {{116, -1, 29, -1, 450}, {117, -1, 29, -1, 453}, {118, -1, 29, -1}}},
        {"place 2 shows them all", 2, 0, {}, {1, 1, 1, 0},
         {{116, -1, 29, -1, 450}, {117, -1, 29, -1, 453}, {118, -1, 29, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes_.clear();
        last_level_ = c.last;
        for (uint32_t h : c.secret_heroes) bytes_[{13, h}] = 1;
        // Hero 1 result 0, hero 2 result 3, hero 3 result 4 (none), hero 4 not beaten.
        for (uint32_t h = 1; h <= 3; h++) bytes_[{c.place, h}] = 1;
        // Hero 4's result 2 is a decoy: without a level byte for the place, row 3 must end in 83
        // and not in 452.
        results_ = {{1, 0}, {2, 3}, {3, 4}, {4, 2}};
        for (uint32_t r = 0; r < 4; r++) wr8(kShown + kStride * r, 1);  // a panel that had four rows
        run(c.place);
        for (uint32_t r = 0; r < 4; r++) EXPECT_EQ(shown(r), c.shown[r]) << r;
        for (uint32_t r = 0; r < 4; r++) EXPECT_EQ(line(r), r < c.lines.size() ? c.lines[r] : L{}) << r;
    }
}

// Row 0 takes name word 0x75390, so string 119, while hero 1's result 0 takes result word 0x753E0,
// so 452. The name follows the row table and the result follows the hero's own result, so
// shuffling the two tables differently shows that neither is fixed in the code.
TEST_F(LevelSelectHeroRows, CaseTablesAreReadFromTheImage) {
    plant_rows({0x75390, 0x75300, 0x75360, 0x75330});     // ranks 3, 0, 2, 1
    plant_results({0x753E0, 0x753C0, 0x753F0, 0x753D0});  // ranks 2, 0, 3, 1
    last_level_ = 1;
    bytes_ = {{{13, 1}, 1}, {{4, 1}, 1}, {{4, 2}, 1}, {{4, 3}, 1}, {{4, 4}, 1}};
    results_ = {{1, 0}, {2, 1}, {3, 2}, {4, 3}};
    run(4);
    EXPECT_EQ(line(0), (std::vector<int>{119, -1, 29, -1, 452}));
    EXPECT_EQ(line(1), (std::vector<int>{116, -1, 29, -1, 450}));
    EXPECT_EQ(line(2), (std::vector<int>{118, -1, 29, -1, 453}));
    EXPECT_EQ(line(3), (std::vector<int>{117, -1, 29, -1, 451}));
}

TEST_F(LevelSelectHeroRows, ForeignRowCaseWordLeavesThroughTheIndirectJump) {
    // The table then no longer holds four cases of the routine: the first
    // row already leaves through its word, as the guest's jump does.
    FakeFn first(0x00075300, 0), other(0x00012340, 0);
    // The foreign word is in row 1, yet row 0 already leaves: the table is judged as a whole
    // before any case is run. The fake at 0x75300 returns at once, so the word 0x12340 is not
    // reached.
    plant_rows({0x75300, 0x00012340, 0x75360, 0x75390});
    // Capture has to start before the run, as the message about the table is written to stderr
    // during it.
    testing::internal::CaptureStderr();
    run(5);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(other.calls.size(), 0u);
    EXPECT_EQ(shown(0), 1u);
    // The row is switched on before the jump, but its text belongs to the case that the fake
    // replaced.
    EXPECT_TRUE(line(0).empty());
    EXPECT_NE(log.find("jump table 0007540C does not hold 4 cases"), std::string::npos) << log;
}

class LevelSelectModeMarkers : public GuestCodeTest {};

TEST_F(LevelSelectModeMarkers, PictureNameAndMarkersByMode) {
    const uint32_t self = heap(LevelSelectScreen::kBytes);
    // With this word at 2, mode 2 names string 118.
    wr32(self + 0x18, 2);
    for (uint32_t v = 33; v <= 36; v++) wr32(FrontEndAssetSlots::at(v), 0xB000 + v);
    FakeFn picture(0x74EE0, 0), text(0x3FA60, 4);
    text.args(1).body([](const FakeCall& c) { g_eax = 0x02F00000 + c.arg(0); });
    const uint32_t hi = 0xFF4DDAF4, plain = 0xFF678192;
    // Modes 0 and 1 call the picture routine, and mode 2 sets the name. Mode 3 lights the first
    // marker and mode 4 the second, each by moving to the next asset slot (33 to 34, 35 to 36) and
    // taking the hi colour. Modes 5 and -1 check both ends outside that range: no call, no name,
    // both markers plain.
    const struct {
        int32_t mode;
        bool picture;
        uint32_t name, first, first_colour, second, second_colour;
    } cases[] = {
        {0, true, 0, 33, plain, 35, plain},  {1, true, 0, 33, plain, 35, plain},
        {2, false, 118, 33, plain, 35, plain}, {3, false, 0, 34, hi, 35, plain},
        {4, false, 0, 33, plain, 36, hi},    {5, false, 0, 33, plain, 35, plain},
        {-1, false, 0, 33, plain, 35, plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        picture.calls.clear(), text.calls.clear();
        wr32(self + 0x20, static_cast<uint32_t>(c.mode));
        // Clears the outputs so that a value left by the previous case cannot pass for this one; a
        // name of 0 in the table means the word stays untouched.
        wr32(0x430958, 0), wr32(0x43066C, 0), wr32(0x4306B0, 0), wr32(0x430824, 0), wr32(0x430868, 0);
        GuestCall(0x000763B0).ecx(self).pops(0).result(Result::None).run();
        EXPECT_EQ(picture.calls.size(), c.picture ? 1u : 0u);
        if (c.picture) { EXPECT_EQ(picture.calls[0].ecx, self); }
        EXPECT_EQ(rd32(0x430958), c.name ? 0x02F00000 + c.name : 0u);
        EXPECT_EQ(rd32(0x43066C), 0xB000 + c.first);
        EXPECT_EQ(rd32(0x4306B0), c.first_colour);
        EXPECT_EQ(rd32(0x430824), 0xB000 + c.second);
        EXPECT_EQ(rd32(0x430868), c.second_colour);
    }
}

// Place texts are ids 1000 + 10 p + k, looked up as 0x02E00000 + 4 id.
class LevelSelectShowPlace : public GuestCodeTest {
public:
    // Gives each of the 28 places values that can be traced back to it, so a read from the wrong
    // place or word shows in the result. Text id 1052, for instance, is word 2 of place 5.
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(LevelSelectScreen::kBytes);
        for (uint32_t p = 0; p < 28; p++) {
            for (uint32_t k = 0; k < 7; k++) wr32(PlaceTexts::at(p, k), 1000 + 10 * p + k);
            wr32(LevelEntry::at(p), p == 3 ? 2 : 1);  // place 3 is no ordinary level
            // The words at +4 and +8 are the count and the first index of the elements to light.
            // Place 5 has count 5 % 4 + 1 = 2 and first 35, so 35 and 36.
            wr32(LevelEntry::at(p) + 0x4, p % 4 + 1);
            wr32(LevelEntry::at(p) + 0x8, 30 + p);
            wr32(LevelEntry::at(p) + 0xC, 40 + p);
            // The marker index differs from the place number, so using the place itself as the
            // index would fetch other words.
            wr32(PlaceMarker::at(p) + 0xC, 2 * p + 1);
            wr32(0x1B1B4C + 32 * (2 * p + 1) + 4, 0x6000 + p);
            wr32(0x1B1B4C + 32 * (2 * p + 1) + 8, 0x7000 + p);
        }
        // These are the words at +0x18 of entries 28 and 29 in the same 32-byte table (0x1B1B4C +
        // 32 x 28 + 0x18 = 0x1B1EE4), the two indices the label call chooses between.
        wr32(0x1B1EE4, 0x0F1);
        wr32(0x1B1F04, 0x0F2);
        avail_ = std::make_unique<FakeFn>(0x739A0, 0);
        // Logs each question, so a test can require exactly one and check which number was asked.
        avail_->args(1).body([this](const FakeCall& c) {
            asked_.push_back(c.arg(0));
            g_eax = 0x33333300u | (open_.count(c.arg(0)) ? 1u : 0u);
        });
        text_ = std::make_unique<FakeFn>(0x3FA60, 4);
        text_->args(1).body([](const FakeCall& c) { g_eax = 0x02E00000 + 4 * c.arg(0); });
        rows_ = std::make_unique<FakeFn>(0x75250, 0);
        line_ = std::make_unique<FakeFn>(0x745A0, 0);
        flag_ = std::make_unique<FakeFn>(0xCB130, 8);
        flag_->args(2);
        label_ = std::make_unique<FakeFn>(0xCB720, 12);
        label_->args(3);
    }
    void plant_rows_shown() {
        // 0x55 is neither shown nor hidden, so it proves an element was left alone. The loop also
        // covers the row bytes at 68 to 71, which is why those are set to 1 after it.
        for (uint32_t e = 0; e < 74; e++) wr8(0x429B44 + 220 * e, 0x55);
        for (uint32_t r = 0; r < 4; r++) wr8(0x42D5B4 + 220 * r, 1);  // elements 68..71
        wr32(0x42D330, 0), wr32(0x42D40C, 0), wr32(0x42D4E8, 0);
    }
    std::vector<uint32_t> texts() const {
        std::vector<uint32_t> v;
        // Undoes the text fake's mapping. A 0 here means string 0 was looked up and stored, not
        // that the word is empty: an unwritten word wraps to 0x3F480000.
        for (uint32_t a : {0x42D330u, 0x42D40Cu, 0x42D4E8u}) v.push_back((rd32(a) - 0x02E00000) / 4);
        return v;
    }
    // Checks what follows the texts for open and closed places alike: two flag calls with opposite
    // values, one label call and the lit elements. It expects exactly these calls, so both logs
    // must be cleared before each run.
    void expect_tail(uint32_t place) {
        const bool map = place < 12;
        ASSERT_EQ(flag_->calls.size(), 2u);
        EXPECT_EQ(flag_->calls[0].ecx, 0x4A02F8u);
        EXPECT_EQ(flag_->calls[0].args, (std::vector<uint32_t>{0x0F1, map ? 0u : 1u}));
        EXPECT_EQ(flag_->calls[1].args, (std::vector<uint32_t>{0x0F2, map ? 1u : 0u}));
        ASSERT_EQ(label_->calls.size(), 1u);
        EXPECT_EQ(label_->calls[0].ecx, 0x4A02F8u);
        EXPECT_EQ(label_->calls[0].args, (std::vector<uint32_t>{map ? 29u : 28u, 0x6000 + place, 0x7000 + place}));
        const uint32_t first = 30 + place, count = place % 4 + 1;
        for (uint32_t e = 0; e < 68; e++) {
            // The place's own range wins, the rest of 30 to 63 is switched off, and what lies
            // outside keeps 0x55. Elements 68 and up are left to the caller, whose expectation
            // depends on the case.
            const uint32_t want = e >= first && e < first + count ? 1 : e >= 30 && e <= 63 ? 0 : 0x55;
            EXPECT_EQ(rd8(0x429B44 + 220 * e), want) << e;
        }
    }
    uint32_t self_ = 0;
    std::set<uint32_t> open_;
    std::vector<uint32_t> asked_;
    std::unique_ptr<FakeFn> avail_, text_, rows_, line_, flag_, label_;
};

TEST_F(LevelSelectShowPlace, TextsRowsAndLevelByPlace) {
    const uint32_t none = 0xFFFFFFFF, kept = 0x5EED;
    // Below 12, an ordinary level is asked for by its entry's number, not by the place: place 5
    // asks for 45, so opening 5 leaves it closed. Kind 2 asks for the place itself and stores -1
    // as the level. Hero places leave the level word as it was, and the other later places store
    // -1. Open places use text words 2 and 3, closed ones 0, 1 and 5; word 4 is the third text
    // when an open place has no hero rows.
    const struct {
        const char* name;
        uint32_t place;
        std::set<uint32_t> open;
        uint32_t asked, level;
        std::vector<uint32_t> texts;  // string ids, k = the PlaceTexts word
        int rows;                     // 0 hidden, 1 hero rows, 2 hero line
    } cases[] = {
        {"open ordinary level", 5, {45}, 45, 45, {1052, 1053, 0}, 1},
        {"closed ordinary level", 5, {5}, 45, 45, {1050, 1051, 1055}, 0},
        {"last ordinary place", 11, {51}, 51, 51, {1112, 1113, 0}, 1},
        {"kind 2 below 12, open", 3, {3}, 3, none, {1032, 1033, 1034}, 0},
        {"kind 2 below 12, closed", 3, {}, 3, none, {1030, 1031, 1035}, 0},
        {"hero place 12 open", 12, {12}, 12, kept, {1122, 1123, 0}, 2},
        {"hero place 22 open", 22, {22}, 22, kept, {1222, 1223, 0}, 2},
        {"hero place 24 closed", 24, {}, 24, kept, {1240, 1241, 1245}, 0},
        {"hero place 26 open", 26, {26}, 26, kept, {1262, 1263, 0}, 2},
        {"later place 13 open", 13, {13}, 13, none, {1132, 1133, 1134}, 0},
        {"later place 27 open", 27, {27}, 27, none, {1272, 1273, 1274}, 0},
        {"later place 23 closed", 23, {}, 23, none, {1230, 1231, 1235}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open_ = c.open;
        asked_.clear(), rows_->calls.clear(), line_->calls.clear(), flag_->calls.clear(), label_->calls.clear();
        plant_rows_shown();
        wr32(self_ + 0x10, c.place);
        // A value the routine would not store by itself, so hero places can be seen to leave the
        // word alone.
        wr32(self_ + 0x14, kept);
        GuestCall(0x00076440).ecx(self_).pops(0).result(Result::None).run();
        EXPECT_EQ(asked_, std::vector<uint32_t>{c.asked});
        EXPECT_EQ(rd32(self_ + 0x14), c.level);
        EXPECT_EQ(texts(), c.texts);
        EXPECT_EQ(rows_->calls.size(), c.rows == 1 ? 1u : 0u);
        EXPECT_EQ(line_->calls.size(), c.rows == 2 ? 1u : 0u);
        if (!rows_->calls.empty()) { EXPECT_EQ(rows_->calls[0].ecx, self_); }
        if (!line_->calls.empty()) { EXPECT_EQ(line_->calls[0].ecx, self_); }
        // The row fakes write nothing, so a 1 is the planted byte still standing, and a 0 means
        // the routine hid the row itself.
        for (uint32_t r = 0; r < 4; r++) EXPECT_EQ(rd8(0x42D5B4 + 220 * r), c.rows ? 1u : 0u) << r;
        expect_tail(c.place);
    }
}

TEST_F(LevelSelectShowPlace, EntryForAnUnavailablePlaceRunsTheSame) {
    const uint32_t top = 0x0119F000, caller = 0x00012345;
    open_ = {};
    wr32(self_ + 0x10, 24);
    plant_rows_shown();
    // Takes the registers and 8 stack bytes when control reaches 0x765C0: the saved esi and the
    // return address.
    EntryProbe probe(0x000765C0, 8);
    g_esp = top;
    vavodo_push32(caller);
    g_esi = 0x05050505;
    g_ecx = self_;
    sub_00076440();
    ASSERT_TRUE(probe.hit());
    EXPECT_EQ(g_esp, top);
    EXPECT_EQ(g_esi, 0x05050505u);
    // The byte offset of the place's texts: seven words of 4 bytes make 28, times place 24 gives
    // 672.
    EXPECT_EQ(probe.snapshot().gprs.ecx, 28u * 24);
    EXPECT_EQ(probe.snapshot().gprs.esi, self_);
    EXPECT_EQ(probe.stack(0), 0x05050505u);
    EXPECT_EQ(probe.stack(1), caller);
    const std::vector<uint32_t> whole = texts();
    EXPECT_EQ(whole, (std::vector<uint32_t>{1240, 1241, 1245}));
    // The first run has filled the logs and the records, so both are reset; otherwise the second
    // run could pass on old data or fail on doubled calls.
    flag_->calls.clear(), label_->calls.clear();
    plant_rows_shown();
    // Puts the caught registers and stack back, so that the inner entry finds the frame it has to
    // pop.
    probe.restore();
    sub_000765C0();
    EXPECT_EQ(texts(), whole);
    expect_tail(24);
    for (uint32_t r = 0; r < 4; r++) EXPECT_EQ(rd8(0x42D5B4 + 220 * r), 0u);
    EXPECT_EQ(g_esp, top);
    EXPECT_EQ(g_esi, 0x05050505u);
}

// The shared tail after the third text's id is pushed: from the start
// (a closed place and an open place of no hero) and entered at 0x764BC.
TEST_F(LevelSelectShowPlace, EntryAtTheThirdTextRunsTheSame) {
    const uint32_t top = 0x0119F000, caller = 0x00012345;
    struct Case {
        uint32_t place;
        std::set<uint32_t> open;
        uint32_t id;
    } cases[] = {{24, {}, 1245}, {13, {13}, 1134}};
    // Both ways into the tail: closed place 24 pushes its word 5 (1245), open place 13 its word 4
    // (1134).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        open_ = c.open;
        flag_->calls.clear(), label_->calls.clear();
        wr32(self_ + 0x10, c.place);
        plant_rows_shown();
        // Here 12 bytes are needed, because the pushed text id lies on top of the saved esi and
        // the return address.
        EntryProbe probe(0x000764BC, 12);
        g_esp = top;
        vavodo_push32(caller);
        g_esi = 0x05050505;
        g_ecx = self_;
        sub_00076440();
        ASSERT_TRUE(probe.hit());
        EXPECT_EQ(g_esp, top);
        EXPECT_EQ(probe.snapshot().gprs.esi, self_);
        EXPECT_EQ(probe.stack(0), c.id);
        EXPECT_EQ(probe.stack(1), 0x05050505u);
        EXPECT_EQ(probe.stack(2), caller);
        const std::vector<uint32_t> whole = texts();
        EXPECT_EQ(whole[2], c.id);
        flag_->calls.clear(), label_->calls.clear();
        plant_rows_shown();
        probe.restore();
        sub_000764BC();
        // Just the third text is compared, since the first two are stored before this entry and
        // were zeroed again above.
        EXPECT_EQ(texts()[2], c.id);
        expect_tail(c.place);
        for (uint32_t r = 0; r < 4; r++) EXPECT_EQ(rd8(0x42D5B4 + 220 * r), 0u);
        // The inner entry must also take the pushed id, esi and the return address off the stack,
        // ending where the full run did.
        EXPECT_EQ(g_esp, top);
        EXPECT_EQ(g_esi, 0x05050505u);
    }
}

}  // namespace
