// The letterbox bars and the two cutscene commands of self's cinematic.
#include "guest/script/report_texts.h"
#include "guest/script_commands/command_frame.h"

using namespace script;
using namespace script_commands;

namespace {

// The letterbox words in the order they are compared, with the index each
// gives into the action table.
struct LetterboxWord {
    uint32_t text, index;
};
const LetterboxWord kLetterboxWords[4] = {{0x0017A968, 2}, {0x0017A960, 3}, {0x0017A954, 0}, {0x0017A948, 1}};
const uint32_t kLetterboxActions = 0x000A4010, kSlideTime = 0x0017B554;

}  // namespace

// (state) 1: the letterbox word: the bars slide in or out over the image's
// slide time, or are on or off at once; another word does nothing; eax 0.
void sub_000A3F20_gen() {
    CommandFrame f(0x000A3F20);
    if (f.count_ok(1) && f.type_ok(kTagString, 1)) {
        const uint32_t word = f.arg_text(1);
        int32_t index = -1;
        for (const LetterboxWord& w : kLetterboxWords) {
            if (word == 0) break;
            vavodo_call_cdecl(sub_001012E4, f.next_ra(), {word, w.text});
            if (g_eax == 0) {
                index = static_cast<int32_t>(w.index);
                break;
            }
        }
        if (index >= 0) {
            const uint32_t target = rd32(kLetterboxActions + 4 * static_cast<uint32_t>(index));
            const uint32_t at_once = vavodo_bits(-1.0f);
            switch (target) {
            case 0x000A3FC5: vavodo_call_cdecl(sub_000CC3A0, 0x000A3FC6, {rd32(kSlideTime)}); break;
            case 0x000A3FD8: vavodo_call_cdecl(sub_000CC3F0, 0x000A3FD9, {rd32(kSlideTime)}); break;
            case 0x000A3FEC: vavodo_call_cdecl(sub_000CC3A0, 0x000A3FED, {at_once}); break;
            case 0x000A3FFE: vavodo_call_cdecl(sub_000CC3F0, 0x000A3FFF, {at_once}); break;
            default: vavodo_ijump(target); return;
            }
        }
    }
    f.done(0);
}

// (state) no arguments: the cutscene player of self's cinematic runs its
// cutscene routine; eax 0.
void sub_000A4020() {
    CommandFrame f(0x000A4020);
    if (f.count_ok(0)) {
        const uint32_t self = f.self();
        if (self == 0) f.no_self();
        else f.method(sub_000894B0, self, f.next_ra(), {});
    }
    f.done(0);
}

// (state) no arguments: the debug texts of self's cutscene events; eax 0.
void sub_000A4050() {
    CommandFrame f(0x000A4050);
    if (f.count_ok(0)) {
        const uint32_t self = f.self();
        if (self == 0) f.no_self();
        else f.method(sub_000894D0, self, f.next_ra(), {});
    }
    f.done(0);
}

namespace {

// CinematicRecord (24 bytes, passed by value).
struct CinematicRecord {
    static const uint32_t kFlags = 0, kObject = 4, kText3 = 8, kText5 = 12, kFloat4 = 16, kFloat6 = 20, kBytes = 24;
};
const uint32_t kRecordDefaultText = 0x001745D8, kSwitchNumber = 0x001705F0, kRefusedText = 0x0017A970;
const uint32_t kPlayerCheckSlot = 0xA0;

}  // namespace

// this = a CinematicRecord: bits 0 to 2 of the flags 2 (the rest kept),
// both texts the image's default word, both floats 0; eax this; pops 0.
void sub_000A4080() {
    const uint32_t r = g_ecx;
    wr32(r + CinematicRecord::kFlags, (rd32(r + CinematicRecord::kFlags) & ~7u) | 2u);
    wr32(r + CinematicRecord::kText3, kRecordDefaultText);
    wr32(r + CinematicRecord::kText5, kRecordDefaultText);
    wr32(r + CinematicRecord::kFloat4, 0);
    wr32(r + CinematicRecord::kFloat6, 0);
    g_eax = r;
    vavodo_ret();
}

// (state) 1, 2: switches, 3: text, 4: number, 5: text, 6: number, 7: flag,
// 8: player check flag, 9: object name or nil: plays self's cinematic with
// the record they make, unless the player character refuses; eax 0.
void sub_000A40A0_gen() {
    CommandFrame f(0x000A40A0);
    bool ok = f.count_ok(9);
    const int32_t tags[8] = {kTagNumber, kTagNumber, kTagString, kTagNumber, kTagString, kTagNumber, kTagNumber, kTagNumber};
    for (uint32_t i = 0; ok && i < 8; i++) ok = f.type_ok(tags[i], i + 1);
    const bool named = ok && f.tag(9) != kTagNil;
    if (ok && named) ok = f.type_ok(kTagString, 9);
    if (!ok) {
        f.done(0);
        return;
    }
    const uint32_t self = f.self();
    const double switch_value = rdd(kSwitchNumber);
    const uint32_t b0 = f.arg_number(1) != switch_value ? 1 : 0;  // unordered counts as different
    const uint32_t b1 = f.arg_number(2) != switch_value ? 1 : 0;
    const uint32_t text3 = f.arg_text(3);
    const float x4 = f.arg_float(4);
    const uint32_t text5 = f.arg_text(5);
    const float x6 = f.arg_float(6);
    const uint32_t b2 = f.arg_flag(7), check = f.arg_flag(8);
    const uint32_t name9 = named ? f.arg_text(9) : 0;
    if (self == 0) {
        f.no_self();
        f.done(0);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_locals(CinematicRecord::kBytes, 4);
    wr32(record + CinematicRecord::kFlags, 0);
    f.method(sub_000A4080, record, f.next_ra(), {});
    wr32(record + CinematicRecord::kFlags, b0 | (b1 << 1) | (b2 << 2));
    wr32(record + CinematicRecord::kText3, text3);
    wr32(record + CinematicRecord::kText5, text5);
    wr32(record + CinematicRecord::kFloat4, vavodo_bits(x4));
    wr32(record + CinematicRecord::kFloat6, vavodo_bits(x6));
    wr32(record + CinematicRecord::kObject, name9 ? f.lookup(name9, f.next_ra()) : 0);
    bool play = true;
    if (check != 0) {
        const uint32_t player = rd32(g_player_character);
        if (player == 0) {
            VAVODO_LOG_ONCE("[SCRIPT] sub_000A40A0: no player character to ask\n");
            play = false;
        } else {
            vavodo_vcall(player, kPlayerCheckSlot, f.next_ra());
            play = (g_eax & 0xFF) != 0;
        }
        if (!play) report_print(kRefusedText, "", {}, f.next_ra());
    }
    if (play) {
        f.method(sub_00089330, self, f.next_ra(),
                 {rd32(record), rd32(record + 4), rd32(record + 8), rd32(record + 12), rd32(record + 16), rd32(record + 20)});
    }
    vavodo_locals_release(mark);
    f.done(0);
}
