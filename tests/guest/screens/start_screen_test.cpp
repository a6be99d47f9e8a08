// The start screen: the constructor, the enter by the start choice table,
// the choice input at the stick threshold, the storage check, the notice's
// texts, and the frame update's direct start, state dispatch and timed
// states with their fades, film and next screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/vavodo.h"
#include "start_screen_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using screens_test::StartScreenBench;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kState = 0x10, kDialogNext = 0x18, kTimer = 0x1C, kFadeA = 0x3D0, kFadeB = 0x3E0;
constexpr uint32_t kFirstRun = 0x3F8;

class StartScreen : public StartScreenBench {
protected:
    void update_fakes() {
        fakes({{0xE7940, 0, 0}, {0xE00E0, 0, 0}, {0xE01E0, 0, 0}, {0xE0370, 0, 4}, {0xE3540, 0, 0},
               {0xE8B20, 0, 0}, {0xE9100, 0, 1}, {0x3EC40, 4, 1}, {0x3ECD0, 0, 0}, {0xC9B60, 0, 0},
               {0xE0280, 0, 0}, {0x7E630, 0, 0}, {0x7EA50, 0, 0}, {0x7E780, 0, 0}, {0x7EC20, 0, 0},
               {0xE32A0, 0, 0}, {0xE3AF0, 0, 1}, {0xD1C10, 0, 0}, {0xD1F30, 0, 0}, {0xD23C0, 0, 2},
               {0xD2300, 0, 1}, {0xD1A10, 0, 0}, {0xE8300, 0, 0}, {0xD1C00, 0, 1}, {0xD0B50, 0, 2},
               {0xE8B70, 0, 4}});
        answer(0xE9100, 1);
        answer(0xE3AF0, [this](const FakeCall& c) {
            const auto it = tweaks_.find(c.arg(0));
            return it == tweaks_.end() ? 0u : it->second;
        });
    }
    // A tweak set to a value: its value word on the heap.
    void set_tweak(uint32_t name, uint32_t value) {
        const uint32_t at = heap(16);
        wr32(at, value);
        tweaks_[name] = at;
    }
    uint8_t update() {
        fakes_.clear();
        return static_cast<uint8_t>(GuestCall(0x0007F000).ecx(self_).pops(0).result(Result::Al).run().eax);
    }
    std::map<uint32_t, uint32_t> tweaks_;
};

TEST_F(StartScreen, ConstructorResetsBothPanels) {
    fakes({{0x6DE80, 0, 0}, {0xD0450, 0, 0}});
    answer(0x6DE80, [](const FakeCall& c) { return c.ecx; });
    EXPECT_EQ(GuestCall(0x0007EB80).ecx(self_).pops(0).result(Result::Eax).run().eax, self_);
    EXPECT_EQ(rd32(self_), 0x174064u);
    ASSERT_EQ(fakes_.log.size(), 3u);
    EXPECT_EQ(fakes_.log[0], (std::vector<uint32_t>{0x6DE80, self_}));
    EXPECT_EQ(fakes_.log[1], (std::vector<uint32_t>{0xD0450, self_ + 0x20}));
    EXPECT_EQ(fakes_.log[2], (std::vector<uint32_t>{0xD0450, self_ + 0x1F8}));
}

TEST_F(StartScreen, EnterChoosesTheChoiceOnlyWhenTheEntriesDiffer) {
    fakes({{0xE32A0, 0, 0}, {0xD2380, 0, 1}, {0xD04B0, 0, 0}, {0x3FAD0, 8, 2}, {0xD0510, 4, 1}});
    answer(0x3FAD0, [](const FakeCall& c) { return 0x50000 + c.arg(0) * 16 + c.arg(1); });
    const struct {
        uint32_t a, b, c;
        uint32_t state;
    } cases[] = {{7, 7, 7, 1}, {8, 7, 7, 0}, {7, 8, 7, 0}, {7, 7, 8, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.a) + " " + std::to_string(k.b) + " " + std::to_string(k.c));
        fakes_.clear();
        wr32(0x8D2404, k.a), wr32(0x8D2408, k.b), wr32(0x8D240C, k.c);
        wr32(self_ + 4, 9);
        wr32(self_ + kState, 77);
        GuestCall(0x0007EBE0).ecx(self_).args({3}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(self_ + 4), 0u);
        EXPECT_EQ(rd32(self_ + kState), k.state);
        EXPECT_EQ(rdf(self_ + kTimer), kNoticeSeconds);
        EXPECT_EQ(rd32(self_ + 0x3C0), 180u);
        std::vector<std::vector<uint32_t>> want = {{0xE32A0, 0},
                                                   {0xD2380, fakes_.log.at(1)[1], 1},
                                                   {0xD04B0, self_ + 0x1F8}};
        for (uint32_t t = 0; t < 3; t++) {
            want.push_back({0x3FAD0, 0x3A7B44, 181, t});
            want.push_back({0xD0510, self_ + 0x1F8, 0x50000 + 181 * 16 + t});
        }
        want[0][1] = fakes_.log.at(0)[1];
        EXPECT_EQ(fakes_.log, want);
    }
}

TEST_F(StartScreen, ChoiceInputAtTheStickThreshold) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float stick;
        bool up_fires, down_fires, confirm;
        uint32_t selected;
        std::vector<uint32_t> calls;
        bool stored, option, next_state;
    } cases[] = {
        {"up query", kZero, true, false, false, 0, {0xE86D0, 0xE86D0, 0xE89B0, 0xD0660}, false, false, false},
        {"stick above", 0.3126f, false, false, false, 0, {0xE86D0, 0xE86D0, 0xE89B0, 0xD0660}, false, false, false},
        {"down query", kZero, false, true, false, 0, {0xE86D0, 0xE86D0, 0xE89B0, 0xE89B0, 0xD05F0}, false, false, false},
        {"stick below", 0.3124f, false, false, false, 0, {0xE86D0, 0xE86D0, 0xE89B0, 0xE89B0, 0xD05F0}, false, false, false},
        {"stick at the threshold", kZero, false, false, false, 0, {0xE86D0, 0xE86D0, 0xE89B0, 0xE89B0, 0xE8460, 0xE8AA0}, false, false, false},
        {"NaN stick", nan, false, false, false, 0, {0xE86D0, 0xE86D0, 0xE89B0, 0xE89B0, 0xE8460, 0xE8AA0}, false, false, false},
        {"choice 0", kZero, false, false, true, 0, {0xE86D0, 0xE86D0, 0xE89B0, 0xE89B0, 0xE8460, 0xE8AA0, 0xD0560, 0xF0FB0, 0xE47D0}, true, false, true},
        {"choice 1", kZero, false, false, true, 1, {0xE86D0, 0xE86D0, 0xE89B0, 0xE89B0, 0xE8460, 0xE8AA0, 0xD0560, 0xF0FB0, 0xE47D0}, true, true, true},
        {"choice 2", kZero, false, false, true, 2, {0xE86D0, 0xE86D0, 0xE89B0, 0xE89B0, 0xE8460, 0xE8AA0, 0xD0560, 0xF0FB0, 0xE47D0}, true, true, true},
        {"choice 3", kZero, false, false, true, 3, {0xE86D0, 0xE86D0, 0xE89B0, 0xE89B0, 0xE8460, 0xE8AA0, 0xD0560, 0xE47D0}, false, false, true},
    };
    fakes({{0xE86D0, 0, 4}, {0xE89B0, 0, 4}, {0xD0660, 0, 0}, {0xD05F0, 0, 0}, {0xE8460, 0, 0},
           {0xE8AA0, 0, 1}, {0xD0560, 0, 0}, {0xF0FB0, 0, 1}, {0xE47D0, 0, 0}});
    answer(0xE8460, 0x21);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_.clear();
        answer(0xE86D0, [&c](const FakeCall& f) {
            const float v = f.arg(1) == 10 ? c.stick : -5.0f;  // control 9 is read and dropped
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            return bits;
        });
        answer(0xE89B0, [&c](const FakeCall& f) {
            return 0xFFFFFF00u | ((f.arg(1) == 2 && c.up_fires) || (f.arg(1) == 3 && c.down_fires) ? 1u : 0u);
        });
        answer(0xE8AA0, c.confirm ? 1u : 0u);
        answer(0xD0560, c.selected);
        wr8(0x4ACF98, 0);
        wr32(self_ + kState, 0);
        GuestCall(0x0007EA50).ecx(self_).pops(0).result(Result::None).run();
        EXPECT_EQ(called(), c.calls);
        for (const auto& q : fakes_.calls_to(0xE86D0))
            EXPECT_EQ(q, (std::vector<uint32_t>{0xE86D0, q[1], 0, q[3], 0x3F333333, 0x3E19999A}));
        EXPECT_EQ(fakes_.calls_to(0xE86D0).at(0)[3], 9u);
        EXPECT_EQ(fakes_.calls_to(0xE86D0).at(1)[3], 10u);
        const auto queries = fakes_.calls_to(0xE89B0);
        EXPECT_EQ(queries.at(0)[3], 2u);
        if (queries.size() > 1) { EXPECT_EQ(queries[1][3], 3u); }
        for (const auto& m : fakes_.calls_to(0xD0660)) EXPECT_EQ(m[1], self_ + 0x1F8);
        for (const auto& m : fakes_.calls_to(0xD05F0)) EXPECT_EQ(m[1], self_ + 0x1F8);
        if (c.confirm) { EXPECT_EQ(fakes_.calls_to(0xE8AA0).at(0)[2], 0x21u); }
        if (c.stored) { EXPECT_EQ(fakes_.calls_to(0xF0FB0).at(0)[2], c.selected); }
        EXPECT_EQ(rd8(0x4ACF98), c.option ? 1u : 0u);
        EXPECT_EQ(rd32(self_ + kState), c.next_state ? 1u : 0u);
    }
}

TEST_F(StartScreen, SaveCheckGoesToTheNoticeOrTheDialog) {
    const struct {
        const char* name;
        uint32_t usable, port;
        uint32_t state;
    } cases[] = {
        {"storage usable", 1, 0x101, 3},
        {"no pad", 0, 0x100, 3},
        {"low space with a pad", 0, 0x301, 2},
    };
    fakes({{0xE9100, 0, 0}, {0xE47D0, 0, 0}, {0xD11C0, 0, 1}, {0xE8300, 0, 0}, {0xE0280, 0, 0},
           {0xD12C0, 0, 0}, {0xE34F0, 0, 0}, {0xE35F0, 0, 0}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_.clear();
        int tries = 0;
        answer(0xE9100, [&tries](const FakeCall&) { return ++tries % 3 == 0 ? 0xFFFFFF01u : 0xFFFFFF00u; });
        answer(0xD11C0, c.usable);
        answer(0xE8300, c.port);
        wr32(self_ + kState, 1);
        wr32(self_ + kDialogNext, 5);
        fade(kFadeA, 0, 0.5f);
        GuestCall(0x0007E780).ecx(self_).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(self_ + kState), c.state);
        std::vector<uint32_t> want = {0xE9100, 0xE47D0, 0xE9100, 0xE47D0, 0xE9100, 0xE47D0,
                                      0xE9100, 0xE47D0, 0xE9100, 0xE47D0, 0xE9100, 0xD11C0};
        if (c.usable == 0) want.push_back(0xE8300);
        if (c.state == 3) {
            want.push_back(0xE0280);
            EXPECT_EQ(rd32(self_ + kFadeA), 1u);
            EXPECT_EQ(rdf(self_ + kFadeA + 4), 0.0f);
            EXPECT_EQ(rd32(self_ + kDialogNext), 5u);
        } else {
            for (uint32_t a : {0xE0280u, 0xD12C0u, 0xE9100u, 0xE47D0u, 0xE9100u, 0xE47D0u, 0xE9100u, 0xE47D0u,
                               0xE34F0u, 0xE35F0u})
                want.push_back(a);
            EXPECT_EQ(rd32(self_ + kFadeA), 0u);
            EXPECT_EQ(rd32(self_ + kDialogNext), 12u);
        }
        EXPECT_EQ(called(), want);
        EXPECT_EQ(fakes_.calls_to(0xD11C0).at(0)[2], 0u);
    }
}

TEST_F(StartScreen, NoticeDrawsItsThreeTextsInState3) {
    fakes({{0x3ED40, 0, 1}, {0x3ED90, 0, 0}, {0x3EDB0, 0, 0}, {0x3FA60, 4, 1}, {0x3F4A0, 0, 0}, {0x3EDD0, 0, 0}});
    answer(0x3FA60, [](const FakeCall& c) { return 0x60000 + c.arg(0); });
    std::vector<std::vector<uint32_t>> boxes;
    FakeFn layout(0x3F1C0, 0);
    layout.args(1).body([&boxes](const FakeCall& c) {
        boxes.push_back({c.arg(0), rd32(0x3A7840), rd32(0x3A7844), rd32(0x3A7848), rd32(0x3A784C), rd32(0x3A7820),
                         rd32(0x3A7824), rd32(0x3A783C), rd8(0x3A7AE0)});
    });
    for (uint32_t state : {2u, 4u, 0xFFFFFFFFu}) {
        wr32(self_ + kState, state);
        EXPECT_EQ(GuestCall(0x0007E630).ecx(self_).pops(0).result(Result::None).run().eax, state);
    }
    EXPECT_TRUE(fakes_.log.empty());
    wr32(self_ + kState, 3);
    wr32(0x3A7820, 5), wr32(0x3A7824, 5), wr32(0x3A783C, 5);
    GuestCall(0x0007E630).ecx(self_).pops(0).result(Result::None).run();
    EXPECT_EQ(called(), (std::vector<uint32_t>{0x3ED40, 0x3ED90, 0x3EDB0, 0x3FA60, 0x3F4A0, 0x3EDB0, 0x3FA60,
                                               0x3F4A0, 0x3EDB0, 0x3FA60, 0x3F4A0, 0x3EDD0}));
    EXPECT_EQ(fakes_.calls_to(0x3ED40).at(0)[2], 1u);
    for (const auto& t : fakes_.calls_to(0x3FA60)) EXPECT_EQ(t[1], 0x3A7B44u);
    EXPECT_EQ(boxes, (std::vector<std::vector<uint32_t>>{{0x60000 + 13, 32, 32, 576, 416, 0, 0, 0xFFFFFFFF, 1},
                                                         {0x60000 + 15, 32, 328, 576, 60, 0, 0, 0xFFFFFFFF, 1},
                                                         {0x60000 + 14, 32, 388, 576, 60, 0, 0, 0xFFFFFFFF, 1}}));
}

TEST_F(StartScreen, DirectStartByTweaks) {
    ImagePlanter().cstr(0x173B40, "rook").cstr(0x173B38, "wren").cstr(0x173B30, "hawk").cstr(0x173B28, "kite");
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> values;  // tweak, value
        const char* hero;                                    // the hero tweak's text, or none
        bool started, reset;
        uint32_t hero_id;
    } cases[] = {
        {"no tweaks", {}, nullptr, false, false, 0},
        {"second tweak 0 wins over the first 1", {{0x1740AC, 1}, {0x17409C, 0}}, nullptr, false, false, 0},
        {"second tweak alone", {{0x17409C, 5}}, nullptr, true, false, 0},
        {"first tweak alone, reset tweak 0", {{0x1740AC, 1}, {0x174090, 0}}, "kite", true, false, 4},
        {"reset tweak 1", {{0x1740AC, 1}, {0x174090, 1}}, "hawk", true, true, 3},
        {"hero 1", {{0x1740AC, 1}}, "rook", true, false, 1},
        {"hero 2", {{0x1740AC, 1}}, "wren", true, false, 2},
        {"unknown hero", {{0x1740AC, 1}}, "wrens", true, false, 0},
    };
    update_fakes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tweaks_.clear();
        for (const auto& [name, value] : c.values) set_tweak(name, value);
        if (c.hero) {
            const uint32_t text = heap(16);
            for (size_t i = 0; i <= std::strlen(c.hero); i++) wr8(text + static_cast<uint32_t>(i), c.hero[i]);
            tweaks_[0x173B48] = text;
        }
        wr32(self_ + 4, 0);
        wr32(self_ + kState, 9);  // would draw the notice states
        fade(kFadeA, 1, 0.0f);
        const uint8_t done = update();
        EXPECT_EQ(done, c.started ? 1 : 0);
        if (!c.started) {
            EXPECT_EQ(count(0xD1C10), 0u);
            EXPECT_EQ(count(0xE7940), 1u);
            continue;
        }
        EXPECT_EQ(rd32(self_ + 4), 6u);
        EXPECT_EQ(count(0xE7940), 0u);
        std::vector<uint32_t> want = {};
        for (const auto& v : fakes_.log)
            if (v[0] != 0xE3AF0) want.push_back(v[0]);
        std::vector<uint32_t> expected = {0xD1C10};
        if (c.reset)
            expected.push_back(0xD1F30);
        else
            for (int h = 0; h < 4; h++) expected.push_back(0xD23C0);
        if (c.hero_id) expected.push_back(0xD2300);
        expected.push_back(0xD1A10);
        EXPECT_EQ(want, expected);
        const auto levels = fakes_.calls_to(0xD23C0);
        for (uint32_t h = 0; h < levels.size(); h++) EXPECT_EQ(levels[h], (std::vector<uint32_t>{0xD23C0, levels[h][1], 15, h + 1}));
        if (c.hero_id) { EXPECT_EQ(fakes_.calls_to(0xD2300).at(0)[2], c.hero_id); }
    }
}

TEST_F(StartScreen, FrameWorkAndStateDispatch) {
    update_fakes();
    const uint32_t frame = 0x3D800000;  // the planted frame time's bits
    ASSERT_EQ(rd32(kFrameSeconds), frame);
    const std::vector<uint32_t> work = {0xE7940, 0xE00E0, 0xE01E0, 0xE0370, 0xE3540, 0xE8B20, 0xE9100, 0x3EC40, 0x3EC40};
    auto with = [&work](const std::vector<uint32_t>& tail) {
        std::vector<uint32_t> v = work;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    const struct {
        int32_t state;
        std::vector<uint32_t> tail;
        uint32_t panel;  // the panel drawn, 0 none
        uint32_t fade;   // the fade drawn, 0 none
    } cases[] = {
        {0, {0x7EA50, 0xC9B60, 0xE0280}, 0x1F8, 0},
        {1, {0x7E780, 0xE32A0, 0xC9B60, 0x3ECD0}, 0x20, kFadeB},
        {2, {0x7EC20, 0xC9B60, 0x3ECD0, 0xE0280}, 0x20, kFadeB},
        {-1, {}, 0, 0},
        {static_cast<int32_t>(0x80000000), {}, 0, 0},
        {3, {0x7E630, 0x3ECD0, 0xE0280}, 0, kFadeA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        wr32(self_ + kState, static_cast<uint32_t>(c.state));
        fade(kFadeA, 1, 0.25f);  // moving: the notice states draw
        EXPECT_EQ(update(), 0);
        std::vector<uint32_t> got;
        for (uint32_t a : called())
            if (a != 0xE3AF0) got.push_back(a);
        EXPECT_EQ(got, with(c.tail));
        EXPECT_EQ(fakes_.calls_to(0xE0370).at(0), (std::vector<uint32_t>{0xE0370, fakes_.calls_to(0xE0370)[0][1], 0, 0, 0, 0}));
        EXPECT_EQ(fakes_.calls_to(0xE9100).at(0)[2], 0u);
        const auto fades = fakes_.calls_to(0x3EC40);
        EXPECT_EQ(fades.at(0), (std::vector<uint32_t>{0x3EC40, self_ + kFadeA, frame}));
        EXPECT_EQ(fades.at(1), (std::vector<uint32_t>{0x3EC40, self_ + kFadeB, frame}));
        if (c.panel) { EXPECT_EQ(fakes_.calls_to(0xC9B60).at(0)[1], self_ + c.panel); }
        if (c.fade) { EXPECT_EQ(fakes_.calls_to(0x3ECD0).at(0)[1], self_ + c.fade); }
        for (uint32_t a : {0x7EA50u, 0x7E780u, 0x7EC20u, 0x7E630u})
            for (const auto& v : fakes_.calls_to(a)) EXPECT_EQ(v[1], self_);
    }
}

TEST_F(StartScreen, TimedStates) {
    update_fakes();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<uint32_t> work = {0xE7940, 0xE00E0, 0xE01E0, 0xE0370, 0xE3540, 0xE8B20, 0xE9100, 0x3EC40, 0x3EC40};
    const std::vector<uint32_t> draw = {0x7E630, 0x3ECD0, 0xE0280};
    struct Case {
        const char* name;
        int32_t state;
        uint32_t fade_state;
        float timer;
        uint32_t next;
        uint8_t first_run;
        uint32_t port, loaded;
        int32_t film_tweak;  // -99: not set
        // after
        uint8_t done;
        int32_t state_after;
        uint32_t fade_after;
        float timer_after;
        uint32_t next_after;
        uint8_t first_run_after;
        std::vector<uint32_t> tail;
        bool level_word_cleared;
    };
    const float later = 1.0f;  // 1.0 - 0.0625 stays above the threshold
    const Case cases[] = {
        {"notice running", 3, 2, later, 0, 0, 0, 0, -99, 0, 3, 2, 0.9375f, 0, 0, draw, false},
        {"notice at the threshold plus one frame", 3, 2, 0.375f, 0, 0, 0, 0, -99, 0, 3, 3, 0.3125f, 0, 0, draw, false},
        {"NaN timer never expires", 5, 2, nan, 0, 0, 0, 0, -99, 0, 5, 2, nan, 0, 0, draw, false},
        {"pause expires, returning player", 5, 2, 0.0f, 0, 1, 0x101, 0, -99, 0, 5, 3, -0.0625f, 4, 1, draw, false},
        {"pause expires, first run with a pad", 5, 2, 0.0f, 0, 0, 0x201, 0, -99, 0, 5, 3, -0.0625f, 6, 0,
         {0xE8300, 0xD1C00, 0xD1C10, 0x7E630, 0x3ECD0, 0xE0280}, false},
        {"pause expires, first run without a pad", 5, 2, 0.0f, 0, 0, 0x200, 0, -99, 0, 5, 3, -0.0625f, 4, 0,
         {0xE8300, 0x7E630, 0x3ECD0, 0xE0280}, false},
        {"film, short notice: next screen and film step in one update", 4, 2, 0.25f, 0, 0, 0x101, 1, -99, 0, 4, 3,
         0.0f, 6, 1, {0xE8300, 0xD1C00, 0xD1C10, 0xE0280, 0xD0B50, 0xE8B70}, false},
        {"film, no saved game", 4, 2, 2.0f, 0, 1, 0x101, 0x100, -99, 0, 4, 3, 0.0f, 0, 0, {0xE0280, 0xD0B50}, false},
        {"film tweak 2 plays it", 4, 2, 2.0f, 0, 0, 0, 0, 2, 0, 4, 3, 0.0f, 0, 1, {0xE0280, 0xD0B50, 0xE8B70}, false},
        {"film tweak 0 keeps it off", 4, 2, 2.0f, 0, 0, 0, 1, 0, 0, 4, 3, 0.0f, 0, 0, {0xE0280, 0xD0B50}, false},
        {"film tweak -1 keeps it off", 4, 2, 2.0f, 0, 0, 0, 1, -1, 0, 4, 3, 0.0f, 0, 0, {0xE0280, 0xD0B50}, false},
        {"fade out, next 6", 5, 0, 0.0f, 6, 0, 0, 0, -99, 1, 5, 0, 0.0f, 6, 0, {0xE0280}, true},
        {"fade out, next 4", 5, 0, 0.0f, 4, 0, 0, 0, -99, 1, 5, 0, 0.0f, 4, 0, {0xE0280}, false},
        {"fade out: on to the film", 3, 0, 0.0f, 0, 0, 0, 0, -99, 0, 4, 1, kNoticeSeconds, 0, 0, draw, false},
        {"fade out: on to the pause, timer kept", 4, 0, 0.0f, 0, 0, 0, 0, -99, 0, 5, 1, 0.0f, 0, 0, draw, false},
        {"fade moving", 4, 3, 0.5f, 0, 0, 0, 0, -99, 0, 4, 3, 0.5f, 0, 0, draw, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tweaks_.clear();
        if (c.film_tweak != -99) set_tweak(0x174080, static_cast<uint32_t>(c.film_tweak));
        answer(0xE8300, c.port);
        answer(0xD0B50, c.loaded);
        wr32(self_ + kState, static_cast<uint32_t>(c.state));
        fade(kFadeA, c.fade_state, 0.5f);
        wrf(self_ + kTimer, c.timer);
        wr32(self_ + 4, c.next);
        wr8(self_ + kFirstRun, c.first_run);
        wr32(0x4AB450, 0x77);
        EXPECT_EQ(update(), c.done);
        std::vector<uint32_t> want = work;
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        std::vector<uint32_t> got;
        for (uint32_t a : called())
            if (a != 0xE3AF0) got.push_back(a);
        EXPECT_EQ(got, want);
        EXPECT_EQ(static_cast<int32_t>(rd32(self_ + kState)), c.state_after);
        EXPECT_EQ(rd32(self_ + kFadeA), c.fade_after);
        if (c.fade_after == 3 && c.fade_state != 3) { EXPECT_EQ(rdf(self_ + kFadeA + 4), 1.0f); }
        if (c.fade_after == 1) { EXPECT_EQ(rdf(self_ + kFadeA + 4), 0.0f); }
        if (std::isnan(c.timer_after))
            EXPECT_TRUE(std::isnan(rdf(self_ + kTimer)));
        else
            EXPECT_EQ(rdf(self_ + kTimer), c.timer_after);
        EXPECT_EQ(rd32(self_ + 4), c.next_after);
        EXPECT_EQ(rd8(self_ + kFirstRun), c.first_run_after);
        EXPECT_EQ(rd32(0x4AB450), c.level_word_cleared ? 0u : 0x77u);
        for (const auto& v : fakes_.calls_to(0xD1C00)) EXPECT_EQ(v[2], 0u);
        for (const auto& v : fakes_.calls_to(0xD0B50)) EXPECT_EQ(v, (std::vector<uint32_t>{0xD0B50, v[1], 0x173EB8, 0}));
        for (const auto& v : fakes_.calls_to(0xE8B70)) EXPECT_EQ(v, (std::vector<uint32_t>{0xE8B70, v[1], 0x174078, 1, 1, 0}));
        for (const auto& v : fakes_.calls_to(0x7E630)) EXPECT_EQ(v[1], self_);
        for (const auto& v : fakes_.calls_to(0x3ECD0)) EXPECT_EQ(v[1], self_ + kFadeA);
    }
}

class StartScreenDeathTest : public GuestCodeTest {};

TEST_F(StartScreenDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x0007E69F, 0x0007EBF4, 0x0007EDBA});
}

}  // namespace
