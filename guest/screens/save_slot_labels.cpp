// The saved-game rows' texts and a slot's options: the progress text id of
// a slot, a row's label (progress, " - ", date and time, or the empty-slot
// text) and applying the sound, feedback and progress bytes a slot keeps.
#include "guest/app/string_text.h"
#include "runtime/vavodo.h"

namespace {

const uint32_t kEmptySlotText = 230;
const uint32_t kVolumeScale = 0x18AC68;  // float
const uint32_t kOptionByte = 0x4ACF98;
const uint32_t kTimeBytes = 88, kDateBytes = 40;

bool completed(uint32_t slot, uint32_t level, uint32_t hero, uint32_t ra) {
    vavodo_call_cdecl(sub_000D0CF0, ra, {slot, level, hero});
    return (g_eax & 0xFF) != 0;
}

// Copies the UTF-16 text at source to out, at most `limit` units, without
// its terminator; the units copied.
uint32_t copy_units(uint32_t out, uint32_t source, uint32_t limit) {
    uint32_t n = 0;
    if (source == 0) return 0;
    for (; n < limit; n++) {
        const uint16_t u = rd16(source + 2 * n);
        if (u == 0) break;
        wr16(out + 2 * n, u);
    }
    return n;
}

// A slot byte as the sound routines take it: float(byte) times the scale.
uint32_t scaled(uint8_t byte) {
    return vavodo_bits(vavodo_f32(static_cast<double>(byte) * static_cast<double>(rdf(kVolumeScale))));
}

}  // namespace

// (slot): eax the text id naming the slot's progress: 130 for hero 4's
// level 12, 97 for a hero 1..3 with level 11 and a banked level, else 86 + n
// for the highest level n any of heroes 1..3 completed, else 0.
void sub_0007D330() {
    const uint32_t slot = vavodo_arg(0);
    uint32_t id = 0;
    if (completed(slot, 12, 4, 0x0007D331)) {
        id = 130;
    } else {
        for (uint32_t h = 1; h <= 3 && id == 0; h++) {
            if (!completed(slot, 11, h, 0x0007D332)) continue;
            vavodo_call_cdecl(sub_000D0F30, 0x0007D333, {slot, h});
            if (g_eax != 0) id = 97;
        }
        for (int32_t n = 11; n >= 0 && id == 0; n--)
            for (uint32_t h = 1; h <= 3 && id == 0; h++)
                if (completed(slot, static_cast<uint32_t>(n), h, 0x0007D334)) id = 86 + static_cast<uint32_t>(n);
    }
    g_eax = id;
    vavodo_ret();
}

// (slot, out): the slot's row label into out, terminated: the progress
// text, " - " and the save's date and time; text 230 for an empty slot.
void sub_0007D6B0() {
    const uint32_t slot = vavodo_arg(0), out = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t stamp = vavodo_locals(kTimeBytes, 4);
    vavodo_call_cdecl(sub_000D0D30, 0x0007D6B1, {slot, stamp});
    if ((g_eax & 0xFF) != 0) {
        vavodo_call_cdecl(sub_0007D330, 0x0007D6B2, {slot});
        uint32_t n = copy_units(out, app::string_text(g_eax, 0x0007D6B3), 0xFFFF);
        for (uint16_t u : {u' ', u'-', u' '}) wr16(out + 2 * n++, u);
        const uint32_t date = vavodo_locals(kDateBytes, 4);
        vavodo_call_cdecl(sub_000E3680, 0x0007D6B4, {date, rd32(stamp), rd32(stamp + 4)});
        n += copy_units(out + 2 * n, date, kDateBytes / 2);
        wr16(out + 2 * n, 0);
    } else {
        const uint32_t n = copy_units(out, app::string_text(kEmptySlotText, 0x0007D6B5), 0xFFFF);
        wr16(out + 2 * n, 0);
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// ecx screen; (slot): the options a saved game keeps applied; nothing for
// a slot of 10 or more; pops 4.
void sub_000782A0() {
    const uint32_t n = vavodo_arg(0);
    vavodo_call_cdecl(sub_000D1010, 0x000782A1, {n});
    const uint32_t slot = g_eax;
    if (slot != 0) {
        vavodo_call_cdecl(sub_000C3140, 0x000782A2, {scaled(rd8(slot + 0x320)), 1});
        vavodo_call_cdecl(sub_000C3150, 0x000782A3, {scaled(rd8(slot + 0x321))});
        vavodo_call_cdecl(sub_000C3100, 0x000782A4, {scaled(rd8(slot + 0x321)), 1});
        vavodo_call_cdecl(sub_000C35A0, 0x000782A5, {rd8(slot + 0x322)});
        wr8(kOptionByte, rd8(slot + 0x323) != 0 ? 1 : 0);
        vavodo_call_cdecl(sub_0001F840, 0x000782A6, {0xFFFFFFFF, rd8(slot + 0x324) != 0 ? 1u : 0u});
        vavodo_call_cdecl(sub_000D2360, 0x000782A7, {rd8(slot + 0x325)});
        vavodo_call_cdecl(sub_000D2380, 0x000782A8, {rd8(slot + 0x326)});
    }
    vavodo_ret(4);
}
