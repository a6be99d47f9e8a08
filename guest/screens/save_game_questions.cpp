// The save game screen's question list for its state: the overwrite
// question on the slot list, the message of each message state (the
// second text of each pair in the second mode), and the out-of-room
// message built with the blocks still missing.
#include <algorithm>

#include "guest/app/menu_panel.h"
#include "guest/app/save_space_text.h"
#include "guest/app/string_text.h"
#include "guest/screens/save_game_screen.h"
#include "runtime/vavodo.h"

using screens::SaveGameScreen;

namespace {

using S = SaveGameScreen;

const uint32_t kCases = 0x7D2EC, kCaseCount = 14;
const uint32_t kCodeBegin = 0x7D0E0, kCodeEnd = kCases;
const uint32_t kLastCase = 0x7D2C3;
const uint32_t kMessage = 0x436DC8, kMessageUnits = 256;
const uint32_t kNumber = 0x436CC8, kNumberBytes = 256;
const uint32_t kNumberFormat = 0x17401C;

// The cases the table names once, in the order of their code: the state
// each one serves and its message (0: built by its own case).
const uint32_t kSingleCases = 7;
const uint32_t kCaseState[kSingleCases] = {0, 1, 2, 6, 7, 8, 13};
const uint32_t kCaseText[kSingleCases] = {0, 274, 276, 0, 283, 285, 291};
const uint32_t kLastText = 299;
const uint32_t kYes = 60, kNo = 61, kOverwrite = 67, kSaveHere = 62;
const uint32_t kNoRoomBefore = 280, kNoRoomAfter = 281;

const int32_t kForeign = -1, kNothing = -2, kLast = -3;

// The case a table word names. Words the table holds more than once are
// the states that change nothing; the others name their case by their
// rank among the words named once, but the last case, whose address is
// known.
int32_t case_of(uint32_t word) {
    if (word == kLastCase) return kLast;
    if (word < kCodeBegin || word >= kCodeEnd) return kForeign;
    uint32_t words[kCaseCount];
    for (uint32_t i = 0; i < kCaseCount; i++) words[i] = rd32(kCases + 4 * i);
    const auto uses = [&](uint32_t w) { return std::count(words, words + kCaseCount, w); };
    if (uses(word) > 1) return kNothing;
    uint32_t singles[kCaseCount];
    uint32_t n = 0;
    for (uint32_t w : words)
        if (w >= kCodeBegin && w < kCodeEnd && w != kLastCase && uses(w) == 1) singles[n++] = w;
    if (n != kSingleCases) {
        VAVODO_LOG_ONCE("[SCREEN] save question table %08X names %u cases once, not %u\n", kCases, n, kSingleCases);
        return kNothing;
    }
    std::sort(singles, singles + n);
    return static_cast<int32_t>(std::find(singles, singles + n, word) - singles);
}

using app::string_text;

void reset_list(uint32_t screen, uint32_t ra) {
    g_ecx = screen + S::kQuestions;
    vavodo_call(sub_000D04B0, ra);
}

void add_item(uint32_t screen, uint32_t id, uint32_t ra) {
    const uint32_t text = string_text(id, ra);
    g_ecx = screen + S::kQuestions;
    vavodo_call_args(sub_000D0510, ra + 1, {text});
}

// Yes and no, titled by whether the selected slot already holds a save.
void overwrite_question(uint32_t screen) {
    if (rd32(screen + S::kPage) != 2) return;
    g_ecx = screen + S::kQuestions;
    vavodo_call(sub_000C9200, 0x0007D0E1);
    const uint32_t mark = g_esp;
    const uint32_t time = vavodo_locals(8, 4);
    vavodo_call_cdecl(sub_000D0D30, 0x0007D0E2, {rd32(screen + S::kSelected), time});
    vavodo_locals_release(mark);
    wr32(screen + S::kQuestionTitle, g_eax != 0 ? kOverwrite : kSaveHere);
}

// "Not enough room": the text before, the missing blocks, the text after.
void no_room_message(uint32_t screen) {
    reset_list(screen, 0x0007D0E3);
    app::copy_wide(kMessage, kMessageUnits, string_text(kNoRoomBefore, 0x0007D0E4), 0x0007D0E5);
    vavodo_call(sub_000D10F0, 0x0007D0E6);
    vavodo_call_cdecl(sub_000F8A60, 0x0007D0E7, {kNumber, kNumberFormat, g_eax});
    // The formatter writes 8-bit text: widened before it joins the message.
    const uint32_t mark = g_esp;
    const uint32_t number = vavodo_locals(2 * (kNumberBytes + 1), 4);
    wr8(kNumber + kNumberBytes - 1, 0);
    vavodo_call_cdecl(sub_000C9080, 0x0007D0E8, {kNumber, number});
    app::append_wide(kMessage, kMessageUnits, number, 0x0007D0E9);
    vavodo_locals_release(mark);
    app::append_wide(kMessage, kMessageUnits, string_text(kNoRoomAfter, 0x0007D0EB), 0x0007D0EC);
    wr32(screen + S::kQuestionTitle, 0);
    wr8(screen + S::kQuestionIcons, 0);
    wr32(screen + S::kQuestionText, kMessage);
}

void message(uint32_t screen, uint32_t text, uint32_t ra) {
    reset_list(screen, ra);
    wr32(screen + S::kQuestionTitle, text + (rd32(screen + S::kMode) != 0 ? 1 : 0));
}

}  // namespace

// ecx screen: the question list and message for the state, through the
// state's case table.
void sub_0007D0E0() {
    const uint32_t screen = g_ecx;
    const uint32_t state = rd32(screen + S::kState);
    if (state >= kCaseCount) {
        vavodo_ret();
        return;
    }
    const uint32_t word = rd32(kCases + 4 * state);
    const int32_t c = case_of(word);
    if (c == kForeign) {
        g_ecx = screen;
        vavodo_ijump(word);
        return;
    }
    if (c == kLast) {
        message(screen, kLastText, 0x0007D0EE);
    } else if (c >= 0) {
        switch (kCaseState[c]) {
        case 0: overwrite_question(screen); break;
        case 2:
            message(screen, kCaseText[c], 0x0007D0EF);
            add_item(screen, kYes, 0x0007D0F0);
            add_item(screen, kNo, 0x0007D0F2);
            break;
        case 6: no_room_message(screen); break;
        default: message(screen, kCaseText[c], 0x0007D0F4); break;
        }
    }
    vavodo_ret();
}
