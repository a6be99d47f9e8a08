// The play screen end to end: a planted level entered through the real
// enter, frames run through the real update, pause menu and render with the
// level load, world update and drawing faked at their borders. The pad's
// start pauses and the pause list's cancel resumes; a dialogue line armed by
// name is drawn while it counts down with the subtitle option on; a world
// result hands over to the next level's screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/projectiles/subtitle_track.h"
#include "guest/screens/play_screen.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "logged_fakes.h"

using namespace vavodo_test;
using screens::PlayScreen;

namespace VAVODO_TEST_FILE {
using namespace screens_test;

// Guest variables the screen reads. kLineName is no address but the id that ties the planted
// subtitle line to the fake hash's answer.
const uint32_t kLevel = 0x1BB2A4, kPort = 0x1CB8B4, kRenderView = 0x4B8328, kPlayer = 0x43B164;
const uint32_t kFrameTime = 0x4B8BA0, kLineName = 77;

// The fakes' bodies below capture nothing and so cannot reach the fixture; they write to the log
// through this pointer, which SetUp sets for each test.
std::vector<std::string>* g_log;

// The fixture works in two stages. enter_fakes stands in for what the real enter calls, and
// frame_fakes then replaces that set with what a frame calls. The pause menu and the dialogue
// drawing are in neither table, so their real code runs during frames.
class PlayScreenEndToEnd : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        g_log = &log_;
        // One object serves the enter and all later frames, so what the enter stores is what the
        // frames start from.
        self_ = heap(PlayScreen::kBytes);
        const uint32_t vtable = heap(0x40), view = heap(0x40), player = heap(0x100);
        // Kept in the fixture because the slot is filled only in frame_fakes, once the "prepare"
        // fake exists.
        vtable_ = vtable;
        wr32(view, vtable);
        wr32(kRenderView, view);
        wr32(kPlayer, player);
        ImagePlanter().f32(kFrameTime, 0.03125f);
        // The world result table: next level, restart twice, nothing, end of
        // play, level 13, at rising addresses inside the routine.
        const uint32_t cases[] = {0x7C700, 0x7C760, 0x7C760, 0x7C770, 0x7C780, 0x7C790};
        // Word i serves world result i + 1, so result 1 reaches the next-level case.
        for (uint32_t i = 0; i < 6; i++) ImagePlanter().u32(0x7CAB8 + 4 * i, cases[i]);
        wr32(kLevel, 3);
        wr32(kPort, 2);
        // The level's subtitle track: one line named 77, half a second long.
        const uint32_t track = heap(0x40), table = heap(0x40);
        // The count comes first and the line's record starts at 0x10: its id, the offset of its
        // text from the table's start, then its start and end times. From 1.0 to 1.5 leaves the
        // 0.5 seconds that the test expects as remaining time.
        wr32(table + projectiles::SubtitleLineTable::kCount, 1);
        wr32(table + 0x10, kLineName);
        wr32(table + 0x14, 0x20);
        wrf(table + 0x18, 1.0f);
        wrf(table + 0x1C, 1.5f);
        // Placed at offset 0x20, where the record's second word points.
        ImagePlanter().cstr(table + 0x20, "look out");
        wr32(track + projectiles::SubtitleTrack::kTables, table);
        // The dialogue code finds the line through this pointer: track, then table, then the
        // record with the matching id.
        wr32(projectiles::DialogueSubtitle::kTrack, track);
        wr8(projectiles::DialogueSubtitle::kAllowed, 1);
        wr8(projectiles::kSubtitleSwitch, 1);
    }
    // The enter's borders; they go before the frames' are set up.
    void enter_fakes() {
        // Some of these addresses return in frame_fakes under other names: 0xDFFE0 is "render"
        // here and "screen" there. The log must be read with the set in use at the time.
        add_logged_fakes(fakes_, &log_, {
            {"restore", 0xC30A0, 0, 0},
            {"d27f0", 0xD27F0, 0, 1},
            {"pause list", 0x7B880, 0, 0},
            {"end list", 0x7B8F0, 0, 0},
            {"confirm list", 0xC9200, 0, 0},
            {"request", 0xE34F0, 0, 0},
            {"c32e0", 0xC32E0, 0, 0},
            {"c3610", 0xC3610, 0, 0},
            {"empty", 0xE47D0, 0, 0},
            {"loading off", 0xE7940, 0, 0},
            {"stream?", 0xE94D0, 0, 0},
            {"resume film", 0xE9200, 0, 0},
            {"render", 0xDFFE0, 0, 1},
            {"load", 0xCFE40, 0, 1},
            {"draw", 0xE73F0, 0, 1},
            {"loading", 0xE7340, 0, 1},
            {"e6070", 0xE6070, 0, 0},
            {"522c0", 0x522C0, 0, 0},
            {"hero", 0x98EE0, 0, 0},
            {"status", 0xD2D60, 0, 0},
            {"cf3b0", 0xCF3B0, 0, 2},
            {"clear", 0xD2490, 0, 0},
            {"store", 0xD24F0, 0, 0},
            {"level name", 0xD1A70, 0, 0},
            {"world", 0xF2C50, 4, 1},
            {"c32d0", 0xC32D0, 0, 0},
            {"music", 0xC3030, 0, 0},
            {"c3880", 0xC3880, 0, 0},
            {"hud", 0xCF4B0, 0, 0},
            {"21b40", 0x21B40, 0, 0},
            {"23ed0", 0x23ED0, 0, 0},
            {"23770", 0x23770, 0, 0},
            {"22810", 0x22810, 0, 0},
            {"e5fd0", 0xE5FD0, 0, 0},
            {"place", 0xF5E50, 0, 0},
            {"messages", 0xC73E0, 0, 0},
            {"f55e0", 0xF55E0, 0, 0},
            {"f2630", 0xF2630, 0, 0},
            {"4c260", 0x4C260, 0, 0},
            {"4d940", 0x4D940, 0, 0},
            {"lock", 0xE6DC0, 0, 0},
            {"no stream?", 0xE94C0, 0, 0},
            {"open", 0xE9110, 0, 1},
            {"finish", 0x7C1D0, 0, 0},
            {"view", 0xE1AA0, 0, 1},
            {"engine", 0xC4090, 0, 0},
            {"quiet", 0xC3180, 0, 1},
            {"saves?", 0xD1030, 0, 0},
            {"d12c0", 0xD12C0, 0, 0},
            {"e08d0", 0xE08D0, 0, 0},
            {"placement", 0xF5530, 8, 2},
            {"film mode", 0xC3740, 0, 1},
            {"found", 0xD28A0, 0, 1},
            {"volume", 0xC3070, 0, 2},
            {"play", 0xE8B70, 0, 4},
            {"seen", 0xD2840, 0, 1},
            {"bars", 0xCC3A0, 0, 1},
            {"bars to", 0xCC3F0, 0, 1},
            {"step", 0xE3540, 0, 0},
            {"experience", 0x9DD90, 4, 1},
            {"hook", 0x9D3C0, 8, 2},
            {"hero id", 0xD2310, 0, 0},
            {"f2670", 0xF2670, 0, 0},
            {"f2640", 0xF2640, 0, 0},
            {"4f310", 0x4F310, 0, 0},
            {"position", 0x160040, 4, 1},
            {"tweak", 0xE3AF0, 0, 1},
        });
        // A real block of guest memory, so that code reading or writing through the hero pointer
        // stays inside planted heap.
        fakes_["hero"]->returns_eax(heap(0x100));
        // With their answers the test steers the enter through its level load, which it then
        // checks as "load 3".
        fakes_["no stream?"]->returns_eax(1);
        fakes_["saves?"]->returns_eax(1);
    }
    // Must run after the enter and before the first frame(). It also installs two fakes with
    // bodies of their own, for the stick and for the drawn text, which the plain table cannot
    // express.
    void frame_fakes() {
        // The old fakes must go first, because several addresses, such as 0xE3540, are in both
        // tables.
        fakes_.clear();
        add_logged_fakes(fakes_, &log_, {
            {"pads", 0xE8B20, 0, 0},
            {"active?", 0xE8300, 0, 0},
            {"take port", 0xE87D0, 0, 0},
            {"present?", 0xE8740, 0, 1},
            {"input reset", 0xE8830, 0, 0},
            {"lost sounds", 0xC35B0, 0, 0},
            {"rate", 0xE57C0, 0, 0},
            {"sound byte", 0xC31A0, 0, 0},
            {"quiet", 0xC3180, 0, 1},
            {"tick", 0xE00E0, 0, 0},
            {"render setup", 0xE01E0, 0, 0},
            {"hold?", 0xE3C40, 0, 0},
            {"hold", 0xE3DB0, 0, 1},
            {"held", 0xE41E0, 0, 0},
            {"step", 0xE3540, 0, 0},
            {"fade", 0x3EC40, 4, 1},
            {"front end", 0x6DEC0, 0, 0},
            {"feedback", 0x1F8A0, 0, 1},
            {"feedback off", 0x1FD10, 0, 0},
            {"hero", 0x98EE0, 0, 0},
            {"hook", 0x9D3B0, 4, 1},
            {"port", 0xE8460, 0, 0},
            {"pressed", 0xE8960, 0, 2},
            {"sounds", 0xC35C0, 0, 0},
            {"end menu", 0x7BFC0, 0, 0},
            {"keep port", 0xE8470, 0, 1},
            {"film?", 0xE94D0, 0, 0},
            {"unscale", 0xE3600, 0, 0},
            {"request", 0xE34F0, 0, 0},
            {"select", 0xD0570, 4, 1},
            {"cheat reset", 0xC5B30, 0, 0},
            {"world", 0xF2FF0, 0, 0},
            {"render off", 0xE0280, 0, 0},
            {"resume film", 0xE9200, 0, 0},
            {"film volume", 0xE94E0, 0, 1},
            {"c38a0", 0xC38A0, 0, 0},
            {"end list", 0x7B8F0, 0, 0},
            {"duck", 0xEBED0, 0, 2},
            {"e08d0", 0xE08D0, 0, 0},
            {"empty", 0xE47D0, 0, 1},
            {"unpause", 0xE35F0, 0, 0},
            {"view step", 0x4F310, 0, 0},
            {"animate", 0x44670, 0, 1},
            {"backdrop", 0x3D000, 0, 2},
            {"backdrop off", 0x3D020, 0, 1},
            {"prepare", 0x160040, 4, 1},
            {"clear", 0xE0370, 0, 3},
            {"3cda0", 0x3CDA0, 0, 1},
            {"effects", 0x36D60, 0, 1},
            {"scene draw", 0xF12E0, 4, 1},
            {"lists", 0x42530, 0, 0},
            {"4a340", 0x4A340, 0, 1},
            {"world draw", 0x45720, 0, 3},
            {"252b0", 0x252B0, 0, 2},
            {"3a940", 0x3A940, 0, 1},
            {"game view", 0xF1310, 0, 0},
            {"24c80", 0x24C80, 0, 2},
            {"render mode", 0xE1DD0, 0, 0},
            {"3a170", 0x3A170, 0, 1},
            {"21970", 0x21970, 0, 1},
            {"fog0", 0x43C00, 0, 0},
            {"fog1", 0x43C20, 0, 0},
            {"4d890", 0x4D890, 0, 1},
            {"23ad0", 0x23AD0, 0, 1},
            {"22550", 0x22550, 0, 1},
            {"22670", 0x22670, 0, 0},
            {"22840", 0x22840, 0, 0},
            {"player fade", 0x3ECD0, 0, 0},
            {"dim", 0xE11B0, 0, 5},
            {"member", 0x4EB20, 0, 0},
            {"overlay", 0xE46F0, 0, 2},
            {"hud frame", 0xCFC50, 0, 0},
            {"cut elements", 0x18B70, 0, 0},
            {"bars", 0xCF310, 0, 0},
            {"hud?", 0x175B0, 0, 0},
            {"hud", 0xCF450, 0, 0},
            {"hud other", 0xCC440, 0, 0},
            {"cut subs", 0x177C0, 0, 0},
            {"film frame", 0xE9270, 0, 0},
            {"primary?", 0xE8360, 0, 0},
            {"menu", 0xC9B60, 0, 0},
            {"e4270", 0xE4270, 0, 0},
            {"e45c0", 0xE45C0, 0, 0},
            {"e56c0", 0xE56C0, 0, 0},
            {"debug?", 0xE4860, 0, 0},
            {"debug text", 0xE4E80, 0, 1},
            {"e6150", 0xE6150, 0, 0},
            {"e3940", 0xE3940, 0, 0},
            {"music", 0xC3030, 0, 0},
            {"screen", 0xDFFE0, 0, 1},
            {"found", 0xD28A0, 0, 1},
            {"volume", 0xC3070, 0, 2},
            {"play", 0xE8B70, 0, 4},
            {"seen", 0xD2840, 0, 1},
            {"restore", 0xC30A0, 0, 0},
            {"post", 0xC7100, 8, 2},
            {"deliver", 0xC73E0, 0, 0},
            {"code", 0xC5B50, 0, 0},
            {"query", 0xE89B0, 0, 2},
            {"cancel", 0xE8A20, 0, 0},
            {"confirm", 0xE8AA0, 0, 0},
            {"selected", 0xD0560, 0, 0},
            {"sound", 0xC3680, 0, 1},
            {"slot", 0xF0FA0, 0, 0},
            {"hash", 0xB4910, 0, 0},
            {"voice", 0xC3B50, 0, 0},
            {"font", 0x3ED40, 0, 1},
            {"begin", 0x3ED90, 0, 0},
            {"box", 0x3EDB0, 0, 0},
            {"flush", 0x3F4A0, 0, 0},
            {"end text", 0x3EDD0, 0, 0}
        });
        // The render view's virtual call goes through offset 0x10 of this table. It is set here
        // because the fake it points to has only just been made.
        FakeVtable(vtable_).slot(0x10, *fakes_["prepare"]);
        fakes_["hero"]->returns_eax(heap(0x100));
        stick_ = std::make_unique<FakeFn>(0xE86D0, 0);
        // A float result is returned on the floating-point stack, so the fake has to push one
        // value; otherwise the caller would take a result that is not there. 0.0 is a stick at
        // rest.
        stick_->args(2).body([](const FakeCall&) { vavodo_fpush(0.0); });
        text_ = std::make_unique<FakeFn>(0x3F1C0, 0);
        // Logs the string itself and not its address, so that a test can ask for "text look out".
        text_->args(1).body([](const FakeCall& c) {
            std::string t;
            // Stops at the terminating zero or after 32 characters, whichever comes first, so a
            // missing terminator cannot make it run on.
            for (uint32_t i = 0; i < 32 && rd8(c.arg(0) + i) != 0; i++) t += static_cast<char>(rd8(c.arg(0) + i));
            g_log->push_back("text " + t);
        });
        // The port planted at kPort, so the button read is logged as "pressed 2 1".
        fakes_["port"]->returns_eax(2);
        fakes_["present?"]->returns_eax(1);
        fakes_["sound byte"]->returns_eax(1);
        fakes_["active?"]->returns_eax(1);
        fakes_["keep port"]->returns_eax(3);
        fakes_["primary?"]->returns_eax(1);
        fakes_["voice"]->returns_eax(1);
        // Every hashed name gives id 77, so whatever name is armed finds the one planted line.
        fakes_["hash"]->returns_eax(kLineName);
    }
    // Runs one real update and gives back the low byte of eax: 1 when the screen is done, 0 when
    // it goes on. Clearing the log first limits has() and in_order() to this frame.
    uint8_t frame() {
        log_.clear();
        return static_cast<uint8_t>(GuestCall(0x0007C340).ecx(self_).pops(0).result(Result::Eax).run().eax);
    }
    // The world update's dialogue timer, as the world step runs it.
    void dialogue_timer(float dt) {
        // The step is passed as the float's bit pattern in one stack word, which the caller
        // removes.
        GuestCall(0x000DBBE0).args({vavodo_bits(dt)}).pops(0).result(Result::None).run();
    }
    // True only for a complete line, including its logged stack words.
    bool has(const std::string& line) const { return std::find(log_.begin(), log_.end(), line) != log_.end(); }
    // Checks that the calls appear in this order, with others allowed between them. Each search
    // starts where the last one matched, so a call that came too early is not found.
    bool in_order(const std::vector<std::string>& calls) const {
        auto at = log_.begin();
        for (const std::string& c : calls) {
            at = std::find(at, log_.end(), c);
            if (at == log_.end()) return false;
        }
        return true;
    }
    uint32_t self_ = 0, vtable_ = 0;
    std::vector<std::string> log_;
    LoggedFakes fakes_;
    std::unique_ptr<FakeFn> stick_, text_;
};

// One story in sequence, where each step relies on the guest state the last one left: enter, two
// frames with a dialogue line, the pause, the resume and the hand-over. Only the fakes' answers,
// the guard and the dialogue timer are moved by hand.
TEST_F(PlayScreenEndToEnd, EnterPlayPauseResumeAndHandOver) {
    enter_fakes();
    // The argument 4 is the screen play was entered from, checked below as kPreviousScreen; the
    // callee removes it from the stack.
    GuestCall(0x0007CAD0).ecx(self_).args({4}).pops(4).result(Result::None).run();
    EXPECT_TRUE(has("load 3"));
    // From here on the frame set is in place. The enter's log is not cleared until the first
    // frame().
    frame_fakes();
    // The enter itself sets the guard to 20, the value the guard test in play_frame_test.cpp
    // plants by hand.
    EXPECT_EQ(rd32(self_ + PlayScreen::kPauseGuard), 20u);
    EXPECT_EQ(rd8(self_ + PlayScreen::kFreshStart), 1u);
    EXPECT_EQ(rd32(self_ + PlayScreen::kPreviousScreen), 4u);

    // The text of the name does not matter, since the faked hash turns it into 77.
    const uint32_t name = heap(16);
    ImagePlanter().cstr(name, "warning");
    GuestCall(0x000DBB50).args({name}).pops(0).result(Result::None).run();
    // The remaining time is the line's length, 1.5 - 1.0. These values are exact in binary, so
    // plain equality is enough here and below.
    EXPECT_EQ(rdf(projectiles::DialogueSubtitle::kRemaining), 0.5f);

    // Frame 1: the line counts down and is drawn; the world runs, the pad
    // is not read during the pause guard; the frame's calls in their order.
    dialogue_timer(0.25f);
    EXPECT_EQ(frame(), 0u);
    const std::string view = std::to_string(self_ + 0x20A0);
    // A selection of the frame's calls in their order; FrameInOrder in play_frame_test.cpp holds
    // the complete list.
    EXPECT_TRUE(in_order({"pads", "rate", "tick", "step", "world", "view step", "clear 0 0 0", "3cda0 " + view,
                          "effects " + view, "lists", "game view", "render mode", "22840", "member", "hud frame",
                          "cut elements", "hud?", "cut subs", "text look out", "film frame", "e3940",
                          "render off"}));
    EXPECT_FALSE(has("pressed 2 1"));
    // The frame draws the line but does not count it down: the quarter second went in
    // dialogue_timer alone.
    EXPECT_EQ(rdf(projectiles::DialogueSubtitle::kRemaining), 0.25f);

    // Frame 2: the line's time is out: not drawn any more.
    dialogue_timer(0.25f);
    EXPECT_EQ(frame(), 0u);
    EXPECT_FALSE(has("text look out"));
    EXPECT_EQ(rd32(projectiles::DialogueSubtitle::kNameId), 0u);

    // The pad's start once the guard has run out: paused with the list.
    wr32(self_ + PlayScreen::kPauseGuard, 1);
    fakes_["pressed"]->returns_eax(1);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(rd8(self_ + PlayScreen::kPaused), 1u);
    EXPECT_EQ(rd8(self_ + PlayScreen::kPauseShown), 1u);

    // Paused: the world stops, the list is drawn over the dimmed world; its
    // cancel resumes.
    fakes_["pressed"]->returns_eax(0);
    // The fake keeps the calls of all earlier frames, so they are dropped before checking that the
    // paused frame makes none.
    fakes_["world"]->calls.clear();
    EXPECT_EQ(frame(), 0u);
    EXPECT_TRUE(fakes_["world"]->calls.empty());
    EXPECT_TRUE(has("dim 0 0 640 480 2147483648"));
    // "menu" draws any list, so ecx has to show that it was the pause list.
    EXPECT_EQ(fakes_["menu"]->calls.back().ecx, self_ + PlayScreen::kPauseList);
    // The real pause menu reads this button. A cancel closes the list and ends the pause in the
    // same frame, and the screen itself is not done.
    fakes_["cancel"]->returns_eax(1);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(rd8(self_ + PlayScreen::kPaused), 0u);
    EXPECT_EQ(rd8(self_ + PlayScreen::kPauseShown), 0u);

    // A won level: the next level's screen.
    fakes_["world"]->returns_eax(1);
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(rd32(kLevel), 4u);
    EXPECT_EQ(rd32(self_ + 4), 9u);
}

}  // namespace
