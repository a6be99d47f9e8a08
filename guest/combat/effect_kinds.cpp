// The updates of the value ramp (kind 28), the per-frame geometry (31), the
// render-list entry (33) and the hit effect (32): a particle effect and a
// positional sound at the contact, placed on the weapon's blade when one
// is given, fired once a moment after the post.
#include "guest/combat/combat_message.h"

using namespace combat;

namespace {

// Advances one message record per call, taking the handler in ecx and the record as the single
// stack argument, which every return path pops. Three of the updates leave the lifetime to
// message_ended and act on the frame's time step from frame_step; the hit effect counts the
// lifetime down itself and sets the cancelled flag. The ramp keeps its running value in the record
// and sends it on through hand_over, while the geometry and render-list updates rebuild one call
// from the record each frame. The hit effect works in a block of guest stack that has to be
// released before it returns.
constexpr uint32_t kOne = 0x0018AC38, kZero = 0x0018AC58;    // f32
constexpr uint32_t kPitchScale = 0x0018AC68, kPitchBias = 0x0017429C;  // f32
// Two bits, 0x100 and 0x20; either one is enough for hand_over to make the call.
constexpr uint32_t kHandsOver = 0x120;           // sender +0x124 bits: takes the ramp's value
constexpr uint32_t kSlotValue = 0x14;            // sender method: (value)
constexpr uint32_t kObjectDatabase = 0x008D2484, kGeometryMember = 0x2090;
constexpr uint32_t kPlacesEffects = 0x10;        // weapon +0x124 bit
constexpr uint32_t kWeaponId = 0x2F4, kWeaponPose = 0x60;
// The blade words are distances along the weapon's own y axis, not points; they need the weapon's
// pose to become positions.
constexpr uint32_t kBladeStart = 0x44, kBladeEnd = 0x48, kSound = 0x9C, kExtra = 0xA0, kEffect = 0xA4,
                   kUpgradeEffect1 = 0xA8, kUpgradeEffect2 = 0xAC;  // weapon record
constexpr uint32_t kUpgradable = 0x200, kHeroCharacter = 0x4BC;    // sender words
constexpr uint32_t kUpgradeLevel = 0x80;                           // progress record
// Kept as bit patterns because guest calls and put4 take raw 32-bit words.
constexpr uint32_t kOneBits = 0x3F800000, kMinusOneBits = 0xBF800000, kSoundVolume = 0x3F400000;  // 1.0, -1.0, 0.75

// A sender with neither bit is skipped silently, though its ramp still runs and ends as usual. The
// sender must not be null, since its flags are read first.
void hand_over(uint32_t sender, float value, uint32_t ra) {
    if ((rd32(sender + game_object::kClassFlags) & kHandsOver) == 0) return;
    g_ecx = sender;
    vavodo_vcall_args(sender, kSlotValue, ra, {vavodo_bits(value)});
}

void put4(uint32_t at, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    wr32(at, x);
    wr32(at + 4, y);
    wr32(at + 8, z);
    wr32(at + 12, w);
}

// Locals of the hit effect (callees receive their addresses).
constexpr uint32_t kX = 0x00, kEnd = 0x10, kT1 = 0x20, kT2 = 0x30, kD = 0x40, kE = 0x50, kDt = 0x60,
                   kAngles = 0x70, kLocals = 0x80;

}  // namespace

// ecx the kind-28 handler; (record): the ramp's value to the sender.
void sub_000BF090() {
    // ecx is read before anything else because later calls reuse it.
    const uint32_t h = g_ecx, m = vavodo_arg(0), sender = rd32(m + message::kSender);
    const double dt = frame_step(h, 0x000BF091);
    const float rate = rdf(m + kind28::kRate);
    if (message_ended(m, dt, 0x000BF092)) {
        // The last value is worked out afresh from start, rate and duration, so rounding from the
        // frame steps does not reach it: start 1, rate -0.5 and duration 2 give 0. The clamp
        // further down does not apply to it.
        const float final_value =
            vavodo_f32(rdf(m + kind28::kStart) + static_cast<double>(rate) * rdf(m + kind28::kDuration));
        hand_over(sender, final_value, 0x000BF093);
        g_ecx = kMessageQueue;
        // Follows the final hand-over, so the sender has its end value before the queue is told.
        vavodo_call_args(sub_000C7100, 0x000BF094, {sender, rd32(m + message::kNotify)});
        vavodo_ret(4);
        return;
    }
    // The running value is held between 0 and 1 in the record itself, so the next frame continues
    // from the clamped value: 0.95 with a step of 0.1 is stored as 1, not 1.05.
    const double v = rdf(m + kind28::kCurrent) + rate * dt;
    if (vavodo_fcom(v, rdf(kOne)) == 1) {
        wrf(m + kind28::kCurrent, 1.0f);
    } else {
        wrf(m + kind28::kCurrent, vavodo_f32(v));
        const int32_t c = vavodo_fcom(v, rdf(kZero));
        if (c == -1 || c == 0) wrf(m + kind28::kCurrent, 0.0f);
    }
    hand_over(sender, rdf(m + kind28::kCurrent), 0x000BF095);
    vavodo_ret(4);
}

// ecx the kind-31 handler; (record): the geometry routine at the sender.
void sub_000BF160() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    const double dt = frame_step(h, 0x000BF161);
    if (!message_ended(m, dt, 0x000BF162)) {
        // The position is read from the sender each frame, so the geometry follows it, while the
        // five words stay as posted.
        const uint32_t s = rd32(m + message::kSender), w = m + kind31::kWords;
        vavodo_call_cdecl(sub_000200B0, 0x000BF163,
                          {rd32(s + game_object::kPosition), rd32(s + game_object::kPosition + 4),
                           rd32(s + game_object::kPosition + 8), rd32(w), rd32(w + 4), rd32(w + 8), rd32(w + 12),
                           rd32(w + 16), rd32(kObjectDatabase) + kGeometryMember});
    }
    vavodo_ret(4);
}

// ecx the kind-33 handler; (record): one entry of the frame's render list.
void sub_000BF6A0() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    const double dt = frame_step(h, 0x000BF6A1);
    if (!message_ended(m, dt, 0x000BF6A2)) {
        // The six words and the byte go through as posted; the sender is not consulted.
        const uint32_t w = m + kind33::kObject;
        vavodo_call_cdecl(sub_00023820, 0x000BF6A3,
                          {rd32(w), rd32(w + 4), rd32(w + 8), rd32(w + 12), rd32(w + 16), rd32(w + 20),
                           rd8(m + kind33::kByte)});
    }
    vavodo_ret(4);
}

// ecx the kind-32 handler; (record): after the delay, the effect and the sound once.
void sub_000BF260() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    const double dt = frame_step(h, 0x000BF261);
    const float delay = rdf(m + message::kLifetime);
    // The poster sets a delay of 0.0001, so a normal frame takes it below zero and returns; the
    // following update fires.
    if (vavodo_fcom(delay, rdf(kZero)) == 1) {
        wrf(m + message::kLifetime, vavodo_f32(delay - dt));
        vavodo_ret(4);
        return;
    }
    // Set before the checks below, so each early exit also leaves the record cancelled instead of
    // trying again next frame.
    wr32(m + message::kFlags, rd32(m + message::kFlags) | message::kCancelled);
    const uint32_t sender = rd32(m + message::kSender);
    if (sender == 0) {
        vavodo_ret(4);
        return;
    }
    const uint32_t o = rd32(m + kind32::kWeapon);
    const int32_t effect_arg = static_cast<int32_t>(rd32(m + kind32::kEffect));
    const int32_t sound_a = static_cast<int32_t>(rd32(m + kind32::kSounds));
    const int32_t sound_b = static_cast<int32_t>(rd32(m + kind32::kSounds + 4));
    const int32_t sound_c = static_cast<int32_t>(rd32(m + kind32::kSounds + 8));
    const bool weapon_mode = o != 0 && (rd32(o + game_object::kClassFlags) & kPlacesEffects) != 0;
    // Without a weapon that places effects there is no record to supply defaults, so both the
    // effect and the first sound must be given.
    if (!weapon_mode && (effect_arg == -1 || sound_a == -1)) {
        vavodo_ret(4);
        return;
    }
    const uint32_t mark = g_esp, f = vavodo_locals(kLocals, 16);
    // The posted contact is the default place; the blade projection overwrites this copy and
    // leaves the record's point intact.
    for (uint32_t c = 0; c < 16; c += 4) wr32(f + kX + c, rd32(m + kind32::kPoint + c));
    uint32_t effect = 0, sound = 0, extra = kMinusOneBits;
    if (weapon_mode) {
        const int32_t id = static_cast<int32_t>(rd32(o + kWeaponId));
        uint32_t w = 0;
        if (id != -1) {
            vavodo_call_cdecl(sub_0006DD70, 0x000BF262, {static_cast<uint32_t>(id)});
            w = g_eax;
            // Game data naming no record: no blade to place on.
            if (w == 0) VAVODO_LOG_ONCE("[COMBAT] hit effect: weapon id %d has no record\n", id);
        }
        // Drops the whole hit, even if the message names its own effect and sound.
        if (w == 0) {
            vavodo_locals_release(mark);
            vavodo_ret(4);
            return;
        }
        // Both blade ends pass through the same scratch vector, so the first transform must be
        // done before the second end is written.
        put4(f + kEnd, 0, rd32(w + kBladeStart), 0, kOneBits);
        g_ecx = o + kWeaponPose;
        vavodo_call_args(sub_000257B0, 0x000BF263, {f + kT1, f + kEnd});
        put4(f + kEnd, 0, rd32(w + kBladeEnd), 0, kOneBits);
        g_ecx = o + kWeaponPose;
        vavodo_call_args(sub_000257B0, 0x000BF264, {f + kT2, f + kEnd});
        g_ecx = f + kT2;
        vavodo_call_args(sub_0001BC10, 0x000BF265, {f + kD, f + kT1});
        g_ecx = m + kind32::kPoint;
        vavodo_call_args(sub_0001BC10, 0x000BF266, {f + kE, f + kT1});
        // Projects the contact onto the blade: t is (contact - start)·(end - start) over the
        // squared blade length. With ends (0,0,0) and (0,80,0) and contact (5,20,0), t is 1600 /
        // 6400 = 0.25 and the effect lands at (0,20,0). Each product is popped from the x87 stack
        // before the next call.
        vavodo_call_cdecl(sub_0001D800, 0x000BF267, {f + kD, f + kD});
        const double dd = vavodo_fpop();
        vavodo_call_cdecl(sub_0001D800, 0x000BF268, {f + kD, f + kE});
        const double de = vavodo_fpop();
        // A blade of zero length would divide by zero; t = 0 puts the effect at its start.
        const float t = vavodo_fcom(dd, rdf(kZero)) == 1 ? vavodo_f32(de / dd) : 0.0f;
        g_ecx = f + kD;
        vavodo_call_args(sub_0001D770, 0x000BF269, {f + kDt, vavodo_bits(t)});
        g_ecx = f + kT1;
        vavodo_call_args(sub_0001CB90, 0x000BF26A, {f + kX, f + kDt});
        // A contact beyond either end is moved to that end, so the effect stays on the blade.
        if (vavodo_fcom(t, rdf(kZero)) == -1)
            for (uint32_t c = 0; c < 16; c += 4) wr32(f + kX + c, rd32(f + kT1 + c));
        if (vavodo_fcom(t, rdf(kOne)) == 1)
            for (uint32_t c = 0; c < 16; c += 4) wr32(f + kX + c, rd32(f + kT2 + c));
        effect = rd32(w + kEffect);
        // Only a sender tied to the current player object can swap the effect, at levels 1 and 2;
        // other levels, or no progress record, keep the base one.
        if ((rd32(sender + game_object::kClassFlags) & kUpgradable) != 0 &&
            rd32(sender + kHeroCharacter) == rd32(kPlayerObject)) {
            vavodo_call(sub_00098EE0, 0x000BF26B);
            if (const uint32_t progress = g_eax) {
                const uint32_t level = rd32(progress + kUpgradeLevel);
                if (level == 1) effect = rd32(w + kUpgradeEffect1);
                if (level == 2) effect = rd32(w + kUpgradeEffect2);
            }
        }
        sound = rd32(w + kSound);
        extra = rd32(w + kExtra);
    }
    // An effect given in the message wins over the weapon's.
    if (effect_arg >= 0) effect = static_cast<uint32_t>(effect_arg);
    put4(f + kAngles, 0, 0, 0, kOneBits);
    vavodo_call_cdecl(sub_0008E470, 0x000BF26C, {effect, f + kX, f + kAngles, kMinusOneBits});
    // A given sound also wins, but extra keeps the weapon record's value in weapon mode.
    if (sound_a >= 0) {
        sound = static_cast<uint32_t>(sound_a);
        if (sound_b >= 0) {
            vavodo_call(sub_0010011D, 0x000BF26D);
            const uint32_t r = g_eax;
            // With two sounds the remainder by 2 picks one, with three the remainder by 3: a draw
            // of 5 gives the second of two or the third of three. A third sound of -1 is never
            // picked, as the remainder by 2 cannot reach 2.
            const uint32_t k = sound_c == -1 ? r % 2 : r % 3;
            if (k == 1) sound = static_cast<uint32_t>(sound_b);
            if (k == 2) sound = static_cast<uint32_t>(sound_c);
        }
    }
    vavodo_call(sub_000F8980, 0x000BF26E);
    // The pitch is drawn anew for each hit, so repeats of one sound differ.
    const float pitch = vavodo_f32(rdf(kPitchScale) * vavodo_fpop() - rdf(kPitchBias));
    vavodo_call_cdecl(sub_000C3B90, 0x000BF26F,
                      {sound, kSoundVolume, vavodo_bits(pitch), rd32(f + kX), rd32(f + kX + 4), rd32(f + kX + 8),
                       rd32(f + kX + 12), extra, 0, 0});
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
