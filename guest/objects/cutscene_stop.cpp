// The end of a scene on one cinematic object: gives every cast member back
// to the game or disposes of it, releases the scene's attached objects,
// effects, props and lights, undoes what the start changed in the HUD, aim,
// frame clock and camera as the flags say, leaves the player idle and tells
// the world objects the start suspended or notified that the scene is over.
//
// ebx holds 0 and ebp the object throughout; the frame keeps 16 bytes of
// locals above the four saved registers for the walks' ObjectIterator, whose
// bucket index the walk step receives by address.
#include "guest/objects/cutscene_effects.h"
#include "guest/objects/cast_actor.h"
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using namespace cast_actor;
using namespace cutscene;

namespace {

const uint32_t kEndFormat = 0x0017048C;
const uint32_t kCameraBlend = 0x0043B194;    // f32
const uint32_t kAudioFlush = 0x006B2D40;     // u8

// Buckets the scene's own objects live in (the unlink's first bucket).
const uint32_t kBucketAttached = 22, kBucketCast = 25, kBucketProp = 26;

// Flag bits besides the layout's.
const uint32_t kFlagRenderValue = 0x010;
const uint32_t kFlagTimeScaling = 0x020;

// Cast entry and object fields.
const uint32_t kAttachedSlots = 4;
const uint32_t kEffectSlots = 4;
const uint32_t kPlayerTold = 0x464;   // u8 of the player character
const uint32_t kSuspended = 0x49C;    // bit 0x4000: the start suspended it
const uint32_t kSuspendedBit = 0x4000;
const uint32_t kSubjectWord = 0x190;
const uint32_t kSubjectFloat = 0x198;

const uint32_t kOneQuarter = 0x3E800000;  // 0.25f
const uint32_t kMinusOne = 0xBF800000;    // -1.0f

// The object out of the registry, searching from bucket `hint` up.
void unlink(uint32_t object, uint32_t hint, uint32_t ra) {
    g_ecx = rd32(kDatabaseWord);
    vavodo_call_args(sub_000198D0, ra, {object, hint});
}

// A walk of the database as it is now; its fetches return to ra and ra + 1,
// and the first object fetched is stored in the iterator.
void walk(uint32_t it, uint32_t first, uint32_t mask, uint32_t ra, void (*each)(uint32_t object)) {
    walk_objects(rd32(kDatabaseWord), it, first, mask, {ra, ra + 1, true}, each);
}

// The cast member's release. A present entry without a character skips the
// calls on the character: through a character of 0 they would read a
// virtual table at guest 0.
void release_cast_entry(uint32_t r) {
    const uint32_t flags = rd32(r + kCastFlags);
    uint32_t c = rd32(r + kCastObject);
    if (c) vavodo_vcall(c, kSlotRelease, 0x000199C2);
    const uint32_t borrowed = rd32(r + kCastBorrowed);
    if (borrowed == 0) {
        c = rd32(r + kCastObject);
        if (c) {
            vavodo_vcall_args(c, kSlotActivate, 0x000199C3, {0});
            unlink(rd32(r + kCastObject), kBucketCast, 0x000199C4);
        }
    } else if (flags & 4) {
        g_ecx = borrowed;
        vavodo_call(sub_00081C50, 0x000199C5);
    }
    for (uint32_t i = 0; i < kAttachedSlots; i++) {
        const uint32_t slot = r + kCastAttached + 4 * i;
        const uint32_t x = rd32(slot);
        if (x == 0) continue;
        vavodo_vcall_args(x, kSlotEquip, 0x000199C6, {0});
        c = rd32(r + kCastObject);
        if (c) {
            g_ecx = c;
            vavodo_call_args(sub_000860C0, 0x000199C7, {x});
        }
        vavodo_vcall_args(x, kSlotActivate, 0x000199C8, {0});
        unlink(x, kBucketAttached, 0x000199C9);
        wr32(slot, 0);
    }
    for (uint32_t i = 0; i < kEffectSlots; i++)
        release_effect_slot(r, r + kCastEffects + 4 * i, {0x000199CA, 0x000199CB, 0x000199CC});
    c = rd32(r + kCastObject);
    if (c) {
        g_ecx = c;
        vavodo_call(sub_000815E0, 0x000199CD);
    }
    wr32(r + kCastBorrowed, 0);
    wr32(r + kCastObject, 0);
    wr32(r + kCastBlock, 0);
    wr32(r + kCastFlags, (rd32(r + kCastFlags) & ~7u) | 2u);
    wr32(r + kCastId, 0);
}

}  // namespace

// ecx the cinematic object: ends its scene; pops 0.
void sub_000199C0() {
    const cast_actor::SavedFrame frame(16, g_ebx, g_ebp, g_esi, g_edi);
    const uint32_t it = g_esp + 16;
    const uint32_t o = g_ecx;
    g_ebp = o;
    g_ebx = 0;
    vavodo_call_cdecl(sub_000E5220, 0x000199C1, {4, kEndFormat});

    for (uint32_t i = 0; i < rd32(o + kCastCount); i++) {
        const uint32_t r = o + kCastTable + kCastSize * i;
        if (rd32(r + kCastFlags) & 1) release_cast_entry(r);
    }
    wr32(o + kCastCount, 0);

    if (rd32(o + kFlags) & kFlagPlayerCast) {
        // With no player character (the level may have removed it during
        // the scene) there is nothing to tell.
        const uint32_t pc = rd32(kPlayerCharacter);
        if (pc && rd8(pc + kPlayerTold)) vavodo_vcall(pc, kSlotRelease, 0x000199CE);
        wr32(o + kFlags, rd32(o + kFlags) & ~kFlagPlayerCast);
    }

    for (uint32_t j = 0; j < rd32(o + kEffectCount); j++) {
        const uint32_t e = o + kEffectTable + kEffectSize * j;
        const uint32_t id = rd32(e + kEffectId);
        if (id == 0) continue;
        vavodo_call_cdecl(sub_0008E1B0, 0x000199CF, {id, 1});
        wr32(e + kEffectId, 0);
    }
    wr32(o + kEffectCount, 0);

    for (uint32_t k = 0; k < rd32(o + kPropCount); k++) {
        const uint32_t q = o + kPropTable + kPropSize * k;
        // A prop the scene found in the world is only forgotten; one it made
        // is disposed of. An entry without an object has nothing to call.
        if (rd32(q + kPropFound) == 0) {
            uint32_t x = rd32(q + kPropObject);
            if (x) vavodo_vcall_args(x, kSlotEquip, 0x000199D0, {0});
            x = rd32(q + kPropObject);
            if (x) vavodo_vcall_args(x, kSlotActivate, 0x000199D1, {0});
            x = rd32(q + kPropObject);
            if (x) unlink(x, kBucketProp, 0x000199D2);
        }
        wr32(q + kPropObject, 0);
        wr32(q + kPropFound, 0);
        wr32(q + kPropNumber, 0);
    }
    wr32(o + kPropCount, 0);

    for (uint32_t k = 0; k < rd32(o + kRenderCount); k++) {
        const uint32_t q = o + kRenderTable + kRenderSize * k;
        const int32_t index = static_cast<int32_t>(rd32(q + kRenderIndex));
        if (index >= 0) vavodo_call_cdecl(sub_000235E0, 0x000199D3, {static_cast<uint32_t>(index)});
        wr32(q + kRenderIndex, 0xFFFFFFFFu);
        wr32(q + kRenderKey, 0);
    }
    wr32(o + kRenderCount, 0);

    wr8(kAudioFlush, 0);
    if (rd32(o + kFlags) & kFlagTakeOver) {
        vavodo_call_cdecl(sub_000CC3F0, 0x000199D4, {kMinusOne});
        wr32(o + kFlags, rd32(o + kFlags) & ~kFlagTakeOver);
        vavodo_call_cdecl(sub_000DBB20, 0x000199D5, {1});
    }
    if (rd32(o + kFlags) & kFlagRenderValue) vavodo_call_cdecl(sub_00022830, 0x000199D6, {0});
    if (rd32(o + kFlags) & kFlagTimeScaling) vavodo_call(sub_000E3600, 0x000199D7);
    if (rd32(o + kFlags) & kFlagPaused) {
        bool other = false;
        for (uint32_t k = 0; k < kPlayers && !other; k++) {
            const uint32_t p = object(k);
            other = rd32(p + kState) == kPlaying &&
                    (rd32(p + kFlags) & (kFlagPaused | kFlagTakeOver)) == (kFlagPaused | kFlagTakeOver);
        }
        if (!other) vavodo_call(sub_000E3530, 0x000199D8);
        wr32(o + kFlags, rd32(o + kFlags) & ~kFlagPaused);
    }

    wr32(o + kTargetWord, 0xFFFFFFFFu);
    if (rd32(o + kFlags) & kFlagCameraVariant) {
        g_ecx = rd32(o + kCamera);
        vavodo_call_args(sub_00068D90, 0x000199D9, {0, 0});
    } else {
        const uint32_t asset = rd32(o + kAsset);
        if (rd8(asset + kAssetDrivesCamera)) {
            const uint32_t subject = rd32(o + kSubject);
            const uint32_t a = subject ? rd32(subject + kSubjectWord) : 0;
            const uint32_t f = subject ? rd32(subject + kSubjectFloat) : 0;
            g_ecx = rd32(o + kCamera);
            vavodo_call_args(sub_00068D90, 0x000199DA, {a, f});
        }
        if (rd8(asset + kAssetCastsPlayer)) {
            wr8(kPlayerCast, 0);
            wr32(kCameraBlend, kOneQuarter);
        }
    }
    wr32(o + kCamera, 0);
    const uint32_t subject = rd32(o + kSubject);
    if (subject) {
        g_ecx = subject;
        vavodo_call(sub_00089510, 0x000199DB);
    }
    wr32(o + kSubject, 0);
    wr32(o + kCurrentEvent, 0);
    wr32(o + kState, kIdle);
    wr32(o + kBindings, 0);
    wr32(o + kBindingCount, 0);
    wr32(o + kAsset, 0);
    if (rd32(o + kFlags) & kFlagModuleOwner) {
        wr32(o + kFlags, rd32(o + kFlags) & ~kFlagModuleOwner);
        wr8(kModuleFlag, 0);
    }

    if ((rd32(o + kFlags) & kFlagLeaveWorld) == 0) {
        walk(it, 1, kWorldMask, 0x000199DC, [](uint32_t object) {
            if (rd32(object + kSuspended) & kSuspendedBit) vavodo_vcall_args(object, kSlotActivate, 0x000199DE, {1});
        });
    }
    if (rd32(o + kFlags) & kFlagBucket14Told) {
        walk(it, 14, kBucket14Mask, 0x000199DF, [](uint32_t object) {
            vavodo_vcall_args(object, kSlotSceneOver, 0x000199E1, {1});
        });
    }

    frame.leave(0);
}
