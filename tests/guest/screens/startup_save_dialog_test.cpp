// The start-up save dialog: the set-up blocks through the planted (permuted)
// set-up table, and the dialog step by fade B's state, the device status
// pair, the storage check and each answer block of the permuted input table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/vavodo.h"
#include "start_screen_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens_test::StartScreenBench;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kState = 0x10, kDialog = 0x14, kNext = 0x18, kTitle = 0x1E8, kFadeA = 0x3D0, kFadeB = 0x3E0;
constexpr uint32_t kSaved0 = 0x3F0, kSaved1 = 0x3F4;

// The set-up and input tables, planted in another order than the image's.
const uint32_t kSetUp[12] = {0x7E9A9, 0x7E861, 0x7E99F, 0x7E896, 0x7E8CB, 0x7E900,
                             0x7E935, 0x7E96A, 0x7E9A9, 0x7E861, 0x7E896, 0x7E99F};
const uint32_t kTitles[12] = {999, 270, 282, 271, 272, 273, 276, 277, 999, 270, 271, 282};  // 999: kept
const uint32_t kInput[12] = {0x7EEB2, 0x7ED9A, 0x7ECDA, 0x7ED43, 0x7EE87, 0x7EE57,
                             0x7EE35, 0x7EE0E, 0x7ECDA, 0x7EEB2, 0x7ED43, 0x7ED9A};

class SaveDialog : public StartScreenBench {
protected:
    void SetUp() override {
        StartScreenBench::SetUp();
        ImagePlanter p;
        for (uint32_t k = 0; k < 12; k++) p.u32(0x7E9AC + 4 * k, kSetUp[k]).u32(0x7EFD0 + 4 * k, kInput[k]);
        fakes({{0xE47D0, 0, 1}, {0xE9100, 0, 0}, {0xD3BA0, 0, 1}, {0xD11C0, 0, 1}, {0xD04B0, 0, 0},
               {0x3FA60, 4, 1}, {0xD0510, 4, 1}, {0xD0570, 4, 1}, {0xE8960, 0, 2}, {0xD0660, 0, 0},
               {0xD05F0, 0, 0}, {0xE8460, 0, 0}, {0xE8AA0, 0, 1}, {0xD0560, 0, 0}});
        answer(0x3FA60, [](const FakeCall& c) { return 0x70000 + c.arg(0); });
        answer(0xE8460, 0x13);
    }
    void set_up(uint32_t dialog) {
        fakes_.clear();
        wr32(self_ + kDialog, dialog);
        GuestCall(0x0007E840).ecx(self_).pops(0).result(Result::None).run();
    }
};

TEST_F(SaveDialog, SetUpFollowsTheTable) {
    for (uint32_t dialog : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(dialog);
        wr32(self_ + kTitle, 999);
        set_up(dialog);
        const uint32_t block = dialog < 12 ? kSetUp[dialog] : 0;
        const bool question = block != 0 && block != 0x7E9A9 && block != 0x7E99F;
        std::vector<std::vector<uint32_t>> want = {{0xD04B0, self_ + 0x20}};
        if (question) {
            for (uint32_t id : {60u, 61u}) {
                want.push_back({0x3FA60, 0x3A7B44, id});
                want.push_back({0xD0510, self_ + 0x20, 0x70000 + id});
            }
        }
        EXPECT_EQ(fakes_.log, want);
        EXPECT_EQ(rd32(self_ + kTitle), dialog < 12 ? kTitles[dialog] : 999u);
    }
}

struct Step {
    const char* name;
    uint32_t dialog, next, fade_b;
    uint32_t s0 = 0, s1 = 0, saved0 = 0, saved1 = 0;
    uint32_t player = 1, usable0 = 0, usable1 = 0, block_status = 0;
    bool up = false, down = false, confirm = false;
    uint32_t item = 0;
    // after
    uint32_t state = 2, dialog_after, next_after, fade_b_after;
    uint32_t fade_a_after = 0;
    uint32_t saved0_after = 0, saved1_after = 0;
    uint32_t title_after = 999;  // the set-up's title, 999 when none ran
    std::vector<uint32_t> moves = {};  // D0660 / D05F0
    std::vector<uint32_t> waits = {0};  // the stack word of each E47D0 call, 0 for none
    bool selected_1 = false;
};

TEST_F(SaveDialog, Steps) {
    const Step steps[] = {
        {.name = "storage usable", .dialog = 3, .next = 3, .fade_b = 0, .usable0 = 1, .state = 3, .dialog_after = 3,
         .next_after = 3, .fade_b_after = 0, .fade_a_after = 1, .waits = {0, 0}},
        {.name = "second storage usable", .dialog = 3, .next = 3, .fade_b = 0, .usable1 = 1, .state = 3,
         .dialog_after = 3, .next_after = 3, .fade_b_after = 0, .fade_a_after = 1, .waits = {0, 0}},
        {.name = "status (0, 0), not usable: dialog 3", .dialog = 7, .next = 7, .fade_b = 0, .dialog_after = 3,
         .next_after = 3, .fade_b_after = 1, .title_after = 271, .waits = {0}, .selected_1 = true},
        {.name = "status (1, 2): dialog 4", .dialog = 0, .next = 0, .fade_b = 0, .s0 = 1, .s1 = 2, .dialog_after = 4,
         .next_after = 4, .fade_b_after = 1, .saved0_after = 1, .saved1_after = 2, .title_after = 272,
         .waits = {0, 0}, .selected_1 = true},
        {.name = "status (2, 1): dialog 5", .dialog = 0, .next = 0, .fade_b = 0, .s0 = 2, .s1 = 1, .dialog_after = 5,
         .next_after = 5, .fade_b_after = 1, .saved0_after = 2, .saved1_after = 1, .title_after = 273,
         .waits = {0, 0}, .selected_1 = true},
        {.name = "status (2, 2): dialog 0", .dialog = 1, .next = 1, .fade_b = 0, .s0 = 2, .s1 = 2, .dialog_after = 0,
         .next_after = 0, .fade_b_after = 1, .saved0_after = 2, .saved1_after = 2, .title_after = 999,
         .waits = {0, 0}, .selected_1 = true},
        {.name = "status (2, 3): dialog 2", .dialog = 1, .next = 1, .fade_b = 0, .s0 = 2, .s1 = 3, .dialog_after = 2,
         .next_after = 2, .fade_b_after = 1, .saved0_after = 2, .saved1_after = 3, .title_after = 282,
         .waits = {0, 0}, .selected_1 = true},
        {.name = "status (0, 1): dialog 5", .dialog = 1, .next = 1, .fade_b = 0, .s0 = 0, .s1 = 1, .dialog_after = 5,
         .next_after = 5, .fade_b_after = 1, .saved0_after = 0, .saved1_after = 1, .title_after = 273,
         .waits = {0, 0}, .selected_1 = true},
        {.name = "status (3, 1): dialog 5", .dialog = 1, .next = 1, .fade_b = 0, .s0 = 3, .s1 = 1, .dialog_after = 5,
         .next_after = 5, .fade_b_after = 1, .saved0_after = 3, .saved1_after = 1, .title_after = 273,
         .waits = {0, 0}, .selected_1 = true},
        {.name = "status (3, 0): dialog 2", .dialog = 1, .next = 1, .fade_b = 0, .s0 = 3, .s1 = 0, .dialog_after = 2,
         .next_after = 2, .fade_b_after = 1, .saved0_after = 3, .saved1_after = 0, .title_after = 282,
         .waits = {0, 0}, .selected_1 = true},
        {.name = "status (0, 2): dialog 1", .dialog = 4, .next = 4, .fade_b = 0, .s0 = 0, .s1 = 2, .dialog_after = 1,
         .next_after = 1, .fade_b_after = 1, .saved0_after = 0, .saved1_after = 2, .title_after = 270,
         .waits = {0, 0}, .selected_1 = true},
        {.name = "next 12: the notice", .dialog = 4, .next = 12, .fade_b = 0, .state = 3, .dialog_after = 4,
         .next_after = 12, .fade_b_after = 0, .fade_a_after = 1, .waits = {0, 0}},
        {.name = "pending dialog shown without a set-up", .dialog = 2, .next = 5, .fade_b = 0, .s0 = 4, .s1 = 5,
         .dialog_after = 5, .next_after = 5, .fade_b_after = 1, .saved0_after = 4, .saved1_after = 5,
         .waits = {0, 0}},
        {.name = "status change fades dialog 3 out", .dialog = 3, .next = 3, .fade_b = 2, .s0 = 1, .s1 = 0,
         .dialog_after = 3, .next_after = 3, .fade_b_after = 3, .saved0_after = 1, .waits = {0, 0}},
        {.name = "status change fades dialog 10 out", .dialog = 10, .next = 10, .fade_b = 2, .s1 = 1,
         .dialog_after = 10, .next_after = 10, .fade_b_after = 3, .saved1_after = 1, .waits = {0, 0}},
        {.name = "dialog 6 keeps through a status change", .dialog = 6, .next = 6, .fade_b = 2, .s0 = 1,
         .player = 0, .dialog_after = 6, .next_after = 6, .fade_b_after = 2, .waits = {0}},
        {.name = "dialog 9 keeps through a status change", .dialog = 9, .next = 9, .fade_b = 2, .s1 = 2,
         .player = 1, .confirm = true, .dialog_after = 9, .next_after = 9, .fade_b_after = 3, .waits = {0}},
        {.name = "dialog 12 shown: nothing", .dialog = 12, .next = 12, .fade_b = 2, .dialog_after = 12,
         .next_after = 12, .fade_b_after = 2, .waits = {0, 0}},
        {.name = "fade B moving", .dialog = 2, .next = 2, .fade_b = 3, .s0 = 1, .dialog_after = 2, .next_after = 2,
         .fade_b_after = 3, .waits = {0, 0}},
        // Two-choice blocks (dialog 2 and 8: 0x7ECDA; 3 and 10: 0x7ED43; 1 and 11: 0x7ED9A).
        {.name = "up", .dialog = 2, .next = 2, .fade_b = 2, .up = true, .dialog_after = 2, .next_after = 2,
         .fade_b_after = 2, .moves = {0xD0660}, .waits = {0, 0}},
        {.name = "down", .dialog = 8, .next = 8, .fade_b = 2, .down = true, .dialog_after = 8, .next_after = 8,
         .fade_b_after = 2, .moves = {0xD05F0}, .waits = {0}},
        {.name = "no confirm", .dialog = 2, .next = 2, .fade_b = 2, .dialog_after = 2, .next_after = 2,
         .fade_b_after = 2, .waits = {0, 0}},
        {.name = "retry block, item 0: leave", .dialog = 2, .next = 2, .fade_b = 2, .confirm = true, .item = 0,
         .dialog_after = 2, .next_after = 12, .fade_b_after = 3, .waits = {0, 0}},
        {.name = "retry block, item 1: check again", .dialog = 8, .next = 8, .fade_b = 2, .confirm = true, .item = 1,
         .dialog_after = 8, .next_after = 8, .fade_b_after = 3, .waits = {0}},
        {.name = "dialog-6 block, item 0", .dialog = 3, .next = 3, .fade_b = 2, .confirm = true, .item = 0,
         .dialog_after = 6, .next_after = 6, .fade_b_after = 2, .title_after = 276, .waits = {0, 0}},
        {.name = "dialog-6 block, item 1", .dialog = 10, .next = 10, .fade_b = 2, .confirm = true, .item = 1,
         .dialog_after = 10, .next_after = 12, .fade_b_after = 3, .waits = {0, 0}},
        {.name = "dialog-7 block, item 0", .dialog = 1, .next = 1, .fade_b = 2, .confirm = true, .item = 0,
         .dialog_after = 7, .next_after = 7, .fade_b_after = 2, .title_after = 277, .waits = {0, 0}},
        {.name = "dialog-7 block, item 2", .dialog = 11, .next = 11, .fade_b = 2, .confirm = true, .item = 2,
         .dialog_after = 11, .next_after = 12, .fade_b_after = 3, .waits = {0, 0}},
        // Waiting blocks (dialog 7: 0x7EE0E; 6: 0x7EE35; 5: 0x7EE57; 4: 0x7EE87).
        {.name = "wait block 8, no player", .dialog = 7, .next = 7, .fade_b = 2, .player = 0, .dialog_after = 7,
         .next_after = 7, .fade_b_after = 2, .waits = {0}},
        {.name = "wait block 8", .dialog = 7, .next = 7, .fade_b = 2, .dialog_after = 8, .next_after = 8,
         .fade_b_after = 2, .waits = {0, 0}},
        {.name = "wait block 9", .dialog = 6, .next = 6, .fade_b = 2, .dialog_after = 9, .next_after = 9,
         .fade_b_after = 2, .waits = {0, 1}},
        {.name = "status block 10, status 0: leave", .dialog = 5, .next = 5, .fade_b = 2, .dialog_after = 5,
         .next_after = 12, .fade_b_after = 3, .waits = {0, 0}},
        {.name = "status block 10, status 1", .dialog = 5, .next = 5, .fade_b = 2, .block_status = 1,
         .dialog_after = 10, .next_after = 10, .fade_b_after = 2, .title_after = 271, .waits = {0, 0}},
        {.name = "status block 11, no player", .dialog = 4, .next = 4, .fade_b = 2, .player = 0, .block_status = 1,
         .dialog_after = 4, .next_after = 4, .fade_b_after = 2, .waits = {0}},
        {.name = "status block 11", .dialog = 4, .next = 4, .fade_b = 2, .block_status = 7, .dialog_after = 11,
         .next_after = 11, .fade_b_after = 2, .title_after = 282, .waits = {0, 0}},
        // Message blocks (dialog 0 and 9: 0x7EEB2).
        {.name = "message, no confirm", .dialog = 0, .next = 0, .fade_b = 2, .dialog_after = 0, .next_after = 0,
         .fade_b_after = 2, .waits = {0, 0}},
        {.name = "message, confirm", .dialog = 0, .next = 0, .fade_b = 2, .confirm = true, .dialog_after = 0,
         .next_after = 0, .fade_b_after = 3, .waits = {0, 0}},
    };
    for (const Step& c : steps) {
        SCOPED_TRACE(c.name);
        fakes_.clear();
        int status_calls = 0;
        answer(0xD3BA0, [&c, &status_calls](const FakeCall&) {
            const int n = status_calls++;
            return n == 0 ? c.s0 : n == 1 ? c.s1 : c.block_status;
        });
        answer(0xE9100, 0xFFFFFF00u | c.player);
        answer(0xD11C0, [&c](const FakeCall& f) { return f.arg(0) == 0 ? c.usable0 : c.usable1; });
        answer(0xE8960, [&c](const FakeCall& f) {
            return 0xFFFFFF00u | ((f.arg(1) == 2 && c.up) || (f.arg(1) == 3 && c.down) ? 1u : 0u);
        });
        answer(0xE8AA0, c.confirm ? 1u : 0u);
        answer(0xD0560, c.item);
        wr32(self_ + kState, 2);
        wr32(self_ + kDialog, c.dialog);
        wr32(self_ + kNext, c.next);
        fade(kFadeB, c.fade_b, 0.5f);
        fade(kFadeA, 0, 0.5f);
        wr32(self_ + kSaved0, c.saved0);
        wr32(self_ + kSaved1, c.saved1);
        wr32(self_ + kTitle, 999);
        GuestCall(0x0007EC20).ecx(self_).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(self_ + kState), c.state);
        EXPECT_EQ(rd32(self_ + kDialog), c.dialog_after);
        EXPECT_EQ(rd32(self_ + kNext), c.next_after);
        EXPECT_EQ(rd32(self_ + kFadeB), c.fade_b_after);
        if (c.fade_b_after != c.fade_b) { EXPECT_EQ(rdf(self_ + kFadeB + 4), c.fade_b_after == 1 ? 0.0f : 1.0f); }
        EXPECT_EQ(rd32(self_ + kFadeA), c.fade_a_after);
        if (c.fade_a_after == 1) { EXPECT_EQ(rdf(self_ + kFadeA + 4), 0.0f); }
        EXPECT_EQ(rd32(self_ + kSaved0), c.saved0_after);
        EXPECT_EQ(rd32(self_ + kSaved1), c.saved1_after);
        EXPECT_EQ(rd32(self_ + kTitle), c.title_after);
        EXPECT_EQ(count(0xD04B0), c.title_after == 999 && !c.selected_1 ? 0u : 1u);
        std::vector<uint32_t> moves;
        for (uint32_t a : called())
            if (a == 0xD0660 || a == 0xD05F0) moves.push_back(a);
        EXPECT_EQ(moves, c.moves);
        for (const auto& m : fakes_.calls_to(0xD0660)) EXPECT_EQ(m[1], self_ + 0x20);
        for (const auto& m : fakes_.calls_to(0xD05F0)) EXPECT_EQ(m[1], self_ + 0x20);
        std::vector<uint32_t> waits;
        for (const auto& w : fakes_.calls_to(0xE47D0)) waits.push_back(w[2]);
        // The first wait's word is whatever the stack holds; the blocks' waits pass 0 and 1.
        if (!waits.empty()) waits[0] = 0;
        if (waits.size() > 1 && c.waits.size() > 1 && (c.dialog == 7 || c.dialog == 6) && c.fade_b == 2) {
            EXPECT_EQ(waits.back(), c.waits.back());
        }
        EXPECT_EQ(waits.size(), c.waits.size());
        const auto selects = fakes_.calls_to(0xD0570);
        EXPECT_EQ(selects.size(), c.selected_1 ? 1u : 0u);
        if (c.selected_1) { EXPECT_EQ(selects[0], (std::vector<uint32_t>{0xD0570, self_ + 0x20, 1})); }
        const auto status = fakes_.calls_to(0xD3BA0);
        ASSERT_GE(status.size(), 2u);
        EXPECT_EQ(status[0][2], 0u);
        EXPECT_EQ(status[1][2], 1u);
        for (const auto& q : fakes_.calls_to(0xE8960)) EXPECT_EQ(q[2], 0u);
        for (const auto& q : fakes_.calls_to(0xE8AA0)) EXPECT_EQ(q[2], 0x13u);
    }
}

}  // namespace
