// The application object: start with and without the tweak, the frame's
// switch through the planted table, controller loss and return, the marker
// calls, the exception record, the next-id fault, and construction and
// destruction in member order with the counted state word.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives the application object at its fixed address through start-up, single frames, construction
// and destruction, and compares the calls it makes with an expected order. The object holds the
// current screen's id at offset 0 and a pointer to that screen at offset 4, followed by twelve
// members. GameApp fakes the services and gives the members one shared table of functions, all
// writing to one text log, so control flow can be read as a list of lines. A screen that reports
// itself done names the next id, and the frame turns that into a switch.
const uint32_t kApp = 0x4AD050, kFlag = 0x4AB14C, kPort = 0x1CB8B4, kTib = 0x4000;
// These are kApp plus offsets that also stand in kMembers: kFirst is 36984 (0x9078) in, kStartOnly
// 41476, kMainMenu 14436, kPlay 16016 and kMap 8. A change of layout has to be made in both lists.
const uint32_t kFirst = 0x4B60C8, kStartOnly = 0x4B7254, kMainMenu = 0x4B08B4, kPlay = 0x4B0EE0, kMap = 0x4AD058;
const uint32_t kMembers[] = {8, 1036, 13416, 14436, 14968, 15488, 16016, 35968, 36984, 38004, 39544, 41476};

std::vector<std::string>* g_log;
uint32_t g_record;  // the exception record the frame linked, seen from its callees

class GameApp : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        g_log = &log_;
        // The record is global and outlives a test, so it is cleared here and again in TearDown,
        // before the log its probe writes to is gone.
        g_screen_next_record = {};
        g_screen_next_record.probe = [](uint32_t screen, uint32_t next) {
            g_log->push_back("next " + hex(screen) + " " + std::to_string(next));
        };
        // Marks the end of the chain of exception records, whose head is the word at kTib. A
        // routine that links a record must put this value back when it leaves.
        wr32(kTib, 0xFFFFFFFF);
        // Permuted from the listing order: ids 2, 5, 7 and 11 take other members.
        ImagePlanter()
            .words(0x0D19D8, {0xD1931, 0xD1966, 0xD193E, 0xD1946, 0xD1956, 0xD195E, 0xD194E, 0xD196E, 0xD1976,
                              0xD197E, 0xD1936})
            .cstr(0x17B778, "odd_start_tweak")
            .cstr(0x173B18, "odd_start_value")
            .u32(kPort, 3);
        // Names and addresses are matched by position, so an entry added to one list needs its
        // partner in the other.
        const char* names[] = {"tweak", "sound start", "profile setup", "frame timing", "profile step", "empty",
                               "port?", "usable?", "taken", "input reset", "pause", "resume", "fading?",
                               "end fade", "sound update", "marker 1", "marker 2", "marker 3"};
        const uint32_t addresses[] = {0xE3AF0, 0xC3830, 0xE6A10, 0xE5FD0, 0xE6540, 0xE47D0, 0xE8360, 0xE8740, 0xE8960,
                                      0xE8830, 0xC35B0, 0xC35C0, 0xC3770, 0xC3610, 0xC4090, 0xE6080, 0xE60B0, 0xE6AC0};
        for (size_t i = 0; i < sizeof addresses / sizeof addresses[0]; i++) {
            std::string name = names[i];
            auto f = std::make_unique<FakeFn>(addresses[i], 0);
            // Two words are recorded for each service, whatever it takes, so a test should look
            // just at arguments the service really has. The answer is 0 except for usable?, which
            // makes a working controller the default.
            f->args(2).returns_eax(name == "usable?" ? 1 : 0).body([name](const FakeCall&) { g_log->push_back(name); });
            fakes_[name] = std::move(f);
        }
        // Replaces the plain log line. The head of the chain points to the frame's record, and the
        // word 8 bytes into it is the state.
        fake("sound update").body([](const FakeCall&) {
            g_log->push_back("sound update state " + std::to_string(static_cast<int32_t>(rd32(rd32(kTib) + 8))));
        });
        const uint32_t vtable = heap(32);
        slots_[0] = std::make_unique<FakeFn>(0, 0);
        slots_[1] = std::make_unique<FakeFn>(0, 4);
        slots_[2] = std::make_unique<FakeFn>(0, 0);
        slots_[3] = std::make_unique<FakeFn>(0, 0);
        const char* slot_names[] = {"init", "enter", "leave", "update"};
        for (int s = 0; s < 4; s++) {
            std::string name = slot_names[s];
            slots_[s]->body([name, s](const FakeCall& c) {
                g_log->push_back(name + " " + hex(c.ecx) + (s == 1 ? " " + std::to_string(c.arg(0)) : ""));
            });
            // The entries sit at offsets 4, 8, 12 and 16. The screens share the table, so the
            // address in ecx is what tells them apart in the log.
            FakeVtable(vtable).slot(4 * (s + 1), *slots_[s]);
        }
        slots_[3]->body([](const FakeCall& c) {
            g_log->push_back("update " + hex(c.ecx));
            g_record = rd32(kTib);
            // The upper bytes are not zero, so a frame that tested the whole word would take every
            // screen for done.
            g_eax = 0xABCDEF00 | rd8(c.ecx + 8);  // the test's done byte, kept in the screen
        });
        for (uint32_t m : kMembers) wr32(kApp + m, vtable);
    }
    void TearDown() override {
        g_screen_next_record = {};
        GuestCodeTest::TearDown();
    }
    static std::string hex(uint32_t v) {
        char b[16];
        snprintf(b, sizeof b, "%X", v);
        return b;
    }
    FakeFn& fake(const std::string& name) { return *fakes_.at(name); }
    void screen(uint32_t id, uint32_t object) {
        wr32(kApp, id);
        wr32(kApp + 4, object);
    }
    // Byte 8 is what the fake update answers with, while word 4 is where the frame finds the next
    // id.
    void done(uint32_t object, uint32_t next) {
        wr8(object + 8, 1);
        wr32(object + 4, next);
    }
    void frame() { GuestCall(0x000D1850).ecx(kApp).pops(0).result(Result::None).run(); }
    void init() { GuestCall(0x000D1730).ecx(kApp).pops(0).result(Result::None).run(); }
    std::vector<std::string> after(const std::string& first) {
        for (size_t i = 0; i < log_.size(); i++)
            if (log_[i] == first) return std::vector<std::string>(log_.begin() + i, log_.end());
        return {};
    }

    std::vector<std::string> log_;
    std::map<std::string, std::unique_ptr<FakeFn>> fakes_;
    std::unique_ptr<FakeFn> slots_[4];
};

TEST_F(GameApp, StartWithoutTheTweak) {
    init();
    EXPECT_EQ(rd32(kApp), 8u);
    EXPECT_EQ(rd32(kApp + 4), kFirst);
    std::vector<std::string> expected = {"tweak", "sound start"};
    // Eleven of the twelve members are initialised, in an order of their own that begins with the
    // first screen. The one at 41476, where the tweak starts, is left out.
    for (uint32_t m : {36984, 16016, 8, 1036, 13416, 14436, 14968, 15488, 35968, 38004, 39544})
        expected.push_back("init " + hex(kApp + m));
    for (const char* s : {"profile setup", "frame timing", "profile step", "empty"}) expected.push_back(s);
    expected.push_back("enter " + hex(kFirst) + " 0");
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(fake("tweak").calls[0].arg(0), 0x17B778u);
}

TEST_F(GameApp, StartWithTheTweak) {
    // The tweak's value has to match in full. One case differs in its last letter and one stops
    // early, and both start at id 8 with eleven inits. On a match the object goes straight to id
    // 12 without an init call, but still enters the screen.
    struct Case {
        const char* value;
        uint32_t id, screen;
        size_t inits;
    } cases[] = {{"odd_start_value", 12, kStartOnly, 0}, {"odd_start_valuf", 8, kFirst, 11}, {"odd_start", 8, kFirst, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        log_.clear();
        const uint32_t value = heap(32);
        ImagePlanter().cstr(value, c.value);
        fake("tweak").returns_eax(value);
        init();
        EXPECT_EQ(rd32(kApp), c.id);
        EXPECT_EQ(rd32(kApp + 4), c.screen);
        size_t inits = 0;
        for (const std::string& line : log_) inits += line.rfind("init ", 0) == 0;
        EXPECT_EQ(inits, c.inits);
        EXPECT_EQ(log_.back(), "enter " + hex(c.screen) + " 0");
    }
}

TEST_F(GameApp, FrameWithoutASwitch) {
    // Id 4 is not watched for controller loss, so usable? is absent from the log. The update
    // answers with a zero low byte, and neither leave nor enter follows.
    screen(4, kMainMenu);
    frame();
    std::vector<std::string> expected = {"port?", "empty", "update " + hex(kMainMenu), "profile step", "marker 1",
                                         "marker 2", "sound update state 0", "marker 3"};
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(g_screen_next_record.calls, 0);
    EXPECT_EQ(fake("marker 1").calls[0].ra, 0x000D19A2u);
    EXPECT_EQ(fake("marker 2").calls[0].arg(0), 17u);
    // The record was linked with state -1 and handler 0x1084D8, and is gone after.
    EXPECT_EQ(rd32(g_record + 4), 0x001084D8u);
    EXPECT_EQ(rd32(g_record + 8), 0xFFFFFFFFu);
    // The record's first word links to the head before it, here the end mark that SetUp wrote, and
    // that head must be back in place after the frame.
    EXPECT_EQ(rd32(g_record), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kTib), 0xFFFFFFFFu);
}

TEST_F(GameApp, SwitchesFollowTheTable) {
    // Next ids 1 to 11 have entries in the planted table. For 0 and 12 the old screen is still
    // asked to leave, but the id and pointer stay and nothing is entered. A screen that names
    // itself is left and entered again.
    struct Case {
        const char* name;
        uint32_t id, object, next;
        uint32_t new_id, new_object;
        bool entered;
    } cases[] = {
        {"main menu to play", 4, kMainMenu, 6, 6, kPlay, true},
        {"self switch", 4, kMainMenu, 4, 4, kMainMenu, true},
        {"id 2 through the table", 6, kPlay, 2, 2, kApp + 35968, true},
        {"id 11 through the table", 6, kPlay, 11, 11, kApp + 1036, true},
        {"id 1 through the table", 6, kPlay, 1, 1, kApp + 8, true},
        {"next id 0 stays", 6, kPlay, 0, 6, kPlay, false},
        {"next id 12 stays", 6, kPlay, 12, 6, kPlay, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        screen(c.id, c.object);
        done(c.object, c.next);
        testing::internal::CaptureStderr();
        frame();
        testing::internal::GetCapturedStderr();
        wr8(c.object + 8, 0);
        EXPECT_EQ(rd32(kApp), c.new_id);
        EXPECT_EQ(rd32(kApp + 4), c.new_object);
        std::vector<std::string> expected = {"update " + hex(c.object), "profile step", "leave " + hex(c.object),
                                             "next " + hex(c.object) + " " + std::to_string(c.next)};
        if (c.entered) expected.push_back("enter " + hex(c.new_object) + " " + std::to_string(c.id));
        expected.push_back("marker 1");
        std::vector<std::string> seen = after("update " + hex(c.object));
        // Trims what follows marker 1. A log that is too short is filled with empty lines and
        // fails the comparison.
        seen.resize(expected.size());
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(GameApp, ControllerLostAndRegained) {
    screen(1, kMap);
    fake("usable?").returns_eax(0);
    frame();
    EXPECT_EQ(rd8(kFlag), 1u);
    // The second port? is the check for a returned controller, made in the same frame once the
    // flag is set. It answers 0 here, so the flag stays.
    std::vector<std::string> expected = {"port?", "usable?", "pause", "input reset", "port?", "empty"};
    std::vector<std::string> seen(log_.begin(), log_.begin() + 6);
    EXPECT_EQ(seen, expected);

    log_.clear();
    fake("usable?").returns_eax(1);
    fake("port?").returns_eax(1);
    fake("fading?").returns_eax(0x100);  // only the low byte counts
    frame();
    EXPECT_EQ(rd8(kFlag), 0u);
    expected = {"port?", "usable?", "port?", "taken", "taken", "resume", "fading?", "empty"};
    seen.assign(log_.begin(), log_.begin() + 8);
    EXPECT_EQ(seen, expected);
    const auto& taken = fake("taken").calls;
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].arg(0), 3u);
    EXPECT_EQ(taken[0].arg(1), 1u);
    EXPECT_EQ(taken[1].arg(1), 12u);

    log_.clear();
    // The frame before has cleared the flag, so it is set by hand for another return, this time
    // during a fade.
    wr8(kFlag, 1);
    fake("fading?").returns_eax(1);
    frame();
    EXPECT_EQ(after("fading?").at(1), "end fade");
}

TEST_F(GameApp, ControllerLossIsIgnoredInPlay) {
    screen(6, kPlay);
    fake("usable?").returns_eax(0);
    frame();
    EXPECT_TRUE(fake("usable?").calls.empty());
    EXPECT_EQ(rd8(kFlag), 0u);
}

TEST_F(GameApp, ControllerLossIsWatchedOutsideTheSixScreens) {
    // Every id alone against the mask of ids 4, 5, 6, 8, 9 and 10, the last
    // id the mask covers (10) and the first past it (11), and ids whose shift
    // would wrap onto a set bit (36 = 32 + 4) or that are negative.
    struct Case {
        uint32_t id;
        bool watched;
    } cases[] = {{0, true},   {1, true},   {2, true},   {3, true},  {4, false},          {5, false},
                 {6, false},  {7, true},   {8, false},  {9, false}, {10, false},         {11, true},
                 {12, true},  {36, true},  {40, true},  {42, true}, {0xFFFFFFFFu, true}, {0x80000004u, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        log_.clear();
        fake("usable?").calls.clear();
        wr8(kFlag, 0);
        screen(c.id, kMainMenu);
        fake("usable?").returns_eax(0);
        frame();
        EXPECT_EQ(fake("usable?").calls.size(), c.watched ? 1u : 0u);
        EXPECT_EQ(rd8(kFlag), c.watched ? 1u : 0u);
    }
}

TEST_F(GameApp, OnlyAFlagOfOneMeansTheControllerIsGone) {
    // The flag is a byte compared with 1: other values, and a 1 in the byte
    // after it, are no loss.
    struct Case {
        uint8_t flag, next_byte;
        bool regained;
    } cases[] = {{1, 0, true}, {2, 0, false}, {3, 0, false}, {0x81, 0, false}, {0xFF, 0, false}, {0, 1, false}};
    fake("port?").returns_eax(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.flag) << " " << int(c.next_byte));
        fake("taken").calls.clear();
        // Screen 6 is not watched for a loss, so just the return path can change the flag here.
        screen(6, kPlay);
        wr8(kFlag, c.flag);
        wr8(kFlag + 1, c.next_byte);
        frame();
        EXPECT_EQ(fake("taken").calls.size(), c.regained ? 2u : 0u);
        EXPECT_EQ(rd8(kFlag), c.regained ? 0u : c.flag);
        EXPECT_EQ(rd8(kFlag + 1), c.next_byte);
    }
}

TEST_F(GameApp, EachBitOfTheLowResultBytesCounts) {
    // The fade query and the update are judged by their low byte: each bit
    // alone is a yes, the bit above it is not.
    fake("port?").returns_eax(1);
    for (int bit = 0; bit <= 8; bit++) {
        SCOPED_TRACE(testing::Message() << "fade bit " << bit);
        fake("end fade").calls.clear();
        screen(6, kPlay);
        wr8(kFlag, 1);
        fake("fading?").returns_eax(1u << bit);
        frame();
        EXPECT_EQ(fake("end fade").calls.size(), bit < 8 ? 1u : 0u);
    }
    static int s_bit;
    // Bit 8 is clear in 0x12345600, so the last round answers 0x12345700, whose low byte is 0, and
    // no switch may follow.
    slots_[3]->body([](const FakeCall&) { g_eax = 0x12345600u | (1u << s_bit); });
    for (s_bit = 0; s_bit <= 8; s_bit++) {
        SCOPED_TRACE(testing::Message() << "update bit " << s_bit);
        g_screen_next_record.calls = 0;
        screen(4, kMainMenu);
        wr32(kMainMenu + 4, 6);
        frame();
        EXPECT_EQ(rd32(kApp), s_bit < 8 ? 6u : 4u);
        EXPECT_EQ(g_screen_next_record.calls, s_bit < 8 ? 1 : 0);
    }
}

TEST_F(GameApp, TheControllerAnswersCountAsWholeWords) {
    // Whether the controller is usable, and whether a port has one again, are
    // whole words: each of the 32 bits alone is a yes, only 0 is a no.
    for (int bit = 0; bit <= 32; bit++) {
        // The extra round gives the answer 0 without a shift by 32, which would be undefined for a
        // 32-bit word.
        const uint32_t answer = bit < 32 ? 1u << bit : 0;
        SCOPED_TRACE(testing::Message() << std::hex << "answer " << answer);
        fake("usable?").returns_eax(answer);
        // With no port answering, a loss is not taken back within the same frame, and the flag
        // shows what usable? led to.
        fake("port?").returns_eax(0);
        screen(1, kMap);
        wr8(kFlag, 0);
        frame();
        EXPECT_EQ(rd8(kFlag), answer ? 0u : 1u) << "usable?";

        fake("taken").calls.clear();
        fake("port?").returns_eax(answer);
        screen(6, kPlay);
        wr8(kFlag, 1);
        frame();
        EXPECT_EQ(fake("taken").calls.size(), answer ? 2u : 0u) << "port?";
        EXPECT_EQ(rd8(kFlag), answer ? 0u : 1u) << "port?";
    }
}

class GameAppMembers : public GuestCodeTest {};

TEST_F(GameAppMembers, BuiltInOffsetOrderAndDestroyedInReverse) {
    wr32(kTib, 0xFFFFFFFF);
    // One constructor for each member. They share the recorder, so the test checks the order of
    // the member addresses, not which routine built which.
    const uint32_t constructors[] = {0x746F0, 0x71200, 0x784B0, 0x79210, 0x7A970, 0x7F400,
                                     0x7C2B0, 0x7D400, 0x7EB80, 0x71910, 0x6E540, 0x7F810};
    struct Seen {
        uint32_t ecx;
        int32_t state;
    };
    static std::vector<Seen> s_seen;
    s_seen.clear();
    auto record = [](const FakeCall& c) { s_seen.push_back({c.ecx, static_cast<int32_t>(rd32(rd32(kTib) + 8))}); };
    std::vector<std::unique_ptr<FakeFn>> fakes;
    for (uint32_t a : constructors) {
        fakes.push_back(std::make_unique<FakeFn>(a, 0));
        fakes.back()->body(record);
    }
    GuestCallResult r = GuestCall(0x000DFC60).ecx(kApp).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, kApp);
    ASSERT_EQ(s_seen.size(), 12u);
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(s_seen[i].ecx, kApp + kMembers[i]) << i;
        // The state is the index of the last finished member: -1 while the first is being built
        // and 10 during the twelfth. This is what an unwind needs to destroy just the members that
        // already exist.
        EXPECT_EQ(s_seen[i].state, i - 1) << i;
    }
    EXPECT_EQ(rd32(kTib), 0xFFFFFFFFu);

    s_seen.clear();
    // Eleven members share one destructor and play has its own. Both fakes write to the same list,
    // so the order across them can be checked.
    FakeFn common(0x6DF50, 0), play(0x7B5B0, 0);
    common.body(record);
    play.body(record);
    GuestCall(0x000DFD50).ecx(kApp).pops(0).result(Result::None).run();
    ASSERT_EQ(s_seen.size(), 12u);
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(s_seen[i].ecx, kApp + kMembers[11 - i]) << i;
        // The state drops before the destructor runs, so the member being destroyed no longer
        // counts as built: play, at index 6, comes sixth and sees state 5.
        EXPECT_EQ(s_seen[i].state, 10 - i) << i;
    }
    EXPECT_EQ(play.calls.size(), 1u);
    EXPECT_EQ(play.calls[0].ecx, kPlay);
    EXPECT_EQ(rd32(kTib), 0xFFFFFFFFu);
}

}  // namespace
