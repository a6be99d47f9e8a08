// The results screen's draw: the tally step's case (the start, the four
// counting categories, their headers, the rank and the closing texts), the
// bars' clip copy and the page's animations.
#include "guest/app/menu_element.h"
#include "guest/app/string_text.h"
#include "guest/screens/level_select.h"
#include "guest/screens/menu_input.h"
#include "guest/screens/results_screen.h"
#include "guest/text/results_screen.h"

#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = ResultsScreen;
using E = text::ResultsElements;
using app::MenuElement;

constexpr uint32_t kRa = 0x00072321;  // placeholder return addresses, + the call's index

constexpr uint32_t kTickRate = 0x00173C34, kZoomTime = 0x00173C30;
constexpr uint32_t kStepCases = 0x00072E84, kStepCaseCount = 14;
constexpr uint32_t kTickDivisor = 0x3CC, kTotal = 0x3D0, kTickDividend = 0x3D4, kLargest = 0x404;
constexpr uint32_t kCountSound = 0x420;
constexpr uint32_t kRevealSound = 2717, kCountingSound = 2719;
constexpr uint32_t kRankTexts = 450;  // the ratings' texts, best first
constexpr uint32_t kHeroText = 10, kZoomBox = 39, kTotalLabel = 40, kRankLabel = 41, kTotalText = 42, kRankText = 43;
constexpr uint32_t kClosingTexts[] = {28, 29};
// The element set's entries whose elements each category shows: the first
// two, then one per header.
constexpr uint32_t kFirstEntries[] = {0x001B16E4, 0x001B1704};
constexpr uint32_t kHeaderEntries[4] = {0, 0x001B16C4, 0x001B16A4, 0x001B1684};
// The bars' clip pairs (top, bottom) of rows 11 to 18.
constexpr uint32_t kBarClips = 0x00427558, kBarCount = 8;

uint32_t done_byte(uint32_t step) { return TallySteps::at(step) + TallySteps::kDone; }

void show(uint32_t n) { wr8(E::at(n) + MenuElement::kOn, 1); }
uint32_t text_of(uint32_t n) { return E::at(n) + MenuElement::kTextBuf; }

void reveal_pair(uint32_t ra) {
    front_end_sound(kRevealSound, kPanLeft, ra);
    front_end_sound(kRevealSound + 1, kPanRight, ra + 1);
}

void flag_entry(uint32_t entry, uint32_t ra) {
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call_args(sub_000CB130, ra, {rd32(entry), 1});
}

void number(uint32_t text, uint32_t value, uint32_t ra) { vavodo_call_cdecl(sub_000C91A0, ra, {text, value}); }

uint32_t truncated(uint32_t float_word, uint32_t ra) {
    vavodo_call_cdecl(sub_0001FD70, ra, {rd32(float_word)});
    return g_eax;
}

void write_total(uint32_t self, uint32_t ra) { number(text_of(kTotalText), truncated(self + kTotal, ra), ra + 1); }

uint32_t current_hero(uint32_t ra) {
    vavodo_call(sub_000D2310, ra);
    return g_eax;
}

// Category c's elements: its two bar rows, its two pictures and its number.
void show_category(uint32_t c) {
    for (uint32_t n : {22 - c, 26 - c, 30 - c, 14 - c, 18 - c}) show(n);
}

void start(uint32_t self, uint32_t step) {
    show_category(0);
    flag_entry(kFirstEntries[0], kRa + 1);
    flag_entry(kFirstEntries[1], kRa + 2);
    reveal_pair(kRa + 3);
    wr32(self + S::kCountdown, rd32(kZoomTime));
    show(kZoomBox);
    number(text_of(30), truncated(self + S::kCounters[0], kRa + 5), kRa + 6);
    wr8(done_byte(step), 1);
    show(kTotalLabel);
    show(kTotalText);
    write_total(self, kRa + 7);
}

// Category c's header: its elements, its entry's flag and its target.
void header(uint32_t self, uint32_t c, uint32_t step) {
    show_category(c);
    flag_entry(kHeaderEntries[c], kRa + 10);
    number(text_of(30 - c), rd32(self + S::kTargets[c]), kRa + 11);
    wr8(done_byte(step), 1);
}

// One tick of category c: a is added to the total, the hero's experience
// and the counter until the counter reaches the target.
void count(uint32_t self, uint32_t c, uint32_t step, float a) {
    const uint32_t counter = self + S::kCounters[c];
    if (!(static_cast<double>(rdf(counter)) < static_cast<int32_t>(rd32(self + S::kTargets[c])))) {
        vavodo_call_cdecl(sub_000C36E0, kRa + 20, {rd32(self + kCountSound)});
        wr32(self + S::kStep, step + 1);
        write_total(self, kRa + 21);
        return;
    }
    if (rd8(done_byte(step)) == 0) {
        wr32(self + kCountSound, front_end_sound(kCountingSound, 0, kRa + 23));
        wr8(done_byte(step), 1);
    }
    wrf(self + kTotal, vavodo_f32(static_cast<double>(rdf(self + kTotal)) + a));
    vavodo_call_cdecl(sub_000D25D0, kRa + 25, {current_hero(kRa + 24), vavodo_bits(a)});
    wrf(counter, vavodo_f32(static_cast<double>(rdf(counter)) + a));
    number(text_of(30 - c), truncated(counter, kRa + 26), kRa + 27);
    vavodo_call(sub_00098EE0, kRa + 28);
    const uint32_t hero = g_eax;
    const int32_t shown = vavodo_fist32(rdf(hero + text::HeroProgress::kXp)) +
                          static_cast<int32_t>(rd32(hero + text::HeroProgress::kShownNumber));
    number(text_of(kHeroText), static_cast<uint32_t>(shown), kRa + 29);
    vavodo_call_cdecl(sub_000C9150, kRa + 31, {text_of(kHeroText), app::string_text(5, kRa + 30)});
    write_total(self, kRa + 32);
}

// The rating (0 best .. 3) chooses the rank text; another rating shows none.
void rank(uint32_t step) {
    show(kRankLabel);
    show(kRankText);
    vavodo_call(sub_000D2920, kRa + 40);
    const uint32_t rating = g_eax;
    if (rating < 4) wr32(E::at(kRankText) + MenuElement::kText, app::string_text(kRankTexts + rating, kRa + 41));
    reveal_pair(kRa + 42);
    wr8(done_byte(step), 1);
}

void closing(uint32_t step) {
    uint32_t ra = kRa + 45;
    for (uint32_t n : kClosingTexts) {
        g_ecx = LevelSelectProgress::kElementArray;
        vavodo_call_args(sub_000CB4C0, ra++, {n});
    }
    wr8(done_byte(step), 1);
}

// Answers false when the case jumped elsewhere.
bool step_case(uint32_t self, float a) {
    const uint32_t step = rd32(self + S::kStep);
    if (step < 1 || step > kStepCaseCount) return true;
    const uint32_t target = rd32(kStepCases + 4 * (step - 1));
    const bool done = rd8(done_byte(step)) != 0;
    switch (target) {
    case 0x00072392: if (!done) start(self, step); break;
    case 0x000724ED: count(self, 0, step, a); break;
    case 0x0007261A: if (!done) header(self, 1, step); break;
    case 0x000726FD: count(self, 1, step, a); break;
    case 0x000727F3: if (!done) header(self, 2, step); break;
    case 0x000728AA: count(self, 2, step, a); break;
    case 0x000729F1: if (!done) header(self, 3, step); break;
    case 0x00072AA8: count(self, 3, step, a); break;
    case 0x00072C92: if (!done) rank(step); break;
    case 0x00072D76: if (!done) closing(step); break;
    case 0x00072E01: break;
    default: vavodo_ijump(target); return false;
    }
    return true;
}

}  // namespace

// ecx this.
void sub_00072320() {
    const uint32_t self = g_ecx;
    const double k = 1.0 / rdf(kTickRate);
    float a = 0.0f;
    const int32_t divisor = static_cast<int32_t>(rd32(self + kTickDivisor));
    if (rd32(self + S::kPromptState) == 0 && divisor > 0)
        a = vavodo_f32(k * vavodo_div32s(static_cast<int32_t>(rd32(self + kTickDividend)), divisor, 0x00072340));
    if (!step_case(self, a)) return;
    if (rd32(self + kLargest) == 0)
        for (uint32_t n = 0; n < kBarCount; n++) wr32(kBarClips + 220 * n, rd32(kBarClips + 220 * n + 4));
    g_ecx = self;
    vavodo_call(sub_00071630, kRa + 50);
    g_ecx = self;
    vavodo_call(sub_000721C0, kRa + 51);
    g_ecx = self;
    vavodo_call(sub_00071E70, kRa + 52);
    vavodo_ret();
}
