// Controller rumble: timed effects per port, the per-frame update that
// drives the current port's two motors with its strongest live effect of
// each, the enable switches and the stop of every port. All cdecl.
#include "guest/feedback/rumble.h"

#include "runtime/vavodo.h"

using namespace feedback;

namespace {

using C = RumbleConstants;
using S = RumbleSlot;

constexpr uint32_t kNoPort = 0xFFFFFFFF;
constexpr double kLargestFloat = 3.4028234663852886e38;
constexpr double kMotor1Factor = 100.0;

// The enable table has four entries: any other port, like -1, means none.
bool valid_port(uint32_t port) {
    if (port < RumbleSlots::kPorts) return true;
    if (port != kNoPort) VAVODO_LOG_ONCE("[RUMBLE] port %d outside 0..3 taken as none\n", static_cast<int32_t>(port));
    return false;
}

// The current controller port, or -1.
uint32_t current_port(uint32_t ra) {
    vavodo_call(sub_000E8460, ra);
    return valid_port(g_eax) ? g_eax : kNoPort;
}

// Without a port the routine returns at once with eax = -1.
bool returned_without_port(uint32_t port) {
    if (port != kNoPort) return false;
    g_eax = kNoPort;
    vavodo_ret();
    return true;
}

// The controller-port writers: (port, level) for motor 0 and motor 1.
void drive(uint32_t port, uint32_t motor0, uint32_t motor1, uint32_t ra) {
    vavodo_call_cdecl(sub_000E82C0, ra, {port, motor0});
    vavodo_call_cdecl(sub_000E82A0, ra + 1, {port, motor1});
}

}  // namespace

// (unused, motor, level, duration): starts an effect on the current port in
// a free slot, or in place of the lightest running one lighter than it.
void sub_0001F6C0() {
    const uint32_t port = current_port(0x0001F6C1);
    if (returned_without_port(port)) return;
    const uint32_t motor = vavodo_arg(1);
    const float level = vavodo_argf(2);
    const uint8_t enabled =
        rd8(RumbleEnable::kOverrideFlag) == 1 ? rd8(RumbleEnable::kOverride) : rd8(RumbleEnable::port(port));
    const double floor = rdf(C::kFloor);
    if (enabled == 0 || vavodo_argf(3) <= floor) {
        vavodo_ret();
        return;
    }
    if (vavodo_argf(3) > rdf(C::kLongest)) vavodo_set_arg(3, rd32(C::kLongest));
    const float duration = vavodo_argf(3);
    const double f = motor == 1 ? kMotor1Factor : 1.0;
    const float weight = vavodo_f32(duration * (f * level * level));

    uint32_t chosen = RumbleSlots::kSlotsPerPort;
    uint32_t candidate = RumbleSlots::kSlotsPerPort;
    double best = kLargestFloat;
    for (uint32_t k = 0; k < RumbleSlots::kSlotsPerPort; k++) {
        const uint32_t slot = RumbleSlots::slot(port, k);
        const float time_left = rdf(slot + S::kTimeLeft);
        if (time_left <= floor) {
            chosen = k;
            break;
        }
        const double slot_level = rdf(slot + S::kLevel);
        const double g = rd32(slot + S::kMotor) == 1 ? rdf(C::kMotor1Weight) : rdf(C::kCeiling);
        const double w = time_left * (slot_level * slot_level * g);
        if (w < best && w < weight) {
            best = vavodo_f32(w);
            candidate = k;
        }
    }
    if (chosen == RumbleSlots::kSlotsPerPort) chosen = candidate;
    if (chosen != RumbleSlots::kSlotsPerPort) {
        const uint32_t slot = RumbleSlots::slot(port, chosen);
        wr32(slot + S::kMotor, motor);
        wrf(slot + S::kTimeLeft, duration);
        if (level > rdd(C::kCeilingTest))
            wr32(slot + S::kLevel, rd32(C::kCeiling));
        else if (level < rdd(C::kFloorTest))
            wr32(slot + S::kLevel, rd32(C::kFloor));
        else
            wrf(slot + S::kLevel, level);
    }
    vavodo_ret();
}

// (dt): counts the current port's effects down and drives each motor with
// the strongest level among its running effects.
void sub_0001F8A0_gen() {
    const uint32_t port = current_port(0x0001F8A1);
    if (returned_without_port(port)) return;
    const float dt = vavodo_argf(0);
    const float floor = rdf(C::kFloor);
    float a0 = 0.0f, a1 = 0.0f;
    for (uint32_t k = 0; k < RumbleSlots::kSlotsPerPort; k++) {
        const uint32_t slot = RumbleSlots::slot(port, k);
        if (!(rdf(slot + S::kTimeLeft) > floor)) continue;
        wrf(slot + S::kTimeLeft, vavodo_f32(static_cast<double>(rdf(slot + S::kTimeLeft)) - dt));
        const float level = rdf(slot + S::kLevel);
        const uint32_t motor = rd32(slot + S::kMotor);
        // The first slot is measured against the floor, the others against
        // the level kept so far.
        if (motor == 1 && level > (k == 0 ? floor : a1)) a1 = level;
        if (motor == 0 && level > (k == 0 ? floor : a0)) a0 = level;
    }
    drive(port, vavodo_bits(a0), vavodo_bits(a1), 0x0001F8A2);
    vavodo_ret();
}

// (port, value): the override byte while the override flag is set, else
// the port's own byte; no port changes nothing.
void sub_0001F840() {
    const uint32_t port = vavodo_arg(0);
    const uint8_t value = static_cast<uint8_t>(vavodo_arg(1));
    if (rd8(RumbleEnable::kOverrideFlag) != 0)
        wr8(RumbleEnable::kOverride, value);
    else if (valid_port(port))
        wr8(RumbleEnable::port(port), value);
    vavodo_ret();
}

// (port): al = the enable byte that sub_0001F840 would write.
void sub_0001F870() {
    const uint32_t port = vavodo_arg(0);
    if (rd8(RumbleEnable::kOverrideFlag) != 0)
        vavodo_set_al(rd8(RumbleEnable::kOverride));
    else
        vavodo_set_al(valid_port(port) ? rd8(RumbleEnable::port(port)) : 0);
    vavodo_ret();
}

// Stops everything: every slot of every port freed, both motors at 0.
void sub_0001FD10() {
    for (uint32_t port = 0; port < RumbleSlots::kPorts; port++) {
        for (uint32_t k = 0; k < RumbleSlots::kSlotsPerPort; k++) {
            const uint32_t slot = RumbleSlots::slot(port, k);
            wr32(slot + S::kMotor, 1);
            wr32(slot + S::kTimeLeft, 0);
            wr32(slot + S::kLevel, 0);
        }
        drive(port, 0, 0, 0x0001FD11);
    }
    vavodo_ret();
}
