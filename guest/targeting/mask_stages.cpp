// The targeting mask's aim word (how well a candidate lies in the aimer's
// cones and ranges) and its stage 0x2, the player-candidate factors.
#include "guest/targeting/aim_table.h"
#include "guest/targeting/scorer_form.h"

using namespace targeting;

namespace {

constexpr uint32_t kTwo = 0x00172208, kCloseBonus = 0x0019CA2C;
constexpr uint32_t kUncrowded = 0x0017226C, kAimListed = 0x00172270, kInAimRange = 0x00172274, kCrowded = 0x00172278,
                   kUnreached = 0x0017227C, kRoomInClose = 0x00172288, kAlwaysAimsFactor = 0x0017228C,
                   kNoOrder = 0x00172290, kCloseTarget = 0x00172294, kFreeFactor = 0x00172298;

// The stage's frame: s (a double) in the locals, esi A's brain; the weight
// call's continuation finds them there.
constexpr uint32_t kStageLocals = 8;

}  // namespace

// Aim word: ecx the table; (A, C, distance, facing cosine); pops 16; eax 0..3.
void sub_00058DD0() {
    const uint32_t a = vavodo_arg(0), c = vavodo_arg(1);
    const double dist = vavodo_argf(2), cosine = vavodo_argf(3);
    const uint32_t brain = rd32(a + ActorField::kBrain), own = rd32(brain + BrainField::kOwner);
    uint32_t word;
    if (!(rd32(c + game_object::kFlags) & 0x2) && cosine > rdf(own + ActorField::kWideCone)) {
        word = cosine > rdf(own + ActorField::kNarrowCone) ? 3 : 2;
    } else if (rdf(own + ActorField::kRange) > dist) {
        word = 1;
    } else {
        g_ecx = brain;
        vavodo_call(sub_00053BA0, 0x00058DD1);
        word = 1;
        if ((g_eax & 0xFF) == 0) {
            g_ecx = brain;
            vavodo_call_args(sub_00057820, 0x00058DD2, {c});
            word = g_eax != 0 ? 1 : 0;
        }
    }
    g_eax = word;
    vavodo_ret(16);
}

// Stage 0x2: (A, C, score, distance, facing cosine, aim word), ecx the table;
// pops 24; the score on the x87 stack. Entry 0x00058D8A: the return from the
// weight call, its weight in st(0), s at the frame's locals, esi A's brain.
static void body_00058AF0(int at) {
    vavodo_frame f = {{VAVODO_SAVE_ESI}, kStageLocals, 0, 0, 0, 0};
    switch (at) {
    case 0: break;
    case 1: vavodo_frame_adopt(&f); goto weighed;
    }
    {
        vavodo_frame_enter(&f);
        const uint32_t table = g_ecx;
        const uint32_t a = rd32(f.ebp + 8), c = rd32(f.ebp + 12);
        double s = rdf(f.ebp + 16);
        const double dist = rdf(f.ebp + 20);
        const uint32_t ba = rd32(a + ActorField::kBrain), bc = rd32(c + ActorField::kBrain), p = rd32(kPlayer);
        g_esi = ba;
        if (rd32(c + game_object::kClassFlags) & game_object::class_flag::kCharacter) {
            const double one = rdf(kOne);
            if (c == p && rd32(ba + BrainField::kCurrentTarget) == p && rd8(ba + BrainField::kAlwaysAims) == 0) {
                if (!(admits(bc, 0x00058AF1) < rdf(bc + BrainField::kAttackerSum))) s = rdf(kUncrowded) * s;
                if (rdf(bc + BrainField::kAttackerSum) < one) s = s * rdf(kUnreached);
                if (listed(kAimList, static_cast<int32_t>(rd32(kAimListCount)), a)) s = s * rdf(kAimListed);
            }
            if (c == p) {
                if (rdf(a + ActorField::kAimingRange) > dist && rd8(ba + BrainField::kAlwaysAims) == 0 &&
                    !(rd8(current_record(ba) + BrainField::kRecordFlag) != 0 &&
                      !(rdf(bc + BrainField::kReachSum) < one)))
                    s = s * rdf(kInAimRange);
                if (rdf(a + ActorField::kCloseRange) > dist) {
                    g_ecx = ba;
                    vavodo_call(sub_00053B00, 0x00058AF2);
                    if (g_eax == c || rdf(bc + BrainField::kReachSum) < one) s = s * rdf(kCloseTarget);
                }
                if (admits(bc, 0x00058AF3) < rdf(bc + BrainField::kAttackerSum) &&
                    (ba == 0 || rd8(ba + BrainField::kFree) == 0))
                    s = s * rdf(kCrowded);
                if (rdf(bc + BrainField::kAttackerSum) < rdf(kZero) && !(s < rdf(kZero)))
                    s = rdf(kUnreached) * (s + rdf(kCloseBonus) - rdf(kTwo));
                if (admits(bc, 0x00058AF4) > rdf(bc + BrainField::kAttackerSum) &&
                    rd8(ba + BrainField::kAlwaysAims) == 0 && rdf(a + ActorField::kCloseRange) > dist)
                    s = s * rdf(kRoomInClose);
            }
            if (bc != 0) {
                if (rd8(bc + BrainField::kAlwaysAims) != 0) {
                    s = s * rdf(kAlwaysAimsFactor);
                    if (rd32(ba + BrainField::kOrderTarget) == 0) s = s * rdf(kNoOrder);
                }
                if (rd8(kAimScorerSwitch) != 0) {
                    wrd(f.local(0), s);
                    g_ecx = table;
                    vavodo_call_args(sub_00058A30, 0x00058D8A, {a, c});
                    goto weighed;
                }
            }
        }
        wrd(f.local(0), s);
    }
    goto done;
weighed:
    VAVODO_LABEL(0x00058D8A);
    wrd(f.local(0), rdd(f.local(0)) * vavodo_fpop());
done:
    {
        const uint32_t ba = g_esi;
        double s = rdd(f.local(0));
        if (ba != 0 && rd8(ba + BrainField::kFree) != 0) s = s * rdf(kFreeFactor);
        vavodo_fpush(s);
        vavodo_frame_leave(&f, 24);
    }
}
void sub_00058AF0() { body_00058AF0(0); }
void sub_00058D8A() { body_00058AF0(1); }
