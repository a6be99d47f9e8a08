// The results screen's enter and its progress gauge.
#include "guest/screens/front_end_assets.h"
#include "guest/screens/level_select.h"
#include "guest/screens/results_screen.h"

#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = ResultsScreen;

constexpr uint32_t kSoundEngine = 0x006B4550, kLoader = 0x004B8328, kView = 0x00429110;
constexpr uint32_t kViewGuard = 0x00429820, kViewExit = 0x001149C0;
constexpr uint32_t kSceneSlots = 0x004AB580, kSceneSlotCount = 43;
constexpr uint32_t kStartWord = 0x00173C2C, kListId = 0x001A4000, kFadeSpeed = 0x00173C20;
constexpr uint32_t kPackageKind = 3;
constexpr uint32_t kEnterRa = 0x00071F61;

// Gauge: the segment ends, the scale and the wobble.
constexpr uint32_t kSegment = 0x00170580;
// These are the fill levels at which each category's segment is complete. The first end is the
// same word as kSegment, so one segment's length is also where the second segment starts.
constexpr uint32_t kSegmentEnds[4] = {0x00170580, 0x0018AC34, 0x00171338, 0x0018AC38};
constexpr uint32_t kGaugeScale = 0x001705F8, kWobbleTime = 0x00173C38;
constexpr uint32_t kRaised = 0x00428BE4, kShown = 0x00428BB8, kShownScale = 0x004290EC, kShownFactor = 0x001702FC;

// Asks the loader for the named object through its virtual at 0x2C and keeps the answer in the
// table. The load happens before the slot is checked, so an object with a slot of 43 or more is
// still loaded but gets no table entry.
void scene_object(uint32_t slot, uint32_t name, uint32_t ra) {
    vavodo_vcall_args(rd32(kLoader), 0x2C, ra, {name, 0, 0});
    if (slot < kSceneSlotCount)
        wr32(kSceneSlots + 4 * slot, g_eax);
    else
        VAVODO_LOG_ONCE("[RESULTS] scene slot %u beyond the 43 slots\n", slot);
}

void element_file(uint32_t name) {
    // Bit 0 of the guard makes this a one-time setup of the shared view. The other bits are kept,
    // and the bit is set before the two calls are made.
    const uint32_t guard = rd32(kViewGuard);
    if ((guard & 1) == 0) {
        wr32(kViewGuard, guard | 1);
        g_ecx = kView;
        vavodo_call(sub_000CB060, kEnterRa + 10);
        vavodo_call_cdecl(sub_000FFECB, kEnterRa + 11, {kViewExit});
    }
    g_ecx = kView;
    vavodo_call_args(sub_000CAE90, kEnterRa + 12, {0, 0, 0});
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call_args(sub_000CB0B0, kEnterRa + 13, {name, kView});
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call(sub_000CB7E0, kEnterRa + 14);
}

// Coming back from play: the package's scene objects and the results texts.
void build_scene(uint32_t self) {
    vavodo_call(sub_000D1BB0, kEnterRa + 2);
    vavodo_call_cdecl(sub_000D3C00, kEnterRa + 3, {g_eax, kPackageKind});
    {
        // The fill honours the guest's direction flag.
        const uint32_t edi = g_edi, ecx = g_ecx, eax = g_eax;
        // The fill takes its target, count and value from the guest registers, so these are saved
        // and put back around it. It clears all 43 slots, so a slot without an entry in this
        // package reads 0 and not a pointer from an earlier visit.
        g_edi = kSceneSlots;
        g_ecx = kSceneSlotCount;
        g_eax = 0;
        vavodo_rep_stos(4);
        g_edi = edi, g_ecx = ecx, g_eax = eax;
    }
    each_package_entry(kPackageKind, kEnterRa + 4, [](uint32_t name, uint32_t slot, uint32_t code) {
        if (code == 350) {
            scene_object(slot, name, kEnterRa + 8);
        } else if (code == 351 || code == 352) {
            vavodo_call(sub_000F0FA0, kEnterRa + 9);
            // Code 351 loads when the call answers 1 and code 352 when it answers 2, so at most
            // one of the two variants is taken for a given answer.
            if (g_eax == code - 350) scene_object(slot, name, kEnterRa + 8);
        } else if (code == 700) {
            element_file(name);
        }
    });
    g_ecx = self;
    vavodo_call(sub_00071970, kEnterRa + 15);
}

void start_fade(uint32_t self) {
    wr32(self + S::kFade + ScreenFade::kState, 1);
    wr32(self + S::kFade + ScreenFade::kAmount, 0);
}

}  // namespace

// ecx this; (previous screen id): pops 4.
void sub_00071F60_gen() {
    // Both are read first because the calls below overwrite g_ecx.
    const uint32_t self = g_ecx, previous = vavodo_arg(0);
    vavodo_call_cdecl(sub_000D27F0, kEnterRa, {1});
    g_ecx = kSoundEngine;
    vavodo_call(sub_000EB440, kEnterRa + 1);
    // Screen 6 is the play screen. Coming from another screen, the slots and elements stay as they
    // are.
    if (previous == 6) build_scene(self);
    vavodo_call_cdecl(sub_000C33E0, kEnterRa + 16, {1});
    wr8(self + S::kNoContinue, 0);
    vavodo_call_cdecl(sub_0003ED40, kEnterRa + 17, {2});
    wr32(self + S::kPromptState, 0);
    start_fade(self);
    // Offset 4 holds the next screen's id. With 0 the frame does not leave, even when the fade is
    // idle.
    wr32(self + 4, 0);
    wr32(self + S::kPage, 0);
    g_ecx = self;
    vavodo_call(sub_00071780, kEnterRa + 18);
    // The step table lies at a fixed guest address outside the screen object, so the last visit's
    // values are still in it. The draw skips its one-shot cases when the done byte is set; without
    // this reset a second visit would not show them again.
    for (uint32_t n = 0; n < TallySteps::kCount; n++) {
        wr32(TallySteps::at(n) + TallySteps::kRemaining, rd32(TallySteps::at(n) + TallySteps::kDuration));
        wr8(TallySteps::at(n) + TallySteps::kDone, 0);
    }
    wr32(self + S::kStep, 0);
    wr32(self + S::kCountdown, 0);
    wr32(self + S::kGauge, 0);
    wr32(self + S::kStartWord, rd32(kStartWord));
    g_ecx = self + S::kList;
    vavodo_call_args(sub_000C9240, kEnterRa + 19, {rd32(kListId)});
    wr8(self + S::kMessageBox, 0);
    wr32(self + S::kFade + ScreenFade::kSpeed, rd32(kFadeSpeed));
    start_fade(self);
    g_ecx = self + S::kFade;
    vavodo_call_args(sub_0003EBE0, kEnterRa + 20, {0, 0, 0});
    vavodo_call(sub_000E7940, kEnterRa + 21);
    vavodo_call(sub_000E32A0, kEnterRa + 22);
    g_ecx = kSoundEngine;
    vavodo_call(sub_000EC940, kEnterRa + 23);
    vavodo_ret(4);
}

// ecx this. The gauge fills one segment per category as the tally steps
// reach it: the first from step 2, the second from 5, the third from 8,
// the fourth from 11.
void sub_000721C0() {
    const uint32_t self = g_ecx;
    const int32_t step = static_cast<int32_t>(rd32(self + S::kStep));
    double c = 0.0;
    if (step >= 2) {
        static constexpr int32_t kFrom[4] = {2, 5, 8, 11};
        // A finished category moves c to its segment's end and the walk goes on; the first
        // unfinished one adds its share and stops it. At step 6 with the first category finished
        // and the second at 50 of 200, c is the first end plus a quarter of kSegment.
        for (uint32_t k = 0; k < 4 && step >= kFrom[k]; k++) {
            const double counter = rdf(self + S::kCounters[k]);
            const double target = static_cast<int32_t>(rd32(self + S::kTargets[k]));
            // With counter and target both 0 this test fails, so an empty category counts as full
            // and nothing is divided by zero.
            if (counter < target) {
                c = (k == 0 ? 0.0 : static_cast<double>(rdf(kSegmentEnds[k - 1]))) + rdf(kSegment) * counter / target;
                break;
            }
            c = rdf(kSegmentEnds[k]);
        }
    }
    const double value = c * rdf(kGaugeScale);
    // The test needs the previous gauge, so it comes before the store below. The wobble restarts
    // when the gauge has grown.
    if (value > rdf(self + S::kGauge)) {
        wr32(self + S::kWobble, rd32(kWobbleTime));
        wr8(kRaised, 1);
    }
    wrf(self + S::kGauge, vavodo_f32(value));
    if (value < 0.0) {
        vavodo_ret();
        return;
    }
    wrf(kShown, vavodo_f32(static_cast<double>(rdf(kShownScale)) * rdf(kShownFactor) * rdf(self + S::kGauge)));
    // A tail jump: sub_00071280 returns to this function's caller, so there is no return here.
    vavodo_jump(sub_00071280);
}
