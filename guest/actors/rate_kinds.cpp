// Kinds that hand amounts out a little at a time (29: a decaying rate per
// second, 36: time spent inside or outside a range) and the HUD counter
// watch (38): their starters, cancels, switches and updates.
#include "guest/actors/actor_layout.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/message_pool.h"
#include "guest/actors/message_queue.h"
#include "runtime/vavodo.h"

using namespace actors;

namespace {

constexpr uint32_t kAmountSlot = 0xA8;  // (amount, type), pops 8
constexpr uint32_t kPeriod = 0x001B12D0, kFraction = 0x00171338;
constexpr uint32_t kRequestFlags[] = {0x004B8B84, 0x004B8B8C, 0x004B8B80};
// Kind 29.
constexpr uint32_t kSource = 0x14, kRate = 0x18, kType29 = 0x1C, kDecay = 0x20, kAmount = 0x24;
// Kind 36.
constexpr uint32_t kTarget = 0x14, kRange = 0x18, kRate36 = 0x1C, kTime = 0x20, kType36 = 0x24, kMode = 0x28;
// Kind 38.
constexpr uint32_t kParameter = 0x10, kEnabled = 0x14, kStored = 0x18, kFirstRecipient = 0x24, kHold = 0x28,
                   kHeld = 0x2C, kArmed = 0x30, kSecondRecipient = 0x34;

uint32_t first_of(uint32_t h) {
    return rd32(h + handler::kHead);
}
uint32_t next_of(uint32_t m) {
    return rd32(m + record::kNext);
}
bool timed(uint32_t m) {
    return (rd32(m + record::kFlags) & record::kRuleMask) == record::kRuleTimed;
}
void end(uint32_t m) {
    wr32(m + record::kFlags, rd32(m + record::kFlags) | record::kEnded);
}
// Ends the handler's untimed messages of the pair (subject, word at +0x14).
void cancel_pair(uint32_t h, uint32_t subject, uint32_t other) {
    for (uint32_t m = first_of(h); m; m = next_of(m))
        if (rd32(m + record::kSender) == subject && rd32(m + kSource) == other && !timed(m)) end(m);
}
uint32_t fresh_flags(uint32_t m, uint32_t kind_bits) {
    return (rd32(m + record::kFlags) & kind_message::kBrainBoundKeep) | kind_bits;
}
void hand_over(uint32_t receiver, int32_t amount, uint32_t type, uint32_t return_address) {
    vavodo_vcall_args(receiver, kAmountSlot, return_address, {static_cast<uint32_t>(amount), type});
}

}  // namespace

// Kind-29 cancel (source, subject): eax 0.
void sub_000B89D0() {
    cancel_pair(g_ecx, vavodo_arg(1), vavodo_arg(0));
    g_eax = 0;
    vavodo_ret(8);
}

// Kind-36 cancel (subject, target): eax 0.
void sub_000B8AA0() {
    cancel_pair(g_ecx, vavodo_arg(0), vavodo_arg(1));
    g_eax = 0;
    vavodo_ret(8);
}

// Kind-29 starter (source, subject, rate, type, decay): eax the record.
void sub_000B8D50() {
    const uint32_t h = g_ecx, source = vavodo_arg(0), subject = vavodo_arg(1);
    const uint32_t m = start_record(h, 29, 0x000B8D51);
    g_ecx = h;
    vavodo_call_args(sub_000B89D0, 0x000B8D52, {source, subject});
    if (m) {
        wr32(m + record::kFlags, fresh_flags(m, 0x9D));
        wr32(m + kDecay, vavodo_arg(4));
        wrf(m + kAmount, 0.0f);
        wr32(m + record::kTimer, 0);
        wr32(m + record::kNotify, 0);
        wr32(m + kSource, source);
        wr32(m + record::kSender, subject);
        wr32(m + kRate, vavodo_arg(2));
        wr32(m + kType29, vavodo_arg(3));
    }
    g_eax = m;
    vavodo_ret(20);
}

// Kind-36 starter (subject, target, range, rate, type, mode): eax the record.
void sub_000B8DB0() {
    const uint32_t h = g_ecx, subject = vavodo_arg(0), target = vavodo_arg(1);
    const uint32_t m = start_record(h, 36, 0x000B8DB1);
    g_ecx = h;
    vavodo_call_args(sub_000B8AA0, 0x000B8DB2, {subject, target});
    if (m) {
        wr32(m + record::kFlags, fresh_flags(m, 0xA4));
        wrf(m + kTime, 0.0f);
        wr32(m + record::kTimer, 0);
        wr32(m + record::kNotify, 0);
        wr32(m + kRate36, vavodo_arg(3));
        wr32(m + kRange, vavodo_arg(2));
        wr32(m + kTarget, target);
        wr32(m + record::kSender, subject);
        wr32(m + kType36, vavodo_arg(4));
        wr8(m + kMode, static_cast<uint8_t>(vavodo_arg(5)));
    }
    g_eax = m;
    vavodo_ret(24);
}

// Kind-29 update (message): ends with its source; whole units go to the
// subject, the rest of the amount is dropped.
void sub_000B8A10() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    g_ecx = h;
    vavodo_call(sub_000C7AD0, 0x000B8A11);
    const double t = vavodo_f32(vavodo_fpop());
    if ((rd32(rd32(m + kSource) + game_object::kFlags) & game_object::flag::kActiveAndTriggerable) !=
        game_object::flag::kActiveAndTriggerable)
        end(m);
    g_ecx = m;
    vavodo_call_args(sub_000C78B0, 0x000B8A12, {vavodo_bits(static_cast<float>(t))});
    if (g_eax) return vavodo_ret(4);
    const double rate = static_cast<int32_t>(rd32(m + kRate));
    const float a = vavodo_f32(static_cast<double>(rdf(m + kAmount)) + t * rate);
    wrf(m + kAmount, a);
    if (a >= rdf(kOneConstant)) {
        // The game's own return address: the co-op fire filter recognises
        // this hurt by it on the stack.
        vavodo_vcall_args(rd32(m + record::kSender), 0xA8, 0x000B8A78,
                          {static_cast<uint32_t>(runtime_truncate(a, 0x000B8A13)), rd32(m + kType29)});
        wrf(m + kAmount, 0.0f);
    }
    const double decay = static_cast<int32_t>(rd32(m + kDecay));
    wr32(m + kRate, static_cast<uint32_t>(runtime_truncate(rate - t * decay, 0x000B8A15)));
    vavodo_ret(4);
}

// Kind-36 update (message): the squared distance from the subject to the
// target, as the distance routine answers it, against the range.
void sub_000B8AE0() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    float t = 0.0f;
    if (update_opening(h, m, 0x000B8AE1, &t)) return vavodo_ret(4);
    const uint32_t target = rd32(m + kTarget), subject = rd32(m + record::kSender);
    vavodo_call_cdecl(sub_0001BC50, 0x000B8AE3, {target + game_object::kPosition, subject + game_object::kPosition});
    const double d = vavodo_fpop();
    const double range = static_cast<int32_t>(rd32(m + kRange));
    const bool acting = rd8(m + kMode) ? d > range : d <= range;
    if (!acting) {
        wrf(m + kTime, 0.0f);
        return vavodo_ret(4);
    }
    const float a = vavodo_f32(static_cast<double>(rdf(m + kTime)) + t);
    wrf(m + kTime, a);
    if (a >= rdf(kPeriod)) {
        const double rate = static_cast<int32_t>(rd32(m + kRate36));
        hand_over(target, runtime_truncate(rate * a, 0x000B8AE4), rd32(m + kType36), 0x000B8AE5);
        wrf(m + kTime, 0.0f);
    }
    vavodo_ret(4);
}

// Kind-38 starter (subject, three stored words, first recipient, hold time,
// second recipient): the subject's untimed watches end; eax the record.
void sub_000B8BB0() {
    const uint32_t h = g_ecx, subject = vavodo_arg(0);
    for (uint32_t m = first_of(h); m; m = next_of(m))
        if (rd32(m + record::kSender) == subject && !timed(m)) end(m);
    const uint32_t m = start_record(h, 38, 0x000B8BB1);
    if (m) {
        wr32(m + record::kFlags, fresh_flags(m, 0xA6));
        wr32(m + kParameter, 1);
        wr8(m + kEnabled, 1);
        for (uint32_t i = 0; i < 4; i++) wr32(m + kStored + 4 * i, vavodo_arg(1 + i));
        wr32(m + record::kSender, subject);
        wr32(m + record::kTimer, 0);
        wr32(m + kHold, vavodo_arg(5));
        wrf(m + kHeld, 0.0f);
        wr8(m + kArmed, 0);
        wr32(m + kSecondRecipient, vavodo_arg(6));
    }
    g_eax = m;
    vavodo_ret(28);
}

namespace {
// The newest kind-38 message switched on or off; eax it, or 0.
void switch_watch(uint8_t on) {
    uint32_t m = first_of(g_ecx);
    while (m && (rd32(m + record::kFlags) & record::kKindMask) != 38) m = next_of(m);
    if (m) wr8(m + kEnabled, on);
    g_eax = m;
    vavodo_ret(4);
}
}  // namespace

void sub_000B88E0() {
    switch_watch(1);
}

void sub_000B8910() {
    switch_watch(0);
}

// Kind-38 update (message).
void sub_000B8C50() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    float t = 0.0f;
    if (update_opening(h, m, 0x000B8C51, &t)) return vavodo_ret(4);
    if (!rd8(m + kEnabled)) return vavodo_ret(4);
    for (const uint32_t request : kRequestFlags)
        if (rd32(request)) return vavodo_ret(4);
    vavodo_call(sub_00017580, 0x000B8C53);
    if (g_eax & 0xFF) return vavodo_ret(4);
    vavodo_call(sub_000CC910, 0x000B8C54);
    int32_t v = static_cast<int32_t>(g_eax);
    vavodo_call(sub_000CC900, 0x000B8C55);
    int32_t g = static_cast<int32_t>(g_eax);
    if (v < g) {
        wr8(m + kArmed, 0);
        wrf(m + kHeld, 0.0f);
    } else if (rd8(m + kArmed)) {
        const float held = vavodo_f32(static_cast<double>(rdf(m + kHeld)) + t);
        wrf(m + kHeld, held);
        if (held >= rdf(m + kHold)) {
            g_ecx = kMessageQueue;
            vavodo_call_args(sub_000C7100, 0x000B8C56, {rd32(m + kFirstRecipient), rd32(m + kParameter)});
        }
    } else {
        wr8(m + kArmed, 1);
        wrf(m + kHeld, 0.0f);
    }
    vavodo_call(sub_000CC910, 0x000B8C57);
    v = static_cast<int32_t>(g_eax);
    vavodo_call(sub_000CC900, 0x000B8C58);
    g = static_cast<int32_t>(g_eax);
    const double r = static_cast<double>(static_cast<float>(v)) / static_cast<double>(g);
    if (r >= rdf(kFraction)) {
        g_ecx = kMessageQueue;
        vavodo_call_args(sub_000C7100, 0x000B8C59, {rd32(m + kSecondRecipient), rd32(m + kParameter)});
    }
    vavodo_ret(4);
}
