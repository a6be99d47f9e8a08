// The camera shake: one request block and one running shake in guest
// globals; the start copies the request in (extending a running shake up to
// its cap), the step turns it into a random offset fading with the time
// left and, for a shake with a position, with the view's distance from it.
#include "guest/cameras/camera.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

using S = Shake;

constexpr uint32_t kZero = 0x0018AC58, kOneConst = 0x0018AC38, kCentre = 0x0018AC34;
constexpr uint32_t kSceneView = 0x2090;

// (request, running) pairs the start copies.
const uint32_t kCopies[][2] = {
    {S::kRequestCap, S::kCap},       {S::kRequestRadius, S::kRadius}, {S::kRequestStrength, S::kStrength},
    {S::kRequestPeriod, S::kPeriod}, {S::kRequestFrames, S::kLength}, {S::kRequestAmplitude, S::kAmplitude},
    {S::kRequestAmplitude + 4, S::kAmplitude + 4}, {S::kRequestAmplitude + 8, S::kAmplitude + 8},
    {S::kRequestSpare, S::kSpare},   {S::kRequestPosition, S::kPosition}, {S::kRequestPosition + 4, S::kPosition + 4},
    {S::kRequestPosition + 8, S::kPosition + 8}, {S::kRequestPosition + 12, S::kPosition + 12},
};

void zero_offset() {
    for (uint32_t w = 0; w < 12; w += 4) wr32(S::kOffset + w, 0);
}

}  // namespace

// Clear: eax = 0. Both tables but the unread fourth words and the spare word.
void sub_00061750() {
    for (uint32_t a = S::kFirst; a < S::kEnd; a += 4) {
        if (a == S::kRequestSpare || a == S::kSpare || a == S::kRequestPosition + 12 || a == S::kOffset + 12 ||
            a == S::kPosition + 12)
            continue;
        wr32(a, 0);
    }
    g_eax = 0;
    vavodo_ret();
}

// Start: eax = the cap. The request replaces the running parameters; the
// frames add to the remaining ones up to the cap.
void sub_00061980() {
    for (const auto& c : kCopies) wr32(c[1], rd32(c[0]));
    const int32_t cap = int32_t(rd32(S::kCap));
    const int32_t sum = int32_t(rd32(S::kRemaining) + rd32(S::kRequestFrames));
    wr32(S::kRemaining, uint32_t(cap < sum ? cap : sum));
    g_eax = uint32_t(cap);
    vavodo_ret();
}

// Start when idle: eax = the remaining frames (the start's cap when it ran).
void sub_00061A30() {
    if (int32_t(rd32(S::kRemaining)) <= 0) {
        vavodo_jump(sub_00061980);
        return;
    }
    g_eax = rd32(S::kRemaining);
    vavodo_ret();
}

// Step: eax = the remaining frames. A new offset every period-th frame,
// then one frame counted.
void sub_000617F0() {
    const float strength = rdf(S::kStrength);
    const int32_t remaining = int32_t(rd32(S::kRemaining));
    if (!(strength > rdf(kZero)) || remaining <= 0) {
        zero_offset();
        g_eax = uint32_t(remaining);
        vavodo_ret();
        return;
    }
    const int32_t period = int32_t(rd32(S::kPeriod)), frame = int32_t(rd32(S::kFrame));
    if (period == 0 || vavodo_rem32s(frame, period, 0x000617F1) == 0) {
        double f = double(remaining) / double(int32_t(rd32(S::kLength)));
        const double one = rdf(kOneConst);
        if (f > one) f = one;
        double a = double(strength) * f;
        const float radius = rdf(S::kRadius);
        if (radius > rdf(kZero)) {
            const uint32_t mark = g_esp;
            const uint32_t eye = vavodo_locals(32, 16), diff = eye + 16;
            g_ecx = rd32(kSceneWord) + kSceneView;
            vavodo_call_args(sub_0004E790, 0x000617F2, {eye});
            g_ecx = eye;
            vavodo_call_args(sub_0001BC10, 0x000617F3, {diff, S::kPosition});
            g_ecx = diff;
            vavodo_call(sub_0001CC10, 0x000617F4);
            const double d = vavodo_fpop();
            vavodo_locals_release(mark);
            a = d > radius ? 0.0 : a * (one - d / radius);
        }
        const double c = rdf(kCentre);
        for (uint32_t k = 0; k < 3; k++) {
            vavodo_call(sub_000F8980, 0x000617F5 + k);
            const double r = vavodo_fpop();
            wrf(S::kOffset + 4 * k, vavodo_f32(a * double(rdf(S::kAmplitude + 4 * k)) * (r - c)));
        }
    }
    wr32(S::kFrame, uint32_t(frame) + 1);
    wr32(S::kRemaining, uint32_t(remaining) - 1);
    g_eax = uint32_t(remaining) - 1;
    vavodo_ret();
}
