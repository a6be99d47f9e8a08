// The cutscene commands that load tracks (camera rotation and field of view,
// the cast entries' position, rotation and animation, the effect, object and
// light entries, the three screen tracks), the cast commands that call the
// member's character or flag its entry, the add-light command, the two
// commands that reach the HUD and controller feedback, and the three routines
// that scan or relocate a scene's script for the scene and sound code.
// Handlers are thiscall on the cinematic object with the command's address
// as their one argument, and pop 4. The camera, cast, effect, object and
// light handlers take the command from the current-event word, the value and
// screen-track handlers from their argument (the same address when the tick
// calls them). Offsets are the cinematic object's (cutscene_layout.h).
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using namespace cutscene;

namespace {

const uint32_t kLightFullFormat = 0x00170300;
const uint32_t kCueFormat = 0x001702F4;
const uint32_t kCueBytes = 128;
const uint32_t kLightMax = 10;

// Command payload words.
uint32_t word(uint32_t cmd, uint32_t offset) {
    return rd32(cmd + offset);
}

// The camera commands run while the flags' camera variant is set or the
// scene's asset drives the camera.
bool camera_allowed(uint32_t o) {
    return (rd32(o + kFlags) & kFlagCameraVariant) != 0 || rd8(rd32(o + kAsset) + kAssetDrivesCamera) != 0;
}

// First of the first `count` entries whose id word equals `id`, or 0.
uint32_t find_entry(uint32_t table, uint32_t count, uint32_t stride, uint32_t id_offset, uint32_t id) {
    for (int32_t i = 0; i < static_cast<int32_t>(count); i++) {
        const uint32_t e = table + stride * static_cast<uint32_t>(i);
        if (rd32(e + id_offset) == id) return e;
    }
    return 0;
}

uint32_t find_cast(uint32_t o, uint32_t id) {
    return find_entry(o + kCastTable, rd32(o + kCastCount), kCastSize, kCastId, id);
}

// The cast entry a present-only command acts on, or 0.
uint32_t present_cast(uint32_t o, uint32_t id) {
    const uint32_t e = find_cast(o, id);
    return e != 0 && (rd32(e + kCastFlags) & 1) ? e : 0;
}

// Loads the track at `track` with (kind, count address, keys address).
void load_kind(vavodo_fn loader, uint32_t track, uint32_t kind, uint32_t count_at, uint32_t ra) {
    g_ecx = track;
    vavodo_call_args(loader, ra, {kind, count_at, count_at + 4});
}

void load_scalar(uint32_t track, uint32_t count_at, uint32_t ra) {
    g_ecx = track;
    vavodo_call_args(sub_0001CA60, ra, {count_at, count_at + 4});
}

// A target-track command (id +4, kind +8, count +12, keys +16) on the entry
// of `table` found by its id word at +0.
void entry_track(uint32_t count_offset, uint32_t table_offset, uint32_t stride, uint32_t track, vavodo_fn loader,
                 uint32_t ra) {
    const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
    const uint32_t e = find_entry(o + table_offset, rd32(o + count_offset), stride, 0, word(cmd, 4));
    if (e != 0) load_kind(loader, e + track, word(cmd, 8), cmd + 12, ra);
    vavodo_ret(4);
}

void set_flags(uint32_t e, uint32_t clear, uint32_t set) {
    wr32(e + kCastFlags, (rd32(e + kCastFlags) & ~clear) | set);
}

// Walks a script from its first command to the end command or the first
// named cue, whose name it formats into `buffer`; true at a cue. A command of
// length 0 would hold the walk on it for ever: it ends the walk.
bool find_cue(uint32_t r, uint32_t buffer, uint32_t ra) {
    uint32_t rec = rd32(r + kAssetFirstEvent);
    for (;;) {
        const uint32_t type = rd16(rec + kEventType);
        if (type == kTypeEnd) return false;
        if (type == kTypeNamedCue) {
            // The name is level data: bounded, so a long one is cut instead
            // of running over the frame.
            vavodo_call_cdecl(sub_0010128D, ra, {buffer, kCueBytes, kCueFormat, rec + kEventPayload});
            wr8(buffer + kCueBytes - 1, 0);
            return true;
        }
        const uint32_t size = rd16(rec + kEventSize);
        if (size == 0) {
            VAVODO_LOG_ONCE("[CINE] script command of size 0 at %08X\n", rec);
            return false;
        }
        rec += size;
    }
}

}  // namespace

// ------------------------------------------------------------ camera tracks

// Camera rotation: (kind +4, count +8, keys +12) into the aim track.
void sub_00017910() {
    const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
    if (camera_allowed(o)) load_kind(sub_0001CB20, o + kAimTrack, word(cmd, 4), cmd + 8, 0x00017911);
    vavodo_ret(4);
}

// Field of view: (count +4, keys +8) into the field-of-view track.
void sub_00017950() {
    const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
    if (camera_allowed(o)) load_scalar(o + kFovTrack, cmd + 4, 0x00017951);
    vavodo_ret(4);
}

// Filler bytes before the field-of-view command fall into it.
void sub_00017946() {
    vavodo_jump(sub_00017950);
}

// ---------------------------------------------------------------- cast tracks

// Position track; position mode 2.
void sub_00017980() {
    const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
    const uint32_t e = find_cast(o, word(cmd, 4));
    if (e != 0) {
        load_kind(sub_0001CA90, e + kCastPositionTrack, word(cmd, 8), cmd + 12, 0x00017981);
        set_flags(e, 0x38, 0x10);
    }
    vavodo_ret(4);
}

// Rotation track; rotation mode 2.
void sub_000179E0() {
    const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
    const uint32_t e = find_cast(o, word(cmd, 4));
    if (e != 0) {
        load_kind(sub_0001CB20, e + kCastOrientationTrack, word(cmd, 8), cmd + 12, 0x000179E1);
        set_flags(e, 0x1C0, 0x80);
    }
    vavodo_ret(4);
}

// Kind-one position track (count +12, keys +16) with flag bit 1 from bit 0
// of word +8; position mode 3, rotation mode 1. Saves ebx, ebp, esi; esi
// holds the entry. Entry 0x00017A9D at the last store: ecx the flags with
// bits 3-8 clear, esi the entry, the saved esi, ebp, ebx above the return
// address.
static void body_00017A40(int at) {
    switch (at) {
    case 0: break;
    case 1: goto store;
    }
    vavodo_push32(g_ebx);
    vavodo_push32(g_ebp);
    vavodo_push32(g_esi);
    {
        const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
        g_esi = find_cast(o, word(cmd, 4));
        if (g_esi == 0) goto done;
        set_flags(g_esi, 2, (word(cmd, 8) & 1) << 1);
        load_kind(sub_0001CA90, g_esi + kCastPositionTrack, 1, cmd + 12, 0x00017A41);
    }
    g_ecx = rd32(g_esi + kCastFlags) & ~0x1F8u;
    VAVODO_LABEL(0x00017A9D);
store:
    wr32(g_esi + kCastFlags, g_ecx | 0x58);
done:
    g_esi = vavodo_pop32();
    g_ebp = vavodo_pop32();
    g_ebx = vavodo_pop32();
    vavodo_ret(4);
}
void sub_00017A40() {
    body_00017A40(0);
}
void sub_00017A9D() {
    body_00017A40(1);
}

// Kind-one rotation track (id +4, count +8, keys +12); rotation mode 3.
void sub_00017AB0() {
    const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
    const uint32_t e = find_cast(o, word(cmd, 4));
    if (e != 0) {
        load_kind(sub_0001CB20, e + kCastOrientationTrack, 1, cmd + 8, 0x00017AB1);
        set_flags(e, 0x1C0, 0xC0);
    }
    vavodo_ret(4);
}

// Animation (id +4, words a-d +8..+20) for a present member. Saves esi.
// Entry 0x00017B27 in the search: eax the id's address (command +4), ecx
// the cast count, edx the entry to test, esi its index, the saved esi above
// the return address.
static void body_00017B10(int at) {
    switch (at) {
    case 0: break;
    case 1: goto test;
    }
    vavodo_push32(g_esi);
    {
        const uint32_t o = g_ecx;
        g_eax = rd32(o + kCurrentEvent) + 4;
        g_ecx = rd32(o + kCastCount);
        g_edx = o + kCastTable;
        g_esi = 0;
    }
    if (static_cast<int32_t>(g_ecx) <= 0) goto done;
next:
    VAVODO_LABEL(0x00017B27);
test:
    if (rd32(g_edx + kCastId) != rd32(g_eax)) {
        g_esi++;
        g_edx += kCastSize;
        if (static_cast<int32_t>(g_esi) < static_cast<int32_t>(g_ecx)) goto next;
        goto done;
    }
    if (rd32(g_edx + kCastFlags) & 1) {
        const uint32_t cmd_id = g_eax;
        g_ecx = g_edx + kCastWalk;
        vavodo_call_args(sub_0001C7E0, 0x00017B11,
                         {rd32(cmd_id + 4), rd32(cmd_id + 8), rd32(cmd_id + 12), rd32(cmd_id + 16)});
    }
done:
    g_esi = vavodo_pop32();
    vavodo_ret(4);
}
void sub_00017B10() {
    body_00017B10(0);
}
void sub_00017B27() {
    body_00017B10(1);
}

// Second animation form (id +4, value +8) for a present member: the
// argument slot takes the value and the walk controller's routine returns
// straight to this handler's caller.
void sub_00017B70() {
    const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
    const uint32_t e = present_cast(o, word(cmd, 4));
    if (e == 0) {
        vavodo_ret(4);
        return;
    }
    vavodo_set_arg(0, word(cmd, 8));
    g_ecx = e + kCastWalk;
    vavodo_jump(sub_0001C810);
}

// The member's character: word +8 non-zero → (-1.0, 3) to 0x840C0, else
// 0x81790.
void sub_00017BC0() {
    const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
    const uint32_t e = present_cast(o, word(cmd, 4));
    if (e != 0) {
        g_ecx = rd32(e + kCastObject);
        if (word(cmd, 8) != 0)
            vavodo_call_args(sub_000840C0, 0x00017BC1, {vavodo_bits(-1.0f), 3});
        else
            vavodo_call(sub_00081790, 0x00017BC2);
    }
    vavodo_ret(4);
}

void sub_00017C20() {
    const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
    const uint32_t e = present_cast(o, word(cmd, 4));
    if (e != 0) {
        g_ecx = rd32(e + kCastObject);
        vavodo_call(sub_000825C0, 0x00017C21);
    }
    vavodo_ret(4);
}

// Sets flag bit 2 of a present member.
void sub_00017C70() {
    const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
    const uint32_t e = present_cast(o, word(cmd, 4));
    if (e != 0) set_flags(e, 0, 4);
    vavodo_ret(4);
}

// ------------------------------------------------- effect, object and light

// Effect position track. Saves ebx, ebp, esi, edi. Entry 0x00017CDD in the
// search: eax the id's address (command +4), ecx the effect count, edx the
// entry to test, esi its index, edi command +12, the four saved registers
// above the return address. Entry 0x00017D01 after edi's restore: the saved
// esi, ebp, ebx above the return address.
static void body_00017CC0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto test;
    case 2: goto restore;
    }
    vavodo_push32(g_ebx);
    vavodo_push32(g_ebp);
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    {
        const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
        g_eax = cmd + 4;
        g_ecx = rd32(o + kEffectCount);
        g_edx = o + kEffectTable;
        g_esi = 0;
        g_edi = cmd + 12;
    }
    if (static_cast<int32_t>(g_ecx) <= 0) goto done;
next:
    VAVODO_LABEL(0x00017CDD);
test:
    if (rd32(g_edx) != rd32(g_eax)) {
        g_esi++;
        g_edx += kEffectSize;
        if (static_cast<int32_t>(g_esi) < static_cast<int32_t>(g_ecx)) goto next;
        goto done;
    }
    g_ecx = g_edx + 0x0C;
    vavodo_call_args(sub_0001CA90, 0x00017CC1, {rd32(g_edi - 4), g_edi, g_edi + 4});
done:
    g_edi = vavodo_pop32();
    VAVODO_LABEL(0x00017D01);
restore:
    g_esi = vavodo_pop32();
    g_ebp = vavodo_pop32();
    g_ebx = vavodo_pop32();
    vavodo_ret(4);
}
void sub_00017CC0() {
    body_00017CC0(0);
}
void sub_00017CDD() {
    body_00017CC0(1);
}
void sub_00017D01() {
    body_00017CC0(2);
}

// Effect rotation track.
void sub_00017D10() {
    entry_track(kEffectCount, kEffectTable, kEffectSize, 0x3C, sub_0001CB20, 0x00017D11);
}

// Filler bytes before the effect rotation command fall into it.
void sub_00017D0B() {
    vavodo_jump(sub_00017D10);
}

// Object position and rotation tracks.
void sub_00017D60() {
    entry_track(kPropCount, kPropTable, kPropSize, kPropPositionTrack, sub_0001CA90, 0x00017D61);
}
void sub_00017DB0() {
    entry_track(kPropCount, kPropTable, kPropSize, kPropOrientationTrack, sub_0001CB20, 0x00017DB1);
}

// Light position and colour tracks.
void sub_00017E80() {
    entry_track(kRenderCount, kRenderTable, kRenderSize, 0x08, sub_0001CA90, 0x00017E81);
}
void sub_00017ED0() {
    entry_track(kRenderCount, kRenderTable, kRenderSize, 0x38, sub_0001CA90, 0x00017ED1);
}

// Light range track (id +4, count +12, keys +16).
void sub_00017F20() {
    const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
    const uint32_t e = find_entry(o + kRenderTable, rd32(o + kRenderCount), kRenderSize, 0, word(cmd, 4));
    if (e != 0) load_scalar(e + 0x68, cmd + 12, 0x00017F21);
    vavodo_ret(4);
}

// Searches the lights for the id +4 and changes nothing: eax the id, ecx
// the light count, edx the index found (the count when none).
void sub_00017F70() {
    const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
    const uint32_t id = word(cmd, 4), count = rd32(o + kRenderCount);
    uint32_t i = 0;
    while (static_cast<int32_t>(i) < static_cast<int32_t>(count) && rd32(o + kRenderTable + kRenderSize * i) != id) i++;
    g_eax = id;
    g_ecx = count;
    g_edx = i;
    vavodo_ret(4);
}

// Adds a light (id +4) with white colour, range 10.0 and no render record;
// eax the new count. A full table prints the image's text and adds nothing.
void sub_00017E00() {
    const uint32_t o = g_ecx, cmd = rd32(o + kCurrentEvent);
    const uint32_t count = rd32(o + kRenderCount);
    if (count >= kLightMax) {
        vavodo_call_cdecl(sub_000E3CA0, 0x00017E01, {kLightFullFormat});
        vavodo_ret(4);
        return;
    }
    const uint32_t e = o + kRenderTable + count * kRenderSize;
    wr32(e + kRenderKey, word(cmd, 4));
    g_ecx = e + 0x08;
    vavodo_call(sub_0001CA50, 0x00017E02);
    g_ecx = e + 0x38;
    vavodo_call(sub_0001CA50, 0x00017E03);
    wrf(e + 0x60, 1.0f);
    wrf(e + 0x5C, 1.0f);
    wrf(e + 0x58, 1.0f);
    g_ecx = e + 0x68;
    vavodo_call(sub_0001CA50, 0x00017E04);
    wrf(e + 0x88, 10.0f);
    wr32(e + kRenderIndex, 0xFFFFFFFFu);
    wr32(o + kRenderCount, count + 1);
    g_eax = count + 1;
    vavodo_ret(4);
}

// ---------------------------------------------------------- values outside

// HUD bar value: word +8 to 0xCC3A0 when word +4 is set, else to 0xCC3F0.
void sub_00018020() {
    const uint32_t cmd = vavodo_arg(0);
    vavodo_call_cdecl(word(cmd, 4) != 0 ? sub_000CC3A0 : sub_000CC3F0, 0x00018021, {word(cmd, 8)});
    vavodo_ret(4);
}

// Controller feedback: (0, word +4 set, word +12, word +8).
void sub_00018050() {
    const uint32_t cmd = vavodo_arg(0);
    vavodo_call_cdecl(sub_0001F6C0, 0x00018051, {0, word(cmd, 4) != 0 ? 1u : 0u, word(cmd, 12), word(cmd, 8)});
    vavodo_ret(4);
}

// ------------------------------------------------------------ screen tracks

void sub_00017FB0() {
    load_scalar(g_ecx + kFadeTrack, vavodo_arg(0) + 8, 0x00017FB1);
    vavodo_ret(4);
}

// Filler bytes before the first screen-track command fall into it.
void sub_00017FAB() {
    vavodo_jump(sub_00017FB0);
}

void sub_00017FD0() {
    const uint32_t o = g_ecx;
    load_scalar(o + kSecondTrack, vavodo_arg(0) + 8, 0x00017FD1);
    wr32(o + kFlags, rd32(o + kFlags) | 0x10);
    vavodo_ret(4);
}

// The third track always goes to mode 2, whatever mode it ran in.
void sub_00017FF0() {
    const uint32_t o = g_ecx;
    load_scalar(o + kThirdTrack, vavodo_arg(0) + 8, 0x00017FF1);
    wr32(o + kFlags, rd32(o + kFlags) | 0x20);
    wr32(o + kThirdMode, 2);
    vavodo_ret(4);
}

// -------------------------------------------------------------------- scans

// (r): when the sound system is ready, rebases r's first-command offset to
// an address; al its answer (1 after the rebase); the caller removes r.
void sub_00017560() {
    const uint32_t r = vavodo_arg(0);
    g_ecx = r;
    vavodo_call(sub_000E9100, 0x00017561);
    if (g_eax & 0xFF) {
        g_ecx = r;
        vavodo_call(sub_0001C420, 0x00017562);
        vavodo_set_al(1);
    }
    vavodo_ret();
}

// (r): walks r's script to its first named cue and formats it into a
// 128-byte buffer of the frame. Frame: 128 bytes, then esi (r). Entry
// 0x000176E7 after the readiness test: esi r, the saved esi on top of the
// buffer, the return address above.
static void body_000176D0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto walk;
    }
    g_esp -= kCueBytes;
    vavodo_push32(g_esi);
    g_esi = rd32(g_esp + 4 + kCueBytes + 4);
    g_ecx = g_esi;
    vavodo_call(sub_000E9100, 0x000176D1);
    if ((g_eax & 0xFF) == 0) goto done;
    VAVODO_LABEL(0x000176E7);
walk:
    find_cue(g_esi, g_esp + 4, 0x000176D2);
done:
    g_esi = vavodo_pop32();
    g_esp += kCueBytes;
    vavodo_ret();
}
void sub_000176D0() {
    body_000176D0(0);
}
void sub_000176E7() {
    body_000176D0(1);
}

// (r): as 0x176D0, and the cue's name goes to the sound system, which is
// then waited for (the empty routine and the audio control between tries).
void sub_00017730() {
    const uint32_t r = vavodo_arg(0), mark = g_esp;
    g_esp -= kCueBytes;
    const uint32_t buffer = g_esp;
    vavodo_push32(g_esi);
    g_ecx = r;
    vavodo_call(sub_000E9100, 0x00017731);
    if ((g_eax & 0xFF) != 0 && find_cue(r, buffer, 0x00017732)) {
        vavodo_call_cdecl(sub_000C3B60, 0x00017733, {buffer});
        for (;;) {
            g_ecx = r;
            vavodo_call(sub_000E9100, 0x00017734);
            if (g_eax & 0xFF) break;
            vavodo_call(sub_000E47D0, 0x00017735);
            vavodo_call(sub_000C4090, 0x00017736);
        }
    }
    g_esi = vavodo_pop32();
    g_esp = mark;
    vavodo_ret();
}
