// The world's look: tint, colours and light vector, the render parameters
// (or the tuning defaults), the world texture matrix, and the per-frame
// step with the texture animations.
#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using G = WorldGlobals;
using T = WorldTuning;
using A = TextureAnimState;

const uint32_t kEffectSetA = 0x00407FD0, kEffectSetB = 0x00408570;
// Frames one slot may advance in one step; a longer run means a time step or
// frame duration outside what an animation can be.
const uint32_t kMaxFramesPerStep = 4096;

uint32_t world_ptr() { return rd32(G::kWorld); }

// (out): copies four words there; eax out; pops 0.
void copy_out(uint32_t from) {
    const uint32_t out = vavodo_arg(0);
    guest_copy_words(out, from, 4);
    g_eax = out;
    vavodo_ret(0);
}

void next_frame(uint32_t s) {
    uint32_t frame = rd32(s + A::kFrame) + 1;
    if (frame >= rd32(s + A::kFrameCount)) frame = 0;
    wr32(s + A::kFrame, frame);
}

}  // namespace

void sub_00043330() { copy_out(G::kTint); }
void sub_00043FD0() { copy_out(world_ptr() + World::kColour1); }
void sub_00043F90() { copy_out(world_ptr() + World::kColour2); }
void sub_00044010() { copy_out(world_ptr() + World::kLight); }

// (out word): eax 1 with the render parameters' scene word stored, 0 when
// the level byte is set or there are no parameters; pops 0.
void sub_00044050() {
    const uint32_t out = vavodo_arg(0);
    vavodo_call(sub_000D27E0, 0x00044051);
    const uint32_t params = rd32(world_ptr() + World::kRenderParams);
    if ((g_eax & 0xFF) != 0 || params == 0) {
        g_eax = 0;
    } else {
        wr32(out, rd32(params + WorldRenderParams::kSceneWord));
        g_eax = 1;
    }
    vavodo_ret(0);
}

// (out record): the render parameters, or the thirteen tuning defaults at
// +0x08 … +0x38 with the other words left; pops 0.
void sub_00044080() {
    const uint32_t out = vavodo_arg(0), params = rd32(world_ptr() + World::kRenderParams);
    if (params) {
        guest_copy_words(out, params, WorldRenderParams::kBytes / 4);
    } else {
        const uint32_t defaults[13] = {T::kScaleDivisor, T::kPeriod0, T::kAmplitude0, T::kBase0, T::kPeriod1,
                                       T::kAmplitude1,   T::kBase1,   T::kPeriod2,    T::kAmplitude2, T::kBase2,
                                       T::kPeriod3,      T::kAmplitude3, T::kBase3};
        for (uint32_t k = 0; k < 13; k++) wr32(out + WorldRenderParams::kScaleDivisor + 4 * k, rd32(defaults[k]));
    }
    vavodo_ret(0);
}

// (matrix): sets the world texture matrix; pops 0.
void sub_000445C0() {
    guest_copy_words(G::kTextureMatrix, vavodo_arg(0), 16);
    vavodo_ret(0);
}

// (out): copies the world texture matrix there; eax out; pops 0.
void sub_000445E0() {
    const uint32_t out = vavodo_arg(0);
    guest_copy_words(out, G::kTextureMatrix, 16);
    g_eax = out;
    vavodo_ret(0);
}

// (dt): the per-frame world step; pops 0.
void sub_00044670() {
    const uint32_t dt = vavodo_arg(0);
    g_ecx = kEffectSetA;
    vavodo_call_cdecl(sub_000487A0, 0x00044671, {dt});
    g_ecx = kEffectSetB;
    vavodo_call_cdecl(sub_000487A0, 0x00044672, {dt});
    vavodo_call_cdecl(sub_0001F650, 0x00044673, {dt});
    g_ecx = world_ptr();
    vavodo_call_args(sub_00043A80, 0x00044674, {dt});
    vavodo_ret(0);
}

// ecx World; (dt): advances every texture animation by dt; eax the slot
// count, 0 without slots; pops 4. A slot whose frame duration is not above
// Z advances at most one frame a step and keeps its time.
void sub_00043A80() {
    const uint32_t w = g_ecx;
    const float dt = vavodo_argf(0);
    const uint32_t slots = rd32(w + World::kAnimSlots);
    if (slots == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const int32_t count = static_cast<int32_t>(rd32(w + World::kAnimSlotCount));
    const double z = rdf(WorldConstants::kZero);
    for (int32_t k = 0; k < count; k++) {
        const uint32_t s = rd32(slots + World::kAnimSlotBytes * k + World::kAnimSlotState);
        if (s == 0 || rd32(s + A::kFrameCount) < 2) continue;
        double t = static_cast<double>(rdf(s + A::kTimeLeft)) - dt;
        const double duration = rdf(s + A::kDuration);
        if (t <= z && !(duration > z)) {
            VAVODO_LOG_ONCE("[WORLD] texture animation %d with frame duration %g\n", k, duration);
            next_frame(s);
        } else {
            for (uint32_t steps = 0; t <= z; steps++) {
                if (steps == kMaxFramesPerStep) {
                    VAVODO_LOG_ONCE("[WORLD] texture animation %d: more than %u frames in one step\n", k,
                                    kMaxFramesPerStep);
                    break;
                }
                next_frame(s);
                t += duration;
            }
        }
        wrf(s + A::kTimeLeft, vavodo_f32(t));
    }
    g_eax = static_cast<uint32_t>(count);
    vavodo_ret(4);
}
