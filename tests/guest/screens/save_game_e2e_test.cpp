// A game saved by the save game screen, entered and run frame by frame,
// into a new fourth slot on drive U (the system library and the kernel's
// files for real; the pad, sounds, views and drawing faked), listed by the
// load-game screen after its enter, and loaded back into the progress
// block.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../core/save_fixture.h"
#include "guest/app/game_progress.h"
#include "guest/app/menu_panel.h"
#include "guest/app/saved_games.h"
#include "guest/core/controller_ports.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using app::GameProgress;
using app::SaveSlot;
using app::SaveTable;

constexpr uint32_t L = kLoaderAt;
// Both screens are objects at fixed addresses, and the tests read them at the same offsets: +0x04
// the next screen, +0x10 the page, +0x14 the state, +0x1F4 the fade state.
constexpr uint32_t kSaveScreen = 0x4B5CD0, kLoadScreen = 0x4B04B8;
constexpr uint32_t kTexts = 0x02700000;  // text id n at kTexts + 0x100 n
constexpr uint32_t kThreshold = 0x18AC58;
// Planted at kThreshold and also returned by the stick's fake. A reading equal to the threshold is
// neither up nor down, so only the scripted presses move the selection.
constexpr float kStickRest = 0.25f;

// The handler of save states 1 to 13 and the question table's words.
constexpr uint32_t kAck = 0x7D9A0, kQuestion = 0x7DA35, kPrepare = 0x7DB5E, kRecheck = 0x7DB86, kSave = 0x7DBEA,
                   kSaved = 0x7DC5D, kBusyWait = 0x7DD8B;
// State n takes entry n - 1, and state 0 has none. The runs below pass through 11 (entry 10,
// kBusyWait), 9 (entry 8, kSave), 10 (entry 9, kSaved) and 8 or 6 (kAck).
const std::vector<uint32_t> kHandlerTable = {kAck, kQuestion, kPrepare, kRecheck, kAck,  kAck, kAck,
                                             kAck, kSave,     kSaved,   kBusyWait, kAck, kAck};

// Reads up to the zero but stops at 300 characters, so a buffer without an end fails a comparison
// instead of running on through guest memory.
std::u16string wide_at(uint32_t a) {
    std::u16string s;
    for (char16_t c; (c = rd16(a)) != 0 && s.size() < 300; a += 2) s += c;
    return s;
}

// Drives the real screen routines one frame at a time. The fade is faked and never advances, so a
// test writes the fade word itself between frames, and a frame sees just the presses given to it.
class SaveGameEndToEnd : public SaveDiskTest {
protected:
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    std::map<uint32_t, std::deque<uint32_t>> presses_;  // button query address: answers in turn

    void SetUp() override {
        SaveDiskTest::SetUp();
        use_saved_games();
        if (HasFatalFailure()) return;
        ImagePlanter()
            .cstr(0x00300000, "?:\\")
            .u32(0x1D7FE4, 0x00300000)
            .u32(0x1D7FE0, 0xFFFFFFFF)
            .cstr(0x17D6D8, "SaveGame.dat")
            .cstr(0x184120, "SaveImage.xbx")
            .wstr(0x17D6E8, u" 2")
            .u32(0x17D6B8, 0x11)
            .f32(0x170628, 4294967296.0f)
            .u32(0x17DEB4 + 4, 0x00300010)
            .cstr(0x00300010, "50000+")
            .u32(0x17DB34 + 4, 0x00300020)
            .wstr(0x00300020, u"No saved games");
        ImagePlanter().f32(0x18AC38, 1.25f).f32(kThreshold, kStickRest).f32(0x4B8BA0, 0.0625f);
        ImagePlanter().f32(0x173E90, 101.5f).f32(0x174014, 17.25f).f32(0x173E7C, 19.5f).f32(0x174018, 0.5f);
        ImagePlanter().cstr(0x173EB8, "SaveGame.dat").u32(0x1B0930, 0x173EB8);
        for (uint32_t i = 0; i < 13; i++) ImagePlanter().u32(0x7E4C0 + 4 * i, kHandlerTable[i]);
        // The question cases in their code's order; the others change nothing.
        std::vector<uint32_t> questions(14, 0x7D2E0);
        const uint32_t states[7] = {0, 1, 2, 6, 7, 8, 13};
        // This table counts from state 0: state 6 is the fourth one listed, so its entry is
        // 0x7D100 + 0x60 = 0x7D160, while 3, 4, 5, 9, 10 and 11 keep 0x7D2E0.
        for (uint32_t i = 0; i < 7; i++) questions[states[i]] = 0x7D100 + 0x20 * i;
        questions[12] = 0x7D2C3;
        for (uint32_t i = 0; i < 14; i++) ImagePlanter().u32(0x7D2EC + 4 * i, questions[i]);
        ImagePlanter().words(0x78DB0, {0x78822, 0x78822, 0x78822, 0x78822, 0x788A8, 0x78839});
        ImagePlanter().words(0x78284, {0x781F7, 0x78219, 0x7823C, 0x7825F});
        fake_borders();
        ASSERT_EQ(GuestCall(0x000F0350).ecx(L).pops(0).result(Result::Eax).run().eax, L);
    }

    // The pops are the argument bytes the callee takes off the stack, four a word: 12 for three
    // arguments, 0 where the caller cleans up. A wrong count would shift the caller's stack.
    FakeFn& fake(uint32_t address, uint32_t pops) {
        fakes_.push_back(std::make_unique<FakeFn>(address, pops));
        fakes_.back()->args(7);
        by_address_[address] = fakes_.back().get();
        return *fakes_.back();
    }
    std::map<uint32_t, FakeFn*> by_address_;
    // The frame's drawing, sounds, pad, views and elements; the save code,
    // the lists, the labels and the screens' own routines run.
    void fake_borders() {
        for (uint32_t a : {0xE00E0u, 0xE01E0u, 0xE0370u, 0xE3540u, 0xE8B20u, 0xE0280u, 0x7CFF0u, 0x7D060u, 0x3ECD0u,
                           0x78100u, 0x78170u, 0xC3380u, 0xC3610u, 0xC35E0u, 0xC36F0u, 0xC4010u, 0xE08D0u, 0xE6AE0u,
                           0xE7340u, 0xC3680u, 0xC3100u, 0xC3140u, 0xC3150u, 0x1F840u})
            fake(a, 0).returns_eax(0);
        // The fade's step. As a fake it leaves the fade word alone, which is why the tests set 2
        // for faded in and 0 for faded out by hand.
        fake(0x3EC40, 4);
        // The enters' package, views, pictures and timing.
        for (uint32_t a : {0xD3C00u, 0xD3A10u, 0xCB060u, 0xFFECBu, 0xCB7E0u, 0xE7940u, 0xE32A0u, 0xC3340u, 0xC32F0u})
            fake(a, 0).returns_eax(0);
        fake(0xCAE90, 12);
        fake(0x3EBE0, 12);
        fake(0xCB4C0, 4);
        fake(0xCB130, 8);
        fake(0xCB590, 12);
        fake(0xC3640, 0).body([](const FakeCall& c) { g_eax = 0x5000 + c.arg(0); });
        fake(0xE8360, 0).returns_eax(1);
        fake(0xE8460, 0).returns_eax(0);
        fake(0xE86D0, 0).body([](const FakeCall&) { vavodo_fpush(kStickRest); });
        fake(0x3FA60, 4).body([](const FakeCall& c) { g_eax = kTexts + 0x100 * c.arg(0); });
        for (uint32_t id = 0; id < 400; id++) {
            // Text 285 reads T285 and text 62 reads T062, so a line on the screen names the id it
            // was looked up by.
            const std::u16string t = u"T" + std::u16string(1, char16_t(u'0' + id / 100)) +
                                     std::u16string(1, char16_t(u'0' + id / 10 % 10)) +
                                     std::u16string(1, char16_t(u'0' + id % 10));
            for (uint32_t i = 0; i <= t.size(); i++) wr16(kTexts + 0x100 * id + 2 * i, i < t.size() ? t[i] : 0);
        }
        // The date of a pair of time words.
        fake(0xE3680, 0).body([](const FakeCall& c) {
            const std::u16string t = date_text(c.arg(1), c.arg(2));
            for (uint32_t i = 0; i <= t.size(); i++) wr16(c.arg(0) + 2 * i, i < t.size() ? t[i] : 0);
            g_eax = c.arg(0);
        });
        for (uint32_t q : {0xE8510u, 0xE8960u, 0xE89B0u, 0xE8A20u, 0xE8AA0u}) {
            fake(q, 0).body([this, q](const FakeCall& c) {
                // Two queries take a button id in argument 1 and are keyed by address plus id:
                // 0xE89B0 + 3 is down, + 2 is up. Their addresses lie 0x50 apart, so smaller ids
                // cannot share a key.
                const uint32_t key = q == 0xE89B0 || q == 0xE8960 ? q + c.arg(1) : q;
                std::deque<uint32_t>& d = presses_[key];
                g_eax = d.empty() ? 0 : d.front();
                if (!d.empty()) d.pop_front();
            });
        }
    }
    // The high word comes first, in sixteen digits altogether: low 0x13 and high 1 give
    // D0000000100000013.
    static std::u16string date_text(uint32_t low, uint32_t high) {
        std::u16string t = u"D";
        for (uint32_t v : {high, low})
            for (int k = 28; k >= 0; k -= 4) t += char16_t(u"0123456789ABCDEF"[(v >> k) & 15]);
        return t;
    }
    // One frame with these presses: button query address + button id.
    uint8_t save_frame(std::initializer_list<uint32_t> presses = {}) {
        // One press is one answer of 1; a second query in the same frame gets 0. What the frame
        // did not ask for is dropped after it, so a press cannot reach a later frame.
        for (uint32_t p : presses) presses_[p].push_back(1);
        const uint8_t done = static_cast<uint8_t>(
            GuestCall(0x0007D8D0).ecx(kSaveScreen).pops(0).result(Result::Al).run().eax);
        presses_.clear();
        return done;
    }
    uint8_t load_frame(std::initializer_list<uint32_t> presses = {}) {
        for (uint32_t p : presses) presses_[p].push_back(1);
        const uint8_t done = static_cast<uint8_t>(
            GuestCall(0x00078760).ecx(kLoadScreen).pops(0).result(Result::Al).run().eax);
        presses_.clear();
        return done;
    }
    // A saved game already on the drive, through the manager.
    void save_directly(const std::u16string& name, uint8_t level, uint32_t entry) {
        // The record sets only its valid byte and one completed level of hero 2. Its address and
        // size go into fields of the object at L instead of being passed as arguments.
        const uint32_t record = heap(808);
        wr8(record + SaveSlot::kValid, 1);
        wr8(record + SaveSlot::completed(2, level), 1);
        GuestCall(0x000EFD70).ecx(L).args({0}).pops(4).result(Result::Eax).run();
        GuestCall(0x000EF740).ecx(L).args({wide(name), 808, 0}).pops(12).result(Result::Eax).run();
        wr32(L + 0x21882C, record);
        wr32(L + 0x218830, 808);
        GuestCall(0x000EFC10).ecx(L).args({entry}).pops(4).result(Result::None).run();
        ASSERT_EQ(GuestCall(0x000F0180).ecx(L).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    }
    // The progress the test saves: the fields a slot keeps, planted odd.
    void plant_progress() {
        // This word is also the mark by which the test finds the new save among the load screen's
        // rows; save_directly does not write it.
        wr32(GameProgress::kNameFlagsLow, 0x13572468);
        wr32(GameProgress::kNameFlagsHigh, 0x00ABCDEF);
        for (uint32_t h = 1; h <= 4; h++) {
            for (uint32_t j = 0; j < 15; j++) {
                wr8(GameProgress::completed(h, j), (h + j) % 3 == 0 ? 1 : 0);
                // The record words all differ, so one restored to the wrong hero or level shows:
                // hero 2, level 3 gets 2003 and 14009.
                wr32(GameProgress::record(h, j), 1000 * h + j);
                wr32(GameProgress::record(h, j) + 4, 7000 * h + 3 * j);
            }
            wr32(GameProgress::kHeroWords + 4 * (h - 1), 0x100 + h);
            const uint32_t hero = GameProgress::hero_progress(h);
            wr32(hero + 0x6C, 0x600 + h);
            wr32(hero + 0x64, 0x640 + h);
            wr32(hero + 0x74, h);
            wr32(hero + 0x70, 0x700 + h);
        }
    }
    std::vector<uint32_t> progress_words() const {
        // Reads the fields plant_progress writes, in a fixed order: two words, then 50 for each
        // hero, 202 in all. A mismatch at index 52 is hero 2's first completed byte.
        std::vector<uint32_t> w = {rd32(GameProgress::kNameFlagsLow), rd32(GameProgress::kNameFlagsHigh)};
        for (uint32_t h = 1; h <= 4; h++) {
            for (uint32_t j = 0; j < 15; j++) {
                w.push_back(rd8(GameProgress::completed(h, j)));
                w.push_back(rd32(GameProgress::record(h, j)));
                w.push_back(rd32(GameProgress::record(h, j) + 4));
            }
            w.push_back(rd32(GameProgress::kHeroWords + 4 * (h - 1)));
            for (uint32_t off : {0x6Cu, 0x64u, 0x74u, 0x70u}) w.push_back(rd32(GameProgress::hero_progress(h) + off));
        }
        return w;
    }
    // Zeroes the same fields progress_words reads, so that the match at the end can only come from
    // the load.
    void clear_progress() {
        wr32(GameProgress::kNameFlagsLow, 0);
        wr32(GameProgress::kNameFlagsHigh, 0);
        for (uint32_t h = 1; h <= 4; h++) {
            for (uint32_t j = 0; j < 15; j++) {
                wr8(GameProgress::completed(h, j), 0);
                wr32(GameProgress::record(h, j), 0);
                wr32(GameProgress::record(h, j) + 4, 0);
            }
            wr32(GameProgress::kHeroWords + 4 * (h - 1), 0);
            for (uint32_t off : {0x6Cu, 0x64u, 0x74u, 0x70u}) wr32(GameProgress::hero_progress(h) + off, 0);
        }
    }
};

TEST_F(SaveGameEndToEnd, SavedIntoTheFourthSlotListedAndLoadedBack) {
    save_directly(u"First", 1, 0);
    save_directly(u"Second", 2, 1);
    save_directly(u"Third", 3, 2);
    ASSERT_EQ(saved_game_folders().size(), 3u);
    plant_progress();
    const std::vector<uint32_t> saved = progress_words();
    wr32(SaveTable::kMarker, SaveTable::kSlots);  // the slot table named, as the list's reset leaves it

    // The save screen entered from the level select; once faded in, its
    // busy state reads the drive and shows the slot list.
    const uint32_t s = kSaveScreen;
    GuestCall(0x000D0450).ecx(s + 0x18).pops(0).result(Result::Eax).run();
    // The argument is the screen come from, kept at +0x210. It decides where the leave after the
    // save goes: 2 leads to screen 1, while 1 would lead to screen 4.
    GuestCall(0x0007D460).ecx(s).args({2}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(s + 0x14), 11u);
    EXPECT_EQ(rd32(s + 0x1F4), 1u);
    wr32(s + 0x1F4, 2);  // the fade-in has run
    // The enter zeroed the busy time, which is therefore already below the planted threshold of
    // 0.25, and the wait ends within this one frame.
    EXPECT_EQ(save_frame(), 0);
    EXPECT_EQ(rd32(s + 0x10), 1u);
    EXPECT_EQ(rd32(s + 0x14), 0u);
    ASSERT_EQ(rd32(0x436FC8), 4u) << "three saved games and a new slot";
    EXPECT_EQ(wide_at(0x436388 + 220 * 3), u"T230") << "the new slot's line";
    for (uint32_t line = 0; line < 3; line++)
        EXPECT_NE(wide_at(0x436388 + 220 * line).find(u" - D"), std::u16string::npos) << line;
    // Down to slot 3, accept, up to "yes", accept.
    for (uint32_t k = 1; k <= 3; k++) {
        save_frame({0xE89B0 + 3});
        EXPECT_EQ(rd32(s + 0x214), k);
    }
    save_frame({0xE89B0 + 3});
    EXPECT_EQ(rd32(s + 0x214), 3u) << "the last slot";
    save_frame({0xE8AA0});
    EXPECT_EQ(rd32(s + 0x10), 2u);
    EXPECT_EQ(rd32(s + 0x1E0), 62u) << "a new slot: no overwrite";
    // The question opens on "no" (1), so accepting twice in a row saves nothing; an up press is
    // needed to reach "yes" (0).
    EXPECT_EQ(rd32(s + 0x18 + 0xF0), 1u) << "no, selected";
    save_frame({0xE89B0 + 2});
    EXPECT_EQ(rd32(s + 0x18 + 0xF0), 0u);
    save_frame({0xE8AA0});
    EXPECT_EQ(rd32(s + 0x14), 9u);
    // A frame runs one state's handler: 9 writes the save and sets 10, and in the next frame 10
    // puts up the message and sets 8, which waits for an accept.
    save_frame();  // the save
    EXPECT_EQ(rd32(s + 0x14), 10u);
    ASSERT_EQ(saved_game_folders().size(), 4u);
    save_frame();
    EXPECT_EQ(rd32(s + 0x14), 8u);
    EXPECT_EQ(rd32(s + 0x1E0), 285u) << "the saved message";
    // Accept only names the next screen and starts the fade-out. The frame returns 1 once it finds
    // the fade at 0 with a next screen set and no confirm sound playing.
    save_frame({0xE8AA0});
    EXPECT_EQ(rd32(s + 0x04), 1u) << "on to the level select";
    EXPECT_EQ(rd32(s + 0x1F4), 3u);
    wr32(s + 0x1F4, 0);  // the fade-out has run out
    EXPECT_EQ(save_frame(), 1);
    // The time is whatever the save was stamped with, so the test asks only that it is not zero
    // and keeps it to compare with the load screen's row.
    const uint32_t low = rd32(SaveTable::slot(3) + SaveSlot::kSaveTime);
    const uint32_t high = rd32(SaveTable::slot(3) + SaveSlot::kSaveTime + 4);
    EXPECT_NE(low | high, 0u);

    // The load-game screen reads the drive on its first frame and lists the
    // four; the row of the new save shows its progress text and its date.
    clear_progress();
    const uint32_t g = kLoadScreen;
    GuestCall(0x00078510).ecx(g).args({2}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(g + 0x14), 5u);
    wr32(g + 0x1F4, 2);  // the fade-in has run
    EXPECT_EQ(load_frame(), 0);
    ASSERT_EQ(rd32(g + 0x10), 1u) << "the slot list";
    ASSERT_EQ(rd32(g + 0x218), 4u);
    int32_t row = -1;
    // Row r names its slot in the byte at +0x20D + r. No order of the rows is assumed: the new
    // save is found by its planted name word.
    for (uint32_t r = 0; r < 4; r++) {
        const uint32_t slot = SaveTable::slot(rd8(g + 0x20D + r));
        if (rd32(slot + SaveSlot::kNameFlags) == 0x13572468) row = static_cast<int32_t>(r);
    }
    ASSERT_GE(row, 0) << "the new save among the rows";
    const uint32_t slot = SaveTable::slot(rd8(g + 0x20D + row));
    EXPECT_EQ(rd32(slot + SaveSlot::kSaveTime), low);
    const uint32_t id =
        GuestCall(0x0007D330).args({rd8(g + 0x20D + row)}).pops(0).result(Result::Eax).run().eax;
    ASSERT_LT(id, 400u);
    EXPECT_EQ(wide_at(0x4316A8 + 220 * static_cast<uint32_t>(row)), wide_at(kTexts + 0x100 * id) + u" - " + date_text(low, high));

    // Loading that row restores the progress.
    wr32(g + 0x208, static_cast<uint32_t>(row));
    // The row was written straight into +0x208. This frame loads it and sets a next screen, yet
    // returns 0, since the screen is not left in the same frame.
    EXPECT_EQ(load_frame({0xE8AA0}), 0);
    EXPECT_NE(rd32(g + 0x04), 0u);
    EXPECT_EQ(rd8(GameProgress::kHero), 1);
    EXPECT_EQ(progress_words(), saved);
}

TEST_F(SaveGameEndToEnd, AFullDriveRefusesANewSlotAndOffersTheDashboard) {
    ImagePlanter().cstr(0x17401C, "%u");
    FakeFn space(0x000F0CC0, 12);  // drive U full
    space.args(3).body([](const FakeCall& c) {
        wr64(c.arg(0), 0x40000000);
        wr64(c.arg(1), 0x40000000);
        // The third count is the small one: 256 bytes, less than the 808 of a single saved game's
        // record.
        wr64(c.arg(2), 0x100);
        g_eax = 1;
    });
    wr32(SaveTable::kMarker, SaveTable::kSlots);
    const uint32_t s = kSaveScreen;
    GuestCall(0x000D0450).ecx(s + 0x18).pops(0).result(Result::Eax).run();
    GuestCall(0x0007D460).ecx(s).args({2}).pops(4).result(Result::None).run();
    wr32(s + 0x1F4, 2);
    save_frame();
    ASSERT_EQ(rd32(0x436FC8), 1u) << "an empty drive: the new slot alone";
    save_frame({0xE8AA0});
    save_frame({0xE89B0 + 2});
    save_frame({0xE8AA0});
    ASSERT_EQ(rd32(s + 0x14), 9u);
    save_frame();
    EXPECT_EQ(rd32(s + 0x14), 6u) << "no room for a new saved game";
    EXPECT_EQ(saved_game_folders().size(), 0u);
    EXPECT_EQ(rd32(s + 0x1E0), 0u);
    // This message is composed, not looked up: the text id at +0x1E0 is 0, and +0x1EC points at a
    // buffer holding text 280, the block count and text 281.
    EXPECT_EQ(rd32(s + 0x1EC), 0x436DC8u);
    // The count is asked of the guest routine instead of being written here as a number, so the
    // message and the dashboard launch are checked against one value.
    const uint32_t blocks = GuestCall(0x000D10F0).pops(0).result(Result::Eax).run().eax;
    EXPECT_GT(blocks, 0u);
    const std::string count = std::to_string(blocks);
    EXPECT_EQ(wide_at(0x436DC8), u"T280" + std::u16string(count.begin(), count.end()) + u"T281");
    save_frame({0xE8AA0});
    EXPECT_EQ(rd32(s + 0x14), 0u);
    EXPECT_EQ(rd32(s + 0x10), 1u) << "back on the slot list";

    // The low-space screen: the dashboard asked for, then play goes on.
    std::vector<uint32_t> launched;
    FakeFn launch(0x000F8B9B, 8), panel(0x000C9B60, 0);
    launch.body([&launched](const FakeCall& c) {
        launched.push_back(rd32(c.arg(1) + 12));
        g_eax = 0;
    });
    uint32_t polls = 0;
    by_address_.at(0xE8B20)->body([&polls](const FakeCall&) {
        // The first poll reports 0x200, which asks for the dashboard, and later ones 0x100, which
        // lets play go on; hence two panel calls but one launch below.
        wr32(pad::record(0) + pad::kPollBits, polls++ == 0 ? 0x200 : 0x100);
    });
    wr8(0x4AB109, 0);
    GuestCall(0x000D12C0).pops(0).result(Result::None).run();
    EXPECT_EQ(launched, std::vector<uint32_t>{blocks});
    EXPECT_EQ(panel.calls.size(), 2u);
    EXPECT_EQ(rd8(0x4AB109), 1);
}

}  // namespace
}  // namespace vavodo_test
