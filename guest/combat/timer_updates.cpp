// The updates of the one-shot timer (kind 1), the repeating timer that can
// be held (kind 37) and the shake of the sender's matrix (kind 18), which
// hands the saved matrix back at every end but a halt request.
#include "guest/combat/combat_message.h"

using namespace combat;

namespace {

constexpr uint32_t kGameFrameTime = 0x004B8BB0;  // f32
constexpr uint32_t kZero = 0x0018AC58;           // f32: the repeating timer fires at or below it
constexpr uint32_t kShakeDecay = 0x00170334;     // f32: amplitudes and scale x it each frame

// The saved matrix back on the sender.
void restore_matrix(uint32_t m) {
    const uint32_t sender = rd32(m + message::kSender);
    for (uint32_t k = 0; k < object::kMatrixWords; k++)
        wr32(sender + game_object::kAuxMatrix + 4 * k, rd32(m + kind18::kMatrix + 4 * k));
}

void restore_and_notify(uint32_t m, uint32_t ra) {
    restore_matrix(m);
    if (const uint32_t p = rd32(m + message::kNotify)) notice(rd32(m + message::kSender), p, ra);
}

}  // namespace

// ecx the kind-1 handler; (record): the sender's notice once the lifetime runs out.
void sub_000C2E20() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    const double t = rd32(m + kind1::kTimeStepChoice) != 0 ? frame_step(h, 0x000C2E21)
                                                          : static_cast<double>(rdf(kGameFrameTime));
    if (message_ended(m, t, 0x000C2E22)) notice(rd32(m + message::kSender), rd32(m + message::kNotify), 0x000C2E23);
    vavodo_ret(4);
}

// ecx the kind-37 handler; (record): counts down on the game's frame time
// unless held, notices and reloads at every expiry (only the first when once).
void sub_000C2E70() {
    const uint32_t m = vavodo_arg(0);
    if (rd8(m + kind37::kHold) != 0) {
        vavodo_ret(4);
        return;
    }
    const float left = vavodo_f32(static_cast<double>(rdf(m + kind37::kCountdown)) - rdf(kGameFrameTime));
    wrf(m + kind37::kCountdown, left);
    const int32_t c = vavodo_fcom(left, rdf(kZero));
    if (c == -1 || c == 0) {
        if (rd8(m + kind37::kByteA) == 0 || rd8(m + kind37::kByteB) == 0)
            notice(rd32(m + kind37::kWord), rd32(m + message::kNotify), 0x000C2E71);
        wr32(m + kind37::kCountdown, rd32(m + kind37::kReload));
        wr8(m + kind37::kByteB, 1);
    }
    vavodo_ret(4);
}

// ecx the kind-18 handler; (record): the sender's matrix jolted by the
// decaying amplitudes until the duration is spent.
void sub_000C0F00() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    const double t = frame_step(h, 0x000C0F01);
    if (message_ended(m, t, 0x000C0F02)) {
        restore_and_notify(m, 0x000C0F03);
        vavodo_ret(4);
        return;
    }
    if (halt_ends(m)) {
        vavodo_ret(4);
        return;
    }
    const float elapsed = vavodo_f32(static_cast<double>(rdf(m + kind18::kWord)) + t);
    wrf(m + kind18::kWord, elapsed);
    const float duration = rdf(m + message::kLifetime);
    if (vavodo_fcom(static_cast<double>(elapsed) + t, duration) == 1) {
        wr32(m + message::kFlags, rd32(m + message::kFlags) | message::kCancelled);
        restore_and_notify(m, 0x000C0F04);
        vavodo_ret(4);
        return;
    }
    const double r = static_cast<double>(elapsed) / duration;
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(4 * object::kMatrixWords + 16, 16), offset = local + 4 * object::kMatrixWords;
    for (uint32_t k = 0; k < 3; k++) {
        const double a = rdf(m + kind18::kAmplitudes + 4 * k);
        wrf(offset + 4 * k, vavodo_f32(a * t - a * r));
    }
    wr32(offset + 12, 0);
    g_ecx = local;
    vavodo_call(sub_0001FED0, 0x000C0F05);
    g_ecx = local;
    vavodo_call_args(sub_0002B840, 0x000C0F06, {offset});
    const uint32_t sender = rd32(m + message::kSender);
    for (uint32_t k = 0; k < object::kMatrixWords; k++)
        wr32(sender + game_object::kAuxMatrix + 4 * k, rd32(local + 4 * k));
    vavodo_locals_release(mark);
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t at = m + kind18::kAmplitudes + 4 * k;
        wrf(at, vavodo_f32(static_cast<double>(rdf(at)) * rdf(kShakeDecay)));
    }
    vavodo_ret(4);
}
