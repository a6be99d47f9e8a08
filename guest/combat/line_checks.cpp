// Two line checks against the level geometry through the world's query: a
// one-shot message's look from its sender to an object (blocked sets bit 30
// in the sender's brain), and a probe along an object's size record that
// answers whether it meets a marked element steeply enough.
#include "guest/combat/combat_message.h"
#include "runtime/guest_math.h"

using namespace combat;

namespace {

constexpr uint32_t kLift = 0x00170444, kOne = 0x0018AC38, kRetryDrop = 0x0018AC9C;  // f32
constexpr uint32_t kSteepLimit = 0x0017AFF0;                                        // f64
constexpr uint32_t kBrain = 0x494, kBrainFlags = 0x20;
constexpr uint32_t kBlockedBit = 30;
constexpr uint32_t kLookedAt = 0x14;  // message: the object looked at
// Object words of the size probe.
constexpr uint32_t kSize = 0x160, kReference = 0x140, kReferenceLift = 0x2AC;
constexpr uint32_t kSizeScale = 0x0C, kSizeVector = 0x14;
constexpr uint32_t kMarked = 0x4C, kMarkedBit = 2;  // collision element: byte, bit 1

// The line query record (a frame local handed to the query).
namespace line {
constexpr uint32_t kStart = 0x00, kEnd = 0x10, kDelta = 0x20, kRadius = 0x30, kRadiusSquared = 0x34;
constexpr uint32_t kExcluded = 0x38, kExcluded2 = 0x3C, kKindMask = 0x40, kParameter = 0x44, kGroupMask = 0x48;
constexpr uint32_t kResult = 0x4C;  // 2 f32
constexpr uint32_t kElement = 0x64, kHitFlags = 0x6C;  // +0x68 the object hit, not read
constexpr uint32_t kBytes = 0xA0;
}  // namespace line

void clear(uint32_t at, uint32_t bytes) {
    for (uint32_t k = 0; k < bytes; k += 4) wr32(at + k, 0);
}

// A position with its third word raised by the lift and its fourth by one.
void raised(uint32_t to, uint32_t position) {
    wrf(to, rdf(position));
    wrf(to + 4, rdf(position + 4));
    wrf(to + 8, vavodo_f32(static_cast<double>(rdf(position + 8)) + rdf(kLift)));
    wrf(to + 12, vavodo_f32(static_cast<double>(rdf(position + 12)) + rdf(kOne)));
}

bool hit(uint32_t q) { return (rd8(q + line::kHitFlags) & 1) != 0; }

}  // namespace

// ecx a kind handler; (record): the line from the sender to the object.
void sub_000BC340() {
    const uint32_t m = vavodo_arg(0), sender = rd32(m + message::kSender), target = rd32(m + kLookedAt);
    vavodo_call(sub_000E6080, 0x000BC341);
    vavodo_call_cdecl(sub_000E60B0, 0x000BC342, {9});
    g_ecx = m;
    vavodo_call_args(sub_000C78B0, 0x000BC343, {0});
    const uint32_t mark = g_esp, q = vavodo_locals(line::kBytes, 16);
    clear(q, line::kBytes);
    raised(q + line::kStart, sender + game_object::kPosition);
    raised(q + line::kEnd, target + game_object::kPosition);
    for (uint32_t c = 0; c < 16; c += 4)
        wrf(q + line::kDelta + c, vavodo_f32(static_cast<double>(rdf(q + line::kEnd + c)) - rdf(q + line::kStart + c)));
    wr32(q + line::kExcluded, sender);
    wr32(q + line::kExcluded2, target);
    wr32(q + line::kKindMask, 0x0080008B);
    wr32(q + line::kParameter, 4);
    wr32(q + line::kGroupMask, 4);
    const double h = rdf(sender + game_object::kHeading), c = rc_cos(h), s = rc_sin(h);
    wrf(q + line::kStart, vavodo_f32(rdf(q + line::kStart) - c));
    wrf(q + line::kStart + 4, vavodo_f32(rdf(q + line::kStart + 4) + s));
    vavodo_call_cdecl(sub_000699C0, 0x000BC344, {q});
    if (!hit(q)) {
        // Once more from the other side, lower.
        wrf(q + line::kStart, vavodo_f32(rdf(q + line::kStart) + 2.0 * c));
        wrf(q + line::kStart + 4, vavodo_f32(rdf(q + line::kStart + 4) - 2.0 * s));
        wrf(q + line::kStart + 12, vavodo_f32(static_cast<double>(rdf(q + line::kStart + 12)) - rdf(kRetryDrop)));
        vavodo_call_cdecl(sub_000699C0, 0x000BC345, {q});
    }
    if (hit(q)) {
        g_ecx = rd32(sender + kBrain) + kBrainFlags;
        vavodo_call_args(sub_00055C70, 0x000BC346, {kBlockedBit});
    }
    vavodo_locals_release(mark);
    vavodo_call(sub_000E6AC0, 0x000BC347);
    vavodo_ret(4);
}

// (object), caller pops: al 1 when the probe along its size record meets a
// marked element steeply enough, else 0.
void sub_000BC540() {
    const uint32_t o = vavodo_arg(0), size = rd32(o + kSize);
    if (size == 0) {
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp, q = vavodo_locals(line::kBytes + 16, 16), normal = q + line::kBytes;
    clear(q, line::kBytes);
    wr32(q + line::kStart, rd32(o + kReference));
    wr32(q + line::kStart + 4, rd32(o + kReference + 4));
    wrf(q + line::kStart + 8, vavodo_f32(static_cast<double>(rdf(o + kReference + 8)) + rdf(o + kReferenceLift)));
    wrf(q + line::kStart + 12, vavodo_f32(static_cast<double>(rdf(o + kReference + 12)) + rdf(kOne)));
    const float scale = rdf(size + kSizeScale);
    for (uint32_t c = 0; c < 16; c += 4) {
        const float offset = vavodo_f32(static_cast<double>(rdf(size + kSizeVector + c)) * scale);
        wrf(q + line::kDelta + c, offset);
        wrf(q + line::kEnd + c, vavodo_f32(static_cast<double>(rdf(q + line::kStart + c)) + offset));
    }
    wr32(q + line::kRadius, 0);
    wr32(q + line::kRadiusSquared, 0);
    wr32(q + line::kExcluded, o);
    wr32(q + line::kExcluded2, 0);
    wr32(q + line::kKindMask, 0x80000000u);
    wr32(q + line::kParameter, 0);
    wr32(q + line::kGroupMask, 2);
    vavodo_call_cdecl(sub_000699C0, 0x000BC541, {q});
    uint8_t answer = 0;
    const uint32_t element = rd32(q + line::kElement);
    if (hit(q) && element != 0 && (rd8(element + kMarked) & kMarkedBit) != 0) {
        vavodo_call_args(sub_000FF043, 0x000BC542, {normal, q + line::kDelta});
        const double dot = static_cast<double>(rdf(normal)) * rdf(q + line::kResult) +
                           static_cast<double>(rdf(normal + 4)) * rdf(q + line::kResult + 4);
        answer = vavodo_fcom(dot, rdd(kSteepLimit)) == -1 ? 1 : 0;
    }
    vavodo_locals_release(mark);
    vavodo_set_al(answer);
    vavodo_ret();
}
