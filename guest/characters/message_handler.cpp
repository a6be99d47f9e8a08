// The character's message handler (its own cases through the game image's
// case tables, the animation events of type 45 and their actions, the held
// path while the character is hidden, the base handler and the brain) and
// the handler of the CharacterBase level.
#include "guest/actors/message_queue.h"
#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

using guest_words::f;
using guest_words::f32_bits;

namespace {
constexpr uint32_t kPlayer = player_state::kPlayer;
constexpr uint32_t kQueue = actors::kMessageQueue;
constexpr uint32_t kServices = 0x0043C5E8;
// Matters only when the character is the player: zero keeps the player's own event from posting
// message 17. Other characters post it whatever this byte holds.
constexpr uint32_t kPlayerOnlySwitch = 0x0043B158;  // u8
constexpr uint32_t kZero = 0x0018AC58;              // f32
constexpr uint32_t kBlendOne = 0x0018AC38;          // f32
constexpr uint32_t kMotionLimit = 0x00172340;       // f64

// Case tables of the game image.
constexpr uint32_t kTypeIndex = 0x00085E10;    // 55 bytes
constexpr uint32_t kTypeCases = 0x00085DD4;
constexpr uint32_t kSubKindCases = 0x00085E48; // sub-kinds 3..9
constexpr uint32_t kActionCases = 0x00085E64;  // selectors 0..9
constexpr uint32_t kBaseCases = 0x00086384;    // types 43..48

// The shake request.
constexpr uint32_t kShakeStrength = 0x00420618, kShakePeriod = 0x00420608, kShakeFrames = 0x00420624;
constexpr uint32_t kShakeCap = 0x004205F8, kShakeAmplitudes = 0x00420668, kShakePosition = 0x00420638;

// Message payload words.
constexpr uint32_t kPoint = 0x14, kContact = 0x18, kMatrix = 0x20, kSound = 0x24, kSubKind = 0x30;
constexpr uint32_t kUnder = 0x38, kExpected = 0x3C, kAction = 0x40;

// Character fields of the input component and the handler.
constexpr uint32_t kStateMachine = 0x3F8, kSecondState = 0x400, kAnyState = 0x404, kStateIndex = 0x41C;
constexpr uint32_t kField440 = 0x440, kGrip = 0x466;
constexpr uint32_t kSurfaceSounds = 0x8000;   // charFlags
constexpr uint32_t kNoCredit = 0x168;         // u8 of a type record
// Bit patterns of the floats 1.0 and -1.0, for places where a float travels as a 32-bit word.
constexpr uint32_t kOneBits = 0x3F800000, kMinusOneBits = 0xBF800000;

// The handler's locals (offsets from the frame's lowest local byte).
constexpr uint32_t kLocalMessage = 0x000, kLocalMatrix = 0x080, kSweepV = 0x0C0, kSweepW = 0x0D0;
constexpr uint32_t kEffectPoint = 0x0E0, kOrientation = 0x0F0, kSweepF = 0x100, kOffset = 0x104;
constexpr uint32_t kTurned = 0x120, kLocalBytes = 0x140;

// The input component is embedded in the character, so its address is computed and needs no null
// test, unlike the brain's pointer.
void post_input(uint32_t c, uint32_t n, uint32_t ra) {
    g_ecx = c + character::kInput;
    vavodo_call_args(sub_00053090, ra, {n});
}

// A character without a brain drops the message silently, so callers need not test for one.
void to_brain(uint32_t c, uint32_t type, uint32_t m, uint32_t ra) {
    const uint32_t brain = rd32(c + character::kBrain);
    if (brain == 0) return;
    g_ecx = brain;
    vavodo_call_args(sub_000552D0, ra, {type, m});
}

// Whether the state machine's current state is the one the event expects.
bool state_matches(uint32_t c, uint32_t expected, uint32_t ra) {
    // The machine pointer is used untested; callers check that kStateMachine is nonzero first.
    g_ecx = rd32(c + kStateMachine);
    vavodo_call_args(sub_00052890, ra, {rd32(c + kStateIndex)});
    const uint32_t s = rd32(g_eax + 4);
    // States 1001 and 1002 match whatever is expected. States 1003 and 1004 stand for the second
    // state: with kSecondState 12, state 1003 matches an expected 12 but not 13. A nonzero
    // kAnyState byte accepts everything.
    return s == expected || s == 1001 || s == 1002 || ((s == 1003 || s == 1004) && expected == rd32(c + kSecondState)) ||
           rd8(c + kAnyState) != 0;
}

// The kind is the top four bits of a 16-bit word, so it ranges from 0 to 15: a word of 0x3A00
// gives 3. The character must be standing on something, since the pointer is followed without a
// test.
uint32_t surface_kind(uint32_t c) { return rd16(rd32(c + character::kStandingOn) + 0x4C) >> 12; }

void position_words(uint32_t c, uint32_t* w) {
    for (uint32_t i = 0; i < 4; i++) w[i] = rd32(c + game_object::kPosition + 4 * i);
}

// The surface sound and effect of a footstep (flag 1) or landing (flag 0).
void surface_event(uint32_t c, uint32_t m, uint32_t flag, uint32_t ra) {
    // A character standing on nothing makes no surface sound or effect. This test also protects
    // surface_kind below.
    if (rd32(c + character::kStandingOn) == 0) return;
    uint32_t p[4];
    position_words(c, p);
    vavodo_call_cdecl(sub_000C3C40, ra,
                      {rd32(c + character::kTypeId), surface_kind(c), rd32(m + kUnder), flag, p[0], p[1], p[2], p[3]});
    g_ecx = c;
    // This second call uses ra + 1, so each caller must leave the number after its own ra free.
    vavodo_call_args(sub_00081120, ra + 1, {m + kPoint, flag});
}

// The point and orientation are guest addresses, not values. The call's result stays in g_eax, and
// one sub-kind case of animation_event relies on it.
void start_effect(uint32_t id, uint32_t at, uint32_t orientation, uint32_t ra) {
    vavodo_call_cdecl(sub_0008E470, ra, {id, at, orientation, kMinusOneBits});
}

void unit_orientation(uint32_t at) { guest_words::put4(at, 0, 0, 0, kOneBits); }

// Tells body_00085340 how to finish. kReturn skips the base handler and the brain; kTail runs
// them. kRumble, kSound and kCredit each owe one more step before that, and for kRumble four
// argument words are already on the guest stack. kUnknown hands over a case address that has no
// branch here.
enum class Flow { kReturn, kTail, kRumble, kUnknown, kSound, kCredit };

// The held path, while byte +0x464 is set.
void held(uint32_t c, uint32_t type, uint32_t m) {
    if (type == 1) {
        vavodo_vcall(c, 0x94, 0x00085341);
    } else if (type == 45) {
        const uint32_t sub = rd32(m + kSubKind);
        // The state machine is tested before state_matches, which would otherwise work with a null
        // one. Characters other than the player ignore sub-kind 1 here.
        if (sub == 1 && c == rd32(kPlayer) && rd32(c + kStateMachine) != 0) {
            if (state_matches(c, rd32(m + kExpected), 0x00085342)) post_input(c, 11, 0x00085343);
        } else if ((sub == 4 || sub == 5) && (rd32(c + character::kCharFlags) & kSurfaceSounds) != 0) {
            surface_event(c, m, sub == 4 ? 1 : 0, 0x00085344);
        }
    }
    // The caller returns straight after this path, so the base handler is skipped and the brain
    // has to be told here. Type 45 is above the limit and does not reach it.
    if (type <= 38) to_brain(c, type, m, 0x00085346);
}

// The effect at the first attachment whose key is the event's; the
// character's position when none matches.
void effect_at_key(const vavodo_frame& fr, uint32_t c, uint32_t m, uint32_t rec) {
    const uint32_t p = fr.local(kEffectPoint), offset = fr.local(kOffset);
    const uint32_t body = rd32(c + character::kBody);
    bool found = false;
    // The attachment count is read again on each pass, and the search ends at the first match, so
    // a later attachment with the same key is ignored.
    for (uint32_t i = 0; i < character::live_attachments(body) && !found; ++i) {
        g_ecx = body;
        vavodo_call_args(sub_000261B0, 0x00085347, {i});
        const uint32_t entry = g_eax;
        // Only the low 16 bits of the event's word count: 0x00010005 matches an attachment key of
        // 5.
        if (rd16(entry + character::body::kAttachmentKey) != (rd32(m + kUnder) & 0xFFFF)) continue;
        // The record holds three offset words from +8. The fourth word is set to 1.0, which marks
        // a point rather than a direction in homogeneous coordinates, before it is passed on with
        // the attached object's matrix.
        for (uint32_t k = 0; k < 12; k += 4) wr32(offset + k, rd32(rec + 8 + k));
        wr32(offset + 12, kOneBits);
        g_ecx = rd32(entry) + game_object::kMatrix;
        vavodo_call_args(sub_000257B0, 0x00085348, {p, offset});
        found = true;
    }
    if (!found) {
        VAVODO_LOG_ONCE("[CHARACTER] effect key %u not on the body: started at the character\n", rd32(m + kUnder));
        // The fallback uses the character's position as it stands; the record's offset is not
        // applied.
        for (uint32_t k = 0; k < 16; k += 4) wr32(p + k, rd32(c + game_object::kPosition + k));
    }
    unit_orientation(fr.local(kOrientation));
    start_effect(rd32(rec + 4), p, fr.local(kOrientation), 0x00085349);
}

// Starts the effect at an offset that follows the character's facing. The steps depend on each
// other through the locals: the matrix is prepared and given the three angle words before the
// offset goes through it into turned, and the position is brought in last. The effect is also
// given the character's own angles, where effect_at_key passes a unit orientation.
void effect_turned(const vavodo_frame& fr, uint32_t c, uint32_t rec) {
    const uint32_t matrix = fr.local(kLocalMatrix), offset = fr.local(kOffset), turned = fr.local(kTurned);
    const uint32_t o = c + game_object::kAngles;
    g_ecx = matrix;
    vavodo_call(sub_0001FED0, 0x0008534A);
    g_ecx = matrix;
    vavodo_call_args(sub_00025800, 0x0008534B, {rd32(o), rd32(o + 4), rd32(o + 8)});
    for (uint32_t k = 0; k < 12; k += 4) wr32(offset + k, rd32(rec + 8 + k));
    wr32(offset + 12, kOneBits);
    g_ecx = matrix;
    vavodo_call_args(sub_0002F710, 0x0008534C, {turned, offset});
    g_ecx = turned;
    vavodo_call_args(sub_0001CB90, 0x0008534D, {turned, c + game_object::kPosition});
    start_effect(rd32(rec + 4), turned, o, 0x0008534E);
}

// The request travels through global words, since the final call takes no arguments; all of them
// must be written before it. The record's word at +0x10 supplies both the frame count and the cap,
// and the three words from +4 are the amplitudes.
void camera_shake(uint32_t c, uint32_t rec) {
    wr32(kShakeStrength, kOneBits);
    wr32(kShakePeriod, 1);
    wr32(kShakeFrames, rd32(rec + 0x10));
    wr32(kShakeCap, rd32(rec + 0x10));
    for (uint32_t k = 0; k < 12; k += 4) {
        wr32(kShakeAmplitudes + k, rd32(rec + 4 + k));
        wr32(kShakePosition + k, rd32(c + game_object::kPosition + k));
    }
    vavodo_call(sub_00061980, 0x0008534F);
}

// The rumble's four words pushed for its call, or false when it has none.
bool push_rumble(uint32_t c, uint32_t rec) {
    // Any nonzero word selects motor 1, so the pushed value is either 0 or 1.
    const uint32_t motor = rd32(rec + 4) != 0 ? 1 : 0;
    const double zero = f(kZero), near = f(rec + 8), duration = f(rec + 0xC), range = f(rec + 0x10);
    uint32_t strength = 0;
    if (duration > zero && range > zero) {
        vavodo_call_cdecl(sub_00061FB0, 0x00085350,
                          {rd32(kPlayer) + game_object::kPosition, c + game_object::kPosition});
        const double d = vavodo_fpop();
        // Written as a negated comparison so that a distance that is not a number is refused along
        // with one at or past the range.
        if (!(d < range)) return false;
        const double t = d / range;
        // Blends linearly from the near strength at distance 0 to the strength at +0x14 at full
        // range. With near 1.0, far 0.2, range 10 and distance 2.5, and kBlendOne as 1, t is 0.25
        // and the strength is 0.05 + 0.75 = 0.8.
        const double s = f(rec + 0x14) * t + near * (f(kBlendOne) - t);
        if (!(s > zero)) return false;
        strength = f32_bits(s);
    } else if (near > zero) {
        // Without both a positive duration and a positive range, distance plays no part and the
        // near strength is used unchanged.
        strength = rd32(rec + 8);
    } else {
        return false;
    }
    // Pushed last argument first, leaving 0, motor, strength and duration upward from esp. Every
    // refusal returns before this point, so false means the stack is untouched; after true, the
    // caller must make the call and drop the words.
    vavodo_push32(rd32(rec + 0xC));
    vavodo_push32(strength);
    vavodo_push32(motor);
    vavodo_push32(0);
    return true;
}

Flow action(const vavodo_frame& fr, uint32_t c, uint32_t m, uint32_t* unknown) {
    const uint32_t rec = rd32(m + kAction);
    const uint32_t selector = rd8(rec);
    // The case table has ten entries, so a larger selector must not index it. The event still goes
    // on to the base handler.
    if (selector > 9) return Flow::kTail;
    const uint32_t target = rd32(kActionCases + 4 * selector);
    switch (target) {
    case 0x0008574F:
        if (c != rd32(kPlayer) || rd8(kPlayerOnlySwitch) != 0) {
            g_ecx = kQueue;
            vavodo_call_args(sub_000C7000, 0x00085351, {17, c, c});
        }
        return Flow::kTail;
    case 0x00085777:
    case 0x0008579A:
        g_ecx = kServices;
        vavodo_call_args(sub_000C6D10, 0x00085352, {rd32(kPlayer) + game_object::kPosition, vavodo_bits(7.5f), 50});
        return Flow::kTail;
    case 0x000857BD: return push_rumble(c, rec) ? Flow::kRumble : Flow::kTail;
    case 0x000858D3: {
        const uint32_t local = fr.local(kLocalMessage);
        // The slot is cleared first because local guest memory may hold old bytes, and only four
        // of its fields are filled in below.
        for (uint32_t k = 0; k < actors::queue::kSlotBytes; k += 4) wr32(local + k, 0);
        wr8(local + actors::message::kType, 18);
        wr32(local + actors::message::kSender, c);
        wr32(local + actors::message::kRecipient, c);
        wr32(local + actors::message::kParameter, rd32(rec + 4));
        g_ecx = kQueue;
        vavodo_call_args(sub_000C6FD0, 0x00085353, {local});
        return Flow::kTail;
    }
    case 0x00085905: effect_at_key(fr, c, m, rec); return Flow::kTail;
    case 0x000859EE: effect_turned(fr, c, rec); return Flow::kTail;
    case 0x00085AA4: camera_shake(c, rec); return Flow::kTail;
    case 0x00085B1A:
        start_effect(rd32(rec + 4), c + game_object::kPosition, c + game_object::kAngles, 0x00085354);
        return Flow::kTail;
    case 0x00085DA8: return Flow::kTail;
    // The address is passed back instead of being jumped to here, because the handler's frame must
    // be taken down first.
    default: *unknown = target; return Flow::kUnknown;
    }
}

Flow animation_event(const vavodo_frame& fr, uint32_t c, uint32_t m, uint32_t* unknown) {
    const uint32_t sub = rd32(m + kSubKind);
    // The table begins at sub-kind 3, so 3 reads entry 0 and 9 reads entry 6. Sub-kinds outside
    // that range are left to the base handler, which has its own branches for 1 and 10.
    if (sub < 3 || sub > 9) return Flow::kTail;
    const uint32_t target = rd32(kSubKindCases + 4 * (sub - 3));
    uint32_t p[4];
    position_words(c, p);
    switch (target) {
    case 0x00085739: return action(fr, c, m, unknown);
    case 0x00085C66: surface_event(c, m, 1, 0x00085355); return Flow::kTail;
    case 0x00085CDF: surface_event(c, m, 0, 0x00085357); return Flow::kTail;
    case 0x00085B3E: return Flow::kSound;
    case 0x00085B98:
        if (rd32(c + character::kStandingOn) != 0)
            vavodo_call_cdecl(sub_000C3E50, 0x00085359, {rd32(c + character::kTypeId), surface_kind(c), p[0], p[1], p[2], p[3]});
        return Flow::kTail;
    case 0x00085BFE:
        if (rd32(c + character::kStandingOn) != 0)
            vavodo_call_cdecl(sub_000C3D80, 0x0008535A, {rd32(c + character::kTypeId), surface_kind(c), p[0], p[1], p[2], p[3]});
        return Flow::kTail;
    case 0x00085D51: {
        unit_orientation(fr.local(kOrientation));
        // In this case the word at kSound is the effect's id. Two lookups follow, each working on
        // the g_eax left by the one before, and a zero from either ends the case quietly.
        start_effect(rd32(m + kSound), m + kPoint, fr.local(kOrientation), 0x0008535B);
        if (g_eax == 0) return Flow::kTail;
        vavodo_call_cdecl(sub_0008E190, 0x0008535C, {g_eax});
        if (g_eax == 0) return Flow::kTail;
        g_ecx = c;
        vavodo_call_args(sub_00086030, 0x0008535D, {rd32(g_eax + 0x0C), rd32(m + kUnder)});
        return Flow::kTail;
    }
    default: *unknown = target; return Flow::kUnknown;
    }
}

// Whether the kill is credited now: killed by the player, not credited
// yet, and a type record (if any) that allows it.
bool kill_to_credit(uint32_t c) {
    vavodo_call_cdecl(sub_0006CAB0, 0x0008535E, {rd32(c + character::kTypeId)});
    const uint32_t n = g_eax != 0 ? rd8(g_eax + kNoCredit) : 0;
    // kKillCredited is a float used as a mark: it must still equal zero. The handler sets it to
    // 1.0 after crediting, so a repeated message does not count the same kill twice. A missing
    // type record does not block the credit.
    return rd8(c + character::kKilledByPlayer) != 0 && f(c + character::kKillCredited) == f(kZero) && n == 0;
}

void place(uint32_t c, uint32_t m) {
    g_ecx = c;
    vavodo_call_args(sub_000181C0, 0x00085360, {m + kContact});
}

// The character's own cases: the character in esi, the type in ebx, the
// message in edi.
Flow own_cases(const vavodo_frame& fr, uint32_t* unknown) {
    const uint32_t c = g_esi, type = g_ebx, m = g_edi;
    // The state lock is tested first and drops the message completely; under the lock flags alone,
    // the reduced path still runs.
    if (rd8(c + character::kStateLock) != 0) return Flow::kReturn;
    if (rd8(c + character::kLockFlags) != 0) {
        held(c, type, m);
        return Flow::kReturn;
    }
    // The index table covers types 0 to 54. Higher types have no case here but still reach the
    // base handler.
    if (type > 54) return Flow::kTail;
    const uint32_t target = rd32(kTypeCases + 4 * rd8(kTypeIndex + type));
    switch (target) {
    case 0x00085563: vavodo_vcall(c, 0x94, 0x00085361); break;
    case 0x00085572: {
        place(c, m);
        const uint32_t under = rd32(m + kUnder);
        // With no object underneath, placing the character at the contact is all that happens, and
        // the previous standing-on pointer is kept.
        if (under == 0) break;
        wr32(c + character::kStandingOn, under);
        const uint32_t fv = fr.local(kSweepF), v = fr.local(kSweepV), mx = fr.local(kLocalMatrix), w = fr.local(kSweepW);
        wr32(fv, 0);
        g_ecx = under;
        // The call is handed the addresses of four locals, which are then used to set the position
        // and the orientation. The position is set from v, and only the first word of w is used.
        vavodo_call_args(sub_00041DC0, 0x00085362, {m + kContact, fv, v, mx, w});
        vavodo_vcall_args(c, character::slot::kSetPositionVector, 0x00085363, {v});
        vavodo_vcall_args(c, character::slot::kSetOrientationFull, 0x00085364, {rd32(fv), mx, rd32(w)});
        break;
    }
    case 0x000855DA: place(c, m); break;
    case 0x000855EA:
        g_ecx = c;
        vavodo_call_args(sub_000849F0, 0x00085365, {m});
        break;
    case 0x000855F7:
        g_ecx = c;
        vavodo_call(sub_00097950, 0x00085366);
        break;
    case 0x00085603: post_input(c, 3, 0x00085367); break;
    case 0x00085615: post_input(c, 10, 0x00085368); break;
    case 0x00085627:
        g_ecx = c;
        vavodo_call_args(sub_0007FE80, 0x00085369, {rd32(m + actors::message::kSender), rd32(m + actors::message::kParameter)});
        break;
    case 0x0008563B:
        g_ecx = c;
        vavodo_call_args(sub_00080C00, 0x0008536A, {rd32(m + actors::message::kSender)});
        break;
    case 0x0008564B:
        g_ecx = c;
        vavodo_call_args(sub_00080CE0, 0x0008536B,
                         {rd32(m + actors::message::kSender), rd32(m + actors::message::kParameter)});
        break;
    case 0x0008565F: {
        const uint32_t code = rd32(m + actors::message::kParameter);
        // Each code acts only while its matching status byte is set, so a message for a status
        // that is not active does nothing here.
        if (code == 57 && rd8(c + character::kStatusActive) != 0) {
            g_ecx = kQueue;
            vavodo_call_args(sub_000C7000, 0x0008536C, {24, c, 0});
            g_ecx = c;
            vavodo_call_args(sub_000816A0, 0x0008536D, {1});
        } else if (code == 55 && rd8(c + character::kBurning) != 0) {
            g_ecx = c;
            vavodo_call(sub_00081790, 0x0008536E);
        }
        break;
    }
    case 0x000856B5: return kill_to_credit(c) ? Flow::kCredit : Flow::kTail;
    case 0x00085723: return animation_event(fr, c, m, unknown);
    case 0x00085DA8: break;
    default: *unknown = target; return Flow::kUnknown;
    }
    return Flow::kTail;
}

// The base handler, then the brain for types 0 to 38.
void tail(uint32_t c, uint32_t type, uint32_t m) {
    // The base handler runs before the brain, so the brain sees the character as that handler left
    // it. ecx is loaded again because earlier calls may have changed it.
    g_ecx = c;
    vavodo_call_args(sub_00086160, 0x0008536F, {type, m});
    if (type <= 38) to_brain(c, type, m, 0x00085370);
}

void unwind(vavodo_frame* fr) {
    // Undoes the frame by hand: the saved registers come off in the reverse of their push order,
    // then ebp. esp ends at the return address with both arguments above it, as on entry.
    g_esp = fr->esp;
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_ebx = vavodo_pop32();
    g_esp = fr->ebp;
    g_ebp = g_seh_ebp = vavodo_pop32();
}

}  // namespace

// ecx character; (type, message): pops 8.
//
// Entry 0x00085891, the rumble call: esi the character, ebx the type, edi
// the message; the rumble's four words at esp; ebp the handler's frame (the
// saved ebx, esi and edi below its locals).
static void body_00085340(int at) {
    vavodo_frame fr = {{VAVODO_SAVE_EBX, VAVODO_SAVE_ESI, VAVODO_SAVE_EDI, VAVODO_SAVE_END}, kLocalBytes, 0, 0, 0, 0};
    uint32_t unknown;
    switch (at) {
    case 0: break;
    // This entry takes over a frame that already exists, so it must not run vavodo_frame_enter or
    // reload the registers from the arguments.
    case 1: vavodo_frame_adopt(&fr); goto rumble_call;
    }
    vavodo_frame_enter(&fr);
    g_esi = g_ecx;
    // Only the low 16 bits of the argument are the type; the upper half is ignored.
    g_ebx = rd32(fr.ebp + 8) & 0xFFFF;
    g_edi = rd32(fr.ebp + 12);
    unknown = 0;
    switch (own_cases(fr, &unknown)) {
    case Flow::kReturn: goto leave;
    case Flow::kTail: goto rest;
    case Flow::kUnknown:
        // The character has to be copied to ecx before the unwind, which restores the caller's
        // esi.
        g_ecx = g_esi;
        unwind(&fr);
        vavodo_ijump(unknown);
        return;
    case Flow::kSound: {
        const uint32_t m = g_edi, p = g_esi + game_object::kPosition;
        vavodo_call_cdecl(sub_000C3B90, 0x00085B90,
                          {rd32(m + kSound), rd32(m + kSound + 4), rd32(m + kSound + 8), rd32(p), rd32(p + 4),
                           rd32(p + 8), rd32(p + 12), kMinusOneBits, 0, 0});
        goto rest;
    }
    case Flow::kCredit:
        vavodo_call(sub_00098EE0, 0x0008535F);
        vavodo_call_cdecl(sub_00099D40, 0x00085711, {g_esi});
        // Marked only after both calls have run; from then on kill_to_credit refuses this
        // character.
        wr32(g_esi + character::kKillCredited, kOneBits);
        goto rest;
    case Flow::kRumble: break;
    }
    VAVODO_LABEL(0x00085891);
rumble_call:
    vavodo_call(sub_0001F6C0, 0x00085371);
    // Drops the four words pushed by push_rumble, 4 times 4 bytes. Without it esp would stay 16
    // bytes too low for the code that follows.
    g_esp += 16;
rest:
    // The registers are used rather than C++ locals, because the second entry arrives with its
    // values only in esi, ebx and edi.
    tail(g_esi, g_ebx, g_edi);
leave:
    vavodo_frame_leave(&fr, 8);
}
void sub_00085340_gen() { body_00085340(0); }
void sub_00085891() { body_00085340(1); }

// ecx character or CharacterBase; (type, message): types 43 to 48 through
// the image's table, then the entity handler; nothing while hidden or
// locked. pops 8.
void sub_00086160() {
    const uint32_t c = g_ecx, type = vavodo_arg(0) & 0xFFFF, m = vavodo_arg(1);
    // Either lock ends the handling here, so the entity handler is not reached. The arguments must
    // still be popped.
    if (rd8(c + character::kLockFlags) != 0 || rd8(c + character::kStateLock) != 0) {
        vavodo_ret(8);
        return;
    }
    if (type >= 43 && type <= 48) {
        const uint32_t target = rd32(kBaseCases + 4 * (type - 43));
        const bool player = c == rd32(kPlayer);
        switch (target) {
        case 0x000861A1: {
            const uint32_t sub = rd32(m + kSubKind);
            const bool has_machine = rd32(c + kStateMachine) != 0;
            const double limit = rdd(kMotionLimit);
            if (sub == 1 && has_machine) {
                if (state_matches(c, rd32(m + kExpected), 0x00086161)) {
                    post_input(c, 11, 0x00086162);
                    // The brain gets type 45 from here because the ordinary forwarding stops at
                    // type 38. It is told only for characters other than the player whose motion
                    // time exceeds the limit, and the time is reset first, so another event must
                    // wait until it has passed the limit again.
                    if (!player && f(c + character::kMotionTime) > limit) {
                        wr32(c + character::kMotionTime, 0);
                        to_brain(c, 45, m, 0x00086163);
                    }
                }
            } else if (sub == 10 && has_machine && !player) {
                vavodo_call_cdecl(sub_00086BE0, 0x00086164, {c});
                // Only the low byte of the answer counts, and it must be zero. Unlike sub-kind 1,
                // this one posts no input.
                if ((g_eax & 0xFF) == 0 && state_matches(c, rd32(m + kExpected), 0x00086165) &&
                    f(c + character::kMotionTime) > limit) {
                    wr32(c + character::kMotionTime, 0);
                    to_brain(c, 45, m, 0x00086166);
                }
            } else if (sub == 3) {
                const uint32_t rec = rd32(m + kAction);
                // Only a record with selector 4 changes the grip byte, which is stored as 0 or 1
                // whatever nonzero word the record holds.
                if (rd8(rec) == 4) wr8(c + kGrip, rd32(rec + 4) != 0 ? 1 : 0);
            }
            break;
        }
        case 0x00086327: {
            const uint32_t mark = g_esp;
            // The callee gets the address of a 64-byte copy on the guest stack, not the message's
            // own matrix. The saved esp gives that space back afterwards, which must happen before
            // the return pops the arguments.
            const uint32_t copy = vavodo_locals(64, 4);
            for (uint32_t k = 0; k < 64; k += 4) wr32(copy + k, rd32(m + kMatrix + k));
            g_ecx = c;
            vavodo_call_args(sub_00097980, 0x00086167, {copy});
            vavodo_locals_release(mark);
            break;
        }
        case 0x00086346: wr32(c + kField440, rd32(m + kPoint)); break;
        case 0x00086354:
            g_ecx = c + character::kInput;
            vavodo_call_args(sub_00053560, 0x00086168,
                             {rd32(m + actors::message::kSender), rd32(m + actors::message::kParameter)});
            break;
        case 0x0008636A: break;
        // No call has been made on this path and no frame exists, so ecx and the stack are still
        // as on entry when control jumps to the address.
        default: vavodo_ijump(target); return;
        }
    }
    // Types handled above reach the entity handler as well. ecx is set again because the cases
    // overwrite it.
    g_ecx = c;
    vavodo_call_args(sub_0008C4A0, 0x00086169, {type, m});
    vavodo_ret(8);
}
