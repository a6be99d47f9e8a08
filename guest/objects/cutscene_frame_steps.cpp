// What a playing cutscene does to the picture and its entries each frame:
// the three screen tracks (the fade, a second screen value and the game's
// time scale), the fade and screen value handed to the renderer for every
// playing player, a running effect moved along its tracks, and a light's
// position, colour and range fed to its render record. Offsets are the
// cinematic object's (cutscene_layout.h).
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using namespace cutscene;

namespace {

const uint32_t kOne = 0x0018AC38;         // E
const uint32_t kZero = 0x0018AC58;        // Z
const uint32_t kLowestScale = 0x001702FC; // below it the time scale is 0.01
const uint32_t kHighestValue = 0x00170454;

// Offsets from the fade track (ecx of the screen-track step).
const uint32_t kSecond = kSecondTrack - kFadeTrack;     // 48
const uint32_t kThird = kThirdTrack - kFadeTrack;       // 96
const uint32_t kThirdValue = kThird + 0x20;             // 128
const uint32_t kThirdNext = kThird + 0x18;              // 120: 0 once the keys ran out
const uint32_t kMode = kThirdMode - kFadeTrack;         // 160

// The time scale from the third track's value, never below 0.01.
void set_time_scale(uint32_t value_at, uint32_t ra) {
    float v = rdf(value_at);
    if (v < rdf(kLowestScale)) v = 0.01f;
    vavodo_call_cdecl(sub_000E3510, ra, {vavodo_bits(v)});
}

}  // namespace

// ecx the fade track (cinematic object + 0x40); (dt); pops 4. Frame: the
// scratch word, then esi (the fade track) and edi (dt). Entry 0x00017851 at
// the mode-3 test: eax mode - 2. Entries 0x000178B0 (eax the third track's
// next key: 0 makes the track idle), 0x000178B2 and 0x000178B4 (past that
// test). All with esi, edi, the saved edi, esi and the scratch word above
// the return address.
static void body_00017830(int at) {
    switch (at) {
    case 0: break;
    case 1: goto mode_test;
    case 2: goto end_test;
    case 3: goto idle;
    }
    vavodo_push32(g_ecx);  // scratch
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    g_esi = g_ecx;
    g_edi = rd32(g_esp + 16);
    g_ecx = g_esi;
    vavodo_call_args(sub_0001CDA0, 0x00017831, {g_edi});
    g_ecx = g_esi + kSecond;
    vavodo_call_args(sub_0001CDA0, 0x00017832, {g_edi});
    g_eax = rd32(g_esi + kMode) - 2;
    if (g_eax == 0) {
        g_ecx = g_esi + kThird;
        vavodo_call_args(sub_0001CDA0, 0x00017833, {g_edi});
        set_time_scale(g_esi + kThirdValue, 0x00017834);
        goto done;
    }
    VAVODO_LABEL(0x00017851);
mode_test:
    if (g_eax != 1) goto done;
    g_ecx = g_esi + kThird;
    vavodo_call_args(sub_0001CDA0, 0x00017835, {g_edi});
    g_ecx = g_esi + kThird;
    vavodo_call_args(sub_0001CB50, 0x00017836, {g_esp + 8});
    if (g_eax & 0xFF) {
        set_time_scale(g_esi + kThirdValue, 0x00017837);
        goto done;
    }
    g_eax = rd32(g_esi + kThirdNext);
    VAVODO_LABEL(0x000178B0);
end_test:
    if (g_eax != 0) goto done;
    VAVODO_LABEL(0x000178B2);
    VAVODO_LABEL(0x000178B4);
idle:
    wr32(g_esi + kMode, 1);
done:
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_esp += 4;
    vavodo_ret(4);
}
void sub_00017830() {
    body_00017830(0);
}
void sub_00017851() {
    body_00017830(1);
}
void sub_000178B0() {
    body_00017830(2);
}
void sub_000178B2() {
    body_00017830(3);
}
void sub_000178B4() {
    body_00017830(3);
}

// For each playing player: draws the fade when the fade value is above Z
// (a value above E is cut back to 1.0 first), and hands the second screen
// value to the renderer (0 unless above Z, at most 0.95 past the bound).
void sub_00018B70() {
    for (uint32_t k = 0; k < kPlayers; k++) {
        const uint32_t o = object(k);
        if (rd32(o + kState) != kPlaying) continue;
        float fade = rdf(o + kFadeTrack + 0x20);
        if (fade > rdf(kZero)) {
            if (fade > rdf(kOne)) {
                fade = 1.0f;
                wrf(o + kFadeTrack + 0x20, fade);
            }
            wrf(o + kFade + 4, vavodo_f32(static_cast<double>(rdf(kOne)) - static_cast<double>(fade)));
            wr32(o + kFade, 1);
            g_ecx = o + kFade;
            vavodo_call(sub_0003ECD0, 0x00018B71);
        }
        const float second = rdf(o + kSecondTrack + 0x20);
        float value = 0.0f;
        if (second > rdf(kZero)) value = second > rdf(kHighestValue) ? 0.95f : second;
        vavodo_call_cdecl(sub_00022830, 0x00018B72, {vavodo_bits(value)});
    }
    vavodo_ret();
}

// ecx an effect entry; (dt); pops 4. Steps its position and rotation tracks
// and moves its running effect's object there; an effect no longer found
// is forgotten. eax 0, or the object's set-rotation answer. Frame: 32 bytes
// (the rotation copy at +0, the converted rotation at +16), then esi (the
// entry). Entry 0x00018CDE at the set-rotation call: ecx the object, edx
// its virtual table, eax the first converted word with the other two pushed.
static void body_00018C40(int at) {
    switch (at) {
    case 0: break;
    case 1: goto rotation;
    }
    g_esp -= 32;
    vavodo_push32(g_esi);
    g_esi = g_ecx;
    {
        const uint32_t dt = rd32(g_esp + 4 + 32 + 4);
        const uint32_t copy = g_esp + 4, out = g_esp + 4 + 16;
        g_ecx = g_esi + 0x0C;
        vavodo_call_args(sub_0001D440, 0x00018C41, {dt});
        g_ecx = g_esi + 0x3C;
        vavodo_call_args(sub_0001D0C0, 0x00018C42, {dt});
        if (rd32(g_esi + kEffectId) == 0) {
            g_eax = 0;
            goto done;
        }
        for (uint32_t w = 0; w < 16; w += 4) wr32(copy + w, rd32(g_esi + 0x5C + w));
        g_ecx = copy;
        vavodo_call_args(sub_000F8890, 0x00018C43, {out});
        vavodo_call_cdecl(sub_0008E190, 0x00018C44, {rd32(g_esi + kEffectId)});
        if (g_eax == 0) {
            wr32(g_esi + kEffectId, 0);
            g_eax = 0;
            goto done;
        }
        const uint32_t obj = rd32(g_eax + 12);
        uint32_t after = g_esp;
        vavodo_push32(rd32(g_esi + 0x34));
        vavodo_push32(rd32(g_esi + 0x30));
        vavodo_push32(rd32(g_esi + 0x2C));
        g_ecx = obj;
        vavodo_vcall(obj, 0x28, 0x00018C45);
        g_esp = after;
        g_ecx = obj;
        g_edx = rd32(obj);
        vavodo_push32(rd32(out + 8));
        vavodo_push32(rd32(out + 4));
        g_eax = rd32(out);
    }
    VAVODO_LABEL(0x00018CDE);
rotation:
    {
        const uint32_t after = g_esp + 8;
        vavodo_push32(g_eax);
        vavodo_icall(rd32(g_edx + 0x2C), 0x00018C46);
        g_esp = after;
    }
done:
    g_esi = vavodo_pop32();
    g_esp += 32;
    vavodo_ret(4);
}
void sub_00018C40() {
    body_00018C40(0);
}
void sub_00018CDE() {
    body_00018C40(1);
}

// ecx a light entry; (dt); pops 4. Steps its three tracks and, with a
// render record, feeds position, colour and range to it; the eleven
// argument words go at once after the third feed.
void sub_00018D00() {
    const uint32_t e = g_ecx, dt = vavodo_arg(0);
    g_ecx = e + 0x08;
    vavodo_call_args(sub_0001D440, 0x00018D01, {dt});
    g_ecx = e + 0x38;
    vavodo_call_args(sub_0001D440, 0x00018D02, {dt});
    g_ecx = e + 0x68;
    vavodo_call_args(sub_0001CDA0, 0x00018D03, {dt});
    const uint32_t index = rd32(e + kRenderIndex);
    if (static_cast<int32_t>(index) >= 0) {
        const uint32_t mark = g_esp;
        for (uint32_t w = 0x34; w >= 0x28; w -= 4) vavodo_push32(rd32(e + w));
        vavodo_push32(index);
        vavodo_call(sub_00023260, 0x00018D04);
        for (uint32_t w = 0x60; w >= 0x58; w -= 4) vavodo_push32(rd32(e + w));
        vavodo_push32(index);
        vavodo_call(sub_00022AC0, 0x00018D05);
        vavodo_push32(rd32(e + 0x88));
        vavodo_push32(index);
        vavodo_call(sub_00022B50, 0x00018D06);
        g_esp = mark;
    }
    vavodo_ret(4);
}
