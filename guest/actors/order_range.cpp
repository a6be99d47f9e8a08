// The order-target range behaviour (kind 6): every frame the subject is
// told which distance band its brain's order target is in; event 55 is
// raised when the order target strays beyond the leash from the brain's
// own target, and a lost order target ends the message.
#include <cmath>

#include "guest/actors/actor_layout.h"
#include "guest/actors/brain_layout.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/message_queue.h"
#include "runtime/vavodo.h"

using namespace actors;

namespace {

constexpr uint32_t kPointSlot = 0x58;  // the subject's measuring point
// Owner ranges: the first, second and third band (the third is the leash).
constexpr uint32_t kFirstRange = 0x350, kSecondRange = 0x34C, kThirdRange = 0x348;
constexpr uint32_t kNear = 32, kMiddle = 34, kFar = 35, kBeyond = 36;  // message types
constexpr uint32_t kStrayed = 55;                                      // event

void post(uint32_t type, uint32_t subject, uint32_t sender, uint32_t return_address) {
    g_ecx = kMessageQueue;
    vavodo_call_args(sub_000C7030, return_address, {type, subject, sender, vavodo_bits(0.0f)});
}

}  // namespace

void sub_000B6330() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    if (!update_opening(h, m, 0x000B6331)) {
        const uint32_t subject = rd32(m + record::kSender);
        const uint32_t t = rd32(rd32(subject + brain::kInActor) + brain::kOrderTarget);
        if (!t) {
            post(kMiddle, subject, 0, 0x000B6332);
            wr32(m + record::kFlags, rd32(m + record::kFlags) | record::kEnded);
        } else {
            const uint32_t mark = g_esp, v = vavodo_locals(16, 16);
            for (uint32_t i = 0; i < 16; i += 4) wr32(v + i, rd32(t + game_object::kPosition + i));
            g_ecx = subject;
            vavodo_vcall(subject, kPointSlot, 0x000B6333);
            const double dx = static_cast<double>(rdf(g_eax)) - rdf(v);
            g_ecx = subject;
            vavodo_vcall(subject, kPointSlot, 0x000B6334);
            const double dy = static_cast<double>(rdf(g_eax + 4)) - rdf(v + 4);
            g_ecx = subject;
            vavodo_vcall(subject, kPointSlot, 0x000B6335);
            const double w = std::sqrt(dx * dx + dy * dy);
            const uint32_t b = rd32(m + kind_message::kBrain), a = rd32(b + brain::kOwner);
            const uint32_t type = w < rdf(a + kFirstRange)    ? kNear
                                  : w < rdf(a + kSecondRange) ? kMiddle
                                  : w < rdf(a + kThirdRange)  ? kFar
                                                              : kBeyond;
            post(type, subject, t, 0x000B6336);
            if (const uint32_t x = rd32(b + brain::kTarget)) {
                for (uint32_t i = 0; i < 16; i += 4)
                    wrf(v + i, vavodo_f32(static_cast<double>(rdf(t + game_object::kPosition + i)) -
                                          rdf(x + game_object::kPosition + i)));
                g_ecx = v;
                vavodo_call(sub_0001CC10, 0x000B6337);
                if (vavodo_fpop() > rdf(a + kThirdRange)) {
                    g_ecx = b + brain::kFlagMask;
                    vavodo_call_args(sub_00055C70, 0x000B6338, {kStrayed});
                }
            }
            vavodo_locals_release(mark);
        }
    }
    vavodo_ret(4);
}
