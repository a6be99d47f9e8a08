// The play screen object: construction and both destructors in order with
// their exception records, the init's three debug tweaks (absent, zero,
// non-zero) and leaving the pause.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guest/screens/play_screen.h"
#include "guest/text/frontend_screen.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using screens::PlayScreen;
using screens::ScreenFade;

namespace VAVODO_TEST_FILE {

const uint32_t kHudTweak = 0x173FB0, kRenderModeTweak = 0x173FA8, kDebugTweak = 0x173F9C;
const uint32_t kDebugName = 0x173F88, kDebugByte = 0x1B0BFD, kSoundState = 0x435FB8;

// One logged call. By default handler and state come from the exception record linked at the time,
// but several fakes store other words in these two fields, so read them together with the fake
// that filled them.
struct Seen {
    std::string name;
    uint32_t ecx, handler, state;
};
// Points at the running fixture's log. SetUp sets it anew for each test, so fake bodies that don't
// capture the fixture can still append to it.
std::vector<Seen>* g_seen;

class PlayScreenObject : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        g_seen = &seen_;
        self_ = heap(PlayScreen::kBytes);
        // 0xFFFFFFFF marks the end of the exception record chain. The fakes take it to mean that
        // no record is linked, and the tests expect it back once the call has returned.
        wr32(g_fs_base, 0xFFFFFFFF);
        const struct {
            const char* name;
            uint32_t address, pops;
        } fakes[] = {{"base", 0x6DE80, 0},   {"scene", 0xF2B60, 0},  {"list", 0xD0450, 0},
                     {"unscene", 0xF2C00, 0}, {"free", 0xFFDE6, 0},   {"sounds", 0xC35C0, 0},
                     {"step", 0xE35F0, 0},    {"publish", 0xE4E00, 0}, {"tweak", 0xE3AF0, 0}};
        for (const auto& f : fakes) {
            std::string name = f.name;
            auto fake = std::make_unique<FakeFn>(f.address, f.pops);
            // The head of the chain is the record's address, with the handler at +4 and the state
            // at +8. With no record linked both are logged as 0, since 0xFFFFFFFF can't be
            // followed as an address.
            fake->args(2).body([name](const FakeCall& c) {
                const uint32_t record = rd32(g_fs_base);
                const bool linked = record != 0xFFFFFFFF;
                g_seen->push_back({name, c.ecx, linked ? rd32(record + 4) : 0, linked ? rd32(record + 8) : 0});
            });
            fakes_[name] = std::move(fake);
        }
        // Replaces the shared body for the tweak lookup: the name address is logged in the ecx
        // field, and the answer is the address of the value word, or 0 for a tweak the test didn't
        // add.
        fakes_["tweak"]->body([this](const FakeCall& c) {
            g_seen->push_back({"tweak", c.arg(0), 0, 0});
            auto it = tweaks_.find(c.arg(0));
            g_eax = it == tweaks_.end() ? 0 : it->second;
        });
    }
    // Tests use this to replace a default body before the call. A name that isn't in the table
    // throws from at() instead of adding an empty entry.
    FakeFn& fake(const std::string& name) { return *fakes_.at(name); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Seen& s : seen_) out.push_back(s.name);
        return out;
    }
    // A tweak whose value word holds v.
    void tweak(uint32_t name, uint32_t v) {
        const uint32_t word = heap(4);
        wr32(word, v);
        tweaks_[name] = word;
    }

    uint32_t self_ = 0;
    std::vector<Seen> seen_;
    std::map<std::string, std::unique_ptr<FakeFn>> fakes_;
    std::map<uint32_t, uint32_t> tweaks_;
};

TEST_F(PlayScreenObject, ConstructorBuildsBaseSceneAndListsInOrder) {
    // Stores the base vtable as the base constructor's fake, so that the play screen's vtable seen
    // later must have been written after this call. The record is read without a check, so it has
    // to be linked by now.
    fake("base").body([](const FakeCall& c) {
        wr32(c.ecx, text::FrontEndScreen::kBaseVtable);
        g_seen->push_back({"base", c.ecx, rd32(rd32(g_fs_base) + 4), rd32(rd32(g_fs_base) + 8)});
    });
    // The state field carries the object's first word here, reached by stepping back from the
    // scene's address, and not the record's state.
    fake("scene").body([](const FakeCall& c) {
        // The vtable is the play screen's before the scene is built.
        g_seen->push_back({"scene", c.ecx, rd32(rd32(g_fs_base) + 4), rd32(c.ecx - PlayScreen::kScene)});
    });
    const uint32_t result = GuestCall(0x0007C2B0).ecx(self_).pops(0).result(Result::Eax).run().eax;
    EXPECT_EQ(result, self_);
    EXPECT_EQ(rd32(self_), PlayScreen::kVtable);
    const std::vector<std::string> order = {"base", "scene", "list", "list", "list"};
    ASSERT_EQ(names(), order);
    EXPECT_EQ(seen_[0].ecx, self_);
    EXPECT_EQ(seen_[0].handler, 0x1082A3u);
    // The state is still -1 while the base is built, so nothing is marked for unwinding yet. By
    // the time the lists are built it is 1.
    EXPECT_EQ(seen_[0].state, 0xFFFFFFFFu);
    EXPECT_EQ(seen_[1].ecx, self_ + 0x10);
    EXPECT_EQ(seen_[1].state, PlayScreen::kVtable);
    const uint32_t lists[] = {0x4830, 0x4A08, 0x4BE0};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(seen_[2 + i].ecx, self_ + lists[i]);
        EXPECT_EQ(seen_[2 + i].state, 1u);
    }
    EXPECT_EQ(rd32(g_fs_base), 0xFFFFFFFFu);
}

TEST_F(PlayScreenObject, DestructorsDestroyTheSceneBetweenTheVtables) {
    struct Case {
        const char* name;
        bool deleting;
        // Only bit 0 asks for the memory to be freed: 0xFFFFFFFE has every other bit set and still
        // must not free.
        uint32_t flags;
        bool freed;
    } cases[] = {{"destructor", false, 0, false},
                 {"deleting, bit 0", true, 1, true},
                 {"deleting, no bits", true, 0, false},
                 {"deleting, other bits", true, 0xFFFFFFFE, false}};
    // Logs the object's first word in the state field, to show which vtable is in place while the
    // scene is being destroyed.
    fake("unscene").body([](const FakeCall& c) {
        g_seen->push_back({"unscene", c.ecx, rd32(rd32(g_fs_base) + 4), rd32(c.ecx - PlayScreen::kScene)});
    });
    // Logs the raw chain head in the handler field and the object's first word in the state field.
    // It reads the object through the argument, which works because this fake frees nothing, so
    // self_ stays usable for the next case.
    fake("free").body([](const FakeCall& c) {
        g_seen->push_back({"free", c.arg(0), rd32(g_fs_base), rd32(c.arg(0))});
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_.clear();
        // Neither of the two vtables, so the play screen's vtable seen during the scene's
        // destruction and the base one found afterwards must both be written by the destructor.
        wr32(self_, 0x12345678);
        if (c.deleting)
            EXPECT_EQ(GuestCall(0x0007C320).ecx(self_).args({c.flags}).pops(4).result(Result::Eax).run().eax, self_);
        else
            GuestCall(0x0007B5B0).ecx(self_).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(self_), text::FrontEndScreen::kBaseVtable);
        ASSERT_EQ(seen_.size(), c.freed ? 2u : 1u);
        EXPECT_EQ(seen_[0].ecx, self_ + 0x10);
        EXPECT_EQ(seen_[0].handler, 0x108278u);
        EXPECT_EQ(seen_[0].state, PlayScreen::kVtable);
        if (c.freed) {
            // Freed after the record is gone and the base vtable is back.
            EXPECT_EQ(seen_[1].name, "free");
            EXPECT_EQ(seen_[1].ecx, self_);
            EXPECT_EQ(seen_[1].handler, 0xFFFFFFFFu);
            EXPECT_EQ(seen_[1].state, text::FrontEndScreen::kBaseVtable);
        }
        EXPECT_EQ(rd32(g_fs_base), 0xFFFFFFFFu);
    }
}

TEST_F(PlayScreenObject, InitReadsTheDebugTweaks) {
    struct Case {
        const char* name;
        // 64 bits wide so that -1 can stand for an absent tweak next to any 32-bit value word:
        // 0x80000000 is kept as 2147483648 and still counts as present.
        int64_t hud, render, debug;  // -1 absent, else the tweak's value word
        uint8_t hud_byte, render_byte, debug_byte;
        bool published;
    } cases[] = {
        {"none", -1, -1, -1, 0, 0, 0xAA, false},
        {"all zero", 0, 0, 0, 0, 0, 0, true},
        {"hud only", 1, -1, -1, 1, 0, 0xAA, false},
        {"render mode only", -1, 0x100, -1, 0, 1, 0xAA, false},
        {"debug only", -1, -1, 0x80000000, 0, 0, 1, true},
    };
    // The render mode value 0x100 has a zero low byte and must still give 1, and the debug value
    // 0x80000000 must too, so the whole word is tested for non-zero rather than cut down to a
    // byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_.clear();
        tweaks_.clear();
        // The fake keeps its own call list apart from seen_, and it would otherwise carry the
        // publish from the "all zero" case into the next one.
        fake("publish").calls.clear();
        if (c.hud >= 0) tweak(kHudTweak, static_cast<uint32_t>(c.hud));
        if (c.render >= 0) tweak(kRenderModeTweak, static_cast<uint32_t>(c.render));
        if (c.debug != -1) tweak(kDebugTweak, static_cast<uint32_t>(c.debug));
        // 0x55 is neither 0 nor 1, so both bytes must be written even when their tweaks are
        // absent. The debug byte differs: without its tweak it keeps the planted 0xAA.
        wr8(self_ + PlayScreen::kHudHidden, 0x55);
        wr8(self_ + PlayScreen::kSkipRenderMode, 0x55);
        wr32(self_ + PlayScreen::kFade + ScreenFade::kState, 3);
        wr8(kDebugByte, 0xAA);
        wr8(kSoundState, 0x77);
        GuestCall(0x0007B600).ecx(self_).pops(0).result(Result::None).run();
        EXPECT_EQ(rd8(self_ + PlayScreen::kHudHidden), c.hud_byte);
        EXPECT_EQ(rd8(self_ + PlayScreen::kSkipRenderMode), c.render_byte);
        EXPECT_EQ(rd32(self_ + PlayScreen::kFade), 0u);
        EXPECT_EQ(rd8(kDebugByte), c.debug_byte);
        EXPECT_EQ(rd8(kSoundState), 0u);
        // Each existing tweak is asked twice, an absent one once.
        std::vector<uint32_t> asked;
        for (const Seen& s : seen_)
            if (s.name == "tweak") asked.push_back(s.ecx);
        // Builds the expected lookups from the tweaks that exist: "none" gives three, one for each
        // name, while "all zero" gives six, with each name twice in a row.
        std::vector<uint32_t> expected;
        const std::pair<uint32_t, bool> order[] = {
            {kHudTweak, c.hud >= 0}, {kRenderModeTweak, c.render >= 0}, {kDebugTweak, c.debug != -1}};
        for (const auto& o : order) {
            expected.push_back(o.first);
            if (o.second) expected.push_back(o.first);
        }
        EXPECT_EQ(asked, expected);
        // Publishing depends on the debug tweak being there, not on its value: a zero value word
        // still publishes the byte, now holding 0.
        ASSERT_EQ(fake("publish").calls.size(), c.published ? 1u : 0u);
        if (c.published) {
            EXPECT_EQ(fake("publish").calls[0].arg(0), kDebugName);
            EXPECT_EQ(fake("publish").calls[0].arg(1), kDebugByte);
            EXPECT_EQ(seen_.back().name, "publish");
        }
    }
}

TEST_F(PlayScreenObject, LeavingThePauseStepsOnceThenUnpauses) {
    // Handler holds the paused byte and state the pause list's shown byte, both as they are when
    // the step begins.
    fake("step").body([this](const FakeCall& c) {
        g_seen->push_back({"step", c.ecx, rd8(self_ + PlayScreen::kPaused), rd8(self_ + PlayScreen::kPauseShown)});
    });
    // Here handler holds the pause list's shown byte and state the confirm list's, so the fields
    // mean something else than in the step fake.
    fake("sounds").body([this](const FakeCall&) {
        g_seen->push_back({"sounds", 0, rd8(self_ + PlayScreen::kPauseShown), rd8(self_ + PlayScreen::kConfirmShown)});
    });
    wr8(self_ + PlayScreen::kPaused, 1);
    wr8(self_ + PlayScreen::kPauseShown, 1);
    wr8(self_ + PlayScreen::kConfirmShown, 1);
    // Set only to show that leaving the pause doesn't touch it, in contrast to the confirm list's
    // byte, which is cleared.
    wr8(self_ + PlayScreen::kEndShown, 1);
    GuestCall(0x0007B850).ecx(self_).pops(0).result(Result::None).run();
    const std::vector<std::string> order = {"sounds", "step"};
    ASSERT_EQ(names(), order);
    EXPECT_EQ(seen_[0].handler, 1u);  // lists still shown while the sounds update
    EXPECT_EQ(seen_[0].state, 1u);
    EXPECT_EQ(seen_[1].handler, 1u);  // still paused during the step, the list hidden
    EXPECT_EQ(seen_[1].state, 0u);
    EXPECT_EQ(rd8(self_ + PlayScreen::kPaused), 0u);
    EXPECT_EQ(rd8(self_ + PlayScreen::kConfirmShown), 0u);
    EXPECT_EQ(rd8(self_ + PlayScreen::kEndShown), 1u);
}

}  // namespace
