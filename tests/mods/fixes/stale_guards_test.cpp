// The two guards over the game's bodies with their callees faked: the
// show/hide of a character with what its model carries, and the skinned
// draw; what passes runs the body, what fails returns as the game would.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Two guards are tested by calling the guarded routines at their guest addresses and watching
// whether a faked callee is reached. The fixtures plant a small valid character or model in guest
// memory, and the cases then spoil single words of it. A helper in each fixture compares the
// callee's call count before and after the call; if it did not grow, eax must come back as it went
// in. Further tests count the log lines that a run of refusals may write.
constexpr uint32_t kCode = 0x00015000;   // a method in the code range
// Shared by the character, the attached objects and the drawn model, so a change to its words
// shows in all of them at once.
constexpr uint32_t kClass = 0x00120000;  // a class table in its range

// Holds one character with a model and an empty attachment list, which the guard accepts as
// planted. The cases damage it through a plain function pointer that takes the fixture.
class ShowHideGuard : public HeroHookTest {
public:  // the cases' set-ups reach the planted records
    void SetUp() override {
        HeroHookTest::SetUp();
        character_ = heap(0x400);
        model_ = heap(0x200);
        wr32(character_, kClass);
        wr32(kClass, kCode);
        // Offset 0x30 is slot 12 of the table (0x30 / 4). Like the first entry it has to hold a
        // code address.
        wr32(kClass + 0x30, kCode);
        wr32(character_ + 0x3D0, model_);
        // The callee that shows the guard let the call through; ran() reads nothing but its call
        // count.
        body_ = std::make_unique<FakeFn>(0x0008C550, 4);
        entry_ = std::make_unique<FakeFn>(0x000261B0, 4);
        // Answers with the address of the attachment entry for the index asked: index 2 gives
        // model_ + 0x84.
        entry_->body([this](const FakeCall& c) { g_eax = model_ + 0x74 + 8 * c.arg(0); });  // the entry
        // The planted method slots hold kCode, so a call through one of them lands in this fake
        // and not in unplanted memory.
        show_ = std::make_unique<FakeFn>(kCode, 4);
    }
    // Sets the count word to n and plants at most 32 objects of the shared class. The 32 entries
    // of 8 bytes fill 0x74 to 0x173, right up to the count at 0x174, so a further entry would
    // overwrite the count.
    void attach(uint32_t n) {
        wr32(model_ + 0x174, n);
        for (uint32_t k = 0; k < n && k < 32; k++) {
            const uint32_t a = heap(16);
            wr32(a, kClass);
            wr32(model_ + 0x74 + 8 * k, a);
        }
    }
    // Makes one guarded call and tells whether the body was reached. The odd eax value going in
    // makes a refusal that alters the register visible.
    bool ran() {
        const size_t before = body_->calls.size();
        const uint32_t eax = GuestCall(0x000869E0).ecx(character_).eax(0x4EA4).args({1}).pops(4).result(Result::None).run().eax;
        if (body_->calls.size() == before) {
            EXPECT_EQ(eax, 0x4EA4u) << "eax as it was";
        }
        return body_->calls.size() != before;
    }
    uint32_t character_ = 0, model_ = 0;
    std::unique_ptr<FakeFn> body_, entry_, show_;
};

TEST_F(ShowHideGuard, WhatTheCharacterCarriesMustBeThere) {
    // The limits come in pairs, the last accepted value and the first refused one: 32 and 33
    // attached, class table 0x008E4B1C and 0x008E4B20, code address 0x0016FF9F and 0x0016FFA0.
    struct Case {
        const char* name;
        void (*damage)(ShowHideGuard&);
        bool runs;
    };
    const Case cases[] = {
        {"everything there", [](ShowHideGuard&) {}, true},
        {"32 attached", [](ShowHideGuard& t) { t.attach(32); }, true},
        {"33 attached", [](ShowHideGuard& t) { t.attach(32), wr32(t.model_ + 0x174, 33); }, false},
        {"a class table outside its range", [](ShowHideGuard& t) { wr32(t.character_, 0x008E4B20); }, false},
        {"the last class table address", [](ShowHideGuard& t) {
             // The table's first entry is checked as well, so the word at the new address needs a
             // code address before the case can pass.
             wr32(t.character_, 0x008E4B1C), wr32(0x008E4B1C, kCode);
         }, true},
        {"a first entry outside code", [](ShowHideGuard&) { wr32(kClass, 0x0016FFA0); }, false},
        {"the last code address", [](ShowHideGuard&) { wr32(kClass, 0x0016FF9F); }, true},
        {"no model", [](ShowHideGuard& t) { wr32(t.character_ + 0x3D0, 0xFFFF); }, false},
        {"an attached object gone", [](ShowHideGuard& t) { t.attach(2), wr32(t.model_ + 0x74 + 8, 0x88000000); }, false},
        {"an attached slot 12 outside code", [](ShowHideGuard& t) {
             t.attach(1);
             const uint32_t other = t.model_ + 0x180;
             wr32(other, kCode);
             wr32(other + 0x30, 0x00011FFC);
             wr32(rd32(t.model_ + 0x74), other);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The damage of one case stays in guest memory, so the valid words are written back before
        // the next. attach(0) only clears the count; old entries remain but are no longer counted.
        wr32(kClass, kCode);
        wr32(character_, kClass);
        wr32(character_ + 0x3D0, model_);
        attach(0);
        c.damage(*this);
        EXPECT_EQ(ran(), c.runs);
    }
}

TEST_F(ShowHideGuard, EightLinesAndTheSwitch) {
    // A class word of 7 lies outside the table range, so all ten calls are refused while only
    // eight are logged.
    wr32(character_, 0x7);
    LogLines log;
    for (int k = 0; k < 10; k++) EXPECT_FALSE(ran());
    size_t lines = 0;
    // Stepping one past each match keeps find from returning the same line for ever.
    for (size_t at = 0; (at = log.text().find("[ATTACH] show/hide of ", at)) != std::string::npos; at++) lines++;
    EXPECT_EQ(lines, 8u);
    EXPECT_TRUE(log.has("(class 00000007) left out: it or what it carries is gone\n")) << log.text();
    // The switch takes effect although ten calls have already been made in this test.
    set_switch("MK_ATTACHNOCHECK", "1");
    wr32(character_, kClass);
    attach(32);
    wr32(model_ + 0x174, 33);
    wr32(model_ + 0x74 + 8 * 32, rd32(model_ + 0x74));
    EXPECT_TRUE(ran()) << "the check off";
}

// A model whose character is no object at all: left out, class 0.
TEST_F(ShowHideGuard, ACharacterBelowTheObjectRange) {
    LogLines log;
    // Called directly because ran() always passes character_. The eax value 9 must survive the
    // refusal.
    const uint32_t eax = GuestCall(0x000869E0).ecx(0xFFFF).eax(9).args({1}).pops(4).result(Result::None).run().eax;
    EXPECT_EQ(eax, 9u);
    EXPECT_TRUE(log.has("[ATTACH] show/hide of 0000FFFF (class 00000000) left out")) << log.text();
}

// Holds one model with its part table, and fakes for the routines the draw calls, so the real draw
// can run to its end on planted data.
class SkinnedDrawGuard : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        model_ = heap(0x600);
        parts_ = heap(0x1000);
        wr32(model_, kClass);
        wr32(model_ + 0x5EC, parts_);
        // This word comes out in the skip lines as the owner, 00000C0C.
        wr32(model_ + 0x11C, 0x0C0C);
        const uint32_t set = heap(0x40);
        wr32(set + 8, 0x10);
        wr32(model_ + 0x58, set);
        // Each pair is a callee's address and the argument bytes it pops. The order matters: the
        // first becomes fakes_[0], whose calls decide whether the model was drawn.
        for (const auto& [address, pops] : std::vector<std::pair<uint32_t, uint32_t>>{
                 {0x0002CA60, 8}, {0x000FF246, 12}, {0x000FF344, 8}, {0x00116C70, 12}, {0x001184E0, 12}})
            fakes_.push_back(std::make_unique<FakeFn>(address, pops));
        fakes_[0]->returns_eax(heap(64 * 2, 16));
    }
    bool drawn(uint32_t count) {
        wr32(parts_ + 0x2C, count);
        return drawn();
    }
    // Draws with whatever count and table are planted, which lets a test remove the part table
    // first. A skipped draw must hand eax back unchanged.
    bool drawn() {
        const size_t before = fakes_[0]->calls.size();
        const uint32_t eax = GuestCall(0x0002D5C0).ecx(model_).eax(0x5EE).args({0x1234}).pops(4).result(Result::None).run().eax;
        if (fakes_[0]->calls.size() == before) {
            EXPECT_EQ(eax, 0x5EEu);
        }
        return fakes_[0]->calls.size() != before;
    }
    uint32_t model_ = 0, parts_ = 0;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
};

TEST_F(SkinnedDrawGuard, AtMostSixtyFourPartsAndAPartTable) {
    EXPECT_TRUE(drawn(64));
    EXPECT_TRUE(drawn(0));
    LogLines log;
    EXPECT_FALSE(drawn(65));
    // With no table there is no count to read, and the log shows 4294967295, which is 0xFFFFFFFF,
    // in its place.
    wr32(model_ + 0x5EC, 0);
    EXPECT_FALSE(drawn());
    EXPECT_TRUE(log.has(" with 65 parts -- not drawn\n")) << log.text();
    EXPECT_TRUE(log.has("model 00000000 with 4294967295 parts -- not drawn\n")) << log.text();
}

TEST_F(SkinnedDrawGuard, TheSkipLinesNameTheModel) {
    const uint32_t name = heap(128);
    // Copies 81 bytes, the 80 letters and their terminator. The line expected below holds 63 of
    // them, so the cut is tested too.
    vavodo_copy_in(name, std::string(80, 'n').c_str(), 81);
    wr32(model_ + 0x18, name);
    set_switch("MK_SKINDRAWLOG", "1");
    LogLines log;
    // Twelve refusals against a limit of ten skip lines; the results are left unread because only
    // the log matters here.
    for (int k = 0; k < 12; k++) drawn(70);
    const std::string& t = log.text();
    const std::string line = "[SKINDRAW] " + [&] {
        char h[16];
        std::snprintf(h, sizeof h, "%08X", model_);
        return std::string(h);
    }() + " (vt 00120000, owner 00000C0C, '" + std::string(63, 'n') + "'): model ";
    EXPECT_NE(t.find(line), std::string::npos) << t;
    size_t skips = 0, dump = 0, listed = 0;
    for (size_t at = 0; (at = t.find("-- not drawn", at)) != std::string::npos; at++) skips++;
    for (size_t at = 0; (at = t.find("[SKINDRAW]   +", at)) != std::string::npos; at++) dump++;
    for (size_t at = 0; (at = t.find(" parts 70\n", at)) != std::string::npos; at++) listed++;
    EXPECT_EQ(skips, 10u);
    // 48 rows of 0x20 bytes make 0x600, the size of the planted model, and the last row starts at
    // 47 * 0x20 = 0x5E0.
    EXPECT_EQ(dump, 48u) << "the first skip's model, once";
    EXPECT_EQ(listed, 1u) << "each model listed once";
    EXPECT_NE(t.find("[SKINDRAW]   +5E0 "), std::string::npos);
}

}  // namespace
