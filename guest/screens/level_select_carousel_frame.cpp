// The level-select carousel's frame: the hero figures placed on their
// circle in the room, turned smoothly towards the chosen slot's layout
// while the hero panel is up (the chosen figure greeting on arrival),
// given their model values, and kept on their idle animations.
#include <algorithm>
#include <cmath>

#include "guest/screens/level_select.h"
#include "guest/screens/level_select_calls.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = LevelSelectScreen;

constexpr uint32_t kCodeBegin = 0x000758A0, kCodeEnd = 0x0007636C;
constexpr uint32_t kFourHeroCases = 0x0007636C, kThreeHeroCases = 0x0007637C;
constexpr uint32_t kRoom = 0x0049F440, kRoomView = 0x0049FBE0;

constexpr uint32_t kAngles = 0x004312F4;      // f32[4]: each figure's current angle
constexpr uint32_t kLayoutScale = 0x004312F0, kFrontScale = 0x004312EC, kFullTurn = 0x00430BC0;
constexpr uint32_t kZeroAngle = 0x0018AC58, kFrameTime = 0x004B8B98, kFrameTimeLimit = 0x001705F8;
constexpr uint32_t kSpeed = 0x00173E64, kDepth = 0x00173DBC, kRadius = 0x00173DC0;
constexpr uint32_t kFarValue = 0x00173DC4, kSideValue = 0x00173DC8, kFrontValue = 0x00173DCC;
constexpr double kLongFrame = 100.0;
constexpr uint32_t kScreenX = 320, kScreenY = 340;
constexpr uint32_t kPanelTurning = 2, kGreeting = 37, kIdle = 34, kSecondFigureIdle = 160;
constexpr uint32_t kGreetingSounds[4] = {2728, 2732, 2730, 2728};

// Each slot's layout: the image float of each figure's angle, and whether
// the figure stands in front (the front value) or aside (the side value).
struct Layout {
    uint32_t angle[4];
    uint32_t front;
};
constexpr Layout kThree[3] = {{{0x00173DA0, 0x00173DA4, 0x00173DA8, 0}, 0},
                              {{0x00173DA8, 0x00173DA0, 0x00173DA4, 0}, 1},
                              {{0x00173DA4, 0x00173DA8, 0x00173DA0, 0}, 2}};
constexpr Layout kFour[4] = {{{0x00173DAC, 0x00173DB4, 0x00173DB8, 0x00173DB0}, 0},
                             {{0x00173DB8, 0x00173DAC, 0x00173DB0, 0x00173DB4}, 1},
                             {{0x00173DB4, 0x00173DB0, 0x00173DAC, 0x00173DB8}, 2},
                             {{0x00173DB0, 0x00173DB8, 0x00173DB4, 0x00173DAC}, 3}};

// The case a layout table word names: its rank among the table's distinct
// words inside the routine, in code order; -1 for a word outside it. The
// three-hero table lists a fourth word for slot 3 when it has a case of its
// own: that case (the last in code order) chooses no layout.
int32_t layout_case(uint32_t table, uint32_t word, uint32_t layouts) {
    if (word < kCodeBegin || word >= kCodeEnd) return -1;
    uint32_t words[4];
    uint32_t n = 0;
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t w = rd32(table + 4 * i);
        if (w >= kCodeBegin && w < kCodeEnd) words[n++] = w;
    }
    // At most four words: sorted by insertion.
    for (uint32_t i = 1; i < n; i++)
        for (uint32_t j = i; j > 0 && words[j - 1] > words[j]; j--) std::swap(words[j - 1], words[j]);
    n = static_cast<uint32_t>(std::unique(words, words + n) - words);
    if (n != layouts && n != 4) {
        VAVODO_LOG_ONCE("[LEVELSEL] layout table %08X holds %u cases\n", table, n);
        return -1;
    }
    return static_cast<int32_t>(std::find(words, words + n, word) - words);
}

void room_call(void (*fn)(), uint32_t ra, std::initializer_list<uint32_t> args) {
    g_ecx = kRoom;
    vavodo_call_args(fn, ra, args);
}

// The figure moved to its angle on the circle about the room point under
// the screen's carousel centre.
void place_figure(uint32_t i, float angle) {
    const uint32_t mark = g_esp;
    const uint32_t matrix = vavodo_locals(64, 16);
    const uint32_t point = vavodo_locals(16, 16), position = vavodo_locals(16, 16);
    for (uint32_t e = 0; e < 16; e++) wr32(matrix + 4 * e, e % 5 == 0 ? 0x3F800000u : 0u);
    wr32(matrix + 52, rd32(kRadius));
    g_ecx = matrix;
    vavodo_call_args(sub_00025800, 0x000758A3, {0, 0, vavodo_bits(angle)});
    g_ecx = kRoomView;
    vavodo_call_args(sub_000CAEF0, 0x000758A4, {kScreenX, kScreenY, point, rd32(kDepth)});
    for (uint32_t c = 0; c < 3; c++)
        wrf(position + 4 * c, vavodo_f32(static_cast<double>(rdf(matrix + 48 + 4 * c)) + rdf(point + 4 * c)));
    wr32(position + 12, rd32(matrix + 60));
    room_call(sub_000CAA10, 0x000758A5, {i, position});
    vavodo_locals_release(mark);
}

void greet(uint32_t self, uint32_t slot) {
    room_call(sub_000CA960, 0x000758A7, {slot, kGreeting, 0, 100});
    vavodo_call_cdecl(sub_000C36E0, 0x000758A8, {rd32(self + S::kHeroSound)});
    vavodo_call_cdecl(sub_000C3640, 0x000758A9,
                      {kGreetingSounds[slot], vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0});
    wr32(self + S::kHeroSound, g_eax);
}

// One figure's step towards its target; true when it arrives this frame.
bool turn_figure(uint32_t i, float target, double dt, bool decreasing) {
    const float a = rdf(kAngles + 4 * i);
    if (a == target) return false;
    const double step = static_cast<double>(rdf(kSpeed)) * dt;
    const double turn = rdf(kFullTurn);
    bool arrived;
    double next;
    if (decreasing) {
        next = a - step;
        arrived = next < target && a > target;
        if (!arrived && next < rdf(kZeroAngle)) next += turn;
    } else {
        next = a + step;
        arrived = next >= target && a < target;
        if (!arrived && next >= turn) next -= turn;
    }
    wrf(kAngles + 4 * i, arrived ? target : vavodo_f32(next));
    return arrived;
}

// The model value of a turning figure: the front value in front, falling to
// the far value at a neighbour's distance and beyond.
float turning_value(float angle, uint32_t heroes, uint32_t front_angle) {
    double d = std::fabs(static_cast<double>(angle) - static_cast<double>(rdf(kFrontScale)) * rdf(front_angle));
    const double span = static_cast<double>(rdf(kFullTurn)) / heroes;
    if (d > span) d = span;
    const double far = rdf(kFarValue);
    return vavodo_f32(far + (static_cast<double>(rdf(kFrontValue)) - far) * (span - d) / span);
}

void idle_animations(uint32_t heroes) {
    for (uint32_t i = 0; i < heroes; i++) {
        room_call(sub_000CA9A0, 0x000758AB, {i});
        if ((g_eax & 0xFF) == 0) continue;
        const uint32_t idle = i == 2 ? kSecondFigureIdle : kIdle;
        room_call(sub_000CA9E0, 0x000758AC, {i});
        if (g_eax != idle) room_call(sub_000CA960, 0x000758AD, {i, idle, 1, 0});
    }
}

}  // namespace

// ecx this: one frame of the carousel. A slot without a layout (above 3,
// or 3 with three heroes where the table gives it a case of its own) leaves
// the figures where they stand.
void sub_000758A0_gen() {
    const uint32_t self = g_ecx;
    const uint32_t heroes = level_select_hero_count(0x000758A1);
    const float frame_time = rdf(kFrameTime);
    const double dt = frame_time > rdf(kFrameTimeLimit) ? kLongFrame : frame_time;
    const uint32_t slot = rd32(self + S::kHeroSlot);
    const Layout* layout = nullptr;
    if (slot <= 3) {
        const uint32_t table = heroes == 4 ? kFourHeroCases : kThreeHeroCases;
        const uint32_t word = rd32(table + 4 * slot);
        const int32_t k = layout_case(table, word, heroes == 4 ? 4 : 3);
        if (k < 0) {
            vavodo_ijump(word);
            return;
        }
        if (heroes == 4) layout = &kFour[k];
        else if (k < 3) layout = &kThree[k];
    }
    if (layout != nullptr) {
        const bool turning = rd32(self + S::kPanelMode) == kPanelTurning;
        const bool decreasing = rd8(self + S::kTurning) != 0;
        const uint32_t front_angle = (heroes == 4 ? kFour[0] : kThree[0]).angle[0];
        for (uint32_t i = 0; i < heroes; i++) {
            const float target = vavodo_f32(static_cast<double>(rdf(kLayoutScale)) * rdf(layout->angle[i]));
            if (turning) {
                if (turn_figure(i, target, dt, decreasing) && i == slot) {
                    if (decreasing) {
                        greet(self, slot);
                    } else {
                        g_ecx = self;
                        vavodo_call(sub_00073830, 0x000758AA);
                    }
                }
            } else {
                wrf(kAngles + 4 * i, target);
            }
            const float angle = rdf(kAngles + 4 * i);
            place_figure(i, angle);
            const uint32_t value = turning ? vavodo_bits(turning_value(angle, heroes, front_angle))
                                           : rd32(i == layout->front ? kFrontValue : kSideValue);
            room_call(sub_000CAAD0, 0x000758A6, {i, value});
        }
    }
    idle_animations(heroes);
    vavodo_ret();
}
