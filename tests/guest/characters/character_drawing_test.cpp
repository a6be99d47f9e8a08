// Drawing a character: the area and drawable tests, the large types' own
// draw, the node matrix written even when nothing is drawn, the stance
// mode and packed flags, the attached objects by class flag; and the status
// overlay (projection, the two status formats, the six labels in their
// order, the second line 16 units up, no brain no text).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Draws a planted character through two entries, the full draw and the body draw beneath it, and
// checks what reaches the fakes. SetUp plants the constants and short format strings, fakes the
// routines the drawing code calls, and builds a character with a body and two view matrices. The
// answers of several fakes come from fixture members, so a test changes a member and draws again.
// Text sent to the print fake is collected in printed_, which the overlay tests clear before each
// draw they compare.
constexpr uint32_t kPlayer = 0x0043B15C;

struct Printed {
    int32_t x, y;
    std::string text;
};

class CharacterDrawing : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The one-letter prefixes let a test tell from the printed text which format or label was
        // chosen. T takes nine values and N seven; the two extra ones belong to the target.
        ImagePlanter()
            .f32(0x0018AC38, 0.5f)    // C
            .f32(0x00173E58, 240.0f)  // H
            .f32(0x00173E5C, 320.0f)  // W
            .cstr(0x00174194, "T%d,%d,%d,%d,%d,%d,%.1f,%d,%.1f")
            .cstr(0x00174174, "N%d,%d,%d,%d,%d,%.1f,%d")
            .cstr(0x0017416C, "n:%s")
            .cstr(0x0017414C, "a:%s")
            .cstr(0x00174164, "m:%s")
            .cstr(0x0017415C, "w:%s")
            .cstr(0x00174154, "d:%s")
            .cstr(0x001702F4, "p:%s")
            .cstr(0x00174144, "hp %d");
        area_.emplace(0x000434B0, 0);
        area_->args(1).body([this](const FakeCall&) { g_eax = visible_; });
        node_matrix_.emplace(0x00025E10, 4);
        node_draw_.emplace(0x00026C20, 8);
        entry_.emplace(0x000261B0, 4);
        // The fake uses the same address calculation as the tests, so the drawing code finds
        // attachments exactly where a test wrote them.
        entry_->body([](const FakeCall& call) { g_eax = character::attachment_entry(call.ecx, call.arg(0)); });
        first_.emplace(0x0004EAF0, 0);
        first_->body([this](const FakeCall&) { g_eax = view_a_; });
        second_.emplace(0x0004EB00, 0);
        second_->body([this](const FakeCall&) { g_eax = view_b_; });
        s1_.emplace(0x00055F60, 0);
        s1_->returns_eax(11);
        s2_.emplace(0x00053620, 0);
        s2_->returns_eax(22);
        aimed_.emplace(0x00057670, 0);
        aimed_->args(1).body([this](const FakeCall&) { g_eax = aimed_answer_; });
        waiting_.emplace(0x00055FA0, 0);
        waiting_->body([this](const FakeCall&) { g_eax = waiting_answer_; });
        print_.emplace(0x000E4600, 0);
        print_->args(4).body([this](const FakeCall& call) {
            printed_.push_back({static_cast<int32_t>(call.arg(0)), static_cast<int32_t>(call.arg(1)),
                                text_at(call.arg(2))});
            // The health line reaches the printer as a bare format with its number in the fourth
            // argument, so the fake fills it in; the status line arrives as finished text.
            if (printed_.back().text == "hp %d") printed_.back().text = "hp " + std::to_string(call.arg(3));
        });
        large_.emplace(0x00160200, 4);
        max_health_.emplace(0x00160210, 0);
        max_health_->returns_eax(300);
        health_.emplace(0x00160220, 0);
        health_->body([](const FakeCall& call) {
            // At entry esp points to the return address, so the word at +4 is the first argument:
            // the maximum that the other slot has just returned.
            EXPECT_EQ(rd32(call.esp + 4), 300u) << "the maximum handed on";
            g_eax = 123;
        });
        FakeVtable(character::vtable::kCharacter).slot(0xD8, *large_).slot(0xA4, *max_health_).slot(0x98, *health_);
        c_ = heap(character::kBytes);
        wr32(c_, character::vtable::kCharacter);
        wr32(c_ + game_object::kClassFlags, game_object::class_flag::kCharacter);
        wr32(c_ + character::kTypeId, 17);
        wr32(c_ + game_object::kFlags, 0x20000 | 0x5000);
        wr32(c_ + character::kStance, 6);
        body_ = heap(0x180);
        wr32(c_ + character::kBody, body_);
        wr8(c_ + 0x11A, 4);
        // The view: A = 2 x identity (w 1), B = identity with m33 = 4.
        const uint32_t view = heap(0x3000);
        wr32(0x008D2484, view);
        view_a_ = heap(64);
        view_b_ = heap(64);
        // A step of 20 bytes is one row of four floats plus one column, so the loop writes only
        // the diagonals, A = 2, 2, 2, 1 and B = 1, 1, 1, 4.
        for (uint32_t i = 0; i < 4; i++) {
            wrf(view_a_ + 20 * i, i == 3 ? 1.0f : 2.0f);
            wrf(view_b_ + 20 * i, i == 3 ? 4.0f : 1.0f);
        }
        wrf(c_ + game_object::kPosition, 8.0f);
        wrf(c_ + game_object::kPosition + 4, 4.0f);
        wrf(c_ + game_object::kPosition + 8, 1.0f);
        wrf(c_ + game_object::kPosition + 12, 1.0f);
    }
    static std::string text_at(uint32_t at) {
        std::string s;
        // Stops at the terminator, or after 256 bytes if there is none.
        for (uint32_t i = 0; i < 256 && rd8(at + i) != 0; i++) s.push_back(static_cast<char>(rd8(at + i)));
        return s;
    }
    uint32_t draw(uint32_t a2 = 1) {
        // The whole of eax comes back although the answer is only in al, so callers mask it with
        // 0xFF.
        return GuestCall(0x0007FB90).ecx(c_).args({0xA1, a2, 0xA3}).pops(12).result(Result::Al).run().eax;
    }
    uint32_t brain() {
        const uint32_t b = heap(0x200);
        // SetUp gives the character no brain, so the overlay prints nothing until this helper has
        // run. The values differ from each other so that each can be recognised by its place in
        // the status text.
        wr32(c_ + character::kBrain, b);
        wr32(b + 0x58, 3);
        wrf(b + 0x11C, 1.5f);
        wrf(b + 0xA4, 2.5f);
        wr32(c_ + 0x41C, 4);
        wr32(c_ + 0x18, 5);
        wr32(c_ + character::kTargetRecordIndex, 7);
        return b;
    }
    std::optional<FakeFn> area_, node_matrix_, node_draw_, entry_, first_, second_, s1_, s2_, aimed_, waiting_, print_,
        large_, max_health_, health_;
    std::vector<Printed> printed_;
    uint32_t visible_ = 1, aimed_answer_ = 0, waiting_answer_ = 0, view_a_ = 0, view_b_ = 0, c_ = 0, body_ = 0;
};

TEST_F(CharacterDrawing, TheAreaAndDrawableTests) {
    // 0x100 has a zero low byte and so counts as not visible, which shows that the draw tests only
    // al.
    visible_ = 0x100;
    // Type 11 has its own draw, so its zero count below proves that the area test comes before it.
    wr32(c_ + character::kTypeId, 11);
    EXPECT_EQ(draw() & 0xFF, 0u) << "an area that is not visible";
    EXPECT_EQ(area_->calls[0].arg(0), 4u);
    EXPECT_EQ(large_->count() + node_matrix_->count(), 0u);
    visible_ = 1;
    // Bit 0x20000 is missing here, and without it neither the type's own draw nor the node matrix
    // is reached.
    wr32(c_ + game_object::kFlags, 0x5000 | 0x10000);
    draw();
    EXPECT_EQ(large_->count() + node_matrix_->count(), 0u) << "not drawable";
    // A large type: its own draw with 1, before the body.
    wr32(c_ + game_object::kFlags, 0x20000 | 0x5000);
    draw();
    ASSERT_EQ(large_->count(), 1u);
    EXPECT_EQ(large_->calls[0].arg(0), 1u);
    ASSERT_EQ(node_draw_->count(), 1u);
    EXPECT_LT(large_->calls[0].seq, node_draw_->calls[0].seq);
    wr32(c_ + character::kTypeId, 12);
    draw();
    // Type 12 has no draw of its own, so the count stays at the one call type 11 made.
    EXPECT_EQ(large_->count(), 1u);
    EXPECT_TRUE(printed_.empty()) << "the status switch is off";
}

TEST_F(CharacterDrawing, TheBodyByFlagsAndStance) {
    struct Case {
        uint32_t flags, stance, a2;
        bool drawn;
        uint32_t mode;
    };
    // The body needs both 0x1000 and 0x4000. The mode is the stance, with bit 2 dropped when the
    // second argument is 0: stance 6 gives 4, while stance 2 gives 0. Mode 0 draws nothing, which
    // is also why stance 0 is skipped.
    for (const Case& k : {Case{0x20000 | 0x1000, 6, 1, false, 0}, Case{0x20000 | 0x4000, 6, 1, false, 0},
                          Case{0x25000, 2, 0, false, 0}, Case{0x25000, 6, 0, true, 4}, Case{0x25000, 6, 1, true, 6},
                          Case{0x25000, 2, 1, true, 2}, Case{0x25000, 0, 1, false, 0}}) {
        node_matrix_->calls.clear();
        node_draw_->calls.clear();
        wr32(c_ + game_object::kFlags, k.flags);
        wr32(c_ + character::kStance, k.stance);
        // Calling the body draw directly leaves out the area test and the type's own draw.
        GuestCall(0x000864B0).ecx(c_).args({0xA1, k.a2, 0xA3}).pops(12).run();
        ASSERT_EQ(node_matrix_->count(), 1u) << "the node matrix is written either way";
        EXPECT_EQ(node_matrix_->calls[0].ecx, body_);
        EXPECT_EQ(node_matrix_->calls[0].arg(0), c_ + game_object::kMatrix);
        ASSERT_EQ(node_draw_->count(), k.drawn ? 1u : 0u) << k.flags << " " << k.stance << " " << k.a2;
        if (k.drawn) {
            EXPECT_EQ(node_draw_->calls[0].arg(0), k.mode);
        }
    }
    // The packed flags: bit 0x40000 in bit 0, the top six bits in 8..13.
    for (auto [flags, packed] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0x25000, 0}, {0x65000, 1}, {0x04025000, 0x100}, {0x80025000, 0x2000}, {0xFC065000, 0x3F01},
             {0x000A5000, 0}, {0x03F25000, 0}}) {
        node_draw_->calls.clear();
        wr32(c_ + game_object::kFlags, flags);
        wr32(c_ + character::kStance, 6);
        GuestCall(0x000864B0).ecx(c_).args({0xA1, 1, 0xA3}).pops(12).run();
        ASSERT_EQ(node_draw_->count(), 1u);
        // Both groups of bits move by the same 18 places, so the result is (flags >> 18) & 0x3F01.
        // For 0xFC065000 that is 0x3F01; bits 19 to 25 are masked out, so 0x03F25000 gives 0.
        EXPECT_EQ(node_draw_->calls[0].arg(1), packed) << std::hex << flags;
    }
    // Not drawable: not even the node matrix.
    node_matrix_->calls.clear();
    wr32(c_ + game_object::kFlags, 0x5000);
    GuestCall(0x000864B0).ecx(c_).args({0xA1, 1, 0xA3}).pops(12).run();
    EXPECT_EQ(node_matrix_->count(), 0u);
}

TEST_F(CharacterDrawing, AttachedObjectsThatAskToBeDrawn) {
    FakeFn drawn(0x00160230, 12);
    const uint32_t table = heap(0x40);
    FakeVtable(table).slot(0x0C, drawn);
    std::vector<uint32_t> objects;
    // Either 0x20 or 0x200 asks for drawing, and 0x220, which has both, must still give a single
    // call.
    for (uint32_t flags : {0x0u, 0x20u, 0x200u, 0x10u, 0x400u, 0x220u}) {
        const uint32_t o = heap(0x200);
        wr32(o, table);
        wr32(o + game_object::kClassFlags, flags);
        objects.push_back(o);
    }
    // The empty entry at index 2 must be skipped without ending the loop. It moves the later
    // objects up by one, so the drawn ones are at 1, 3 and 6.
    objects.insert(objects.begin() + 2, 0u);
    for (uint32_t i = 0; i < objects.size(); i++) wr32(character::attachment_entry(body_, i), objects[i]);
    // The live count is 7 and includes the empty entry; a count of 6 would leave out the last
    // object.
    wr32(body_ + character::body::kLiveAttachments, static_cast<uint32_t>(objects.size()));
    GuestCall(0x000864B0).ecx(c_).args({0xA1, 1, 0xA3}).pops(12).run();
    ASSERT_EQ(drawn.count(), 3u);
    EXPECT_EQ(drawn.calls[0].ecx, objects[1]);
    EXPECT_EQ(drawn.calls[1].ecx, objects[3]);
    EXPECT_EQ(drawn.calls[2].ecx, objects[6]);
    EXPECT_EQ(drawn.calls[0].args, (std::vector<uint32_t>{0xA1, 1, 0xA3}));
    // Without the acting bits the attachments are not drawn either.
    drawn.calls.clear();
    // Bit 0x1000 is gone while 0x20000 and 0x4000 stay, so the character is still drawable but no
    // longer acting.
    wr32(c_ + game_object::kFlags, 0x24000);
    GuestCall(0x000864B0).ecx(c_).args({0xA1, 1, 0xA3}).pops(12).run();
    EXPECT_EQ(drawn.count(), 0u);
}

TEST_F(CharacterDrawing, TheStatusOverlay) {
    // This byte switches on the status line; the one at 0x0043830C, set further down, adds the
    // health line.
    wr8(0x0043830D, 1);
    wr32(kPlayer, heap(0x40));
    draw();
    EXPECT_TRUE(printed_.empty()) << "no brain, no text";
    const uint32_t b = brain();
    draw();
    ASSERT_EQ(printed_.size(), 1u);
    // Row 3 of T x A x B = (16, 8, 2, 4): x = 320 (0.5 + 16 x 0.5 / 4) = 800,
    // y = 240 - 240 (8 x 0.5 / 4) = 0.
    EXPECT_EQ(printed_[0].x, 800);
    EXPECT_EQ(printed_[0].y, 0);
    // In order: the two faked answers 11 and 22, brain +0x58, character +0x41C and +0x18, brain
    // +0x11C, then the target record index.
    EXPECT_EQ(printed_[0].text, "p:N11,22,3,4,5,1.5,7");
    // With a target: its +0x18 and the brain's +0xA4.
    const uint32_t target = heap(0x40);
    wr32(target + 0x18, 6);
    // A target at +0x98 switches to the T format, which puts the target's 6 after the fifth value
    // and adds the brain's 2.5 at the end.
    wr32(b + 0x98, target);
    printed_.clear();
    draw();
    ASSERT_EQ(printed_.size(), 1u);
    EXPECT_EQ(printed_[0].text, "p:T11,22,3,4,5,6,1.5,7,2.5");
    // The second line, 16 units above at the same x.
    wr8(0x0043830C, 1);
    wrf(c_ + game_object::kPosition + 4, 2.0f);  // y = 240 - 240 (4 x 0.5 / 4) = 120
    printed_.clear();
    draw();
    ASSERT_EQ(printed_.size(), 2u);
    EXPECT_EQ(printed_[0].y, 120);
    EXPECT_EQ(printed_[1].x, printed_[0].x);
    // A smaller y is higher on the screen: 120 - 16 = 104.
    EXPECT_EQ(printed_[1].y, 104);
    EXPECT_EQ(printed_[1].text, "hp 123");
}

TEST_F(CharacterDrawing, TheLabelsInTheirOrder) {
    wr8(0x0043830D, 1);
    const uint32_t b = brain();
    struct Case {
        int32_t record;
        uint32_t brain_flags;
        uint32_t aimed, interest_player, waiting;
        const char* label;
    };
    // Earlier labels win while later conditions also hold. Record -1 gives n, though -2 does not;
    // 0x20000 or 0x40000 gives a. The m row has 0x10000 and a yes from the aimed fake; the w row
    // has 0x80000, a no there, and the player at +0x9C. An answer of 0x100 counts as no because
    // its low byte is 0, so the last two 0x100 rows fall through to d and p.
    const Case cases[] = {
        {-1, 0x60000, 1, 1, 1, "n"},  {7, 0x20000, 1, 1, 1, "a"}, {7, 0x40000, 1, 1, 1, "a"},
        {7, 0x10000, 1, 1, 1, "m"},  {7, 0x80000, 0, 1, 1, "w"}, {7, 0, 0x100, 0, 1, "d"},
        {7, 0, 0, 0, 0x100, "p"},    {-2, 0, 0, 0, 0, "p"},
    };
    const uint32_t player = heap(0x40);
    wr32(kPlayer, player);
    for (const Case& k : cases) {
        printed_.clear();
        wr32(c_ + character::kTargetRecordIndex, static_cast<uint32_t>(k.record));
        // The brain's flags are its first word, so each case replaces all of them.
        wr32(b, k.brain_flags);
        aimed_answer_ = k.aimed;
        // The field takes either the planted player's address or 0, so it matches the player
        // pointer exactly when the case asks for it.
        wr32(b + 0x9C, k.interest_player ? player : 0);
        waiting_answer_ = k.waiting;
        draw();
        ASSERT_EQ(printed_.size(), 1u);
        // Only the part before the colon is compared, since the status text after it changes with
        // the record index.
        EXPECT_EQ(printed_[0].text.substr(0, printed_[0].text.find(':')), k.label) << k.record << " " << k.brain_flags;
    }
    // The aimed query gets the character as an argument, while the waiting query gets the brain in
    // ecx.
    EXPECT_EQ(aimed_->calls.back().arg(0), c_);
    EXPECT_EQ(waiting_->calls.back().ecx, b);
}

}  // namespace
