// The play screen's enter: the resume for screens that kept the level, the
// empty level 15, and the full start in order, with the checkpoint, film and
// controller-origin tweaks, the saves answer, a reached checkpoint restored
// and the current hero's record taken through the real progress queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guest/screens/play_screen.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "logged_fakes.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::PlayScreen;

namespace VAVODO_TEST_FILE {
using namespace screens_test;

// Runs the play screen's enter for a given previous screen and compares the ordered log of its
// calls, then the memory it leaves. Nearly every routine it calls is a named fake that logs its
// name and arguments; tweak lookups are answered apart from that log. SetUp prepares level 3 with
// no checkpoint reached, both films present and a stream to open, and tests change this state
// before calling enter(). Since the fakes keep their calls across enters, checks on ecx and
// arguments usually look at the last call.
const uint32_t kLevel = 0x1BB2A4, kCheckpoint = 0x1BB354, kFilms = 0x17B8DC, kSceneAddress = 0x8D2484;
const uint32_t kTitleOrigin = 0x435FB0, kControllerOrigin = 0x1AFC3C, kPort = 0x1CB8B4, kKept = 0x435FB8;
const uint32_t kPortTweak = 0x173FD8, kCheckpointTweak = 0x173FCC, kNoFilmsTweak = 0x173FC4;
const uint32_t kPlayer = 0x43B15C, kFilmRequest = 0x435F90, kMessages = 0x43C628;

std::vector<std::string>* g_log;
// Lets the tweak fake, whose body captures nothing, find the current test's tweaks; the map goes
// from the name's address to the value's address.
std::map<uint32_t, uint32_t>* g_tweaks;

class LevelEnter : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        g_log = &log_;
        g_tweaks = &tweaks_;
        self_ = heap(PlayScreen::kBytes);
        hero_ = heap(0x100);
        // Each row gives log name, address, bytes popped by the callee and number of logged
        // arguments. Arguments appear after the name in decimal, so renaming a row or changing its
        // count alters the expected lines below.
        add_logged_fakes(fakes_, &log_, {
            {"restore", 0xC30A0, 0, 0},   {"d27f0", 0xD27F0, 0, 1},     {"pause list", 0x7B880, 0, 0},
            {"end list", 0x7B8F0, 0, 0},  {"confirm list", 0xC9200, 0, 0}, {"request", 0xE34F0, 0, 0},
            {"c32e0", 0xC32E0, 0, 0},     {"c3610", 0xC3610, 0, 0},     {"empty", 0xE47D0, 0, 0},
            {"loading off", 0xE7940, 0, 0}, {"stream?", 0xE94D0, 0, 0}, {"resume film", 0xE9200, 0, 0},
            {"render", 0xDFFE0, 0, 1},    {"load", 0xCFE40, 0, 1},      {"draw", 0xE73F0, 0, 1},
            {"loading", 0xE7340, 0, 1},   {"e6070", 0xE6070, 0, 0},     {"522c0", 0x522C0, 0, 0},
            {"hero", 0x98EE0, 0, 0},      {"status", 0xD2D60, 0, 0},    {"cf3b0", 0xCF3B0, 0, 2},
            {"clear", 0xD2490, 0, 0},     {"store", 0xD24F0, 0, 0},     {"level name", 0xD1A70, 0, 0},
            {"world", 0xF2C50, 4, 1},     {"c32d0", 0xC32D0, 0, 0},     {"music", 0xC3030, 0, 0},
            {"c3880", 0xC3880, 0, 0},     {"hud", 0xCF4B0, 0, 0},       {"21b40", 0x21B40, 0, 0},
            {"23ed0", 0x23ED0, 0, 0},     {"23770", 0x23770, 0, 0},     {"22810", 0x22810, 0, 0},
            {"e5fd0", 0xE5FD0, 0, 0},     {"place", 0xF5E50, 0, 0},     {"messages", 0xC73E0, 0, 0},
            {"f55e0", 0xF55E0, 0, 0},     {"f2630", 0xF2630, 0, 0},     {"4c260", 0x4C260, 0, 0},
            {"4d940", 0x4D940, 0, 0},     {"lock", 0xE6DC0, 0, 0},      {"no stream?", 0xE94C0, 0, 0},
            {"open", 0xE9110, 0, 1},      {"finish", 0x7C1D0, 0, 0},    {"view", 0xE1AA0, 0, 1},
            {"engine", 0xC4090, 0, 0},    {"quiet", 0xC3180, 0, 1},     {"saves?", 0xD1030, 0, 0},
            {"d12c0", 0xD12C0, 0, 0},     {"e08d0", 0xE08D0, 0, 0},     {"placement", 0xF5530, 8, 2},
            {"film mode", 0xC3740, 0, 1}, {"found", 0xD28A0, 0, 1},     {"volume", 0xC3070, 0, 2},
            {"play", 0xE8B70, 0, 4},      {"seen", 0xD2840, 0, 1},      {"bars", 0xCC3A0, 0, 1},
            {"bars to", 0xCC3F0, 0, 1},   {"step", 0xE3540, 0, 0},      {"experience", 0x9DD90, 4, 1},
            {"hook", 0x9D3C0, 8, 2},      {"hero id", 0xD2310, 0, 0},   {"f2670", 0xF2670, 0, 0},
            {"f2640", 0xF2640, 0, 0},     {"4f310", 0x4F310, 0, 0},     {"position", 0x160040, 4, 1},
        });
        // Kept out of the logged table so that lookups add no lines. An unlisted tweak answers 0,
        // meaning not found.
        tweak_ = std::make_unique<FakeFn>(0xE3AF0, 0);
        tweak_->args(1).body([](const FakeCall& c) {
            const auto it = g_tweaks->find(c.arg(0));
            g_eax = it == g_tweaks->end() ? 0 : it->second;
        });
        fakes_["hero"]->returns_eax(hero_);
        fakes_["hero id"]->returns_eax(3);
        fakes_["level name"]->returns_eax(0x5000);
        fakes_["placement"]->returns_eax(0x55);
        fakes_["no stream?"]->returns_eax(1);
        fakes_["saves?"]->returns_eax(0xFFFFFF01);
        fakes_["found"]->returns_eax(1);
        // Copies the twelve words during the call, so the test compares the record as it was when
        // handed over. This body must write its own log line.
        fakes_["store"]->body([this](const FakeCall& c) {
            stored_.clear();
            for (uint32_t i = 0; i < 12; i++) stored_.push_back(rd32(c.arg(0) + 4 * i));
            g_log->push_back("store");
        });
        const uint32_t vtable = heap(0x100);
        // The position routine is reached through the player's vtable at slot 0x9C, so the fake
        // has to be planted there as well as exist.
        FakeVtable(vtable).slot(0x9C, *fakes_["position"]);
        player_ = heap(0x400);
        wr32(player_, vtable);
        wr32(kPlayer, player_);
        wr32(kSceneAddress, 0x4711);
        wr32(kLevel, 3);
        // For level 3 the enter takes the intro from +36 and the outro from +40 of the film table.
        // The two floats come back later as the fade's third word (0.375) and the argument of
        // "bars to" (2.5).
        ImagePlanter().u32(kFilms + 36, 0xA000).u32(kFilms + 40, 0xB000).f32(0x173F70, 0.375f).f32(0x17B554, 2.5f);
        // Id 0 means no checkpoint reached; the -1 in words 1 and 2 means no stored position or
        // place.
        for (uint32_t i = 0; i < 12; i++) wr32(kCheckpoint + 4 * i, i == 1 || i == 2 ? 0xFFFFFFFF : 0);
    }
    // Returns a copy of the log, so a result stays valid when the next enter empties log_.
    std::vector<std::string> enter(uint32_t prev) {
        log_.clear();
        GuestCall(0x0007CAD0).ecx(self_).args({prev}).pops(4).result(Result::None).run();
        return log_;
    }
    // Tweaks are answered by address, so each value needs a guest word of its own.
    uint32_t value(uint32_t v) {
        const uint32_t at = heap(4);
        wr32(at, v);
        return at;
    }
    // Matches a whole line, arguments included: "placement" alone would not find "placement 128
    // 10".
    bool has(const std::string& line) const { return std::find(log_.begin(), log_.end(), line) != log_.end(); }
    uint32_t self_ = 0, hero_ = 0, player_ = 0;
    std::vector<std::string> log_;
    std::vector<uint32_t> stored_;
    std::map<uint32_t, uint32_t> tweaks_;
    LoggedFakes fakes_;
    std::unique_ptr<FakeFn> tweak_;
};

// These five calls come first on every path, even for level 15, which then does almost nothing.
const std::vector<std::string> kHead = {"restore", "d27f0 0", "pause list", "end list", "confirm list"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(LevelEnter, ScreensThatKeptTheLevelOnlyResume) {
    const std::vector<std::string> resume = {"request", "c32e0", "c3610", "empty", "loading off"};
    // Screen 5 resumes whether or not the game is paused; screen 10 is shown here only while
    // paused, and unpaused it leads to the full start in the level 15 test. A kept stream is
    // resumed only if the stream query answers no.
    struct Case {
        const char* name;
        uint32_t prev;
        uint8_t paused, kept, stream;
        std::vector<std::string> film;
    } cases[] = {
        {"save screen", 5, 0, 0, 0, {}},
        {"save screen while paused", 5, 1, 0, 0, {}},
        {"options while paused", 10, 1, 0, 0, {}},
        {"kept stream resumed", 5, 0, 1, 0, {"stream?", "resume film"}},
        {"kept stream already open", 5, 0, 1, 1, {"stream?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(self_ + PlayScreen::kPaused, c.paused);
        wr8(kKept, c.kept);
        fakes_["stream?"]->returns_eax(0xFFFFFF00u | c.stream);
        EXPECT_EQ(enter(c.prev), joined(joined(joined(kHead, resume), c.film), {"render 1"}));
        // One enter uses up the kept flag, even when the stream was already open and nothing had
        // to be resumed.
        EXPECT_EQ(rd8(kKept), 0u);
        EXPECT_EQ(rd32(self_ + PlayScreen::kPreviousScreen), c.prev);
    }
}

TEST_F(LevelEnter, ListsFadeAndControllerOrigin) {
    const uint32_t port = value(2);
    // Coming from screen 8 sets the title byte and clears the controller byte; 7 and 9 do the
    // reverse. The port tweak counts only from 8: from 7 the port stays 0x77 though the tweak is
    // present.
    struct Case {
        uint32_t prev;
        bool tweak;
        uint8_t title, controller;
        uint32_t port;
    } cases[] = {{8, false, 1, 0, 0x77}, {8, true, 1, 0, 2}, {7, true, 0, 1, 0x77}, {9, false, 0, 1, 0x77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prev);
        tweaks_.clear();
        if (c.tweak) tweaks_[kPortTweak] = port;
        wr32(kPort, 0x77);
        wr8(self_ + PlayScreen::kPaused, 1);
        // 0x55 is neither 0 nor 1, so the checks below prove that both bytes are written,
        // including the one that becomes 0.
        wr8(kTitleOrigin, 0x55);
        wr8(kControllerOrigin, 0x55);
        wr32(self_ + PlayScreen::kFade, 0x99);
        wr32(self_ + PlayScreen::kFade + 4, 0x3F800000);
        wr32(self_ + PlayScreen::kFade + 12, 0x00FFFFFF);
        enter(c.prev);
        EXPECT_EQ(rd8(kTitleOrigin), c.title);
        EXPECT_EQ(rd8(kControllerOrigin), c.controller);
        EXPECT_EQ(rd32(kPort), c.port);
        EXPECT_EQ(rd32(self_ + PlayScreen::kFade), 1u);
        EXPECT_EQ(rdf(self_ + PlayScreen::kFade + 4), 0.0f);
        EXPECT_EQ(rdf(self_ + PlayScreen::kFade + 8), 0.375f);
        // Only the low 24 bits must be cleared; the top byte is left out of the check.
        EXPECT_EQ(rd32(self_ + PlayScreen::kFade + 12) & 0xFFFFFF, 0u);
        EXPECT_EQ(rd32(self_ + PlayScreen::kConfirmList + 0x1C8), 66u);
        EXPECT_EQ(fakes_["confirm list"]->calls.back().ecx, self_ + PlayScreen::kConfirmList);
        // The pause and end lists are set up through the screen object itself, while the confirm
        // list gets its own address inside it.
        EXPECT_EQ(fakes_["pause list"]->calls.back().ecx, self_);
        EXPECT_EQ(fakes_["end list"]->calls.back().ecx, self_);
    }
}

TEST_F(LevelEnter, LevelFifteenLoadsNothing) {
    wr32(kLevel, 15);
    EXPECT_EQ(enter(10), joined(kHead, {"c3610"}));
    // The neighbouring level does load, so the early end belongs to 15 and not to a range that
    // reaches down to 14.
    wr32(kLevel, 14);
    enter(10);
    EXPECT_TRUE(has("load 14"));
}

TEST_F(LevelEnter, FullStartInOrder) {
    // Fields are filled with values the start must replace, since a fresh object could hide a
    // missing reset.
    wr8(self_ + PlayScreen::kPaused, 1);
    wr8(self_ + PlayScreen::kEndShown, 1);
    wr8(kFilmRequest, 'x');
    wr32(hero_ + 4, 9);
    wr32(hero_ + 0x5C, 9);
    // Arguments are decimal: world's 20480 is the level name's answer 0x5000, 40960 is the intro
    // film 0xA000, and play's 85 is the placement answer 0x55. Floats show as raw bits: 3212836864
    // is -1.0 and 1075838976 is the planted 2.5. The intro plays between "film mode 1" and "film
    // mode 0", before the hero is handed to the hook.
    const std::vector<std::string> expected = joined(
        kHead,
        {"load 3", "draw " + std::to_string(0x7C270), "loading 2", "e6070", "522c0", "hero", "status", "cf3b0 0 2",
         "clear", "level name", "world 20480", "c32d0", "music", "c3880", "c3610", "hud", "21b40", "23ed0", "23770",
         "22810", "e5fd0", "place", "messages", "f55e0", "f2630", "4c260", "4d940", "lock", "no stream?",
         "open " + std::to_string(0x173FBC), "finish", "view " + std::to_string(self_ + 0x20A0), "messages", "engine",
         "quiet 0", "saves?", "placement 128 10", "film mode 1", "found 40960", "volume 0 3212836864",
         "play 40960 0 0 85", "seen 40960", "restore", "bars 3212836864", "bars to 1075838976", "film mode 0", "step",
         "step", "empty", "messages", "hero", "hero id", "hook 3 3", "f2670", "f2640", "4f310", "render 1"});
    EXPECT_EQ(enter(4), expected);
    EXPECT_EQ(rd8(self_ + PlayScreen::kPaused), 0u);
    EXPECT_EQ(rd8(self_ + PlayScreen::kFreshStart), 1u);
    EXPECT_EQ(rd8(self_ + PlayScreen::kEndShown), 0u);
    EXPECT_EQ(rd32(self_ + PlayScreen::kPauseGuard), 20u);
    EXPECT_EQ(rd32(self_ + PlayScreen::kIntroFilm), 0xA000u);
    EXPECT_EQ(rd32(self_ + PlayScreen::kOutroFilm), 0xB000u);
    EXPECT_EQ(rd8(kFilmRequest), 0u);
    EXPECT_EQ(rd32(hero_ + 4), 0u);
    EXPECT_EQ(rd32(hero_ + 0x5C), 0u);
    // The scene object lies inside the screen at 0x10; the six calls below must all get it as ecx.
    const uint32_t scene = self_ + 0x10;
    for (const char* name : {"world", "place", "f55e0", "f2630", "f2670", "f2640"})
        EXPECT_EQ(fakes_[name]->calls.back().ecx, scene) << name;
    EXPECT_EQ(fakes_["messages"]->calls.back().ecx, kMessages);
    // Here ecx is the word stored at kSceneAddress, not that address itself.
    EXPECT_EQ(fakes_["placement"]->calls.back().ecx, 0x4711u);
    EXPECT_EQ(fakes_["4f310"]->calls.back().ecx, self_ + 0x20A0);
    EXPECT_EQ(fakes_["hook"]->calls.back().ecx, hero_ + 0xB8);
}

// The real current-hero queries: hero byte 3 selects hero 2 through the
// planted table, so the start clears hero 2's record and hands hero 2 to its
// hook; the real fade mode leaves the HUD fade shown.
TEST_F(LevelEnter, FullStartTakesTheCurrentHerosRecord) {
    // Hero records are 840 bytes apart, so hero 2 starts 1680 bytes after 0x4AB598.
    constexpr uint32_t kHeroByte = 0x4AB69D, kHeroTwo = 0x4AB598 + 840 * 2, kHudFade = 0x4A6CA8;
    // Dropping these three fakes lets the guest's own routines run at their addresses.
    for (const char* name : {"hero", "hero id", "cf3b0"}) fakes_.erase(name);
    // Byte 3 picks the third entry, 2. As the answer differs from the byte, passing the raw byte
    // to the hook would show up as "hook 3 3".
    ImagePlanter().words(0x0D233C, {3, 4, 2, 1});
    wr8(kHeroByte, 3);
    // All four records start with 9 in both fields, so a reset that hits the wrong hero, or more
    // than one, is caught.
    for (uint32_t h : {1u, 2u, 3u, 4u}) {
        wr32(0x4AB598 + 840 * h + 0x04, 9);
        wr32(0x4AB598 + 840 * h + 0x5C, 9);
    }
    wr32(kHudFade, 7);
    wrf(kHudFade + 4, 0.25f);
    enter(4);
    EXPECT_TRUE(has("hook 3 2"));
    EXPECT_EQ(fakes_["hook"]->calls.back().ecx, kHeroTwo + 0xB8);
    for (uint32_t h : {1u, 2u, 3u, 4u}) {
        EXPECT_EQ(rd32(0x4AB598 + 840 * h + 0x04), h == 2 ? 0u : 9u) << h;
        EXPECT_EQ(rd32(0x4AB598 + 840 * h + 0x5C), h == 2 ? 0u : 9u) << h;
    }
    EXPECT_EQ(rd32(kHudFade), 2u);
    EXPECT_EQ(rdf(kHudFade + 4), 1.0f);
}

TEST_F(LevelEnter, FullStartBranches) {
    // forced 7 plants a checkpoint tweak of 7, while 0xFFFF stands for a tweak that is present
    // with value 0; no_films 1 and 2 mean present with 1 and with 0. In the answers, 0x100 has a
    // zero low byte and so means no.
    struct Case {
        const char* name;
        int32_t checkpoint;
        uint32_t forced, no_films, stream, saves, found;
        std::vector<std::string> present, absent;
        uint32_t intro, outro;
    } cases[] = {
        {"a checkpoint id of -1 is cleared", -1, 0, 0, 1, 1, 1, {"clear"}, {"store"}, 0xA000, 0xB000},
        {"a reached checkpoint stays and skips the intro", 1, 0, 0, 1, 1, 1, {"experience 1084227584"},
         {"clear", "placement 128 10"}, 0, 0xB000},
        {"a forced checkpoint is stored", 0, 7, 0, 1, 1, 1, {"clear", "store"}, {}, 0xA000, 0xB000},
        {"a forced checkpoint of 0 is none", 0, 0xFFFF, 0, 1, 1, 1, {"clear"}, {"store"}, 0xA000, 0xB000},
        {"the film tweak removes both films", 0, 0, 1, 1, 1, 1, {}, {"placement 128 10"}, 0, 0},
        {"the film tweak at 0 keeps them", 0, 0, 2, 1, 1, 1, {"placement 128 10"}, {}, 0xA000, 0xB000},
        {"an open stream is kept", 0, 0, 0, 0, 1, 1, {"no stream?"}, {"open 1523644"}, 0xA000, 0xB000},
        {"saves not ready", 0, 0, 0, 1, 0x100, 1, {"d12c0", "e08d0"}, {}, 0xA000, 0xB000},
        {"an intro not found is flagged", 0, 0, 0, 1, 1, 0x100, {"play 40960 1 0 85"}, {}, 0xA000, 0xB000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tweaks_.clear();
        if (c.forced == 7) tweaks_[kCheckpointTweak] = value(7);
        if (c.forced == 0xFFFF) tweaks_[kCheckpointTweak] = value(0);
        if (c.no_films == 1) tweaks_[kNoFilmsTweak] = value(1);
        if (c.no_films == 2) tweaks_[kNoFilmsTweak] = value(0);
        fakes_["no stream?"]->returns_eax(c.stream);
        fakes_["saves?"]->returns_eax(c.saves);
        fakes_["found"]->returns_eax(c.found);
        wr32(kCheckpoint, static_cast<uint32_t>(c.checkpoint));
        // Word 3 is the stored experience; 5 reaches the hero as a float, logged as 1084227584,
        // the bits of 5.0.
        wr32(kCheckpoint + 12, 5);
        // Emptied per case so that a record stored by an earlier case cannot satisfy the check.
        stored_.clear();
        enter(10);
        for (const std::string& line : c.present) EXPECT_TRUE(has(line)) << line;
        for (const std::string& line : c.absent) EXPECT_FALSE(has(line)) << line;
        EXPECT_EQ(rd32(self_ + PlayScreen::kIntroFilm), c.intro);
        EXPECT_EQ(rd32(self_ + PlayScreen::kOutroFilm), c.outro);
        if (c.forced == 7) {
            // A forced checkpoint makes a new record: the id, -1 for position and place, and zeros
            // after that, without the 5 planted above.
            const std::vector<uint32_t> fresh = {7, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            EXPECT_EQ(stored_, fresh);
        }
    }
}

TEST_F(LevelEnter, ReachedCheckpointRestoresThePlayerAndHero) {
    // The position is passed on only when positive as a signed number: 1 and 0x7FFFFFFF are, 0 and
    // -1 are not. The place word 0x00070001 stores its low half, 1, at the player's 0x304; 0,
    // 0xFFFFFFFF and 0x8000FFFF leave the old 0x1234.
    struct Case {
        uint32_t position, place;
        bool slot;
        uint16_t word;
    } cases[] = {{0, 0, false, 0x1234}, {1, 0x00070001, true, 1}, {0xFFFFFFFF, 0xFFFFFFFF, false, 0x1234},
                 {0x7FFFFFFF, 0x8000FFFF, true, 0x1234}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // A different number in each word shows a copy that is shifted or in the wrong order.
        for (uint32_t i = 0; i < 12; i++) wr32(kCheckpoint + 4 * i, 0x100 + i);
        wr32(kCheckpoint, 2);
        wr32(kCheckpoint + 4, c.position);
        wr32(kCheckpoint + 8, c.place);
        wr32(kCheckpoint + 12, 0xFFFFFFFD);  // -3 experience
        wr16(player_ + 0x304, 0x1234);
        // enter() empties the text log only, so these calls must be dropped by hand for the count
        // below to cover one case.
        fakes_["position"]->calls.clear();
        enter(4);
        ASSERT_EQ(fakes_["position"]->calls.size(), c.slot ? 1u : 0u);
        if (c.slot) {
            EXPECT_EQ(fakes_["position"]->calls[0].arg(0), c.position);
            EXPECT_EQ(fakes_["position"]->calls[0].ecx, player_);
        }
        EXPECT_EQ(rd16(player_ + 0x304), c.word);
        // The stored -3 is converted as a signed integer: 0xC0400000 is -3.0f.
        EXPECT_EQ(fakes_["experience"]->calls.back().arg(0), 0xC0400000u);
        EXPECT_EQ(fakes_["experience"]->calls.back().ecx, hero_);
        // Record words 4 to 11 go to the hero's 0x94 to 0xB0, so the first reads 0x104 and the
        // last 0x10B. The word after them, at 0xB4, must read 0.
        for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rd32(hero_ + 0x94 + 4 * i), 0x104 + i) << i;
        EXPECT_EQ(rd32(hero_ + 0xB4), 0u);
        EXPECT_EQ(rd32(self_ + PlayScreen::kIntroFilm), 0u);
    }
}

}  // namespace
