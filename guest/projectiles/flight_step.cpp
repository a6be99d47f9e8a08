// The flight step: the projectile's last movement swept through the world
// and the objects, a hit handed to the hit pass, and the player's shots
// tested against the bodies of the objects that scripts put under box
// testing (each such object can be struck once a step).
#include "guest/projectiles/projectile_layout.h"
#include "guest/projectiles/vector_calls.h"
#include "guest/script/case_rank.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

// Runs one step for a projectile: picks a collision mask by type, builds a sweep record on the
// guest stack from the previous to the current position, and passes that record on when the sweep
// reports a hit. Afterwards, for the player's own shots, it tests the movement against up to five
// box slots and sends damage itself. The hit pass may move the projectile, so the box stage reads
// its positions and type afresh.
constexpr uint32_t kPlayer = 0x0043B15C, kDamageScaleSwitch = 0x0043B191, kDebugLines = 0x004ACF6C;
constexpr uint32_t kBoxSlots = 0x0043B0E8, kBoxSlotCount = 5;
constexpr uint32_t kSceneView = 0x2090, kLift = 0x0018AC38;
constexpr uint32_t kMaskCases = 0x000DB120, kMaskBytes = 0x000DB12C;  // the byte of type t at kMaskBytes + t - 4
constexpr uint32_t kFirstMaskType = 4, kMaskTypes = 23, kMaskCaseCount = 3;
constexpr uint32_t kCodeBegin = 0x000DAD20, kCodeEnd = 0x000DB150;
constexpr uint32_t kMasks[kMaskCaseCount] = {0, 0x88, 0x80008E};
constexpr uint32_t kDefaultMask = 0x80008E;
constexpr uint32_t kActorFlag = 0x200, kIgnoredByOwnSweep = 0x4, kKindId = 0x2F0, kDamageScale = 0x140;
constexpr int32_t kFirstArrow = 13, kLastArrow = 23, kBounceTypeA = 8, kBounceTypeB = 10;
constexpr uint32_t kBoxHitKind = 5;
constexpr uint32_t kRecordBytes = 0x70;

void vec(uint32_t at, float x, float y, float z, float w) {
    wrf(at, x);
    wrf(at + 4, y);
    wrf(at + 8, z);
    wrf(at + 12, w);
}

// A short upright line from `at`, lifted by [kLift], for the debug view.
void debug_tick(uint32_t at, uint32_t top, uint32_t colour, uint32_t ra) {
    for (uint32_t c = 0; c < 16; c += 4) wr32(top + c, rd32(at + c));
    wrf(top + 8, vavodo_f32(static_cast<double>(rdf(top + 8)) + rdf(kLift)));
    g_ecx = rd32(kDatabase) + kSceneView;
    vavodo_call_args(sub_0004EC10, ra, {at, top, colour});
}

// Returns 1.0 unless the player holds the projectile, its type is 13 to 23, the switch byte is set
// and a record is found for the player's kind. The box stage calls this only after finding a
// non-zero holder equal to the player, so the player pointer is set when its kind is read.
float player_arrow_scale(uint32_t p, uint32_t ra) {
    const uint32_t player = rd32(kPlayer);
    const int32_t type = static_cast<int32_t>(rd32(p + kType));
    if (rd32(p + game_object::kHolder) != player || type < kFirstArrow || type > kLastArrow ||
        rd8(kDamageScaleSwitch) == 0)
        return 1.0f;
    vavodo_call_cdecl(sub_0006CAB0, ra, {rd32(player + kKindId)});
    return g_eax != 0 ? rdf(g_eax + kDamageScale) : 1.0f;
}

}  // namespace

// ecx projectile; (dt): pops 4.
void sub_000DAD20_gen() {
    const uint32_t p = g_ecx, dt = vavodo_arg(0);
    const uint32_t type = rd32(p + kType);
    uint32_t mask = kDefaultMask;
    // The subtraction is unsigned, so one comparison checks both ends of the range: type 26 gives
    // 22 and uses the table, while type 2 wraps to 0xFFFFFFFE and keeps the default mask.
    if (type - kFirstMaskType < kMaskTypes) {
        const uint32_t word = rd32(kMaskCases + 4 * rd8(kMaskBytes + type - kFirstMaskType));
        const int32_t rank = script::case_rank(kMaskCases, kMaskCaseCount, word, kCodeBegin, kCodeEnd, kMaskCaseCount);
        // A table word with a negative rank leaves the function by a jump to that word, before any
        // locals are taken from the guest stack.
        if (rank < 0) return vavodo_ijump(word);
        mask = kMasks[rank];
    }
    // The block holds the 112-byte sweep record and then four 16-byte vectors. Callees receive
    // guest addresses into it, so it must stay allocated until the last call.
    const uint32_t mark = g_esp;
    const uint32_t w = vavodo_locals(kRecordBytes + 64, 16), h = w + kRecordBytes, v = h + 16, top = v + 16,
                   colour = top + 16;
    const uint32_t owner = rd32(p + game_object::kHolder);
    for (uint32_t c = 0; c < 16; c += 4) {
        wr32(w + sweep::kStart + c, rd32(p + kPrevious + c));
        wr32(w + sweep::kEnd + c, rd32(p + kCurrent + c));
    }
    g_ecx = w + sweep::kEnd;
    vavodo_call_args(sub_0001BC10, 0x000DAD21, {w + sweep::kDelta, w + sweep::kStart});
    if (rd8(kDebugLines) != 0) {
        vec(colour, 1.0f, 0.0f, 0.0f, 1.0f);
        debug_tick(w + sweep::kStart, top, colour, 0x000DAD22);
        vec(colour, 0.0f, 1.0f, 0.0f, 1.0f);
        debug_tick(w + sweep::kEnd, top, colour, 0x000DAD23);
    }
    wr32(w + sweep::kZero30, 0);
    wr32(w + sweep::kZero34, 0);
    // The holder is named here only when its 0x4 flag is set; otherwise the word is 0, just as for
    // a projectile without a holder.
    wr32(w + sweep::kIgnore,
         owner != 0 && (rd32(owner + game_object::kClassFlags) & kIgnoredByOwnSweep) != 0 ? owner : 0);
    wr32(w + sweep::kTarget, rd32(p + kTarget));
    wr32(w + sweep::kMask, mask);
    wr32(w + sweep::kWord44, 4);
    wr32(w + sweep::kWord48, 4);
    vavodo_call_cdecl(sub_000699C0, 0x000DAD24, {w});
    if ((rd8(w + sweep::kHit) & 1) != 0) {
        g_ecx = p;
        vavodo_call_args(sub_000DA180, 0x000DAD25, {dt, w});
    }
    if (owner != 0 && (rd32(owner + game_object::kClassFlags) & kActorFlag) != 0 && owner == rd32(kPlayer)) {
        for (uint32_t k = 0; k < kBoxSlotCount; k++) {
            const uint32_t n = rd32(kBoxSlots + 4 * k);
            if (n == 0 || (rd32(n + game_object::kClassFlags) & kActorFlag) == 0) continue;
            const float scale = player_arrow_scale(p, 0x000DAD26);
            // Measured again instead of taken from the sweep record, because a world hit can have
            // pulled the current position back to the contact.
            g_ecx = p + kCurrent;
            vavodo_call_args(sub_0001BC10, 0x000DAD27, {top, p + kPrevious});
            const float len = length_of(top, 0x000DAD28);
            g_ecx = p;
            vavodo_call_args(sub_000D7790, 0x000DAD29, {n, h, v, 0, vavodo_bits(len)});
            const uint32_t volume = g_eax;
            const int32_t t = static_cast<int32_t>(rd32(p + kType));
            // A volume of -1 means nothing was struck. Types 8 and 10 are passed over even with a
            // volume, so they send no box damage and keep their state here.
            if (static_cast<int32_t>(volume) == -1 || t == kBounceTypeA || t == kBounceTypeB) continue;
            vavodo_call_cdecl(sub_0008E1B0, 0x000DAD2A, {rd32(p + kTrail), 0});
            wr32(p + kState, 3);
            const uint32_t record = rd32(p + kRecord);
            // The product goes over on the floating-point stack and comes back in eax: damage 10
            // at scale 1.5 pushes 15.0. The heavy factor, critical chance and upgrade bonus of the
            // hit pass are not applied on this path.
            vavodo_fpush(static_cast<double>(scale) * static_cast<int32_t>(rd32(record + type_record::kDamage)));
            vavodo_call(sub_000FF7BC, 0x000DAD2B);
            const uint32_t damage = g_eax;
            g_ecx = kMessageQueue;
            vavodo_call_args(sub_000C7610, 0x000DAD2C,
                             {n, p, owner, rd32(h), rd32(h + 4), rd32(h + 8), rd32(h + 12), rd32(v), rd32(v + 4),
                              rd32(v + 8), rd32(v + 12), damage, kBoxHitKind, volume, 1});
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
