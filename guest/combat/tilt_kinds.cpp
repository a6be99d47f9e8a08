// The tilt updates: kinds 34 and 35 rock the sender for one period by
// replacing its matrix every frame with the tilt seen in its own
// orientation, about a horizontal axis across the message's direction, and
// put the matrix saved at the post back when the period is over.
#include "guest/combat/combat_message.h"
#include "runtime/guest_math.h"

using namespace combat;

namespace {

constexpr uint32_t kFrequency = 0x0043BB54, kAmplitude = 0x0043BB5C;  // f32 game data
constexpr uint32_t kK1 = 0x0018AC50, kK2 = 0x0017B04C;                // f32 image constants
constexpr uint32_t kOrientation = 0x60;                                // sender matrix: its rotation used
constexpr uint32_t kPivotDistance = 0x2AC;                             // sender f32
constexpr uint32_t kHasPivot = 0x4;                                    // sender +0x124 bit
constexpr uint32_t kMatrixBytes = 64;
// Locals: the tilt T, R, R's inverse, the running product and its scratch, the axis and vectors.
constexpr uint32_t kT = 0x000, kR = 0x040, kRInv = 0x080, kP = 0x0C0, kQ = 0x100, kUp = 0x140, kCross = 0x150,
                   kAxis = 0x160, kV = 0x170, kLocals = 0x180;

struct Layout {
    uint32_t saved, vector, scale, phase;
};
constexpr Layout kTilt34 = {kind34::kMatrix, kind34::kVector, kind34::kWord, kind34::kElapsed};
constexpr Layout kTilt35 = {kind35::kMatrix, kind35::kVector, kind35::kWord, kind35::kElapsed};

void restore_and_notify(uint32_t m, const Layout& l, uint32_t ra) {
    const uint32_t sender = rd32(m + message::kSender);
    for (uint32_t k = 0; k < kMatrixBytes; k += 4) wr32(sender + game_object::kAuxMatrix + k, rd32(m + l.saved + k));
    if (const uint32_t p = rd32(m + message::kNotify)) notice(sender, p, ra);
}

void translate(uint32_t matrix, uint32_t v, uint32_t ra) {
    g_ecx = matrix;
    vavodo_call_args(sub_0002B840, ra, {v});
}

void rotate(uint32_t matrix, uint32_t axis, float angle, uint32_t ra) {
    g_ecx = matrix;
    vavodo_call_args(sub_00088330, ra, {axis, vavodo_bits(angle)});
}

// out = p x b through the scratch product, then copied back into p.
void times(uint32_t at, uint32_t b, uint32_t ra) {
    vavodo_call_args(sub_000FF246, ra, {at + kQ, at + kP, b});
    for (uint32_t k = 0; k < kMatrixBytes; k += 4) wr32(at + kP + k, rd32(at + kQ + k));
}

// The frame both kinds share; `tilt` builds T at at + kT from the phase.
template <typename Tilt>
void tilt_update(const Layout& l, uint32_t base, Tilt tilt) {
    const uint32_t h = g_ecx, m = vavodo_arg(0), sender = rd32(m + message::kSender);
    const double dt = frame_step(h, base + 1);
    if (message_ended(m, dt, base + 2)) {
        restore_and_notify(m, l, base + 3);
        vavodo_ret(4);
        return;
    }
    if (halt_ends(m)) {
        vavodo_ret(4);
        return;
    }
    const float phase = vavodo_f32(static_cast<double>(rdf(m + l.phase)) + dt);
    wrf(m + l.phase, phase);
    if (vavodo_fcom(static_cast<double>(phase) + dt, rdf(m + message::kLifetime)) == 1) {
        wr32(m + message::kFlags, rd32(m + message::kFlags) | message::kCancelled);
        restore_and_notify(m, l, base + 4);
        vavodo_ret(4);
        return;
    }
    const uint32_t mark = g_esp, at = vavodo_locals(kLocals, 16);
    // The axis: across the direction, level (the normaliser answers a zero vector as it will).
    wrf(at + kUp, 0.0f);
    wrf(at + kUp + 4, 0.0f);
    wrf(at + kUp + 8, 1.0f);
    wrf(at + kUp + 12, 0.0f);
    vavodo_call_cdecl(sub_0001D840, base + 5, {at + kCross, m + l.vector, at + kUp});
    vavodo_call_args(sub_000FF0C2, base + 6, {at + kAxis, at + kCross});
    tilt(m, sender, at, phase);
    for (uint32_t k = 0; k < kMatrixBytes; k += 4) wr32(at + kR + k, rd32(sender + kOrientation + k));
    for (uint32_t k = 0; k < 12; k += 4) wrf(at + kR + 48 + k, 0.0f);
    for (uint32_t k = 0; k < kMatrixBytes; k += 4) wr32(at + kRInv + k, rd32(at + kR + k));
    g_ecx = at + kRInv;
    vavodo_call(sub_00027A30, base + 7);
    g_ecx = at + kP;
    vavodo_call(sub_0001FED0, base + 8);
    times(at, at + kR, base + 9);
    times(at, at + kT, base + 10);
    times(at, at + kRInv, base + 11);
    for (uint32_t k = 0; k < kMatrixBytes; k += 4) wr32(sender + game_object::kAuxMatrix + k, rd32(at + kP + k));
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

}  // namespace

// ecx the kind-34 handler; (record): a tilt about the pivot with a push
// along the direction, both on a sine over the period.
void sub_000C07C0() {
    tilt_update(kTilt34, 0x000C07C0, [](uint32_t m, uint32_t sender, uint32_t at, float phase) {
        const double period = rdf(m + message::kLifetime), k2 = rdf(kK2);
        const double s = rc_sin(phase * k2 / period) / k2;
        const float theta =
            vavodo_f32(rdf(kK1) * (rdf(kAmplitude) * (rc_sin(phase * static_cast<double>(rdf(kFrequency)) / period) / k2)));
        const float r =
            (rd32(sender + game_object::kClassFlags) & kHasPivot) != 0 ? rdf(sender + kPivotDistance) : 0.0f;
        const uint32_t d = m + kind34::kVector;
        g_ecx = at + kT;
        vavodo_call(sub_0001FED0, 0x000C07D0);
        vavodo_call_cdecl(sub_0001CBD0, 0x000C07D1, {at + kV, vavodo_bits(-r), d});
        translate(at + kT, at + kV, 0x000C07D2);
        rotate(at + kT, at + kAxis, theta, 0x000C07D3);
        vavodo_call_cdecl(sub_0001CBD0, 0x000C07D4, {at + kV, vavodo_bits(r), d});
        translate(at + kT, at + kV, 0x000C07D5);
        g_ecx = d;
        vavodo_call_args(sub_0001D770, 0x000C07D6,
                         {at + kV, vavodo_bits(vavodo_f32(s * rdf(m + kind34::kWord)))});
        translate(at + kT, at + kV, 0x000C07D7);
    });
}

// ecx the kind-35 handler; (record): a tilt whose amplitude dies away over the period.
void sub_000C0B90() {
    tilt_update(kTilt35, 0x000C0B90, [](uint32_t m, uint32_t, uint32_t at, float phase) {
        const double u = static_cast<double>(phase) / rdf(m + message::kLifetime), c = rdf(m + kind35::kWord);
        const float theta = vavodo_f32(rdf(kAmplitude) * (c - u * c) * rc_sin(rdf(kK1) * (u * rdf(kFrequency))));
        g_ecx = at + kT;
        vavodo_call(sub_0001FED0, 0x000C0BA0);
        rotate(at + kT, at + kAxis, theta, 0x000C0BA1);
    });
}
