// The hit handler: whether a type-3 hit message counts, the hit fields and
// reaction vector, fire, the input-18 and direct branches, the facing input,
// the inputs of each hit kind (the lethal hit, the knock-back), one state
// step at time zero and the player's progress counts.
#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

using guest_words::f;
using guest_words::f32_bits;

namespace {
constexpr uint32_t kPlayer = player_state::kPlayer;
constexpr uint32_t kServices = 0x0043C5E8;
constexpr uint32_t kRepeatInterval = 0x0017413C;  // f32
constexpr uint32_t kHalfTurn = 0x0017412C;        // f32
constexpr uint32_t kFacingFraction = 0x0018AC34;  // f32
constexpr uint32_t kReach = 0x00174A48;           // f32, compared with the squared distance
constexpr uint32_t kSideFactor = 0x00170580;      // f32
constexpr uint32_t kForwardFactor = 0x001742B4;   // f32
constexpr uint32_t kSoundSpread = 0x0018AC68;     // f32
constexpr uint32_t kSoundBase = 0x0017429C;       // f32

// Fields of the type-3 message.
constexpr uint32_t kSource = 0x04, kAmount = 0x14, kKind = 0x18, kAttacker = 0x1C;
constexpr uint32_t kOrigin = 0x20, kVector = 0x30, kKept = 0x40, kKeptByte = 0x44;

constexpr uint32_t kIgnoresHits = 0x178;          // u8 of a body
constexpr uint32_t kStateRecord = 0x418;          // in the input component
constexpr uint32_t kBrainTarget = 0x98;
constexpr uint32_t kDelivererFlag = 0x80;         // class flag of weapons, projectiles and props
constexpr uint32_t kDelivererStrong = 0x539;      // u8
constexpr uint32_t kDelivererKind = 0x3D0;
constexpr uint32_t kNoHeat = 0x4, kGuarding = 0x20, kWindow = 0x40;
constexpr uint32_t kTypeRecordId = 0x20, kBurnDuration = 0x174, kWeight = 0x164;
constexpr uint32_t kOneBits = 0x3F800000, kMinusOneBits = 0xBF800000;

// Counters of the hero's progress record (840 bytes): hits taken by the
// attacker's type, and by the kind of object that delivered them.
constexpr uint32_t kProgressBytes = 840;
constexpr uint32_t kHitsByType = 0x204, kHitsBySource = 0x2E0;

// The handler's locals (offsets from the frame's lowest local byte).
constexpr uint32_t kPoint = 0x00, kLaunch = 0x10, kDown = 0x20, kRest = 0x30, kRest2 = 0x40, kDir = 0x50;
constexpr uint32_t kScaled = 0x60, kLocalBytes = 0x80;

void post_input(uint32_t c, uint32_t n, uint32_t ra) {
    g_ecx = c + character::kInput;
    vavodo_call_args(sub_00053090, ra, {n});
}

uint32_t type_record(uint32_t object, uint32_t ra) {
    vavodo_call_cdecl(sub_0006CAB0, ra, {rd32(object + character::kTypeId)});
    return g_eax;
}

bool delivered_by_object(uint32_t source) {
    return source != 0 && (rd32(source + game_object::kClassFlags) & kDelivererFlag) != 0;
}

uint32_t facing_limit() { return f32_bits(f(kHalfTurn) * f(kFacingFraction)); }

// The facing test of a position at `from` with `heading` toward `at`.
bool faces(uint32_t from, uint32_t at, uint32_t heading, uint32_t ra) {
    g_eax = from;
    g_ecx = at;
    vavodo_call_cdecl(sub_00082700, ra, {heading, facing_limit()});
    return g_eax == 1;
}

void rumble(uint32_t duration, uint32_t ra) {
    vavodo_call_cdecl(sub_0001F6C0, ra, {0, 1, kOneBits, duration});
}

void play(uint32_t c, uint32_t sound, uint32_t volume, uint32_t third, uint32_t ra) {
    const uint32_t p = c + game_object::kPosition;
    vavodo_call_cdecl(sub_000C3B90, ra,
                      {sound, volume, third, rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), kMinusOneBits, 0, 0});
}

void put(uint32_t at, float x, float y, float z, float w) {
    guest_words::put4(at, vavodo_bits(x), vavodo_bits(y), vavodo_bits(z), vavodo_bits(w));
}

// The knock-back of a light character: the launch vector toward the
// attacker, straight up, or along the hit vector.
void knock_back(const vavodo_frame& fr, uint32_t c, uint32_t attacker) {
    g_ecx = c + actors::actor::kCombatTracker;
    vavodo_call(sub_000C2700, 0x000849F1 + 14);
    post_input(c, 47, 0x000849F1 + 15);
    const uint32_t rest = fr.local(kRest), launch = fr.local(kLaunch);
    put(rest, 0.0f, 0.0f, 0.0f, 1.0f);
    g_ecx = c + character::kHitVector;
    vavodo_call_args(sub_0007F930, 0x000849F1 + 16, {rest});
    const bool still = g_eax != 0;
    put(launch, 0.0f, 0.0f, 0.0f, 1.0f);
    if (still && attacker != 0) {
        const uint32_t d = fr.local(kDir);
        g_ecx = attacker + game_object::kPosition;
        vavodo_call_args(sub_0001BC10, 0x000849F1 + 17, {d, c + game_object::kPosition});
        vavodo_call_args(sub_000FF0C2, 0x000849F1 + 18, {d, d});
        guest_words::put4(launch, rd32(d), rd32(d + 4), vavodo_bits(0.5f), rd32(d + 12));
    } else if (still) {
        put(launch, 0.0f, 0.0f, 5.0f, 1.0f);
    } else {
        const uint32_t s = fr.local(kScaled);
        g_ecx = c + character::kHitVector;
        vavodo_call_args(sub_0001D770, 0x000849F1 + 19, {s, vavodo_bits(15.0f)});
        guest_words::put4(launch, rd32(s), rd32(s + 4), vavodo_bits(5.0f), rd32(s + 12));
    }
    put(fr.local(kDown), 0.0f, 0.0f, -2.0f, 1.0f);
    put(fr.local(kRest2), 0.0f, 0.0f, 0.0f, 1.0f);
    g_ecx = c + actors::actor::kCombatTracker;
    vavodo_call_args(sub_000C29E0, 0x000849F1 + 20, {launch, fr.local(kDown), rest, fr.local(kRest2), kOneBits});
}

// The inputs of the hit kind; false when a kind-10 hit finds no type record
// (the handler then ends at once).
bool kind_inputs(const vavodo_frame& fr, uint32_t c, uint32_t attacker) {
    const uint32_t kind = rd32(c + character::kHitKind);
    const uint32_t char_flags = rd32(c + character::kCharFlags);
    switch (kind) {
    case 1: post_input(c, 3, 0x000849F1 + 21); break;
    case 2:
    case 8: post_input(c, 2, 0x000849F1 + 22); break;
    case 3:
        post_input(c, 4, 0x000849F1 + 23);
        post_input(c, 5, 0x000849F1 + 24);
        break;
    case 4:
        post_input(c, 4, 0x000849F1 + 25);
        post_input(c, 2, 0x000849F1 + 26);
        break;
    case 5:
        post_input(c, 49, 0x000849F1 + 27);
        post_input(c, 5, 0x000849F1 + 28);
        break;
    case 6: {
        vavodo_vcall(c, character::slot::kHealthQuery, 0x000849F1 + 29);
        const uint32_t lethal = g_eax + 1000;
        wrf(c + character::kHitDamage, vavodo_f32(static_cast<double>(static_cast<int32_t>(lethal))));
        if ((char_flags & kWindow) == 0) break;
        post_input(c, 45, 0x000849F1 + 30);
        vavodo_vcall_args(c, character::slot::kDamage, 0x000849F1 + 31, {lethal, 6});
        if (attacker == rd32(kPlayer)) vavodo_call(sub_0009A5A0, 0x000849F1 + 32);
        const double r = guest_words::random_fraction(0x000849F1 + 33);
        play(c, 2999, vavodo_bits(0.75f), f32_bits(r * f(kSoundSpread) - f(kSoundBase)), 0x000849F1 + 34);
        break;
    }
    case 9:
        if ((rd32(c + game_object::kFlags) & kNoHeat) == 0) post_input(c, 57, 0x000849F1 + 35);
        post_input(c, 2, 0x000849F1 + 36);
        break;
    case 10: {
        const uint32_t rec = type_record(c, 0x000849F1 + 37);
        if (rec == 0) return false;
        const int32_t w = static_cast<int32_t>(rd32(rec + kWeight));
        const bool heavy_rule = c == rd32(kPlayer) || rd32(c + game_object::kKindCode) == character::role::kTwo;
        if (w == 2) {
            post_input(c, 5, 0x000849F1 + 38);
        } else if (!heavy_rule && w < 2) {
            knock_back(fr, c, attacker);
        } else {
            post_input(c, 3, 0x000849F1 + 39);
            post_input(c, 4, 0x000849F1 + 40);
        }
        break;
    }
    case 11:
        post_input(c, 3, 0x000849F1 + 41);
        g_ecx = c;
        vavodo_call(sub_000825C0, 0x000849F1 + 42);
        play(c, 1938, kOneBits, 0, 0x000849F1 + 43);
        break;
    case 13:
        post_input(c, 3, 0x000849F1 + 44);
        post_input(c, 4, 0x000849F1 + 45);
        break;
    case 15:
        if ((char_flags & kGuarding) == 0) post_input(c, 3, 0x000849F1 + 46);
        break;
    default: post_input(c, 5, 0x000849F1 + 47); break;
    }
    return true;
}

// One count of the 840-byte progress record; a position outside it (from
// the level's type records) is refused.
void count_in(uint32_t record, uint32_t base, uint32_t n) {
    const uint64_t at = base + 2ull * n;
    if (at + 2 > kProgressBytes) {
        VAVODO_LOG_ONCE("[CHARACTER] hit count %u outside the progress record\n", n);
        return;
    }
    const uint32_t p = record + static_cast<uint32_t>(at);
    wr16(p, static_cast<uint16_t>(rd16(p) + 1));
}

// Steps 4 to 16, from the body test on: the character in esi, the message
// in edi, the attacker in ebx.
void take_hit(const vavodo_frame& fr) {
    const uint32_t c = g_esi, m = g_edi, attacker = g_ebx;
    const uint32_t player = rd32(kPlayer);
    if (rd8(rd32(c + character::kBody) + kIgnoresHits) != 0) return;
    if (attacker != 0 && rd8(rd32(attacker + character::kBody) + kIgnoresHits) != 0) return;
    wr32(c + character::kHitKind, rd32(m + kKind));
    wr8(c + character::kField4EF, rd8(m + kKeptByte));
    wr32(c + character::kLinkedCharacter, attacker);
    wr32(c + character::kHitSource, rd32(m + kSource));
    wr32(c + character::kTimeSinceHit, 0);
    const uint32_t point = fr.local(kPoint);
    const uint32_t from = attacker != 0 ? attacker + game_object::kPosition : c + character::kHitOrigin;
    for (uint32_t k = 0; k < 16; k += 4) wr32(point + k, rd32(from + k));
    g_ecx = c;
    vavodo_call_args(sub_000809F0, 0x000849F1 + 2,
                     {point, f32_bits(f(kHalfTurn) * f(kSideFactor)), f32_bits(f(kHalfTurn) * f(kForwardFactor))});
    const uint32_t kind = rd32(c + character::kHitKind);
    if ((kind == 12 || kind == 7) && (rd32(c + game_object::kFlags) & kNoHeat) == 0) {
        const uint32_t rec = type_record(c, 0x000849F1 + 3);
        const float duration = rec != 0 ? rdf(rec + kBurnDuration) : 20.0f;
        post_input(c, 2, 0x000849F1 + 4);
        g_ecx = c;
        vavodo_call_args(sub_000840C0, 0x000849F1 + 5, {vavodo_bits(duration), kind == 12 ? 325u : 3u});
    }
    wrf(c + character::kHitDamage, vavodo_f32(static_cast<double>(static_cast<int32_t>(rd32(m + kAmount)))));
    wr32(c + character::kHitAttacker, attacker);
    vavodo_call_cdecl(sub_00086BE0, 0x000849F1 + 6, {attacker});
    if ((g_eax & 0xFF) != 0 && (rd32(c + character::kCharFlags) & kGuarding) != 0) wr32(c + character::kHitDamage, 0);
    bool guarded = (rd32(c + character::kCharFlags) & kGuarding) != 0;
    if (!guarded) {
        vavodo_call_cdecl(sub_00086BE0, 0x000849F1 + 7, {c});
        if ((g_eax & 0xFF) != 0) {
            g_ecx = c;
            vavodo_call(sub_00086CA0, 0x000849F1 + 8);
            guarded = g_eax == 1;
        }
    }
    const uint32_t source = rd32(c + character::kHitSource);
    const uint32_t linked = rd32(c + character::kLinkedCharacter);
    bool direct = !guarded || kind == 3 || kind == 4 || kind == 10 || kind == 13;
    if (!direct) {
        const int32_t type = static_cast<int32_t>(rd32(c + character::kTypeId));
        bool post18 = true;
        if (type == 37) {
            if (attacker == player && (rd32(player + character::kCharFlags) & kGuarding) == 0) {
                const uint32_t state = rd32(rd32(c + kStateRecord) + 4);
                if (rd32(state + 0x98) == 43 || rd32(state + 0xDC) == 43) post18 = false;
            }
        } else if (type == 4 && (kind == 8 || kind == 9)) {
            direct = true;
        }
        if (!direct) {
            if (post18) post_input(c, 18, 0x000849F1 + 9);
            if (c == player) {
                if (!(attacker != 0 && rd32(attacker + character::kTypeId) == 97)) {
                    g_ecx = c;
                    vavodo_call_args(sub_00080690, 0x000849F1 + 10, {0, 90, 171, 172, 173, 0});
                }
                vavodo_call(sub_00080BE0, 0x000849F1 + 11);
                vavodo_call_cdecl(sub_00099AB0, 0x000849F1 + 12, {5, 0});
            }
            if (linked == player && !delivered_by_object(source)) rumble(vavodo_bits(0.12f), 0x000849F1 + 13);
        }
    }
    if (direct) {
        if (linked == player) {
            const bool by_object = delivered_by_object(source);
            if (!by_object) rumble(vavodo_bits(0.05f), 0x000849F1 + 48);
            int32_t value = -1;
            if (kind == 6 && (rd32(c + character::kCharFlags) & kWindow) != 0) {
                value = 4;
            } else if (by_object) {
                value = rd8(source + kDelivererStrong) != 0 ? 17 : 16;
            } else {
                vavodo_call(sub_00098970, 0x000849F1 + 49);
                if (g_eax == 1) value = 11;
                else if (kind == 1) value = 10;
            }
            vavodo_call_cdecl(sub_00099E00, 0x000849F1 + 50, {c, static_cast<uint32_t>(value)});
        }
        if (attacker != 0) {
            const uint32_t brain = rd32(attacker + character::kBrain);
            if (brain != 0 && rd32(brain + kBrainTarget) == c) {
                g_ecx = kServices;
                vavodo_call_args(sub_000C6150, 0x000849F1 + 51, {attacker, 56});
            }
        }
    }
    if (attacker != 0 && faces(c + game_object::kPosition, attacker + game_object::kPosition,
                               rd32(c + game_object::kHeading), 0x000849F1 + 52))
        post_input(c, 19, 0x000849F1 + 53);
    if (!kind_inputs(fr, c, attacker)) return;
    g_ecx = c + character::kInput;
    vavodo_call_args(sub_00053170, 0x000849F1 + 54, {0});
    g_ecx = c;
    vavodo_call_args(sub_00086680, 0x000849F1 + 55, {0});
    if (c != player || attacker == 0) return;
    const uint32_t rec = type_record(attacker, 0x000849F1 + 56);
    if (rec == 0) return;
    vavodo_call(sub_00098EE0, 0x000849F1 + 57);
    const uint32_t progress = g_eax;
    count_in(progress, kHitsByType, rd32(rec + kTypeRecordId));
    if (delivered_by_object(source)) count_in(progress, kHitsBySource, rd32(source + kDelivererKind));
}

enum class Guard { kIgnored, kAccepted, kSpecialMode };

// Steps 1 to 3 up to the facing test: the message in edi, the attacker in
// ebx.
Guard first_steps(const vavodo_frame& fr) {
    const uint32_t c = g_esi, m = rd32(fr.ebp + 12);
    g_edi = m;
    for (uint32_t k = 0; k < 16; k += 4) {
        wr32(c + character::kHitVector + k, rd32(m + kVector + k));
        wr32(c + character::kHitOrigin + k, rd32(m + kOrigin + k));
    }
    wr32(c + character::kField4AC, rd32(m + kKept));
    const uint32_t attacker = rd32(m + kAttacker);
    g_ebx = attacker;
    const uint32_t player = rd32(kPlayer);
    if (f(c + character::kTimeSinceHit) < f(kRepeatInterval) && rd32(c + character::kLinkedCharacter) == attacker &&
        attacker == player)
        return Guard::kIgnored;
    if (attacker != player) return Guard::kAccepted;
    vavodo_call(sub_00098970, 0x000849F1);
    return g_eax == 1 ? Guard::kSpecialMode : Guard::kAccepted;
}

// The special mode's test: the player faces the character and is within
// reach (the squared distance against the reach constant).
bool within_players_reach() {
    const uint32_t c = g_esi, player = g_ebx;
    if (!faces(player + game_object::kPosition, c + game_object::kPosition, rd32(player + game_object::kHeading),
               0x000849F1 + 58))
        return false;
    vavodo_call_cdecl(sub_0001BC50, 0x000849F1 + 59, {player + game_object::kPosition, c + game_object::kPosition});
    return vavodo_fpop() <= f(kReach);
}

}  // namespace

// ecx character; (type-3 message): pops 4.
//
// Entry 0x00084AAC, the special mode's facing test: esi the character, edi
// the message, ebx the attacker (the player); ebp the handler's frame with
// the saved esi and edi below its locals, the caller's ebx above the saved
// ebp. Entry 0x00085336, the last instructions: the caller's ebx at esp,
// then the return address and the message.
static void body_000849F0(int at) {
    vavodo_frame fr = {{VAVODO_SAVE_ESI, VAVODO_SAVE_EDI, VAVODO_SAVE_END, VAVODO_SAVE_END}, kLocalBytes, 0, 0, 0, 0};
    switch (at) {
    case 0: break;
    case 1: vavodo_frame_adopt(&fr); goto facing;
    case 2: goto last;
    }
    vavodo_push32(g_ebx);
    vavodo_frame_enter(&fr);
    g_esi = g_ecx;
    switch (first_steps(fr)) {
    case Guard::kIgnored: goto leave;
    case Guard::kAccepted: goto accepted;
    case Guard::kSpecialMode: break;
    }
    VAVODO_LABEL(0x00084AAC);
facing:
    if (!within_players_reach()) goto leave;
accepted:
    take_hit(fr);
leave:
    g_esp = fr.esp;
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_esp = fr.ebp;
    g_ebp = g_seh_ebp = vavodo_pop32();
    VAVODO_LABEL(0x00085336);
last:
    g_ebx = vavodo_pop32();
    vavodo_ret(4);
}
void sub_000849F0_gen() { body_000849F0(0); }
void sub_00084AAC() { body_000849F0(1); }
void sub_00085336() { body_000849F0(2); }
