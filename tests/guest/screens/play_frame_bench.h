// The play screen's frame over fakes at every routine it calls, each
// logging its name and first stack words in call order: a play screen
// object, a hero, a player with a render view, the frame times, the world's
// result table and level 5 planted.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "guest/screens/play_screen.h"
#include "logged_fakes.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace screens_test {

using screens::PlayScreen;
using vavodo_test::FakeVtable;
using vavodo_test::GuestCall;
using vavodo_test::ImagePlanter;
using vavodo_test::Result;

// Guest addresses that the tests plant or read directly. kTable is the result table; the others
// are single variables, except kFilm, which holds a film name as text.
const uint32_t kLevel = 0x1BB2A4, kTitleOrigin = 0x435FB0, kControllerOrigin = 0x1AFC3C, kPort = 0x1CB8B4;
const uint32_t kLost = 0x435FDC, kFrameTime = 0x4B8BA0, kFrameSeconds = 0x4B8BC0, kRenderView = 0x4B8328;
const uint32_t kBackdrop = 0x3A31D4, kGamePaused = 0x4B8B84, kGameScaled = 0x4B8B8C, kFilm = 0x435F90;
const uint32_t kNotify = 0x435FB4, kPlayer = 0x43B164, kKeyGuard = 0x43C5C7, kTable = 0x7CAB8;
// Result table words: the cases in the routine's order (next level,
// restart, nothing, end of play, level 13) at rising addresses.
const uint32_t kCase[] = {0x7C700, 0x7C760, 0x7C770, 0x7C780, 0x7C790};

// SetUp plants a state in which one frame runs through to its drawing and answers 0. A test
// changes the fakes' answers or a few guest words, calls frame(), and then reads the log, the
// guest memory and the recorded ecx values.
class PlayFrameBench : public vavodo_test::GuestCodeTest {
protected:
    void SetUp() override {
        vavodo_test::GuestCodeTest::SetUp();
        self_ = heap(PlayScreen::kBytes);
        hero_ = heap(0x100);
        player_ = heap(0x100);
        // The last number is how many stack words go into the log line: "dim" has 5 and logs "dim
        // 0 0 640 480 2147483648", while "tick" has 0 and logs its name alone.
        add_logged_fakes(fakes_, &log_, {
            {"pads", 0xE8B20, 0, 0},       {"active?", 0xE8300, 0, 0},     {"take port", 0xE87D0, 0, 0},
            {"present?", 0xE8740, 0, 1},   {"input reset", 0xE8830, 0, 0}, {"lost sounds", 0xC35B0, 0, 0},
            {"rate", 0xE57C0, 0, 0},       {"sound byte", 0xC31A0, 0, 0},  {"quiet", 0xC3180, 0, 1},
            {"tick", 0xE00E0, 0, 0},       {"render setup", 0xE01E0, 0, 0}, {"hold?", 0xE3C40, 0, 0},
            {"hold", 0xE3DB0, 0, 1},       {"held", 0xE41E0, 0, 0},        {"step", 0xE3540, 0, 0},
            {"fade", 0x3EC40, 4, 1},       {"front end", 0x6DEC0, 0, 0},   {"feedback", 0x1F8A0, 0, 1},
            {"feedback off", 0x1FD10, 0, 0}, {"hero", 0x98EE0, 0, 0},      {"hook", 0x9D3B0, 4, 1},
            {"port", 0xE8460, 0, 0},       {"pressed", 0xE8960, 0, 2},     {"sounds", 0xC35C0, 0, 0},
            {"end menu", 0x7BFC0, 0, 0},   {"leave pause", 0x7B850, 0, 0}, {"pause menu", 0x7B950, 0, 0},
            {"keep port", 0xE8470, 0, 1},  {"film?", 0xE94D0, 0, 0},       {"unscale", 0xE3600, 0, 0},
            {"request", 0xE34F0, 0, 0},    {"select", 0xD0570, 4, 1},      {"cheat reset", 0xC5B30, 0, 0},
            {"world", 0xF2FF0, 0, 0},      {"render off", 0xE0280, 0, 0},  {"resume film", 0xE9200, 0, 0},
            {"film volume", 0xE94E0, 0, 1}, {"c38a0", 0xC38A0, 0, 0},      {"end list", 0x7B8F0, 0, 0},
            {"duck", 0xEBED0, 0, 2},       {"e08d0", 0xE08D0, 0, 0},       {"empty", 0xE47D0, 0, 1},
            {"unpause", 0xE35F0, 0, 0},    {"view step", 0x4F310, 0, 0},   {"animate", 0x44670, 0, 1},
            {"backdrop", 0x3D000, 0, 2},   {"backdrop off", 0x3D020, 0, 1}, {"prepare", 0x160040, 4, 1},
            {"clear", 0xE0370, 0, 3},      {"3cda0", 0x3CDA0, 0, 1},       {"effects", 0x36D60, 0, 1},
            {"scene draw", 0xF12E0, 4, 1}, {"lists", 0x42530, 0, 0},       {"4a340", 0x4A340, 0, 1},
            {"world draw", 0x45720, 0, 3}, {"252b0", 0x252B0, 0, 2},       {"3a940", 0x3A940, 0, 1},
            {"game view", 0xF1310, 0, 0},  {"24c80", 0x24C80, 0, 2},       {"render mode", 0xE1DD0, 0, 0},
            {"3a170", 0x3A170, 0, 1},      {"21970", 0x21970, 0, 1},       {"fog0", 0x43C00, 0, 0},
            {"fog1", 0x43C20, 0, 0},       {"4d890", 0x4D890, 0, 1},       {"23ad0", 0x23AD0, 0, 1},
            {"22550", 0x22550, 0, 1},      {"22670", 0x22670, 0, 0},       {"22840", 0x22840, 0, 0},
            {"player fade", 0x3ECD0, 0, 0}, {"dim", 0xE11B0, 0, 5},        {"member", 0x4EB20, 0, 0},
            {"overlay", 0xE46F0, 0, 2},    {"hud frame", 0xCFC50, 0, 0},   {"cut elements", 0x18B70, 0, 0},
            {"bars", 0xCF310, 0, 0},       {"hud?", 0x175B0, 0, 0},        {"hud", 0xCF450, 0, 0},
            {"hud other", 0xCC440, 0, 0},  {"cut subs", 0x177C0, 0, 0},    {"dialogue", 0xDBC50, 0, 0},
            {"film frame", 0xE9270, 0, 0}, {"primary?", 0xE8360, 0, 0},    {"menu", 0xC9B60, 0, 0},
            {"e4270", 0xE4270, 0, 0},      {"e45c0", 0xE45C0, 0, 0},       {"e56c0", 0xE56C0, 0, 0},
            {"debug?", 0xE4860, 0, 0},     {"debug text", 0xE4E80, 0, 1},  {"e6150", 0xE6150, 0, 0},
            {"e3940", 0xE3940, 0, 0},      {"music", 0xC3030, 0, 0},       {"screen", 0xDFFE0, 0, 1},
            {"found", 0xD28A0, 0, 1},      {"volume", 0xC3070, 0, 2},      {"play", 0xE8B70, 0, 4},
            {"seen", 0xD2840, 0, 1},       {"restore", 0xC30A0, 0, 0},     {"post", 0xC7100, 8, 2},
            {"deliver", 0xC73E0, 0, 0},
        });
        fakes_["hero"]->returns_eax(hero_);
        // The same port as the one planted at kPort, so a button read appears in the log as
        // "pressed 2 1".
        fakes_["port"]->returns_eax(2);
        fakes_["present?"]->returns_eax(1);
        fakes_["sound byte"]->returns_eax(1);
        fakes_["active?"]->returns_eax(1);
        fakes_["keep port"]->returns_eax(3);
        // 0x6000 is 24576, the second word FrameInOrder expects in the "overlay" line.
        fakes_["member"]->returns_eax(0x6000);
        fakes_["found"]->returns_eax(1);
        fakes_["primary?"]->returns_eax(1);
        // Only the low byte is the answer, and here it is 0. The set upper bits would send a
        // caller that tests the whole register down the fog branch.
        fakes_["fog0"]->returns_eax(0xFFFFFF00);
        fakes_["fog1"]->returns_eax(0xFFFFFF00);
        const uint32_t vtable = heap(0x40);
        // The render view's first word points to this table, so the frame's virtual call through
        // offset 0x10 lands on the "prepare" fake.
        FakeVtable(vtable).slot(0x10, *fakes_["prepare"]);
        const uint32_t view = heap(0x40);
        wr32(view, vtable);
        wr32(kRenderView, view);
        wr32(kPlayer, player_);
        wr32(player_ + 8, 3);
        // Both times are exact powers of two, so their bit patterns can be compared as whole words
        // in the log: 0.03125 is 0x3D000000 and 0.0625 is 0x3D800000.
        ImagePlanter().f32(kFrameTime, 0.03125f).f32(kFrameSeconds, 0.0625f);
        // Results 2 and 3 share the restart case, so six words name five cases.
        plant_table({kCase[0], kCase[1], kCase[1], kCase[2], kCase[3], kCase[4]});
        wr32(kLevel, 5);
        wr32(kPort, 2);
        // A marker: a result that chooses no next screen must leave 0x77 here.
        wr32(self_ + 4, 0x77);
        // Nonzero keeps the frame's answer at 0. With 0 here a drawn frame answers 1.
        wr32(self_ + PlayScreen::kFade, 1);
    }
    // Word i serves world result i + 1. Result 0 has no word, and a result above 6 lies past the
    // table.
    void plant_table(const std::vector<uint32_t>& words) {
        for (uint32_t i = 0; i < words.size(); i++) ImagePlanter().u32(kTable + 4 * i, words[i]);
    }
    // Runs one update with the screen in ecx and gives back the low byte of eax, the done answer.
    // The log is cleared first, so it holds the calls of this frame alone.
    uint8_t frame() {
        log_.clear();
        return static_cast<uint8_t>(GuestCall(0x0007C340).ecx(self_).pops(0).result(Result::Eax).run().eax);
    }
    // Matches a whole line, so "menu" does not find "pause menu", and "world" does not find "world
    // draw 0 ...".
    bool has(const std::string& line) const { return std::find(log_.begin(), log_.end(), line) != log_.end(); }
    // This call opens the 3D passes with the view at offset 0x20A0. Film frames and end-of-play
    // frames lack it.
    bool drew_world() const { return has("3cda0 " + std::to_string(self_ + 0x20A0)); }
    uint32_t self_ = 0, hero_ = 0, player_ = 0;
    // Declared before fakes_, which are given its address, so that it is destroyed after them.
    std::vector<std::string> log_;
    LoggedFakes fakes_;
};

}  // namespace screens_test
