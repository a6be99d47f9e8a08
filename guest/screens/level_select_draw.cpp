// The level-select screen draw: the elements of the panel mode's view, the
// element objects, in the carousel view the room and the hero labels, then
// the two menu lists.
#include "guest/screens/level_select.h"

#include "guest/script/case_rank.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = LevelSelectScreen;

constexpr uint32_t kViewCases = 0x0007701C, kCodeBegin = 0x00076EF0;
constexpr uint32_t kElementBytes = 220;
struct View {
    uint32_t first, count;
};
// In the order of their code: the map, the second view, the carousel.
constexpr View kViews[] = {{0x00429B20, 74}, {0x0042E198, 41}, {0x004304D8, 8}};
constexpr int32_t kMap = 0, kCarousel = 2;
constexpr uint32_t kFrameTime = 0x004B8B98, kFrameLimit = 0x001705F8, kObjectTimeScale = 0x001702F8;
constexpr uint32_t kRoom = 0x0049F440, kRenderView = 0x0049F444;

// The frame time held to its limit, scaled for the element objects.
float object_step() {
    double t = rdf(kFrameTime);
    const double limit = rdf(kFrameLimit);
    if (t > limit) t = limit;
    return vavodo_f32(t * rdf(kObjectTimeScale));
}

// ecx this. Entry 0x00076F91 (carousel view, after the render view call):
// edi this, the saved esi and edi above the return address.
void body_00076EF0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto labels;
    }
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    g_edi = g_ecx;
    {
        const uint32_t mode = rd32(g_edi + S::kPanelMode);
        if (mode <= 5) {
            const uint32_t word = rd32(kViewCases + 4 * mode);
            const int32_t view = script::case_rank(kViewCases, 6, word, kCodeBegin, kViewCases, 3);
            if (view < 0) {
                vavodo_ijump(word);
                return;
            }
            // The map's and the carousel's element calls are told apart by
            // their return addresses.
            for (uint32_t k = 0; k < kViews[view].count; k++) {
                g_ecx = kViews[view].first + kElementBytes * k;
                if (view == kMap) {
                    vavodo_call(sub_000C8940, 0x00076F17);
                } else if (view == kCarousel) {
                    vavodo_call(sub_000C8940, 0x00076F37);
                } else {
                    vavodo_call(sub_000C8940, 0x00076EF1);
                }
            }
            const float step = object_step();
            g_ecx = LevelSelectProgress::kElementArray;
            vavodo_call_args(sub_000CB490, 0x00076EF2, {vavodo_bits(step)});
            if (view == kCarousel) {
                g_ecx = kRoom;
                vavodo_call_args(sub_000CA930, 0x00076EF3, {vavodo_bits(step), 2});
                vavodo_call_cdecl(sub_000E47D0, 0x00076EF4, {rd32(kRenderView)});
                goto labels;
            }
        }
        goto lists;
    }
labels:
    VAVODO_LABEL(0x00076F91);
    g_ecx = g_edi;
    vavodo_call(sub_00075430, 0x00076EF5);
lists:
    if (rd8(g_edi + S::kSecondShown) != 0) {
        g_ecx = g_edi + S::kSecondList;
        vavodo_call(sub_000C9B60, 0x00076EF6);
    }
    if (rd8(g_edi + 0x0C) != 0 || rd32(g_edi + S::kPanelMode) == 0) {
        g_ecx = g_edi + S::kFirstList;
        vavodo_call(sub_000C9B60, 0x00076EF7);
    }
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    vavodo_ret();
}

}  // namespace

void sub_00076EF0_gen() { body_00076EF0(0); }
void sub_00076F91() { body_00076EF0(1); }
