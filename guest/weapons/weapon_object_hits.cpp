// How a weapon object takes a hit: its message handler, the hit handler
// that filters and scales a hit, the facing test of the player's attack
// mode, the damage handler with its hit effect and sound, the damage-state
// selection with its break effects, the shatter into the attach points and
// the repair.
#include "guest/script/case_rank.h"
#include "guest/weapons/effect_object.h"
#include "guest/weapons/weapon_object.h"

#include "runtime/vavodo.h"

using namespace weapon_object;

namespace {
const uint32_t kOneBits = 0x3F800000;       // 1.0f
const uint32_t kMinusOneBits = 0xBF800000;  // -1.0f
const uint32_t kMessageQueue = 0x0043C628;
const uint32_t kPlayer = 0x0043B15C;

// Message cases: a word per case, then a byte per type 3..47 (its table
// address taken back by the first type, so that the type indexes it).
const uint32_t kTypeCases = 0x00091B6D, kCaseTable = 0x00091B5C;
const uint32_t kFirstType = 3, kLastTypeOffset = 44, kMessageCases = 5;
const uint32_t kHandlerEnd = 0x00091B5C;
// Break cases: a word per selector 1..4.
const uint32_t kBreakTable = 0x00091FB4, kBreakCases = 4, kStatesEnd = 0x00091FB4;

// Hit message words.
const uint32_t kSender = 0x04, kDamage = 0x14, kKind = 0x18, kAttacker = 0x1C, kHitPoint = 0x20, kReply = 0x30;
const uint32_t kPlaceMatrix = 0x20;

// Prop-type record (data table B) fields.
const uint32_t kMeshThresholds = 0x30, kPartThresholds = 0x3C, kHitEffect = 0x4C, kBreakEffects = 0x50;
const uint32_t kHitSounds = 0x60, kBreakSounds = 0x64, kSoundChances = 0x74, kSoundLevels = 0x88;
const uint32_t kSoundChoices = 5;

const uint32_t kKindRevoked = 6, kKindScripted = 4, kKindHazard = 16;
const uint32_t kNoDamageBit = 0x1;          // +0x110
const uint32_t kStrongAttacker = 0x200;     // attacker's +0x124
const int32_t kStrongAttackerType = 101;
const uint32_t kNoFeedbackSender = 0x80;    // sender's +0x124
const uint32_t kRepairMask = flag::kDamagedMesh | flag::kExpiring | flag::kDrawMode;

const uint32_t kShatterLifetimeBits = 0x40800000;  // 4.0f seconds

const uint32_t kHeadingHalfTurn = 0x00174978;  // f32
const uint32_t kShare = 0x0018AC34;            // f32: of the facing half-turn, and the loud-sound chance
const uint32_t kFacingFloor = 0x0018AC58;      // f32
const uint32_t kAttackReach = 0x00174A48;      // f32
const uint32_t kLoudFactor = 0x00170334;       // f32

uint32_t prop_record(int32_t type, uint32_t ra) {
    vavodo_call_cdecl(sub_0006CAB0, ra, {static_cast<uint32_t>(type)});
    return g_eax;
}

double random_fraction(uint32_t ra) {
    vavodo_call(sub_000F8980, ra);
    return vavodo_fpop();
}

void start_effect(int32_t effect, uint32_t position, uint32_t direction, uint32_t ra) {
    vavodo_call_cdecl(sub_0008E470, ra, {static_cast<uint32_t>(effect), position, direction, kMinusOneBits});
}

void play_sound(int32_t sound, uint32_t level, uint32_t position, uint32_t ra) {
    vavodo_call_cdecl(sub_000C3B90, ra,
                      {static_cast<uint32_t>(sound), level, 0, rd32(position), rd32(position + 4), rd32(position + 8),
                       rd32(position + 12), kMinusOneBits, 0, 0});
}

int32_t state_byte(uint32_t w, uint32_t at) { return static_cast<int8_t>(rd8(w + at)); }

// The hit sound of a kind other than hazard damage: the first listed sound
// whose chance the draw reaches, louder now and then.
void hit_sound(uint32_t w, uint32_t rec) {
    const double r = random_fraction(0x00092003);
    for (uint32_t k = 0; k < kSoundChoices; k++) {
        const int32_t sound = static_cast<int32_t>(rd32(rec + kHitSounds + 4 * k));
        if (sound < 0 || !(r <= rdf(rec + kSoundChances + 4 * k))) continue;
        double level = rdf(rec + kSoundLevels + 4 * k) * random_fraction(0x00092004);
        if (random_fraction(0x00092005) <= rdf(kShare)) level *= rdf(kLoudFactor);
        play_sound(sound, vavodo_bits(vavodo_f32(level)), w + game_object::kPosition, 0x00092006);
        return;
    }
}
}  // namespace

// ecx object; (type, message): release, place, hit or reply by the image's
// case tables, then the Entity's handler, whose answer it leaves; pops 8.
void sub_00091AC0_gen() {
    const uint32_t w = g_ecx, msg = vavodo_arg(1);
    const uint32_t type = vavodo_arg(0) & 0xFFFF;
    if (type - kFirstType <= kLastTypeOffset) {
        const uint32_t word = rd32(kCaseTable + 4 * rd8(kTypeCases + type));
        switch (script::case_rank(kCaseTable, kMessageCases, word, 0x00091AC0, kHandlerEnd, kMessageCases)) {
        case 0:
            g_ecx = w;
            vavodo_call(sub_00097950, 0x00091AC1);
            break;
        case 1:
            g_ecx = w;
            vavodo_call_args(sub_00097980, 0x00091AC2, {msg + kPlaceMatrix});
            vavodo_vcall(w, slot::kEndStepA, 0x00091AC3);
            break;
        case 2:
            g_ecx = w;
            vavodo_call_args(sub_00091920, 0x00091AC4, {msg});
            break;
        case 3:
            if (rd32(msg + kReply) == 1) {
                g_ecx = kMessageQueue;
                vavodo_call_args(sub_000C7100, 0x00091AC5, {w, 5});
            }
            break;
        case 4: break;
        default: vavodo_icall(word, 0x00091AC6); break;
        }
    }
    g_ecx = w;
    vavodo_jump(sub_0008C4A0);
}

// ecx object; (hit message): the hit point kept as home, the hit filtered
// by kind, damage, the player's facing and the attacker's role, scaled for
// the player's stance, then the damage handler; eax its answer; pops 4.
void sub_00091920_gen() {
    const uint32_t w = g_ecx, hit = vavodo_arg(0);
    for (uint32_t i = 0; i < 16; i += 4) wr32(w + kHome + i, rd32(hit + kHitPoint + i));
    int32_t damage = static_cast<int32_t>(rd32(hit + kDamage));
    uint32_t kind = rd32(hit + kKind);
    const uint32_t attacker = rd32(hit + kAttacker);
    if (attacker != 0 && (rd32(attacker + game_object::kClassFlags) & kStrongAttacker) &&
        static_cast<int32_t>(rd32(attacker + kPropType)) == kStrongAttackerType)
        damage /= 3;
    if (kind == kKindRevoked) {
        vavodo_ret(4);
        return;
    }
    const bool by_player = attacker != 0 && attacker == rd32(kPlayer);
    if (by_player) {
        const uint32_t sender = rd32(hit + kSender);
        if (sender == 0 || !(rd32(sender + game_object::kClassFlags) & kNoFeedbackSender))
            vavodo_call_cdecl(sub_0001F6C0, 0x00091921, {0, 1, kOneBits, vavodo_bits(0.05f)});
    }
    if (damage < 1) {
        vavodo_ret(4);
        return;
    }
    if (by_player) {
        vavodo_call(sub_00098970, 0x00091922);
        if (g_eax != 0) {
            const float limit = vavodo_f32(double(rdf(kHeadingHalfTurn)) * double(rdf(kShare)));
            g_eax = attacker + game_object::kPosition;
            g_ecx = w + game_object::kPosition;
            vavodo_call_args(sub_00091170, 0x00091923, {rd32(attacker + game_object::kHeading), vavodo_bits(limit)});
            const bool facing = (g_eax & 0xFF) != 0;
            vavodo_call_cdecl(sub_0001BC50, 0x00091924,
                              {attacker + game_object::kPosition, w + game_object::kPosition});
            const double distance = vavodo_fpop();
            if (!facing || !(distance <= rdf(kAttackReach))) {
                vavodo_ret(4);
                return;
            }
        }
    }
    if (attacker != 0) {
        const uint32_t role = rd32(attacker + game_object::kKindCode) & 31;
        if (!(rd32(w + kRoleMask) & (1u << role))) {
            vavodo_ret(4);
            return;
        }
        if (kind == kKindScripted && (rd32(w + kFlags) & flag::kScript)) {
            vavodo_vcall(w, slot::kHealth, 0x00091925);
            kind = kKindRevoked;
        } else if (by_player) {
            vavodo_call(sub_00098EE0, 0x00091926);
            g_ecx = g_eax;
            vavodo_call(sub_0009D490, 0x00091927);
            const double factor = vavodo_fpop();
            vavodo_fpush(double(damage) * factor);
            vavodo_call(sub_000FF7BC, 0x00091928);
            damage = static_cast<int32_t>(g_eax);
        }
    }
    vavodo_vcall_args(w, slot::kDamage, 0x00091929, {static_cast<uint32_t>(damage), kind});
    vavodo_ret(4);
}

// eax point A, ecx point B; (heading, limit): al 1 when B lies within limit
// of heading seen from A; pops 8.
void sub_00091170() {
    const uint32_t a = g_eax, b = g_ecx;
    const double heading = vavodo_argf(0), limit = vavodo_argf(1);
    const float dx = vavodo_f32(-(double(rdf(b)) - double(rdf(a))));
    const float dy = vavodo_f32(double(rdf(b + 4)) - double(rdf(a + 4)));
    vavodo_call_cdecl(sub_000189F0, 0x00091171, {vavodo_bits(dx), vavodo_bits(dy)});
    double angle = vavodo_fpop() - heading;
    const double p = rdf(kHeadingHalfTurn);
    if (angle > p) angle -= 2 * p;
    if (angle < -p) angle += 2 * p;
    if (angle < rdf(kFacingFloor)) angle = -angle;
    vavodo_set_al(angle <= limit ? 1 : 0);
    vavodo_ret(8);
}

// ecx object; (damage, kind): a damageable object's hit effect and sound,
// the damage taken and the damage states chosen; eax the health left, 0
// when it takes no damage; pops 8.
void sub_00092000_gen() {
    const uint32_t w = g_ecx, damage = vavodo_arg(0), kind = vavodo_arg(1);
    if (!(rd32(w + kFlags) & flag::kDamageable) || (rd32(w + game_object::kFlags) & kNoDamageBit)) {
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    uint32_t rec = 0;
    const int32_t type = static_cast<int32_t>(rd32(w + kPropType));
    if (type >= 0) {
        rec = prop_record(type, 0x00092001);
        if (rec == 0) VAVODO_LOG_ONCE("[WEAPON] no record for prop type %d\n", type);
    }
    if (rec != 0) {
        const uint32_t position = (rd32(w + kFlags) & flag::kHitAtHome) ? w + kHome : w + game_object::kPosition;
        const int32_t effect = static_cast<int32_t>(rd32(rec + kHitEffect));
        if (effect >= 0) start_effect(effect, position, w + game_object::kAngles, 0x00092002);
        if (kind != kKindHazard) hit_sound(w, rec);
    }
    g_ecx = w;
    vavodo_call_args(sub_0008C6B0, 0x00092007, {damage, kind});
    const uint32_t health = g_eax;
    g_ecx = w;
    vavodo_call_args(sub_00091DC0, 0x00092008, {rec, health});
    g_eax = health;
    vavodo_ret(8);
}

// ecx object; (prop-type record or 0, health): the mesh and part states the
// health has fallen below, with a break effect and sound when they advance;
// pops 8.
void sub_00091DC0() {
    const uint32_t w = g_ecx, rec = vavodo_arg(0);
    const int32_t health = static_cast<int32_t>(vavodo_arg(1));
    if (rec == 0) {
        vavodo_ret(8);
        return;
    }
    const int32_t mesh = state_byte(w, kMeshState);
    if ((rd32(w + kFlags) & flag::kDamagedMesh) && rd32(w + kDamagedSets + 4 * static_cast<uint32_t>(mesh)) == 0) {
        g_ecx = w;
        vavodo_call_args(sub_00091D40, 0x00091DC1, {1, 0});
        vavodo_ret(8);
        return;
    }
    if (draw_mode_of(rd32(w + kFlags)) == draw_mode::kModel) {
        vavodo_ret(8);
        return;
    }
    const int32_t old = mesh + state_byte(w, kPartState);
    int8_t mesh_state = -1, part_state = -1;
    for (uint32_t k = 0; k < kDamagedSetCount; k++) {
        const int32_t t = static_cast<int32_t>(rd32(rec + kMeshThresholds + 4 * k));
        if (t >= 0 && health < t) mesh_state = static_cast<int8_t>(k);
    }
    for (uint32_t k = 0; k < kPartWordCount; k++) {
        const int32_t t = static_cast<int32_t>(rd32(rec + kPartThresholds + 4 * k));
        if (t >= 0 && health < t) part_state = static_cast<int8_t>(k);
    }
    wr8(w + kMeshState, static_cast<uint8_t>(mesh_state));
    wr8(w + kPartState, static_cast<uint8_t>(part_state));
    if (old < mesh_state + part_state) {
        const int32_t type = static_cast<int32_t>(rd32(w + kPropType));
        const uint32_t rec2 = prop_record(type, 0x00091DC2);
        const int32_t selector = state_byte(w, kBreakEffect);
        if (rec2 != 0 && selector >= 1 && selector <= static_cast<int32_t>(kBreakCases)) {
            const uint32_t word = rd32(kBreakTable + 4 * static_cast<uint32_t>(selector - 1));
            const int32_t c = script::case_rank(kBreakTable, kBreakCases, word, 0x00091DC0, kStatesEnd, kBreakCases);
            if (c < 0) {
                vavodo_icall(word, 0x00091DC3);
            } else {
                const int32_t effect = static_cast<int32_t>(rd32(rec2 + kBreakEffects + 4 * static_cast<uint32_t>(c)));
                const int32_t sound = static_cast<int32_t>(rd32(rec2 + kBreakSounds + 4 * static_cast<uint32_t>(c)));
                if (effect >= 0) start_effect(effect, w + game_object::kPosition, w + game_object::kAngles, 0x00091DC4);
                if (sound >= 0) play_sound(sound, kOneBits, w + game_object::kPosition, 0x00091DC5);
            }
        }
    }
    if (mesh_state >= 0 || part_state >= 0) {
        wr32(w + kFlags, rd32(w + kFlags) | flag::kDamagedMesh);
        wr8(w + kBreakEffect, 0);
    } else {
        wr8(w + kMeshState, 0);
        wr8(w + kPartState, 0);
    }
    vavodo_ret(8);
}

// ecx object; (a word it does not read): with an attach-point set, the
// pieces' matrices built afresh, the effect group of an object hung at a
// point released, 4 seconds to fade out and end; pops 4. No piece flies and
// no attach effect starts: each piece's body would come from the debris
// pool's spawn and each effect's place from the body's attach, and neither
// hands it back, so the object breaks where it stands.
namespace {
// The effect group of the object hung at point i, released (with an attach
// effect only: without one there is no array of hung objects).
void release_hung_group(uint32_t w, uint32_t i) {
    if (static_cast<int32_t>(rd32(w + kAttachEffect)) == kNoAttachEffect) return;
    const uint32_t objects = rd32(w + kPointObjects);
    const uint32_t hung = objects != 0 ? rd32(objects + 4 * i) : 0;
    if (hung == 0) return;
    const uint32_t group = effect_object::group_of(hung);
    if (group == 0) return;
    g_ecx = group;
    vavodo_call(sub_0003B580, 0x00091BF3);
}
}  // namespace

void sub_00091BF0() {
    const uint32_t w = g_ecx, set = rd32(w + kAttachSet);
    if (set == 0) {
        vavodo_ret(4);
        return;
    }
    wr32(w + game_object::kFlags, rd32(w + game_object::kFlags) & ~game_object::flag::kActivePass);
    wr32(w + kLifetime, kShatterLifetimeBits);
    wr32(w + kExpiryClock, 0);
    g_ecx = set;
    vavodo_call(sub_0003D9B0, 0x00091BF1);
    const int32_t n = static_cast<int32_t>(g_eax);
    const uint32_t matrices = rd32(w + kPointMatrices);
    if (n > 0 && matrices == 0) VAVODO_LOG_ONCE("[WEAPON] weapon object %08X: no attach-point block to shatter\n", w);
    if (n > 0 && matrices != 0) {
        for (int32_t i = 0; i < n; i++) {
            g_ecx = set;
            vavodo_call_args(sub_0003D9C0, 0x00091BF2,
                             {static_cast<uint32_t>(i), matrices + kPointMatrixBytes * static_cast<uint32_t>(i)});
            release_hung_group(w, static_cast<uint32_t>(i));
        }
        VAVODO_LOG_ONCE("[WEAPON] weapon object %08X shatters without pieces (%d attach points)\n", w, n);
    }
    wr32(w + kFlags, rd32(w + kFlags) | flag::kExpiring);
    vavodo_ret(4);
}

// ecx object: full health, the damage states and the expiry cleared; al 0;
// pops 0.
void sub_00091FD0_gen() {
    const uint32_t w = g_ecx;
    vavodo_call(sub_0008C690, 0x00091FD1);
    wr32(w + kFlags, rd32(w + kFlags) & ~kRepairMask);
    wr8(w + kBreakEffect, 0);
    wr8(w + kMeshState, 0);
    wr8(w + kPartState, 0);
    vavodo_set_al(0);
    vavodo_ret();
}
