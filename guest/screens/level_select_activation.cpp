// The level-select action handler: cursor moves along the place links and
// the activation of the place under the cursor.
#include "guest/screens/level_select.h"

#include "guest/script/case_rank.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = LevelSelectScreen;

// The handler turns an action code into a case through two image tables, then either stores a
// linked place number in the screen or runs an activation. Activation checks the place's kind and
// availability before it changes the screen, then prepares a level start, a gate or a plain fade.
// It only records the next screen at offset 4 and starts the fade-out; the screen's frame acts on
// both later. A table word that names no known case is jumped to, and after that jump the routine
// must write nothing more and must not return a second time.
constexpr uint32_t kCodeBegin = 0x00074F70, kCodeEnd = 0x000751F8;
constexpr uint32_t kActionIndexes = 0x00075210, kActionCases = 0x000751F8;
constexpr uint32_t kKindCases = 0x0007521C, kFigureCases = 0x0007522C, kGateCases = 0x0007523C;
constexpr uint32_t kStartFloat = 0x00173D9C;
constexpr uint32_t kRoom = 0x0049F440;
constexpr uint32_t kFadingOut = 3, kPlayScreen = 6, kGateScreen = 11;
constexpr uint32_t kIdle = 34, kSecondFigureIdle = 160;

// The move cases in the order of their code, as PlaceLinks directions.
constexpr uint32_t kMoveDirection[] = {2, 3, 0, 1};
enum ActionCase { kActivate = 4, kNothing = 5 };
enum KindCase { kOrdinary = 0, kGate = 1, kFadeOnly = 2, kSoundFade = 3 };

// The count goes in twice, as the table's length and as its number of cases, so each entry is
// expected to have a case of its own. The answer is used as a rank in code order, which is why the
// enums above must keep that order.
int32_t case_of(uint32_t table, uint32_t count, uint32_t word) {
    return script::case_rank(table, count, word, kCodeBegin, kCodeEnd, count);
}

void fade_out(uint32_t self) {
    wr32(self + S::kFade + ScreenFade::kState, kFadingOut);
    wr32(self + S::kFade + ScreenFade::kAmount, vavodo_bits(1.0f));
}

bool last_level_beaten(uint32_t ra) {
    vavodo_call(sub_00073960, ra);
    return (g_eax & 0xFF) != 0;
}

// The hero of each fixed-hero place, 0 for the others.
uint32_t fixed_hero(int32_t place) {
    return place == 12 ? 4 : place == 22 ? 1 : place == 24 ? 2 : place == 26 ? 3 : 0;
}

enum Outcome { kIgnored, kStarted, kLeft };  // kLeft: through a foreign case word

// Kind 1: a single hero starts the play screen at once, or (level 2 and
// above, no fixed hero) the room's multi-hero sequence begins.
Outcome activate_level(uint32_t self) {
    const int32_t place = static_cast<int32_t>(rd32(self + S::kPlace));
    const uint32_t level = rd32(self + S::kLevel);
    uint32_t hero = fixed_hero(place);
    if (hero == 0) {
        bool all = true;
        for (uint32_t h = 1; h <= 3 && all; h++) {
            vavodo_call_cdecl(sub_000D2420, 0x00074F74, {level, h});
            all = (g_eax & 0xFF) == 1;
        }
        // Once heroes 1, 2 and 3 have all beaten the level, it is refused until the last level is
        // beaten. The loop stops at the first hero who has not, so one such hero is enough to
        // pass.
        if (all && !last_level_beaten(0x00074F75)) return kIgnored;
        if (level >= 2) {
            wr8(self + S::kStartKind, 0);
            wr32(self + S::kStartFloat, rd32(kStartFloat));
            vavodo_call(sub_00074F20, 0x00074F76);
            const uint32_t figures = g_eax;
            for (uint32_t u = 0; u < figures && u < 4; u++) {
                const uint32_t word = rd32(kFigureCases + 4 * u);
                const int32_t figure = case_of(kFigureCases, 4, word);
                if (figure < 0) {
                    vavodo_ijump(word);
                    return kLeft;
                }
                g_ecx = kRoom;
                vavodo_call_args(sub_000CA960, 0x00074F78,
                                 {static_cast<uint32_t>(figure), figure == 2 ? kSecondFigureIdle : kIdle, 1, 0});
            }
            wr32(self + S::kFade + ScreenFade::kState, kFadingOut);
            return kStarted;
        }
        // Without a fixed hero, levels 0 and 1 come here: they are ignored until the last level is
        // beaten and then start with hero 1.
        if (!last_level_beaten(0x00074F79)) return kIgnored;
        if (level == 0) vavodo_call(sub_000D2270, 0x00074F7A);
        hero = 1;
    }
    wr8(self + S::kStartKind, 1);
    vavodo_call_cdecl(sub_000D2300, 0x00074F7B, {hero});
    wr32(self + 4, kPlayScreen);
    wr32(self + S::kFade + ScreenFade::kState, kFadingOut);
    return kStarted;
}

// false: left through a foreign case word.
bool activate(uint32_t self) {
    const uint32_t place = rd32(self + S::kPlace);
    const uint32_t kind = rd32(LevelEntry::at(place) + LevelEntry::kKind);
    // Unsigned wrap lets one test cover both ends: kind 0 becomes 0xFFFFFFFF and is dropped along
    // with kinds above 4, so the table index below stays within 0 to 3.
    if (kind - 1 > 3) return true;
    g_ecx = self;
    vavodo_call_cdecl(sub_000739A0, 0x00074F71, {place});
    if ((g_eax & 0xFF) == 0) return true;
    const uint32_t word = rd32(kKindCases + 4 * (kind - 1));
    switch (case_of(kKindCases, 4, word)) {
    case kOrdinary: {
        const Outcome o = activate_level(self);
        if (o != kStarted) return o == kIgnored;
        wr32(self + S::kFade + ScreenFade::kAmount, vavodo_bits(1.0f));
        wr8(self + S::kLeaving, 1);
        g_ecx = self;
        vavodo_call(sub_00073930, 0x00074F7C);
        return true;
    }
    case kGate:
        // Places 17 to 20 have a gate entry, so place 19 reads entry 2. Other places skip the call
        // but still go to the gate screen.
        if (place - 17 <= 3) {
            const uint32_t gate = rd32(kGateCases + 4 * (place - 17));
            const int32_t n = case_of(kGateCases, 4, gate);
            if (n < 0) {
                vavodo_ijump(gate);
                return false;
            }
            vavodo_call_cdecl(sub_000D2910, 0x00074F72, {static_cast<uint32_t>(n)});
        }
        wr32(self + 4, kGateScreen);
        vavodo_call(sub_000C35E0, 0x00074F73);
        fade_out(self);
        return true;
    case kFadeOnly: fade_out(self); return true;
    case kSoundFade:
        vavodo_call(sub_000C35E0, 0x00074F73);
        fade_out(self);
        return true;
    default: vavodo_ijump(word); return false;
    }
}

}  // namespace

// ecx this; (action code): a move to a neighbouring place or the
// activation of the current one; the code's case read from the image.
void sub_00074F70() {
    const uint32_t self = g_ecx, code = vavodo_arg(0);
    // Codes 2 to 12 pass; 0 and 1 wrap to large values and return without effect.
    if (code - 2 > 10) {
        vavodo_ret(4);
        return;
    }
    const uint32_t word = rd32(kActionCases + 4 * rd8(kActionIndexes + code - 2));
    const int32_t k = case_of(kActionCases, 6, word);
    if (k < 0) {
        vavodo_ijump(word);
        return;
    }
    if (k < 4) {
        const uint32_t place = rd32(self + S::kPlace);
        // Case 0 follows link 2, the one the map's input uses for up. The link is stored as read,
        // with no availability test.
        wr32(self + S::kPlace, rd32(PlaceLinks::at(place, kMoveDirection[k])));
    } else if (k == kActivate) {
        if (!activate(self)) return;
    }
    vavodo_ret(4);
}
