// The cutscene start: takes the first idle player for a scene that is not
// already playing, resets its clocks, tracks and tables, decides from the
// asset whether the scene takes over the player character, the controls and
// the world's objects, and runs the first tick; and the scan of an asset's
// event list it relies on.
#include "guest/objects/cast_actor.h"
#include "guest/objects/cutscene_effects.h"
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using namespace cutscene;

namespace {

const uint32_t kStartFormat = 0x00170554;
const uint32_t kRequestHud = 0x004B8B84;
const uint32_t kRequestFeedback = 0x004B8B8C;
const uint32_t kRequestPause = 0x004B8B80;

// Both fetches of a walk return to the same site, and the first object
// fetched is not stored in the iterator.
constexpr WalkSites walk_sites(uint32_t ra) { return {ra, ra, false}; }

}  // namespace

// (params): starts the scene of a CutsceneParams block; the caller pops.
void sub_0001B740_gen() {
    const uint32_t params = vavodo_arg(0);
    const cast_actor::SavedFrame frame(0x18, g_ebx, g_ebp, g_esi, g_edi);
    const uint32_t scan = g_esp + 0x14, it = g_esp + 0x18;
    auto leave = [&] { frame.leave(0); };

    // Without the arena every scene object would be built over the image at
    // guest 0: no scene starts until a module start got one.
    if (rd32(kArenaBase) == 0) {
        leave();
        return;
    }
    const uint32_t id = rd32(params + kParamAsset);
    uint32_t chosen = 0;
    bool busy = false;
    for (uint32_t k = 0; k < kPlayers; k++) {
        const uint32_t p = object(k);
        const uint32_t state = rd32(p + kState);
        if (rd32(p + kAsset) == id && state == kPlaying) {
            leave();
            return;
        }
        if (state == kPlaying)
            busy = true;
        else if (chosen == 0 && state == kIdle)
            chosen = p;
    }
    if (chosen == 0) {
        leave();
        return;
    }
    if (!busy) {
        wr32(kArenaFree, kArenaSize);
        wr32(kArenaUsed, 0);
    }
    const uint32_t o = chosen;
    wr32(o + kAsset, id);
    vavodo_call(sub_000E9100, 0x0001B741);
    if ((g_eax & 0xFF) == 0) {
        wr32(o + kState, kIdle);
        leave();
        return;
    }
    vavodo_call_cdecl(sub_000E5220, 0x0001B742, {4, kStartFormat});
    wr32(o + kState, kPlaying);
    wr32(o + kSubject, rd32(params + kParamSubject));
    const uint32_t timed = rd32(params + kParamTimed);
    wr32(o + kTimedObject, timed);
    if (timed) {
        wr32(timed + 0x18, 1);
        wr32(timed + 0x1C, 0xBF800000u);
    }
    g_ecx = id;
    vavodo_call_args(sub_0001C430, 0x0001B743, {scan});
    wr32(o + kFlags, (rd32(o + kFlags) & ~0x231u) | (rd8(scan) & 1u));
    wr32(o + kBindings, rd32(params + kParamBindings));
    wr32(o + kBindingCount, rd32(params + kParamBindingCount));
    wr32(o + kArenaCharge, 0);
    wrf(o + kElapsed, 0.0f);
    wrf(o + kWaitClock, 0.0f);
    wr32(o + kCurrentEvent, rd32(id + kAssetFirstEvent));
    vavodo_fill(o + kPositionTrack, 0, 0x30);
    g_ecx = o + kAimTrack;
    vavodo_call(sub_0001CCC0, 0x0001B744);
    vavodo_fill(o + kFovTrack, 0, 0x30);
    wr32(o + kFovValue, 0x42340000u);
    wr32(o + kTargetWord, 0xFFFFFFFFu);
    vavodo_fill(o + kFadeTrack, 0, 0x30);
    vavodo_fill(o + kSecondTrack, 0, 0x30);
    vavodo_fill(o + kThirdTrack, 0, 0x30);
    wr32(o + kThirdMode, 1);
    wr32(o + kCamera, rd32(params + kParamCamera));
    bool subject_camera = false;
    wr32(o + kFlags, rd32(o + kFlags) & ~kFlagPlayerCast);

    const uint8_t drives = rd8(id + kAssetDrivesCamera), casts = rd8(id + kAssetCastsPlayer);
    if (rd32(o + kFlags) & kFlagCameraVariant) {
        g_ecx = rd32(o + kCamera);
        vavodo_call_args(sub_00069760, 0x0001B745, {0, 0, 1});
    } else {
        if (casts) {
            wr8(kPlayerCast, 1);
            vavodo_call(sub_000C6B90, 0x0001B746);
            wr32(o + kFlags, rd32(o + kFlags) | kFlagPlayerCast);
            // The camera code guards the same case: with no player character
            // there is no position to save and no object to call.
            const uint32_t pc = rd32(kPlayerCharacter);
            if (pc) {
                for (uint32_t i = 0; i < 16; i += 4) wr32(o + kSavedPosition + i, rd32(pc + 0xF0 + i));
                vavodo_vcall(pc, 0xC8, 0x0001B747);
            }
        }
        if (drives) subject_camera = true;
    }

    if (casts && drives) {
        wr32(o + kFlags, rd32(o + kFlags) | kFlagTakeOver);
        vavodo_call_cdecl(sub_000CC3A0, 0x0001B748, {vavodo_bits(-1.0f)});
        if (rd32(kRequestHud)) vavodo_call(sub_000E35F0, 0x0001B749);
        if (rd32(kRequestFeedback)) vavodo_call(sub_000E3600, 0x0001B74A);
        if (rd32(kRequestPause)) {
            vavodo_call(sub_000E3610, 0x0001B74B);
            wr32(o + kFlags, rd32(o + kFlags) | kFlagPaused);
        }
        vavodo_call(sub_0001FD10, 0x0001B74C);
        vavodo_call_cdecl(sub_000DBB20, 0x0001B74D, {0});
    } else {
        wr32(o + kFlags, rd32(o + kFlags) & ~kFlagTakeOver);
    }

    const uint32_t pflags = rd32(params + kParamFlags);
    const uint32_t db = rd32(kDatabaseWord);
    if ((pflags & 2) == 0) {
        if ((rd32(o + kFlags) & kFlagTakeOver) == 0) {
            leave();
            return;
        }
        for (uint32_t j = 0; j < kPlayers; j++) {
            const uint32_t q = object(j);
            if (q == o) continue;
            if (rd32(q + kState) == kPlaying && (rd32(q + kFlags) & kFlagLeaveWorld) == 0) {
                leave();
                return;
            }
        }
        walk_objects(db, it, 1, kWorldMask, walk_sites(0x0001B74E), [](uint32_t obj) {
            if (rd32(obj + 0x110) & 0x1000) {
                vavodo_vcall_args(obj, cast_actor::kSlotActivate, 0x0001B74F, {0});
                wr32(obj + 0x49C, rd32(obj + 0x49C) | 0x4000);
            } else {
                wr32(obj + 0x49C, rd32(obj + 0x49C) & ~0x4000u);
            }
        });
    }

    wr32(o + kFlags, (rd32(o + kFlags) & ~kFlagLeaveWorld) | ((pflags & 2) ? kFlagLeaveWorld : 0));
    g_ecx = o;
    vavodo_call_args(sub_0001B580, 0x0001B750, {vavodo_bits(0.0f)});
    wr32(o + kFlags, (rd32(o + kFlags) & ~kFlagModuleOwner) | ((pflags & 1) ? kFlagModuleOwner : 0));
    wr8(kModuleFlag, static_cast<uint8_t>(pflags & 1));

    if (subject_camera) {
        const uint32_t subject = rd32(params + kParamSubject);
        const uint32_t a = subject ? rd32(subject + 0x18C) : 0, b = subject ? rd32(subject + 0x194) : 0;
        g_ecx = rd32(o + kCamera);
        vavodo_call_args(sub_00069760, 0x0001B751, {a, b, 0});
    }

    if (pflags & 4) {
        walk_objects(db, it, 14, kBucket14Mask, walk_sites(0x0001B752), [](uint32_t obj) {
            vavodo_vcall_args(obj, cast_actor::kSlotSceneOver, 0x0001B753, {0});
        });
        wr32(o + kFlags, rd32(o + kFlags) | kFlagBucket14Told);
    }
    leave();
}

// ecx asset; (out): out[0] 1 when the list holds a named cue, out[1] and
// out[2] the asset's camera and cast bytes (both 1 for kind 2); eax the end
// record's size, edx the address after it; pops 4.
void sub_0001C430() {
    const uint32_t asset = g_ecx, out = vavodo_arg(0);
    wr8(out, 0);
    if (rd32(asset + kAssetKind) == 2) {
        wr8(out + 1, 1);
        wr8(out + 2, 1);
    } else {
        wr8(out + 1, rd8(asset + kAssetDrivesCamera) != 0);
        wr8(out + 2, rd8(asset + kAssetCastsPlayer) != 0);
    }
    uint32_t rec = rd32(asset + kAssetFirstEvent);
    for (;;) {
        const uint32_t size = rd16(rec + kEventSize), type = rd16(rec + kEventType);
        if (type == kTypeNamedCue) wr8(out, 1);
        if (type == kTypeEnd) {
            g_eax = size;
            g_edx = rec + size;
            break;
        }
        if (size == 0) {
            // Level data with a record of size 0: the scan stops there.
            mk_dbg("[CINE] event of size 0 at %08X\n", rec);
            g_eax = 0;
            g_edx = rec;
            break;
        }
        rec += size;
    }
    vavodo_ret(4);
}
